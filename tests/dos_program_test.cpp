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

// DOS knows no letter case: a list stored as "lines.dat" is found, and its
// rewrite, a new file renamed to the name, is stored in upper case.
TEST_F(dos_program, a_rewritten_lower_case_name_comes_back_in_upper_case)
{
    write_bytes(tree.misc() + "/duviner.asw", record("123456text", "x", "no"));
    EXPECT_EQ(run_program("DUVINER", tree.misc()).exit_status, 0);
    EXPECT_EQ(read_bytes(tree.misc() + "/DUVINER.ASW"), reset_record(duviner_values));
    EXPECT_FALSE(file_exists(tree.misc() + "/duviner.asw"));
}

}  // namespace
