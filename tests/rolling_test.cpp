// DUVINER and DUVFILE as programs: each test runs the built executable in a
// temporary host-BBS tree and compares the files byte for byte.
#include <filesystem>
#include <optional>
#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "program_run.h"
#include "updater_values.h"

namespace {

// Runs the two updater programs as a user would: a test writes an answer file and a list file into
// its tree, starts the program there and compares exit status, output and file bytes with what the
// helpers here build. The same helpers make both sides of the comparison: record() and list_with()
// give the input, while reset_record() and header_lines() give the parts a run must leave behind.
// The fixture rolling_program pairs a program name with its updater_values, so one test body
// serves both programs. The list_headers test runs no program and pins the header constants that
// the others rely on.
std::string reset_record(const updater_values& values)
{
    // Only the banner depends on the program; reset_tail is shared, so a change to it alters the
    // expected answer file of both.
    std::vector<std::string> lines = {std::string(values.reset_banner)};
    lines.insert(lines.end(), reset_tail.begin(), reset_tail.end());
    return crlf_lines(lines);
}

std::vector<std::string> header_lines(const updater_values& values)
{
    // Copied into owned strings so that a test can append entries before crlf_lines joins them.
    return {values.list_header.begin(), values.list_header.end()};
}

// A list file of the header and `count` old entries "old 1", "old 2", ...
std::string list_with(const updater_values& values, int count, std::vector<std::string>* entries = nullptr)
{
    // The entry numbers run from newest to oldest: "old 1" stands right under the header, and the
    // highest number is the one that a new entry pushes out.
    std::vector<std::string> lines = header_lines(values);
    for (int j = 1; j <= count; ++j) {
        lines.push_back("old " + std::to_string(j));
        // Only the entries go here, without the header, so a test can shift them by one for its
        // expected list. The vector is appended to, not cleared.
        if (entries)
            entries->push_back(lines.back());
    }
    return crlf_lines(lines);
}

std::string record(const std::string& line_1, const std::string& line_5, const std::string& line_6)
{
    return crlf_lines({line_1, "two", "three", "four", line_5, line_6});
}

// Screen columns of a display line: pipe colour codes and escape sequences take none.
int columns(std::string_view line)
{
    // Whatever the pattern leaves counts as one column per byte, which holds because the box and
    // block characters are single bytes here. For example "|09", ESC "[2J" and "ab" come to 2
    // columns. It is static so that the regex is built once.
    static const std::regex invisible("\\|[0-9][0-9]|\x1B\\[[?0-9;]*[A-Za-z]");
    return static_cast<int>(std::regex_replace(std::string(line), invisible, "").size());
}

// The name and the values must belong to the same program, since file names, banner and entry
// count are all taken from the values. The pointer is not owned.
struct program_case {
    const char* name;
    const updater_values* values;
};

class rolling_program : public testing::TestWithParam<program_case> {
protected:
    // Members are initialised in the order they are declared, so tree and values must stay above
    // the two paths built from them. Googletest makes a new fixture for each test, and with it a
    // new tree.
    bbs_tree tree;
    const updater_values& values = *GetParam().values;
    std::string answer_path = tree.misc() + "/" + std::string(values.answer_file);
    std::string list_path = tree.misc() + "/" + std::string(values.list_file);
    // May be called several times in one test; a later run finds the files as the earlier one left
    // them.
    program_result run() { return run_program(GetParam().name, tree.misc()); }
};

// The last argument names each instance after its program, so a failure report shows which of the
// two broke. Googletest needs these names to be unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(both, rolling_program,
                         testing::Values(program_case{"DUVINER", &duviner_values},
                                         program_case{"DUVFILE", &duvfile_values}),
                         [](const auto& info) { return std::string(info.param.name); });

