// Tests of DUVBBS, the BBS list updater.
//
// Most cases run the built program in a temporary host-BBS tree and compare
// "DUVBBS.ASW" and "DUVBBS.ASC" with expected bytes; `fit_to_width` and the
// screen are also checked in-process. Expected entries are spelt out here
// from the documented byte strings, not taken from the program's constants, so a
// wrong byte in bbs_list.h shows up as a difference.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "bbs_list.h"
#include "fake_platform.h"
#include "frame.h"
#include "program_run.h"

namespace {

// `n` bytes that end in `tail`, dots before it (a dot is not an end marker).
std::string ending_in(std::size_t n, const std::string& tail)
{
    // `n` must be at least the length of `tail`: the difference is unsigned, so a smaller `n`
    // would wrap round to a huge count and the string constructor would throw. ending_in(40,
    // "YES") gives 37 dots and puts YES at bytes 38 to 40.
    return std::string(n - tail.size(), '.') + tail;
}

const std::string confirmed_40 = ending_in(40, "YES");

// A whole answer record: filler on the lines that are dropped (empty, long
// and odd ones among them), the fields of a complete answer, a confirmation.
std::vector<std::string> answer_record(const std::map<int, std::string>& changes = {})
{
    std::vector<std::string> lines(24);
    for (int k = 1; k <= 24; ++k)
        lines[k - 1] = "question " + std::to_string(k) + " of the BBS questionnaire";
    lines[0] = std::string(200, '#');
    lines[2] = "";
    lines[5] = "|12\xB3 never shown \xC4";
    lines[4] = "(555)123-4567";      // phone, 13
    lines[8] = "Lanthorn";           // software, 8
    lines[12] = "Pirno Duvall";      // sysop, 12
    lines[16] = "28800";             // baud, 5
    lines[20] = "Quillmoor Station"; // board name, 17 of 76
    lines[23] = confirmed_40;
    // The keys are line numbers from 1 to 24; any other key would write outside the vector. The
    // changes come last so that they win over the defaults: {{21, "Moon"}} replaces the board name
    // set above.
    for (const auto& [k, text] : changes)
        lines[k - 1] = text;
    return lines;
}

// The BBS list entry made from already fitted fields.
std::string expected_entry(const std::string& board, const std::string& phone,
                           const std::string& sysop, const std::string& software,
                           const std::string& baud)
{
    // The fields go in as given, so the caller must pad or cut them first. With fitted fields each
    // line shows 79 columns once the pipe codes are taken out: 76 + 3 in the first, 38 of fields +
    // 41 of labels, blanks and frame in the second, 77 + 2 in the third.
    return "|09\xB3|11 " + board + "|09\xB3\r\n"
           + "|09\xB3 |08Phone Num:|11 " + phone + "   |08SysOp:|11 " + sysop
           + " |08Soft:|11 " + software + "   |08Baud:|11 " + baud + "|09 \xB3\r\n"
           + "|09\xB3" + std::string(77, '\xC4') + "\xB3\r\n";
}

// The entry of the unchanged `answer_record()`.
const std::string default_entry = expected_entry("Quillmoor Station" + std::string(59, ' '),
                                                 "(555)123-4567", "Pirno Duvall", "Lanthorn",
                                                 "28800");

std::string reset_record()
{
    // The 24th line has no CRLF, so a record added behind it must be preceded by one. Its leading
    // e is the end marker that makes the next run leave both files as they are.
    return crlf_lines(std::vector<std::string>(23, "------")) + "endoffile";
}

// An old list to append to: a display-file header with ANSI and pipe codes.
const std::string old_list = "\x1B[2J|15  Other boards\r\n" + std::string(79, '\xCD') + "\r\n";

// Both paths lie in the directory that run() starts the program in. A test writes the files it
// needs before the run; one it leaves out is missing, which several cases rely on.
struct bbs_files {
    bbs_tree tree;
    std::string answer() const { return tree.misc() + "/DUVBBS.ASW"; }
    std::string list() const { return tree.misc() + "/DUVBBS.ASC"; }
    program_result run() const { return run_program("DUVBBS", tree.misc()); }
};

// `message` becomes part of the pattern unescaped, so a message with characters such as a dot or a
// bracket would need escaping first. Used with regex_match, the form must cover the whole output:
// one line, with a CRLF before and after it.
std::regex report_form(const std::string& message)
{
    // The address may be any two groups of four upper-case hex digits. The blanks after DUVBBS
    // count: two fill the name up to eight characters, as in start_program("DUVBBS  "), and one
    // stands before "at".
    return std::regex("\r\n" + message +
                      " in module DUVBBS   at address [0-9A-F]{4}:[0-9A-F]{4}\r\n");
}

// --- The table and fit_to_width, in-process ---------------------------------

TEST(bbslist_table, field_widths_and_pad)
{
    // Index k - 1 holds the width of line k, and 0 marks a line whose text is dropped. The last
    // width, 40, is for the closing line, which decides about the entry but is not printed in it.
    const std::array<int, 24> widths = {0, 0, 0, 0, 13, 0, 0, 0, 8,  0, 0, 0,
                                        12, 0, 0, 0, 5, 0, 0, 0, 76, 0, 0, 40};
    EXPECT_EQ(field_width, widths);
    // Padding adds at most these 72 blanks. A board name of four bytes or more therefore reaches
    // 76, while "Sun" ends at 75, "X" at 73 and an empty name at 72. The other fields are too
    // narrow to meet this limit.
    EXPECT_EQ(pad_spaces, std::string(72, ' '));
}

struct fit_case {
    const char* name;
    std::string line;
    int width;
    std::string fitted;
};

TEST(bbslist_fit, cut_equal_pad)
{
    // Fitting counts bytes and gives none of them a meaning: a pipe code is three bytes and \xB3
    // is one. The last case has 7 bytes, so one blank is added to make 8, and the blanks already
    // at both ends stay.
    const std::vector<fit_case> cases = {
        {"width 0 empties", "anything at all", 0, ""},
        {"width 0, empty line", "", 0, ""},
        {"cut", "(555)123-4567 ext 89", 13, "(555)123-4567"},
        {"cut by one", "Lanthorn!", 8, "Lanthorn"},
        {"equal", "(555)123-4567", 13, "(555)123-4567"},
        {"pad", "555-1234", 13, "555-1234     "},
        {"pad an empty line", "", 8, "        "},
        {"closing line padded", "YES", 40, "YES" + std::string(37, ' ')},
        {"closing line cut", confirmed_40 + "NO!!!", 40, confirmed_40},
        {"board name 80 bytes", std::string(76, 'B') + "CUT!", 76, std::string(76, 'B')},
        {"board name 76 bytes", std::string(76, 'B'), 76, std::string(76, 'B')},
        {"board name 4 bytes", "Moon", 76, "Moon" + std::string(72, ' ')},
        {"board name 3 bytes: 75", "Sun", 76, "Sun" + std::string(72, ' ')},
        {"board name 1 byte: 73", "X", 76, "X" + std::string(72, ' ')},
        {"board name empty: 72", "", 76, std::string(72, ' ')},
        {"blanks, case and bytes kept", " a|09\xB3 ", 8, " a|09\xB3  "},
    };
    for (const fit_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fit_to_width(c.line, c.width), c.fitted);
    }
}

