// What the lists survive, on the built programs in a temporary tree: a file
// that cannot be written whole, a symbolic link and permission bits, many
// nodes running one program at once, a leftover from a cut-off run and a
// lock that another node holds.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/inotify.h>
#endif

#include "durability_cases.h"
#include "program_run_posix.h"

namespace {

unsigned mode_of(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

#ifdef __linux__
// Counts how often a name in a directory is given new contents: a file
// that is not written in place gets them by a rename onto its name.
struct rewrite_counter {
    int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    explicit rewrite_counter(const std::string& directory)
    {
        inotify_add_watch(fd, directory.c_str(), IN_MOVED_TO);
    }
    ~rewrite_counter() { close(fd); }
    std::map<std::string, int> counts()
    {
        std::map<std::string, int> found;
        alignas(inotify_event) char buffer[65536];
        ssize_t got;
        while ((got = read(fd, buffer, sizeof buffer)) > 0)
            for (char* at = buffer; at < buffer + got;) {
                auto* event = reinterpret_cast<inotify_event*>(at);
                if (event->len > 0)
                    ++found[event->name];
                at += sizeof(inotify_event) + event->len;
            }
        return found;
    }
};
#endif

using durability = durability_tree;

TEST_F(durability, a_list_that_cannot_be_written_whole_stays_as_it_was)
{
    // The new wall is longer than the 600 bytes the run may write to a file.
    ASSERT_GT(updated_list().size(), 600u);
    std::string output = tree.root + "/.stdout";
    pid_t child = start_child("DUVINER", tree.misc(), output, [] {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{600, 600};
        setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(wait_for(child), 61);
    EXPECT_NE(read_bytes(output).find("Disk full"), std::string::npos) << read_bytes(output);
    EXPECT_EQ(read_bytes(list), old_list());
    // The answer was consumed before the list was touched, as always.
    EXPECT_EQ(read_bytes(answer), duviner_reset());
    EXPECT_EQ(leftovers(tree.misc()), std::vector<std::string>{});
}

TEST_F(durability, a_linked_list_and_the_permission_bits_survive_an_update)
{
    fs::create_directory(tree.root + "/store");
    std::string real = tree.root + "/store/wall.dat";
    fs::rename(list, real);
    fs::create_symlink("../store/wall.dat", list);
    // Bits that a usual umask would cut from a new file.
    chmod(real.c_str(), 0640);
    chmod(answer.c_str(), 0666);

    program_result result = run_program("DUVINER", tree.misc());
    EXPECT_EQ(result.exit_status, 0) << result.output;
    ASSERT_TRUE(fs::is_symlink(list));
    EXPECT_EQ(fs::read_symlink(list), "../store/wall.dat");
    EXPECT_EQ(read_bytes(real), updated_list());
    EXPECT_EQ(mode_of(real), 0640u);
    EXPECT_EQ(read_bytes(answer), duviner_reset());
    EXPECT_EQ(mode_of(answer), 0666u);
    EXPECT_EQ(leftovers(tree.root + "/store"), std::vector<std::string>{});
    EXPECT_EQ(leftovers(tree.misc()), std::vector<std::string>{});
}

TEST_F(durability, eight_nodes_at_once_take_one_answer_once)
{
#ifdef __linux__
    // Each name is given new contents once, by one run.
    eight_nodes_take_one_answer_once(*this, 5, [&]() -> std::function<void()> {
        auto rewrites = std::make_shared<rewrite_counter>(tree.misc());
        return [rewrites] {
            std::map<std::string, int> counts = rewrites->counts();
            EXPECT_EQ(counts["DUVINER.ASW"], 1);
            EXPECT_EQ(counts["LINES.DAT"], 1);
        };
    });
#else
    eight_nodes_take_one_answer_once(*this, 5);
#endif
}

TEST_F(durability, a_leftover_from_a_cut_off_run_changes_nothing)
{
    // What a run cut off mid-write leaves: part of a new list, part of a reset.
    write_bytes(tree.misc() + "/.LINES.DAT.new", old_list().substr(0, 300));
    write_bytes(tree.misc() + "/.DUVINER.ASW.new", "DUVINERS V2.2\r\nby PI");
    chmod((tree.misc() + "/.LINES.DAT.new").c_str(), 0600);

    program_result result = run_program("DUVINER", tree.misc());
    EXPECT_EQ(result.exit_status, 0) << result.output;
    EXPECT_EQ(read_bytes(list), updated_list());
    EXPECT_EQ(read_bytes(answer), duviner_reset());
    EXPECT_EQ(leftovers(tree.misc()), std::vector<std::string>{});
}

TEST_F(durability, a_lock_held_by_another_node_stops_the_run_with_70_and_changes_nothing)
{
    a_lock_held_by_another_node_stops_the_run(*this);
}

// The cut between DUVBBS's append and its reset: the run killed at its
// second rename (the reset's), where strace can do it, else the state laid out.
TEST(durability_bbs, a_run_cut_off_between_append_and_reset_appends_nothing_again)
{
    if (access(program_path("DUVBBS").c_str(), X_OK) != 0)
        GTEST_SKIP() << "DUVBBS is not built";
    a_run_cut_off_between_append_and_reset_appends_once(lay_out_the_append_alone);
#ifdef __linux__
    // Behind an emulator strace would count the emulator's own calls.
    if (const char* emulator = std::getenv("DUV_EMULATOR"); emulator && *emulator)
        GTEST_SKIP() << "the program runs behind an emulator";
    if (run_tool({"/usr/bin/strace", "-f", "-o", "/dev/null", "true"}).exit_status != 0)
        GTEST_SKIP() << "strace cannot trace here";
    a_run_cut_off_between_append_and_reset_appends_once([](const std::string& misc) {
        tool_result killed = run_tool({"/usr/bin/strace", "-f", "-o", "/dev/null", "-e",
                                       "inject=rename,renameat,renameat2:signal=SIGKILL:when=2",
                                       program_path("DUVBBS")},
                                      in_directory(misc));
        EXPECT_NE(killed.exit_status, 0);
    });
#endif
}

TEST(durability_bbs, eight_nodes_at_once_append_one_entry)
{
    if (access(program_path("DUVBBS").c_str(), X_OK) != 0)
        GTEST_SKIP() << "DUVBBS is not built";
    eight_nodes_append_one_entry(5);
}

}  // namespace