// Bytes and columns are pinned separately because colour codes and escape sequences take up bytes
// but no room on the screen: the first row has 84 bytes and shows 53 columns.
TEST(list_headers, bytes_and_columns)
{
    struct row {
        std::string_view line;
        int bytes, screen_columns;
    };
    const row rows[] = {
        {duviner_header[0], 84, 53}, {duviner_header[1], 84, 66}, {duviner_header[2], 90, 66},
        {duviner_header[3], 65, 53}, {duviner_header[4], 81, 78}, {duvfile_header[0], 47, 19},
        {duvfile_header[1], 84, 69}, {duvfile_header[2], 90, 69}, {duvfile_header[3], 63, 51},
        {duvfile_header[4], 81, 78},
    };
    for (const row& r : rows) {
        // PrintToString escapes the control bytes, so a failure message does not send the header's
        // own clear-screen sequence to the terminal.
        SCOPED_TRACE(testing::PrintToString(std::string(r.line)));
        EXPECT_EQ(static_cast<int>(r.line.size()), r.bytes);
        EXPECT_EQ(columns(r.line), r.screen_columns);
        // Nothing but blocks, box lines, blanks and printable ASCII.
        for (unsigned char c : r.line)
            EXPECT_TRUE(c == 0x1B || (c >= 0x20 && c < 0x7F) || c == 0xDB || c == 0xDC || c == 0xDF ||
                        c == 0xDA || c == 0xC4);
    }
    EXPECT_TRUE(duviner_header[0].starts_with("\x1B[?7h\x1B[40m\x1B[2J\x1B[40m|11   \xDB"));
    EXPECT_TRUE(duvfile_header[3].ends_with("|09    FILE REQUESTER           "));
    // The signature stands in columns 61 to 66 and 64 to 69.
    for (auto [line, first] : {std::pair{duviner_header[1], 61}, std::pair{duvfile_header[2], 64}}) {
        // Cuts the line before the signature, whichever of its two forms it has; 60 visible
        // columns before it put its start at column 61. If neither form is found, substr takes the
        // whole line and the check fails: 66 columns would give 67 instead of 61.
        std::string_view before = line.substr(0, line.find("|09PIRNO") == std::string_view::npos
                                                      ? line.find("|11D|03u")
                                                      : line.find("|09PIRNO"));
        EXPECT_EQ(columns(before) + 1, first);
    }
    // Each letter cell row is as wide as its cell.
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(list_text::cell_d[r].size(), 6u);
        EXPECT_EQ(list_text::cell_u[r].size(), 6u);
        EXPECT_EQ(list_text::cell_v[r].size(), 5u);
    }
}

// The new entry goes in directly under the header, the old ones move down by one and the last of
// them falls out, so the list keeps its length.
TEST_P(rolling_program, a_confirmed_answer_becomes_the_newest_entry)
{
    std::vector<std::string> old_entries;
    // The line beyond the full list must be gone afterwards: the expected bytes end with the last
    // kept entry.
    write_bytes(list_path, list_with(values, values.entry_count, &old_entries) + "extra line\r\n");
    write_bytes(answer_path, record("first", "x", "x") + record("123456Hello there", " -- Caller", "   YES"));
    program_result result = run();
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(read_bytes(answer_path), reset_record(values));
    std::vector<std::string> expected = header_lines(values);
    expected.push_back("|05\xB3|09Hello there -- Caller");
    expected.insert(expected.end(), old_entries.begin(), old_entries.end() - 1);
    EXPECT_EQ(read_bytes(list_path), crlf_lines(expected));
    // A second run finds its own reset record and changes nothing.
    std::string list_after = read_bytes(list_path);
    EXPECT_EQ(run().exit_status, 0);
    EXPECT_EQ(read_bytes(answer_path), reset_record(values));
    EXPECT_EQ(read_bytes(list_path), list_after);
}

TEST_P(rolling_program, outcomes_by_the_last_record)
{
    struct row {
        const char* what;
        std::string answer;
        bool reset;
        bool list_changed;
        int status;
    };
    const std::string nulldata = record("123456text", "NULLDATA", "YES");
    const row rows[] = {
        {"empty answer file", "", true, false, 0},
        {"processed marker wins over YES", nulldata, false, false, 0},
        {"NULLDATA with a blank", record("123456text", "NULLDATA ", "YES"), true, true, 0},
        {"lower-case yes", record("123456text", "x", "yes"), true, false, 0},
        {"blank after YES", record("123456text", "x", "YES "), true, false, 0},
        {"too short for YES", record("123456text", "x", "ES"), true, false, 0},
        {"line 1 of six bytes", record("123456", "x", "YES"), true, true, 0},
        {"reset record then a caller", reset_record(values) + record("123456hi", "x", "YES"), true, true, 0},
        {"seven lines", record("123456text", "x", "YES") + "7\r\n", false, false, 62},
        {"line 1 too short", record("12345", "x", "YES"), true, false, 5},
        {"a short install marker", record("123456", "\xFE]", "YES"), true, true, 0},
        // A line past what a string holds in a record that a later one
        // replaces is passed over (on DOS 17,000 bytes were already too many).
        {"a 17,000-byte line in an earlier record",
         record("123456" + std::string(17000, 'x'), "x", "YES") + record("123456hi", "x", "YES"), true, true, 0},
        {"a 40,000-byte line in an earlier record",
         record("123456hi", std::string(40000, 'x'), "no") + record("123456hi", "x", "YES"), true, true, 0},
        // In the record that counts it stops the run, the answer file kept.
        {"a 40,000-byte line in the last record", record("123456hi", std::string(40000, 'x'), "YES"), false, false,
         dos_programs() ? 14 : 5},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        std::string list = list_with(values, values.entry_count);
        // Both files are written anew for each row, since the run before may have changed either.
        write_bytes(list_path, list);
        write_bytes(answer_path, r.answer);
        program_result result = run();
        EXPECT_EQ(result.exit_status, r.status);
        // Where no reset is expected, the answer file must still hold the very bytes that were
        // written.
        EXPECT_EQ(read_bytes(answer_path), r.reset ? reset_record(values) : r.answer);
        EXPECT_EQ(read_bytes(list_path) != list, r.list_changed);
    }
}