// --- Fitting, seen in the entry the program writes --------------------------

struct entry_case {
    // `changes` goes to answer_record by line number. The five strings are the fields as they must
    // stand in the entry, already fitted, in the order expected_entry takes them.
    const char* name;
    std::map<int, std::string> changes;
    std::string board, phone, sysop, software, baud;
};

TEST(bbslist_program, fields_fitted_into_the_entry)
{
    const std::string quillmoor = "Quillmoor Station" + std::string(59, ' ');
    // The control-byte case shows the order of the steps. Its software line is eight BELs and
    // "Soft": cutting to 8 first would keep the BELs and lose the text, while dropping them first
    // leaves "Soft" and four blanks. A tab turns into a blank instead of vanishing, and a line
    // feed without a carriage return does not end the line, so "24\n00" reads as 2400.
    const std::vector<entry_case> cases = {
        {"all fields at or under their width", {}, quillmoor, "(555)123-4567", "Pirno Duvall",
         "Lanthorn", "28800"},
        {"every field cut",
         {{21, std::string(76, 'N') + "1234"}, {5, "(555)123-4567 ext."},
          {13, "Pirno Duvall Jr."}, {9, "Lanthorn 0.99"}, {17, "115200"}},
         std::string(76, 'N'), "(555)123-4567", "Pirno Duvall", "Lanthorn", "11520"},
        {"every field padded",
         {{21, "Moon"}, {5, "555-1234"}, {13, "Bob"}, {9, ""}, {17, "2400"}},
         "Moon" + std::string(72, ' '), "555-1234     ", "Bob         ", "        ",
         "2400 "},
        {"board name of 3 bytes: 75", {{21, "Sun"}}, "Sun" + std::string(72, ' '),
         "(555)123-4567", "Pirno Duvall", "Lanthorn", "28800"},
        {"board name of 1 byte: 73", {{21, "X"}}, "X" + std::string(72, ' '), "(555)123-4567",
         "Pirno Duvall", "Lanthorn", "28800"},
        {"board name empty: 72 spaces", {{21, ""}}, std::string(72, ' '), "(555)123-4567",
         "Pirno Duvall", "Lanthorn", "28800"},
        {"blanks, case, pipe codes and bytes as read",
         {{21, "  |12the \xB3 BBS  "}, {13, " sysop "}}, "  |12the \xB3 BBS  " + std::string(60, ' '),
         "(555)123-4567", " sysop      ", "Lanthorn", "28800"},
        // A caller's control bytes go before the fitting: only their text is shown.
        {"control bytes left out, then fitted",
         {{21, "\x1B[2J\x1B[5mBlink\x07 \x80\xFF"}, {5, "555\t0100\x7F"}, {13, "\x1B[1;31mBob"},
          {9, "\x07\x07\x07\x07\x07\x07\x07\x07Soft"}, {17, "\x08\x08" "24\n00"}},
         "[2J[5mBlink \x80\xFF" + std::string(62, ' '), "555 0100     ", "[1;31mBob   ",
         "Soft    ", "2400 "},
        {"a field of control bytes alone is blank", {{13, std::string("\x1B\x01\x1F\x7F", 4)}},
         quillmoor, "(555)123-4567", std::string(12, ' '), "Lanthorn", "28800"},
    };
    // A pipe code takes three bytes in the file but no column on the screen, so it must go before
    // a line's width is measured.
    static const std::regex pipe_code("\\|[0-9][0-9]");
    for (const entry_case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new tree for each case, without a list file: the entry must then be the whole list,
        // and no earlier case can add to it.
        bbs_files files;
        write_bytes(files.answer(), crlf_lines(answer_record(c.changes)));
        program_result result = files.run();
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.output, "");
        const std::string list = read_bytes(files.list());
        EXPECT_EQ(list, expected_entry(c.board, c.phone, c.sysop, c.software, c.baud));
        EXPECT_EQ(read_bytes(files.answer()), reset_record());
        // With a full board name and no pipe code in a field, every line
        // of the box ends in column 79.
        if (c.board.size() != 76 || (c.board + c.phone + c.sysop + c.software + c.baud).find('|') !=
                                        std::string::npos)
            continue;
        // getline splits at the line feed and leaves the carriage return on the line, where it is
        // checked and then removed. Left in place, it would fail the control-byte check and make
        // the width 80.
        std::istringstream lines(list);
        for (std::string line; std::getline(lines, line);) {
            ASSERT_TRUE(line.ends_with('\r'));
            line.pop_back();
            // The byte must be unsigned: where char is signed, \xB3 and \xC4 would be negative and
            // fail the comparison with 0x20.
            for (unsigned char byte : line)
                EXPECT_TRUE(byte >= 0x20 && byte != 0x7F);
            // This holds for the middle line too, though its fields are padded one by one: a field
            // one byte short would give 78 here.
            EXPECT_EQ(std::regex_replace(line, pipe_code, "").size(), 79u);
        }
    }
}

