// duv where only POSIX can show it: a file-size limit that makes the
// runtime's writer find the disk full, `duv view` on a pseudo-terminal, and
// the owner of a list that root or another user rewrites.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "list_headers.h"
#include "program_run_posix.h"
#include "updater_values.h"

namespace fs = std::filesystem;

namespace {

std::string wall(const std::vector<std::string>& entries)
{
    std::vector<std::string> lines(duviner_values.list_header.begin(), duviner_values.list_header.end());
    // Each place that `entries` does not fill gets the bare prefix, so the wall has its full
    // entry_count of places; entries past that count are dropped.
    for (int k = 0; k < duviner_values.entry_count; ++k)
        lines.push_back(k < static_cast<int>(entries.size()) ? entries[static_cast<std::size_t>(k)]
                                                             : std::string(entry_prefix));
    return crlf_lines(lines);
}

std::string entry(const std::string& text) { return std::string(entry_prefix) + text; }

}  // namespace

TEST(duv_posix, a_short_write_is_said_plainly_and_leaves_the_old_file)
{
    bbs_tree tree;
    std::string lines = wall({entry("one")});
    write_bytes(tree.misc() + "/LINES.DAT", lines);
    // A file-size limit of 2 blocks of 512 bytes, the signal ignored: the
    // runtime's writer finds the disk full.
    std::vector<std::string> argv = {"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 2; exec \"$@\"", "sh"};
    // The "sh" before these words becomes $0, so "$@" is the program's command line, and both the
    // ignored signal and the limit pass through exec to it. The 600 characters have to carry the
    // new wall past 2 * 512 = 1024 bytes.
    for (const std::string& word : program_command({"duv", "edit", "MISC/LINES.DAT", "1", std::string(600, 'x')}))
        argv.push_back(word);
    tool_result result = run_tool(argv, in_directory(tree.root));
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "duv: MISC/LINES.DAT: Disk full (error 61); nothing changed\n");
    EXPECT_EQ(read_bytes(tree.misc() + "/LINES.DAT"), lines);
    // A failed write must not leave its half-written new file beside the list.
    for (const auto& e : fs::directory_iterator(tree.misc()))
        EXPECT_FALSE(e.path().filename().string().ends_with(".new")) << e.path();
}

namespace {

std::string owner_of(const std::string& path)
{
    struct stat st {};
    stat(path.c_str(), &st);
    return std::string(getpwuid(st.st_uid)->pw_name) + ":" + getgrgid(st.st_gid)->gr_name;
}

}  // namespace

// `sudo duv edit` on a board that the host's user owns leaves the list the
// host's; a user who may not keep the owner gets the list as a new file of
// its own, and is told so in one line with the command that gives it back.
TEST(duv_posix, a_rewrite_keeps_the_lists_owner_or_says_it_could_not)
{
    if (geteuid() != 0 || !fs::exists("/usr/bin/setpriv") || !getpwuid(65534) || !getgrgid(65534))
        GTEST_SKIP() << "needs root, setpriv and a user 65534";
    bbs_tree tree;
    std::string list = tree.misc() + "/LINES.DAT";
    write_bytes(list, wall({entry("one")}));
    ASSERT_EQ(chown(list.c_str(), 65534, 65534), 0);
    tool_result kept = run_tool({"duv", "edit", "MISC/LINES.DAT", "1", "two"}, in_directory(tree.root));
    EXPECT_EQ(kept.exit_status, 0);
    EXPECT_EQ(kept.err, "");
    EXPECT_EQ(read_bytes(list), wall({entry("two")}));
    std::string host = owner_of(list);
    EXPECT_EQ(host, std::string(getpwuid(65534)->pw_name) + ":" + getgrgid(65534)->gr_name);

    // Root's list, which user 65534 may write where it stands.
    ASSERT_EQ(chown(list.c_str(), 0, 0), 0);
    chmod(list.c_str(), 0666);
    for (const std::string& dir : {tree.root, tree.misc()})
        chmod(dir.c_str(), 0777);
    auto as_another_user = [](const std::vector<std::string>& words) {
        std::vector<std::string> argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        for (const std::string& word : program_command(words))
            argv.push_back(word);
        return argv;
    };
    // A build below a directory that only root may enter cannot be run so.
    if (run_tool(as_another_user({"duv", "--version"}), in_directory(tree.root)).exit_status != 0)
        GTEST_SKIP() << "user 65534 cannot run the built duv from here";
    tool_result lost = run_tool(as_another_user({"duv", "edit", "MISC/LINES.DAT", "1", "three"}), in_directory(tree.root));
    EXPECT_EQ(lost.exit_status, 0) << lost.err;
    EXPECT_EQ(lost.err, "duv: MISC/LINES.DAT: now owned by " + host + ", not root:root as before (only root may keep "
                        "another's owner); as root: chown root:root MISC/LINES.DAT\n");
    EXPECT_EQ(read_bytes(list), wall({entry("three")}));
    EXPECT_EQ(owner_of(list), host);
    EXPECT_EQ(run_in_shell("chown root:root MISC/LINES.DAT", in_directory(tree.root)).exit_status, 0);
    EXPECT_EQ(owner_of(list), "root:root");
}

