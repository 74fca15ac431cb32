// duv where only POSIX can show it: a file-size limit that makes the
// runtime's writer find the disk full, and `duv view` on a pseudo-terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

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