TEST(bbslist_program, new_list_is_the_285_byte_entry)
{
    bbs_files files;
    write_bytes(files.answer(), crlf_lines(answer_record()));
    program_result result = files.run();
    EXPECT_EQ(result.exit_status, 0);
    // Written out in full and not through expected_entry, so that a mistake shared by that helper
    // and the program would still show.
    const std::string expected =
        "|09\xB3|11 Quillmoor Station"
        "                                                           "  // 59 spaces
        "|09\xB3\r\n"
        "|09\xB3 |08Phone Num:|11 (555)123-4567   |08SysOp:|11 Pirno Duvall |08Soft:|11 Lanthorn"
        "   |08Baud:|11 28800|09 \xB3\r\n"
        "|09\xB3"
        "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
        "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
        "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
        "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
        "\xB3\r\n";
    // Checks the literal itself before it is compared: 90 bytes for the board line, 111 for the
    // line with the four labels and 84 for the rule, each with its pipe codes and CRLF.
    ASSERT_EQ(expected.size(), 285u);
    EXPECT_EQ(read_bytes(files.list()), expected);
    EXPECT_EQ(read_bytes(files.answer()), reset_record());
    // 23 lines of six dashes and a CRLF make 184 bytes, and "endoffile" adds 9.
    EXPECT_EQ(reset_record().size(), 193u);
}