// A caller's text reaches the list without its control bytes; the first six
// bytes are cut, and the markers tested, on the lines as they were read.
TEST_P(rolling_program, callers_control_bytes_never_reach_the_list)
{
    // An empty entry is not the same as none: text made of control bytes alone still adds a line,
    // holding just the coloured prefix.
    struct row {
        const char* what;
        std::string line_1, line_5;
        int status;
        std::optional<std::string> entry;  // none: the list is unchanged
    };
    const std::string cut = "123456";
    // Several literals are split because a hex escape takes in every hex digit after it, so "\x07"
    // followed directly by "b" would be read as one number. TAB turns into a blank while the other
    // control bytes vanish. In "six bytes cut as read", ESC, "[2J", BEL and "1" are the six, which
    // leaves "2text".
    const row rows[] = {
        {"clear screen", cut + "Hi\x1B[2J all", " -- X", 0, "Hi[2J all -- X"},
        {"key redefinition", cut + "\x1B[13;\"DEL *.*\";13p", "\x1B[0m", 0, "[13;\"DEL *.*\";13p[0m"},
        {"BEL, BS, lone LF, TAB, DEL", cut + "a\x07" "b\x08" "c\nd\te\x7F", "\tf", 0, "abcd e f"},
        {"control bytes alone", cut + "\x1B\x07\x08\x7F", "\x1B\x1B", 0, ""},
        {"pipe codes and 0x80 to 0xFF", cut + "|12\x80\xB0\xB3\xDB\xFE\xFF", "|09 ~!", 0,
         "|12\x80\xB0\xB3\xDB\xFE\xFF|09 ~!"},
        {"six bytes cut as read", "\x1B[2J\x07" "12text", "", 0, "2text"},
        {"five bytes as read stop with 5", "1234\x07", "x", 5, std::nullopt},
        {"NULL BEL DATA is no processed marker", cut + "text", "NULL\x07" "DATA", 0, "textNULLDATA"},
        {"a spoilt install marker", cut + "text", "[\xFE\x07\xFE]", 0, "text[\xFE\xFE]"},
    };
    // Must not appear in any row: a marker with a control byte inside it is plain text and may not
    // start the install road, even though it looks whole once the byte is dropped.
    const std::string menu_file = tree.menu() + "/AUTO.MNU";
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // Entries already in the list are kept as they stand, control bytes and all.
        std::vector<std::string> lines = header_lines(values);
        lines.push_back("|05\xB3|09old \x1B[2J one");
        // Starts at 2 because the line above already fills the first place; together they make
        // exactly entry_count entries.
        for (int j = 2; j <= values.entry_count; ++j)
            lines.push_back("old " + std::to_string(j));
        const std::string list = crlf_lines(lines);
        write_bytes(list_path, list);
        write_bytes(answer_path, record(r.line_1, r.line_5, "YES"));
        EXPECT_EQ(run().exit_status, r.status);
        EXPECT_EQ(read_bytes(answer_path), reset_record(values));
        EXPECT_FALSE(file_exists(menu_file));
        if (!r.entry) {
            EXPECT_EQ(read_bytes(list_path), list);
            continue;
        }
        std::vector<std::string> expected = header_lines(values);
        expected.push_back("|05\xB3|09" + *r.entry);
        // Skips the five header lines already in expected and drops the oldest entry.
        expected.insert(expected.end(), lines.begin() + 5, lines.end() - 1);
        EXPECT_EQ(read_bytes(list_path), crlf_lines(expected));
    }
}

TEST_P(rolling_program, list_files_that_cannot_take_the_answer)
{
    const std::string answer = record("123456text", "x", "YES");
    // Too short a list: read only, so unchanged; the answer is consumed already.
    std::string short_list = list_with(values, values.entry_count - 1);
    write_bytes(list_path, short_list);
    write_bytes(answer_path, answer);
    EXPECT_EQ(run().exit_status, 62);
    EXPECT_EQ(read_bytes(list_path), short_list);
    EXPECT_EQ(read_bytes(answer_path), reset_record(values));
    // No list file at all.
    std::filesystem::remove(list_path);
    // The first run replaced the answer with the reset record, so it has to be written again to
    // reach the list a second time.
    write_bytes(answer_path, answer);
    program_result missing = run();
    EXPECT_EQ(missing.exit_status, 53);
    EXPECT_FALSE(file_exists(list_path));
    EXPECT_TRUE(missing.output.starts_with("\r\nFile not found in module " + std::string(values.program_name) + " at address "));
}

