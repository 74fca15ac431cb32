// What only the DOS build does, run under DOSBox: the start-up stop on an
// older DOS, the install road ending in the directory it started from
// (DOS keeps one current directory for the whole machine), the names that
// DOS writes in upper case, and the string space that the one 64 KB data
// segment leaves.
#include <filesystem>
#include <regex>

#include <gtest/gtest.h>

#include "program_run.h"
#include "updater_values.h"

namespace {

// The longest lines that a run takes with the records below, as the README
// gives them. A string grows by doubling its room, from where the line
// begins in its 512-byte block, so the figures move with the lines around.
constexpr std::size_t duviner_longest_line_1 = 8189;
constexpr std::size_t duviner_longest_line_5 = 15423;
constexpr std::size_t duvbbs_longest_board_name = 13648;
constexpr std::size_t duvbbs_longest_phone = 15872;

std::string reset_record(const updater_values& values)
{
    std::vector<std::string> lines = {std::string(values.reset_banner)};
    lines.insert(lines.end(), reset_tail.begin(), reset_tail.end());
    return crlf_lines(lines);
}

std::string record(const std::string& line_1, const std::string& line_5, const std::string& line_6)
{
    return crlf_lines({line_1, "two", "three", "four", line_5, line_6});
}

class dos_program : public testing::Test {
protected:
    void SetUp() override
    {
        if (!dos_programs())
            GTEST_SKIP() << "the programs under test are not a DOS build's";
    }
    bbs_tree tree;
};

TEST_F(dos_program, an_older_dos_is_a_start_up_stop)
{
    struct row {
        const char* program;
        const char* version;
        int status;
        std::string output;
    };
    const row rows[] = {
        {"DUVINER", "3 20", 255, "\r\nRequires DOS 3.30 or later\r\n"},
        {"DUVBBS", "2 11", 255, "\r\nRequires DOS 3.30 or later\r\n"},
        {"DUVBBS", "3 30", 53, ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.program) + " on DOS " + r.version);
        const std::string answer = record("123456text", "x", "YES");
        write_bytes(tree.misc() + "/DUVINER.ASW", answer);
        program_result result = run_program(r.program, tree.misc(), {std::string("DUV_DOS_VERSION=") + r.version});
        EXPECT_EQ(result.exit_status, r.status);
        if (r.status == 255) {
            EXPECT_EQ(result.output, r.output);
            // Nothing is touched: not even the lock file is made.
            EXPECT_EQ(read_bytes(tree.misc() + "/DUVINER.ASW"), answer);
            EXPECT_FALSE(file_exists(tree.misc() + "/DUVINER.LCK"));
        } else {
            EXPECT_TRUE(result.output.starts_with("\r\nFile not found in module DUVBBS   at address "));
        }
    }
}

TEST_F(dos_program, the_install_road_ends_back_in_misc)
{
    write_bytes(tree.misc() + "/DUVFILE.ASW", record("123456", "[\xFE\xFE]", ""));
    std::string directory_file = tree.root + "/directory.txt";
    program_result result = run_program("DUVFILE", tree.misc(), {"DUV_DOSBOX_DIRECTORY=" + directory_file});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(read_bytes(tree.menu() + "/AUTO.MNU"), "\r\n\r\n`\r\nS25\r\n*4\r\n\r\n");
    EXPECT_EQ(read_bytes(directory_file), "C:\\MISC");
}

// Without a MENU directory the record lands in the directory above MISC
// (here the root, above which CD.. cannot go), with the interpreter's
// complaint for each change that cannot be made, as README.TXT says.
TEST_F(dos_program, the_install_road_without_a_menu_directory_says_so)
{
    std::filesystem::remove_all(tree.menu());
    write_bytes(tree.misc() + "/DUVFILE.ASW", record("123456", "[\xFE\xFE]", ""));
    std::string directory_file = tree.root + "/directory.txt";
    program_result result = run_program("DUVFILE", tree.misc(), {"DUV_DOSBOX_DIRECTORY=" + directory_file});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.output, "Invalid directory\r\nInvalid directory\r\n");
    EXPECT_EQ(read_bytes(tree.root + "/AUTO.MNU"), "\r\n\r\n`\r\nS25\r\n*4\r\n\r\n");
    EXPECT_EQ(read_bytes(directory_file), "C:\\MISC");
}