// --- The closing line --------------------------------------------------------

enum class outcome {
    entry_then_reset,  // steps 1 to 7
    reset_only,        // steps 1 to 4, 6, 7
    nothing,           // steps 1 to 4: the end marker
};

struct closing_case {
    const char* name;
    std::string closing;
    outcome expected;
};

// The first byte is looked at before the confirmation: a small e ends the run whatever follows.
// Otherwise the line is fitted to 40 bytes and must have YES, in capitals, at bytes 38 to 40. A
// line of 45 bytes can pass because the cut removes the rest; one of 41 ending in YES is cut to
// "YE", and one of 39 has YES a byte too early.
TEST(bbslist_program, closing_line_decides)
{
    // The BEL cases pin down that control bytes count here, unlike in the printed fields. With 37
    // dots, a BEL and YES, the word stands at bytes 39 to 41 and is refused; if the BEL were
    // dropped first, the line would equal `confirmed_40` and pass.
    const std::vector<closing_case> cases = {
        {"exactly 40 bytes ending in YES", confirmed_40, outcome::entry_then_reset},
        {"45 bytes, YES at bytes 38 to 40", confirmed_40 + "NO!!!", outcome::entry_then_reset},
        {"41 bytes ending in YES", ending_in(41, "YES"), outcome::reset_only},
        {"39 bytes ending in YES", ending_in(39, "YES"), outcome::reset_only},
        {"40 bytes ending in yes", ending_in(40, "yes"), outcome::reset_only},
        {"a short YES", "YES", outcome::reset_only},
        {"empty", "", outcome::reset_only},
        {"leading e wins over a confirmation", "e" + ending_in(39, "YES"), outcome::nothing},
        {"the reset record's endoffile", "endoffile", outcome::nothing},
        {"a lone e", "e", outcome::nothing},
        {"leading E and a confirmation", "E" + ending_in(39, "YES"), outcome::entry_then_reset},
        {"a lone E", "E", outcome::reset_only},
        // The closing line is tested as read, control bytes and all.
        {"a BEL moves YES off bytes 38 to 40", ending_in(41, "\x07YES"), outcome::reset_only},
        {"a BEL in front keeps YES at bytes 38 to 40", "\x07" + ending_in(39, "YES"),
         outcome::entry_then_reset},
    };
    for (const closing_case& c : cases) {
        SCOPED_TRACE(c.name);
        bbs_files files;
        // Kept as a string because the end-marker cases must find the answer file unchanged byte
        // for byte, not merely free of a reset record.
        const std::string answer = crlf_lines(answer_record({{24, c.closing}}));
        write_bytes(files.answer(), answer);
        // With a list already there, an entry appended by mistake and a list cut short both show
        // up as a difference.
        write_bytes(files.list(), old_list);
        program_result result = files.run();
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.output, "");
        switch (c.expected) {
        case outcome::entry_then_reset:
            EXPECT_EQ(read_bytes(files.list()), old_list + default_entry);
            EXPECT_EQ(read_bytes(files.answer()), reset_record());
            break;
        // A refused answer is still used up: the reset record replaces it, so the next run does
        // not look at it again.
        case outcome::reset_only:
            EXPECT_EQ(read_bytes(files.list()), old_list);
            EXPECT_EQ(read_bytes(files.answer()), reset_record());
            break;
        // The end marker stops the run before the reset as well, so even a full record starting
        // its closing line with e stays in the file.
        case outcome::nothing:
            EXPECT_EQ(read_bytes(files.list()), old_list);
            EXPECT_EQ(read_bytes(files.answer()), answer);
            break;
        }
    }
}