TEST_P(rolling_program, without_an_answer_file_the_report_goes_to_standard_output)
{
    write_bytes(list_path, list_with(values, values.entry_count));
    program_result result = run();
    EXPECT_EQ(result.exit_status, 53);
    // regex_match must cover the whole output, so any text before or after the message fails the
    // test. The address is matched by its form alone, as its value is not pinned.
    EXPECT_TRUE(std::regex_match(result.output, std::regex("\r\nFile not found in module " +
                                                           std::string(values.program_name) +
                                                           " at address [0-9A-F]{4}:[0-9A-F]{4}\r\n")))
        << result.output;
    // Nothing but the run's lock file is created, and nothing changed.
    EXPECT_EQ(read_bytes(list_path), list_with(values, values.entry_count));
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(tree.misc()))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{std::string(values.list_file), std::string(values.lock_file)}));
}

TEST_P(rolling_program, a_lower_case_answer_file_is_found_and_replaced)
{
    if (dos_programs())
        GTEST_SKIP() << "DOS knows no letter case: the rewritten name is stored in upper case";
    std::string lower = tree.misc() + "/" + [&] {
        std::string name(values.answer_file);
        // The detour through unsigned char is needed because tolower is undefined for negative
        // values other than EOF.
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return name;
    }();
    // An unconfirmed answer never gets as far as the list, so this test can do without a list file
    // and still expect status 0.
    write_bytes(lower, record("123456text", "x", "no"));
    EXPECT_EQ(run().exit_status, 0);
    EXPECT_EQ(read_bytes(lower), reset_record(values));
    // The stored name stays, on a file system that tells case apart or not.
    std::set<std::string> names;
    // The stored names are listed because opening by name would succeed with either spelling on a
    // file system that ignores case.
    for (const auto& entry : std::filesystem::directory_iterator(tree.misc()))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names.count(std::filesystem::path(lower).filename().string()), 1u);
    EXPECT_EQ(names.count(std::string(values.answer_file)), 0u);
}

// ---- the install road ---------------------------------------------------------

const std::string menu_record = std::string("\r\n\r\n`\r\nS25\r\n*4\r\n\r\n");

TEST_P(rolling_program, the_install_marker_appends_the_menu_command)
{
    const std::string answer = record("123456text", "any text[\xFE\xFE]", "");
    const std::string list = list_with(values, values.entry_count);
    write_bytes(answer_path, answer);
    write_bytes(list_path, list);
    std::string menu_file = tree.menu() + "/AUTO.MNU";
    EXPECT_EQ(run().exit_status, 0);
    EXPECT_EQ(menu_record.size(), 18u);
    EXPECT_EQ(read_bytes(menu_file), menu_record);
    // The answer file is not reset on this road, so each further run appends the 18 bytes once
    // more.
    EXPECT_EQ(run().exit_status, 0);
    EXPECT_EQ(read_bytes(menu_file), menu_record + menu_record);
    EXPECT_EQ(read_bytes(answer_path), answer);
    EXPECT_EQ(read_bytes(list_path), list);
    // After existing contents, and over a trailing 0x1A.
    write_bytes(menu_file, "old menu\r\n\x1A");
    EXPECT_EQ(run().exit_status, 0);
    EXPECT_EQ(read_bytes(menu_file), "old menu\r\n" + menu_record);
}

TEST_P(rolling_program, the_install_road_finds_a_lower_case_menu_directory)
{
    // Only an empty directory can be removed this way. It has to go first, or both spellings would
    // stand side by side, or be one and the same directory where case is ignored.
    std::filesystem::remove(tree.menu());
    std::filesystem::create_directory(tree.root + "/menu");
    // Despite the YES and with no list file present the run ends with 0, so the marker is acted on
    // before the list is needed.
    write_bytes(answer_path, record("123456", "[\xFE\xFE]", "YES"));
    EXPECT_EQ(run().exit_status, 0);
    EXPECT_EQ(read_bytes(tree.root + "/menu/AUTO.MNU"), menu_record);
}

TEST_P(rolling_program, without_a_menu_directory_the_record_lands_above_misc)
{
    std::filesystem::remove(tree.menu());
    write_bytes(answer_path, record("123456", "[\xFE\xFE]", "YES"));
    program_result result = run();
    EXPECT_EQ(result.exit_status, 0);
    // The message comes twice, yet the status stays 0 and the record is still written, one level
    // above the misc directory.
    EXPECT_EQ(result.output, "Invalid directory\r\nInvalid directory\r\n");
    EXPECT_EQ(read_bytes(tree.root + "/AUTO.MNU"), menu_record);
}

}  // namespace