// The report that README.TXT shows as its example is the one that a run
// without its answer file writes, address and all.
TEST_F(dos_program, the_readme_example_report_is_what_a_run_prints)
{
    std::string readme = read_bytes(std::string(DUV_SOURCE_DIR) + "/package/dos/README.TXT");
    std::smatch example;
    ASSERT_TRUE(std::regex_search(readme, example, std::regex("File not found in module DUVINER [^\r\n]*")));
    program_result result = run_program("DUVINER", tree.misc());
    EXPECT_EQ(result.exit_status, 53);
    EXPECT_EQ(result.output, "\r\n" + example.str() + "\r\n");
}

// DOS knows no letter case: a list stored as "lines.dat" is found, and its
// rewrite, a new file renamed to the name, is stored in upper case.
TEST_F(dos_program, a_rewritten_lower_case_name_comes_back_in_upper_case)
{
    write_bytes(tree.misc() + "/duviner.asw", record("123456text", "x", "no"));
    EXPECT_EQ(run_program("DUVINER", tree.misc()).exit_status, 0);
    EXPECT_EQ(read_bytes(tree.misc() + "/DUVINER.ASW"), reset_record(duviner_values));
    EXPECT_FALSE(file_exists(tree.misc() + "/duviner.asw"));
}

// What a run cut off between the steps of the DOS replace leaves, made
// whole by the next run before its first open: a new file without its name
// is put in place, one beside its name is a leftover and goes.
TEST_F(dos_program, a_new_file_left_by_a_cut_off_run_is_made_whole)
{
    std::vector<std::string> lines(duviner_values.list_header.begin(), duviner_values.list_header.end());
    for (int k = 1; k <= duviner_values.entry_count; ++k)
        lines.push_back("old " + std::to_string(k));
    const std::string list = crlf_lines(lines);
    lines.insert(lines.begin() + 5, "|05\xB3|09text");
    lines.pop_back();
    const std::string updated = crlf_lines(lines);
    const std::string list_path = tree.misc() + "/LINES.DAT", new_path = tree.misc() + "/LINES.$AT";
    for (bool name_there : {false, true}) {
        SCOPED_TRACE(name_there ? "beside its name" : "without its name");
        std::filesystem::remove(list_path);
        write_bytes(new_path, name_there ? "torn" : list);
        if (name_there)
            write_bytes(list_path, list);
        write_bytes(tree.misc() + "/DUVINER.ASW", record("123456text", "", "YES"));
        EXPECT_EQ(run_program("DUVINER", tree.misc()).exit_status, 0);
        EXPECT_EQ(read_bytes(list_path), updated);
        EXPECT_FALSE(file_exists(new_path));
        EXPECT_EQ(read_bytes(tree.misc() + "/DUVINER.ASW"), reset_record(duviner_values));
    }
}

// A menu file that a stopped install left as its new file alone is put in
// place by the next run of any program, not only by the next install.
TEST_F(dos_program, a_lone_menu_file_is_put_in_place_by_every_run)
{
    const std::string menu_file = "\r\n\r\n`\r\nS10\r\n*1\r\n\r\n\x1A";
    for (const char* program : {"DUVINER", "DUVBBS"}) {
        SCOPED_TRACE(program);
        std::filesystem::remove(tree.menu() + "/AUTO.MNU");
        write_bytes(tree.menu() + "/AUTO.$NU", menu_file);
        write_bytes(tree.misc() + "/DUVINER.ASW", record("123456text", "x", "no"));
        write_bytes(tree.misc() + "/DUVBBS.ASW", crlf_lines(std::vector<std::string>(24, "not confirmed")));
        program_result result = run_program(program, tree.misc());
        EXPECT_EQ(result.exit_status, 0) << result.output;
        EXPECT_EQ(read_bytes(tree.menu() + "/AUTO.MNU"), menu_file);
        EXPECT_FALSE(file_exists(tree.menu() + "/AUTO.$NU"));
    }
}