// --- Appending ---------------------------------------------------------------

TEST(bbslist_program, appends_after_an_existing_list_and_over_a_trailing_1a)
{
    // An entry that differs from the new one, so the check for an entry already in last place must
    // not hold the append back.
    const std::string other_entry = expected_entry("Brackenfold Hollow" + std::string(58, ' '), "(555)765-4321",
                                                   "Odo Wendle", "Lanthorn", "14400");
    // `before` is the list as the run finds it, `after` as it must leave it; the same answer is
    // used throughout.
    struct append_case {
        const char* name;
        std::string before;
        std::string after;
    };
    // Two rules meet here. A 0x1A in the last 128 bytes ends the list, and a new entry is written
    // over it. The entry is skipped if the list already ends with the same 285 bytes, counted
    // before such a 0x1A. In that case the 0x1A stays too, as nothing is written. One missing byte
    // is enough to make the entry count as new.
    const std::vector<append_case> cases = {
        {"after a list", old_list, old_list + default_entry},
        {"after an earlier entry", other_entry, other_entry + default_entry},
        // The entry already last in the list, as a run cut off between the
        // append and the reset leaves it: not appended again.
        {"the very entry already last", old_list + default_entry, old_list + default_entry},
        {"the very entry already last, before a trailing 0x1A", old_list + default_entry + "\x1A",
         old_list + default_entry + "\x1A"},
        {"the entry last but for one byte", old_list + default_entry.substr(1),
         old_list + default_entry.substr(1) + default_entry},
        // A 0x1A more than 128 bytes back is not looked for: the entry is last.
        {"the entry after an early 0x1A", old_list + "\x1A" + default_entry, old_list + "\x1A" + default_entry},
        {"over a trailing 0x1A", old_list + "\x1A", old_list + default_entry},
        {"a 0x1A more than 128 bytes back is not looked for",
         "\x1A" + std::string(200, '-') + "\r\n", "\x1A" + std::string(200, '-') + "\r\n" + default_entry},
    };
    for (const append_case& c : cases) {
        SCOPED_TRACE(c.name);
        bbs_files files;
        write_bytes(files.answer(), crlf_lines(answer_record()));
        write_bytes(files.list(), c.before);
        EXPECT_EQ(files.run().exit_status, 0);
        EXPECT_EQ(read_bytes(files.list()), c.after);
        // The reset follows even when the append was skipped as already done, so a run that was
        // cut off is completed by the next one.
        EXPECT_EQ(read_bytes(files.answer()), reset_record());
    }
}

TEST(bbslist_program, runs_one_after_another_stack_entries)
{
    // Follows one tree through three runs: an answer, the reset record left by it, and the next
    // answer behind that record. Each step needs the files as the step before left them.
    bbs_files files;
    write_bytes(files.answer(), crlf_lines(answer_record()));
    ASSERT_EQ(files.run().exit_status, 0);
    // The reset record is read back: nothing more is appended.
    ASSERT_EQ(files.run().exit_status, 0);
    EXPECT_EQ(read_bytes(files.list()), default_entry);
    // The host BBS appends the next answer after the reset record.
    write_bytes(files.answer(), reset_record() + "\r\n" +
                                    crlf_lines(answer_record({{21, "Moon"}, {17, "14400"}})));
    // The CRLF put after the reset record above ends its 24th line and gives 48 lines in two whole
    // records. Without it "question" text would run on from "endoffile", leaving 47 lines, which
    // is error 62.
    ASSERT_EQ(files.run().exit_status, 0);
    EXPECT_EQ(read_bytes(files.list()),
              default_entry + expected_entry("Moon" + std::string(72, ' '), "(555)123-4567",
                                             "Pirno Duvall", "Lanthorn", "14400"));
    EXPECT_EQ(read_bytes(files.answer()), reset_record());
}