// `sudo duv init` makes lists that the host's user may write: the owner of
// the program's answer file, or where there is none yet, of MISC; so does
// an import that makes the BBS list.
TEST(duv_posix, a_list_made_as_root_is_the_boards)
{
    if (geteuid() != 0 || !getpwuid(65534) || !getgrgid(65534))
        GTEST_SKIP() << "needs root and a user 65534";
    bbs_tree tree;
    ASSERT_EQ(chown(tree.misc().c_str(), 65534, 65534), 0);
    write_bytes(tree.misc() + "/DUVFILE.ASW", "");
    ASSERT_EQ(chown((tree.misc() + "/DUVFILE.ASW").c_str(), 4242, 4343), 0);
    write_bytes(tree.misc() + "/DUVBBS.ASW", "");
    ASSERT_EQ(chown((tree.misc() + "/DUVBBS.ASW").c_str(), 4242, 4343), 0);
    write_bytes(tree.root + "/boards.csv", "board_name,phone,sysop,software,baud\r\nMole,1,Bo,MOLE,2400\r\n");
    ASSERT_EQ(run_tool({"duv", "init", "MISC"}, in_directory(tree.root)).exit_status, 0);
    ASSERT_EQ(run_tool({"duv", "import", "boards.csv", "MISC/DUVBBS.ASC"}, in_directory(tree.root)).exit_status, 0);
    struct row {
        std::string name;
        unsigned owner, group;
    };
    for (const row& r : {row{"LINES.DAT", 65534, 65534}, row{"FILES.DAT", 4242, 4343}, row{"DUVBBS.ASC", 4242, 4343}}) {
        SCOPED_TRACE(r.name);
        struct stat st {};
        ASSERT_EQ(stat((tree.misc() + "/" + r.name).c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, r.owner);
        EXPECT_EQ(st.st_gid, r.group);
    }
}

TEST(duv_posix, on_a_terminal_the_view_has_its_colours_and_the_clear_screen)
{
    bbs_tree tree;
    std::string file = tree.misc() + "/LINES.DAT";
    write_bytes(file, "\x1B[?7h\x1B[40m\x1B[2J\x1B[40m|11A\r\n");
    struct row {
        std::string colour;
        std::string out;
    };
    // With auto, |11 becomes ESC[96m and a colour reset closes the view. With never, both ESC[40m
    // and the pipe code go, but ESC[?7h and the clear screen stay. ESC[H follows the clear screen
    // in both.
    for (const row& r : {row{"auto", "\x1B[?7h\x1B[40m\x1B[2J\x1B[H\x1B[40m\x1B[96mA\n\x1B[0m"},
                         row{"never", "\x1B[?7h\x1B[2J\x1B[HA\n"}}) {
        SCOPED_TRACE(r.colour);
        tool_result result = run_on_terminal({program_path("duv"), "view", "--color=" + r.colour, file});
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.out, r.out);
    }
}