// All strings share the one 64 KB data segment. With short old entries a
// run takes a line 1 or a line 5 up to the length that the README gives, and
// DUVBBS a record line up to its own; one byte more is error 14, with the
// report. DUVINER has reset its answer file by then and leaves its list as
// it was; DUVBBS leaves both, since it resets only after the entry is on
// the disk.
TEST_F(dos_program, string_space_ends_just_past_the_longest_line)
{
    struct row {
        const char* what;
        const char* program;
        int line;  // of the record
        std::size_t length;
        int status;
    };
    const row rows[] = {
        {"DUVINER line 1 at the limit", "DUVINER", 1, duviner_longest_line_1, 0},
        {"DUVINER line 1 past it", "DUVINER", 1, duviner_longest_line_1 + 1, 14},
        {"DUVINER line 5 at the limit", "DUVINER", 5, duviner_longest_line_5, 0},
        {"DUVINER line 5 past it", "DUVINER", 5, duviner_longest_line_5 + 1, 14},
        {"DUVBBS board name at the limit", "DUVBBS", 21, duvbbs_longest_board_name, 0},
        {"DUVBBS board name past it", "DUVBBS", 21, duvbbs_longest_board_name + 1, 14},
        {"DUVBBS phone at its limit", "DUVBBS", 5, duvbbs_longest_phone, 0},
        {"DUVBBS phone past it", "DUVBBS", 5, duvbbs_longest_phone + 1, 14},
    };
    std::vector<std::string> old_list(duviner_values.list_header.begin(), duviner_values.list_header.end());
    for (int k = 1; k <= duviner_values.entry_count; ++k)
        old_list.push_back("old " + std::to_string(k));
    const std::string list = crlf_lines(old_list);
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        bool rolling = std::string(r.program) == "DUVINER";
        std::string answer_path = tree.misc() + (rolling ? "/DUVINER.ASW" : "/DUVBBS.ASW");
        std::string list_path = tree.misc() + (rolling ? "/LINES.DAT" : "/DUVBBS.ASC");
        std::vector<std::string> lines;
        if (rolling) {
            lines = {"123456text", "two", "three", "four", "x", "YES"};
        } else {
            for (int k = 1; k <= 24; ++k)
                lines.push_back("line " + std::to_string(k));
            lines[23] = std::string(37, '.') + "YES";
        }
        lines[r.line - 1] = (r.line == 1 ? "123456" : "") + std::string(r.length - (r.line == 1 ? 6 : 0), 'A');
        const std::string answer = crlf_lines(lines);
        write_bytes(answer_path, answer);
        write_bytes(list_path, rolling ? list : "");
        program_result result = run_program(r.program, tree.misc());
        EXPECT_EQ(result.exit_status, r.status);
        if (r.status == 0) {
            EXPECT_NE(read_bytes(list_path), rolling ? list : "");
            continue;
        }
        EXPECT_TRUE(std::regex_match(result.output,
                                     std::regex(std::string("\r\nOut of string space in module ") + r.program +
                                                " +at address [0-9A-F]{4}:[0-9A-F]{4}\r\n")))
            << result.output;
        EXPECT_EQ(read_bytes(list_path), rolling ? list : "");
        if (rolling)
            EXPECT_EQ(read_bytes(answer_path), reset_record(duviner_values));
        else
            EXPECT_EQ(read_bytes(answer_path), answer);
    }
}

}  // namespace