TEST(bbslist_program, only_the_last_record_counts)
{
    bbs_files files;
    // The earlier record differs in both its board name and its closing line, so neither its name
    // may reach the list nor its NO hold back the confirmed record behind it.
    std::vector<std::string> two = answer_record({{21, "First board"}, {24, "NO"}});
    std::vector<std::string> second = answer_record({{21, "Second board"}});
    two.insert(two.end(), second.begin(), second.end());
    write_bytes(files.answer(), crlf_lines(two));
    EXPECT_EQ(files.run().exit_status, 0);
    EXPECT_EQ(read_bytes(files.list()),
              expected_entry("Second board" + std::string(64, ' '), "(555)123-4567",
                             "Pirno Duvall", "Lanthorn", "28800"));
}

// --- Answer files that hold no new answer -----------------------------------

TEST(bbslist_program, empty_answer_file_gives_the_reset_record)
{
    struct empty_case {
        const char* name;
        std::string answer;
    };
    // 0x1A ends the data where it stands: a file that starts with it has no lines.
    for (const empty_case& c : std::vector<empty_case>{{"no bytes", ""}, {"only 0x1A", "\x1A"}}) {
        // No lines at all is not an incomplete record: the run succeeds and writes the reset
        // record, whereas a single line is error 62.
        SCOPED_TRACE(c.name);
        {
            bbs_files files;
            write_bytes(files.answer(), c.answer);
            EXPECT_EQ(files.run().exit_status, 0);
            EXPECT_EQ(read_bytes(files.answer()), reset_record());
            // With no entry to append, the list must not even be created as an empty file.
            EXPECT_FALSE(file_exists(files.list()));
        }
        {
            bbs_files files;
            write_bytes(files.answer(), c.answer);
            write_bytes(files.list(), old_list);
            EXPECT_EQ(files.run().exit_status, 0);
            EXPECT_EQ(read_bytes(files.answer()), reset_record());
            EXPECT_EQ(read_bytes(files.list()), old_list);
        }
    }
}

TEST(bbslist_program, reset_record_alone_changes_nothing)
{
    for (bool with_list : {false, true}) {
        SCOPED_TRACE(with_list ? "with a list" : "without a list");
        bbs_files files;
        write_bytes(files.answer(), reset_record());
        if (with_list)
            write_bytes(files.list(), old_list);
        program_result result = files.run();
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.output, "");
        EXPECT_EQ(read_bytes(files.answer()), reset_record());
        // "<missing>" is what read_bytes is expected to give for a file that is not there, so
        // without a list this checks that none was made.
        EXPECT_EQ(read_bytes(files.list()), with_list ? old_list : "<missing>");
    }
}

// --- Failures ----------------------------------------------------------------

TEST(bbslist_program, incomplete_record_is_error_62_with_both_files_unchanged)
{
    // The counts lie beside the multiples of 24. With 25 and 47 lines the first record is complete
    // and confirmed, yet it must not be appended: the incomplete one behind it fails the run
    // before anything is written.
    for (int count : {1, 23, 25, 47}) {
        SCOPED_TRACE(std::to_string(count) + " lines");
        bbs_files files;
        std::vector<std::string> lines = answer_record();
        while (static_cast<int>(lines.size()) < count) {
            std::string again = lines[lines.size() - 24];
            lines.push_back(again);
        }
        lines.resize(static_cast<std::size_t>(count));
        const std::string answer = crlf_lines(lines);
        write_bytes(files.answer(), answer);
        write_bytes(files.list(), old_list);
        program_result result = files.run();
        // The exit status is the error's own number, as it is for 53 and 75 in the tests below.
        EXPECT_EQ(result.exit_status, 62);
        EXPECT_TRUE(std::regex_match(result.output, report_form("Input past end of file")))
            << result.output;
        EXPECT_EQ(read_bytes(files.answer()), answer);
        EXPECT_EQ(read_bytes(files.list()), old_list);
    }
}

