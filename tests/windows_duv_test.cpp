// What Windows adds to duv, on the built duv.exe in a temporary tree: a list
// that another program holds open (waited for, written in place, or error
// 70, as the programs do), the wide command line from CreateProcessW
// whatever the code page, drive letters and both separators, and text on a
// pseudo console.
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "list_headers.h"
#include "program_run_windows.h"
#include "pseudo_console.h"
#include "updater_values.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string entry(const std::string& text) { return std::string(entry_prefix) + text; }

std::string wall(const std::vector<std::string>& entries)
{
    std::vector<std::string> lines(duviner_header.begin(), duviner_header.end());
    for (int k = 0; k < duviner_values.entry_count; ++k)
        lines.push_back(k < static_cast<int>(entries.size()) ? entries[static_cast<std::size_t>(k)]
                                                             : std::string(entry_prefix));
    return crlf_lines(lines);
}

std::wstring wide(const std::string& utf8)
{
    std::wstring text(static_cast<std::size_t>(utf8.size()), L'\0');
    int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(),
                                    static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(units > 0 ? units : 0));
    return text;
}

// A file by a UTF-8 name, which the C library would take in the ANSI code page.
std::string read_named(const std::string& utf8_path)
{
    HANDLE file = CreateFileW(wide(utf8_path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "<missing>";
    std::string bytes;
    char block[4096];
    DWORD got = 0;
    while (ReadFile(file, block, sizeof block, &got, nullptr) && got > 0)
        bytes.append(block, got);
    CloseHandle(file);
    return bytes;
}

std::vector<std::string> new_files(const std::string& directory)
{
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(directory))
        if (e.path().filename().string().ends_with(".new"))
            found.push_back(e.path().filename().string());
    return found;
}

struct held_case {
    const char* name;
    DWORD share;
    int hold_ms;  // -1: never let go while duv runs
    int exit_status;
    const char* err;
    bool changed;
};

class duv_held_list : public testing::TestWithParam<held_case> {};

TEST_P(duv_held_list, is_replaced_when_let_go_else_written_in_place_else_error_70_as_the_programs_give)
{
    const held_case& c = GetParam();
    bbs_tree tree;
    std::string list = tree.misc() + "/LINES.DAT";
    const std::string before = wall({entry("one"), entry("two")}), after = wall({entry("two")});
    write_bytes(list, before);
    tool_result result;
    double waited;
    {
        held_file holder(list, c.share, c.hold_ms);
        auto started = std::chrono::steady_clock::now();
        result = run_tool({"duv", "remove", "MISC/LINES.DAT", "1"}, in_directory(tree.root));
        waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
    EXPECT_EQ(result.exit_status, c.exit_status);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(read_bytes(list), c.changed ? after : before);
    if (c.hold_ms >= 0) {
        EXPECT_GE(waited, c.hold_ms / 1000.0);
        EXPECT_LT(waited, 9.0);
    } else {
        EXPECT_GE(waited, 9.5);
    }
    EXPECT_EQ(new_files(tree.misc()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    holders, duv_held_list,
    testing::Values(
        held_case{"let_go_after_a_second", FILE_SHARE_READ, 1000, 0, "", true},
        // The replace stays refused: the new contents go into the list in place.
        held_case{"never_let_go_but_open_for_writing", FILE_SHARE_READ | FILE_SHARE_WRITE, -1, 0, "", true},
        held_case{"never_let_go", FILE_SHARE_READ, -1, 1,
                  "duv: MISC/LINES.DAT: Permission denied (error 70); nothing changed\n", false},
        held_case{"never_let_go_nor_shared", 0, -1, 1,
                  "duv: MISC/LINES.DAT: Permission denied (error 70); nothing changed\n", false}),
    [](const testing::TestParamInfo<held_case>& info) { return std::string(info.param.name); });

// A lock file that another program holds open, sharing nothing, is a held
// lock: the run stops with error 70 after its wait and changes nothing, and
// the doctor names the lock held.
TEST(windows_duv, a_lock_file_held_open_is_a_held_lock)
{
    bbs_tree tree;
    std::string list = tree.misc() + "/LINES.DAT", answer = tree.misc() + "/DUVINER.ASW";
    const std::string before = wall({entry("one")});
    const std::string record = crlf_lines({"ONELN held lock", "", "", "", " |14 x", "YES"});
    write_bytes(list, before);
    write_bytes(answer, record);
    write_bytes(tree.misc() + "/DUVINER.LCK", "");
    program_result ran;
    tool_result found, removed;
    {
        held_file holder(tree.misc() + "/DUVINER.LCK", 0, -1);
        ran = run_program("DUVINER", tree.misc());
        removed = run_tool({"duv", "remove", "LINES.DAT", "1"}, in_directory(tree.misc()));
        found = run_tool({"duv", "doctor"}, in_directory(tree.misc()));
    }
    EXPECT_EQ(ran.exit_status, 70);
    EXPECT_EQ(removed.exit_status, 1);
    EXPECT_NE(removed.err.find("nothing changed"), std::string::npos) << removed.err;
    EXPECT_EQ(read_bytes(list), before);
    EXPECT_EQ(read_bytes(answer), record);
    EXPECT_NE(found.out.find("DUVINER.LCK: held now"), std::string::npos) << found.out;
    EXPECT_EQ(found.exit_status, 1);
}

// Words that no ANSI code page holds (a box line, a letter of no European
// code page) reach duv whole: the text as code page 437, the name as the
// directory's own.
TEST(windows_duv, text_and_names_come_whole_from_the_wide_command_line)
{
    bbs_tree tree;
    std::string books = tree.root + "/B\xC3\xBC" "cher \xE2\x94\x82 \xCE\xA9";  // "Bücher │ Ω"
    ASSERT_TRUE(CreateDirectoryW(wide(books).c_str(), nullptr)) << GetLastError();
    tool_result made = run_tool({"duv", "init", books});
    ASSERT_EQ(made.exit_status, 0) << made.err;
    tool_result edited = run_tool({"duv", "edit", books + "/LINES.DAT", "1", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x94\x82 \xC3\xB1 \xC2\xBD"});
    EXPECT_EQ(edited.exit_status, 0) << edited.err;
    EXPECT_EQ(read_named(books + "/LINES.DAT"), wall({entry("Gr\x81\xE1" "e \xB3 \xA4 \xAB")}));
    // A character that code page 437 lacks is named in the refusal as it was typed.
    tool_result refused = run_tool({"duv", "edit", books + "/LINES.DAT", "1", "\xCE\xA9 \xE2\x82\xAC"});
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_EQ(refused.err, "duv: " + books + "/LINES.DAT: the text holds the character \xE2\x82\xAC (U+20AC), which "
                           "code page 437 lacks; nothing changed\n");
}

// A drive's letter in either case, with or without a directory after it,
// and "\" or "/" between the components.
TEST(windows_duv, drive_letters_and_both_separators)
{
    bbs_tree tree;
    ASSERT_EQ(run_tool({"duv", "init", tree.misc()}).exit_status, 0);
    ASSERT_EQ(run_tool({"duv", "edit", tree.misc() + "/LINES.DAT", "1", "hello"}).exit_status, 0);
    std::string misc = shown_path(tree.misc());  // "C:\users\...\MISC"
    ASSERT_EQ(misc[1], ':') << misc;
    std::string lower = misc;
    lower[0] = static_cast<char>(lower[0] | 0x20);
    std::string forward = misc;
    for (char& c : forward)
        c = c == '\\' ? '/' : c;
    struct row {
        std::string file;
        std::string directory;
    };
    const std::vector<row> rows = {
        {misc + "\\LINES.DAT", tree.root}, {lower + "\\lines.dat", tree.root}, {forward + "/LINES.DAT", tree.root},
        {"MISC\\LINES.DAT", tree.root},
        // The drive alone: its current directory, MISC here.
        {misc.substr(0, 2) + "LINES.DAT", tree.misc()},
    };
    const std::string listing = "  1  hello\n";
    for (const row& r : rows) {
        SCOPED_TRACE(r.file);
        tool_result listed = run_tool({"duv", "list", r.file}, in_directory(r.directory));
        EXPECT_EQ(listed.exit_status, 0) << listed.err;
        EXPECT_EQ(listed.out.substr(0, listing.size()), listing);
    }
    // The doctor given a drive's path, a separator at its end.
    tool_result checked = run_tool({"duv", "doctor", misc + "\\"});
    EXPECT_EQ(checked.exit_status, 0);
    EXPECT_EQ(checked.out, misc + ": all well\n");

    // Given the drive alone, its findings and mends are in that drive's
    // current directory too, and the mend works there as printed.
    fs::remove(tree.misc() + "/FILES.DAT");
    std::string drive = misc.substr(0, 2);
    tool_result found = run_tool({"duv", "doctor", drive}, in_directory(tree.misc()));
    EXPECT_EQ(found.exit_status, 1);
    EXPECT_EQ(found.out, drive + "FILES.DAT: missing: the next confirmed answer stops DUVFILE with error 53 (File not "
                                 "found), and the answer is lost; mend: duv init " + drive + "FILES.DAT\n");
    tool_result mended = run_in_shell("duv init " + drive + "FILES.DAT", in_directory(tree.misc()));
    EXPECT_EQ(mended.exit_status, 0) << mended.out << mended.err;
    EXPECT_TRUE(file_exists(tree.misc() + "/FILES.DAT"));
}

bool ended(const started_program& program) { return WaitForSingleObject(program.process, 0) == WAIT_OBJECT_0; }

// On a console duv writes characters, not bytes of a code page: the
// pseudo console renders them back as UTF-8. The viewer's colours go
// through the console too.
TEST(windows_duv_console, a_listing_and_the_view_show_their_characters_and_colours)
{
    bbs_tree tree;
    write_bytes(tree.misc() + "/LINES.DAT", wall({entry("Gr\x81\xE1" "e \xB3 |12red")}));
    pseudo_console console;
    if (FAILED(console.made))
        GTEST_SKIP() << "no pseudo console here: " << console.made;
    start_options options;
    options.directory = tree.root;
    options.attributes = console.attributes;
    started_program listing = launch_program({"duv", "list", "MISC/LINES.DAT"}, options);
    const std::string shown = "Gr\xC3\xBC\xC3\x9F" "e \xE2\x94\x82 red";
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (console.seen().find(shown) == std::string::npos && !ended(listing) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    int status = finish_program(listing);
    // What the console renders may come a moment after the end.
    for (int k = 0; k < 50 && console.seen().find(shown) == std::string::npos; ++k)
        std::this_thread::sleep_for(10ms);
    std::string output = console.seen();
    if (output.find(shown) == std::string::npos && status == 1)
        GTEST_SKIP() << "the pseudo console did not reach duv's standard handles, which were no console (as under "
                        "Wine 8): duv ended with 1 and the console showed "
                     << testing::PrintToString(output);
    EXPECT_EQ(status, 0);
    EXPECT_NE(output.find(shown), std::string::npos) << testing::PrintToString(output);

    started_program view = launch_program({"duv", "view", "MISC/LINES.DAT"}, options);
    deadline = std::chrono::steady_clock::now() + 20s;
    while (!ended(view) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(finish_program(view), 0);
    for (int k = 0; k < 50 && console.seen().find("red", output.size()) == std::string::npos; ++k)
        std::this_thread::sleep_for(10ms);
    output = console.seen();
    // |12 is light red, however the console writes that sequence back.
    std::size_t red = output.rfind("red");
    ASSERT_NE(red, std::string::npos) << testing::PrintToString(output);
    std::string before_red = output.substr(0, red);
    EXPECT_TRUE(before_red.find("\x1B[91m") != std::string::npos || before_red.find("\x1B[1;31m") != std::string::npos)
        << testing::PrintToString(output);
}

}  // namespace