TEST(bbslist_program, missing_answer_file_is_error_53)
{
    bbs_files files;
    program_result result = files.run();
    EXPECT_EQ(result.exit_status, 53);
    EXPECT_TRUE(std::regex_match(result.output, report_form("File not found"))) << result.output;
    // Opening the answer file must not create it: an empty one left behind would turn this error
    // into a successful run next time.
    EXPECT_FALSE(file_exists(files.answer()));
    EXPECT_FALSE(file_exists(files.list()));
}

TEST(bbslist_program, unwritable_list_keeps_the_answer_for_the_next_run)
{
    // A directory where the list file should be: the append open fails, the
    // run stops before step 6, and the caller's record stays.
    bbs_files files;
    const std::string answer = crlf_lines(answer_record());
    write_bytes(files.answer(), answer);
    // An assertion that ends the test, because without the directory the run would simply create
    // the list and succeed.
    ASSERT_TRUE(std::filesystem::create_directory(files.list()));
    program_result result = files.run();
    EXPECT_EQ(result.exit_status, 75);
    EXPECT_TRUE(std::regex_match(result.output, report_form("Path/File access error")))
        << result.output;
    // The append comes before the reset for this reason: in the opposite order a failed append
    // would lose the caller's answer.
    EXPECT_EQ(read_bytes(files.answer()), answer);
}

TEST(bbslist_program, answer_file_found_ignoring_letter_case)
{
    if (dos_programs())
        GTEST_SKIP() << "DOS knows no letter case: the rewritten name is stored in upper case";
    bbs_files files;
    // The name differs from DUVBBS.ASW in case alone. Where the file system tells the two apart,
    // the program has to search for the file and then write the reset record to the name it found;
    // a new upper-case file beside it would leave the old answer here.
    write_bytes(files.tree.misc() + "/duvbbs.asw", crlf_lines(answer_record()));
    EXPECT_EQ(files.run().exit_status, 0);
    EXPECT_EQ(read_bytes(files.tree.misc() + "/duvbbs.asw"), reset_record());
    EXPECT_EQ(read_bytes(files.list()), default_entry);
}

// --- In-process runs: the screen, the record -------------------------------------------------

TEST(bbslist_in_process, screen_never_cleared)
{
    temp_directory here;
    write_bytes(here.path + "/DUVBBS.ASW", crlf_lines(answer_record()));
    fake_platform fake;
    // Gives the run a screen to write to, so that the empty `screen_bytes` below says something
    // about the program and not about a missing screen.
    fake.screen = true;
    scoped_platform use(fake);
    // run_stopping brings the program's ending back here as an exit status, so the checks after it
    // can still run. `use` was declared after `fake` and is therefore destroyed before it.
    int status = run_stopping([] {
        start_program("DUVBBS  ");
        run_bbs_list();
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(fake.screen_bytes, "");
    EXPECT_EQ(read_bytes(here.path + "/DUVBBS.ASC"), default_entry);
}

TEST(bbslist_in_process, each_run_starts_with_an_empty_record)
{
    temp_directory here;
    fake_platform fake;
    scoped_platform use(fake);
    // Both runs go through the same start and the same platform object, so what differs between
    // them is the answer file and whatever the first run left in memory.
    auto run = [] {
        return run_stopping([] {
            start_program("DUVBBS  ");
            run_bbs_list();
        });
    };
    write_bytes(here.path + "/DUVBBS.ASW", crlf_lines(answer_record()));
    EXPECT_EQ(run(), 0);
    // A second run in the same process on a file without lines: the first
    // run's confirmed record is gone, nothing more is appended.
    write_bytes(here.path + "/DUVBBS.ASW", "");
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(read_bytes(here.path + "/DUVBBS.ASC"), default_entry);
    EXPECT_EQ(read_bytes(here.path + "/DUVBBS.ASW"), reset_record());
}

}  // namespace
