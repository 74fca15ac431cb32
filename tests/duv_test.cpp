// duv run as a program on real host-BBS trees: list, remove, edit, export,
// import, reset, repair and doctor (each of its mends run as printed), and
// the pictures of `duv view`. The files are compared byte for byte; the
// failures come through the runtime's writer. On every system: the Windows
// build runs these under Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#ifdef DUV_TEST_PICTURES
#include <png.h>
#endif
#ifndef _WIN32
#include <grp.h>
#include <pwd.h>
#include <unistd.h>
#endif

#include "bbs_list.h"
#include "program_run.h"
#include "updater_values.h"

namespace fs = std::filesystem;

namespace {

// Puts the program's name before the arguments and runs the command with `directory` as its
// working directory, so relative names such as MISC/LINES.DAT in a test resolve inside its own
// tree. The arguments come by value, so the insert leaves the caller's vector as it was, which the
// row tables rely on.
tool_result duv(std::vector<std::string> args, const std::string& directory)
{
    args.insert(args.begin(), "duv");
    return run_tool(args, in_directory(directory));
}

// A wall of the program's header and these entry lines (the rest of the
// places empty), each line ending CR LF.
std::string wall(const std::vector<std::string>& entries, const updater_values& values = duviner_values)
{
    std::vector<std::string> lines(values.list_header.begin(), values.list_header.end());
    // The loop counts places, not entries: a short list is filled up with bare prefixes, and
    // entries beyond `entry_count` are dropped without notice. Lines go in as given, so a caller
    // writes entry("one") to get the prefix. A "" makes a line of no bytes at all, which is not
    // the same as an empty place: 2 bytes with its CR LF against 9 for the bare prefix.
    for (int k = 0; k < values.entry_count; ++k)
        lines.push_back(k < static_cast<int>(entries.size()) ? entries[static_cast<std::size_t>(k)]
                                                             : std::string(entry_prefix));
    return crlf_lines(lines);
}

std::string entry(const std::string& text) { return std::string(entry_prefix) + text; }

std::string header_bytes(const updater_values& values = duviner_values)
{
    // These are the same leading bytes that wall() produces for the same values, so tests use the
    // size of this string to cut a wall in two: wall({}).substr(header_bytes().size()) is the
    // entry part alone.
    return crlf_lines(std::vector<std::string>(values.list_header.begin(), values.list_header.end()));
}

std::string padded(std::string field, std::size_t width)
{
    // resize both fills and cuts, and it counts bytes: a phone of 16 bytes such as
    // "555-0100-1234567" becomes "555-0100-1234" at width 13. Text must already be in code page
    // 437 here, where a character is one byte; UTF-8 would shift the columns.
    field.resize(width, ' ');
    return field;
}

// A BBS list entry's three lines as DUVBBS writes them.
std::string bbs_entry_bytes(const std::string& name, const std::string& phone, const std::string& sysop,
                            const std::string& soft, const std::string& baud)
{
    // Each field is brought to its fixed width (76 for the name, then 13, 12, 8 and 5), so a box
    // has the same length whatever its fields hold. The import test relies on that when it counts
    // the bytes of three boxes.
    return crlf_lines({std::string(entry_left) + padded(name, 76) + std::string(entry_right),
                       std::string(phone_label) + padded(phone, 13) + std::string(sysop_label) + padded(sysop, 12) +
                           std::string(soft_label) + padded(soft, 8) + std::string(baud_label) + padded(baud, 5) +
                           std::string(details_right),
                       std::string(bottom_edge)});
}

// A 24-line DUVBBS answer record with these fields, confirmed.
std::string bbs_answers(const std::string& name, const std::string& phone, const std::string& sysop,
                        const std::string& soft, const std::string& baud)
{
    std::vector<std::string> lines(24, "-");
    lines[4] = phone;
    lines[8] = soft;
    lines[12] = sysop;
    lines[16] = baud;
    lines[20] = name;
    // The confirmation takes bytes 38 to 40 of the last line, after 37 blanks. Moving the YES
    // would make the record an answer of another shape than confirmed_board_record() lays out.
    lines[23] = std::string(37, ' ') + "YES";
    return crlf_lines(lines);
}

// A line of the sysop's own that belongs to no box. Tests put it before, between or after entries
// to show that it gets no entry number and outlives the removal of its neighbours.
const std::string art = "|11 Boards our callers know\r\n";
const std::string owl = bbs_entry_bytes("Night Owl", "555-0100", "Ann Other", "OWLBBS", "14400");
// The pipe codes inside the name count towards its 76 bytes but not towards the text a reader
// sees, so this entry tells apart output that keeps the codes (export) from output that drops them
// (list, and export with --plain).
const std::string mole = bbs_entry_bytes("The |12Mole|11 Hole", "555-0199", "Bo", "MOLE", "2400");

}  // namespace

TEST(duv_list, places_and_entries_as_plain_text)
{
    struct row {
        std::string name;
        std::string file;
        std::string bytes;
        std::string out;
    };
    // The lines for places 5 to 15, since the first row fills four of the fifteen. Numbers are
    // right-aligned in three columns, so those below 10 get two blanks before them and the others
    // one.
    std::string empties;
    for (int k = 5; k <= 15; ++k)
        empties += (k < 10 ? "  " : " ") + std::to_string(k) + "  (empty)\n";
    // The rows fix what counts as an entry. A line of no bytes prints as blank text while a bare
    // prefix prints "(empty)", a line without the prefix is shown whole, and a wall cut short
    // lists just the places it has. Control bytes come out as visible symbols (07 as U+2407) and
    // other bytes are turned from code page 437 into UTF-8. A box that lacks its last 20 bytes is
    // no entry, and that is no error.
    const std::vector<row> rows = {
        {"a wall", "lines.dat",
         wall({entry("|14hello |09world"), entry("bell\x07" "and\x1B[2Jclear"), "", "an old line"}),
         "  1  hello world\n"
         "  2  bell\xE2\x90\x87" "and\xE2\x90\x9B[2Jclear\n"
         "  3  \n"
         "  4  an old line\n" + empties},
        {"a short wall", "LINES.DAT", header_bytes() + crlf_lines({entry("\xB3 only \x80")}),
         "  1  \xE2\x94\x82 only \xC3\x87\n"},
        {"the BBS list", "DUVBBS.ASC", art + owl + "|08 a sysop's own line\r\n" + mole,
         "  1  Night Owl  (phone 555-0100, sysop Ann Other, software OWLBBS, baud 14400)\n"
         "  2  The Mole Hole  (phone 555-0199, sysop Bo, software MOLE, baud 2400)\n"},
        {"a box broken off", "DUVBBS.ASC", owl.substr(0, owl.size() - 20), ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row has a tree of its own, so a list or a lock file from one row cannot influence
        // the next.
        bbs_tree tree;
        write_bytes(tree.misc() + "/" + r.file, r.bytes);
        tool_result result = duv({"list", "MISC/" + r.file}, tree.root);
        EXPECT_EQ(result.exit_status, 0) << result.err;
        EXPECT_EQ(result.out, r.out);
        EXPECT_EQ(result.err, "");
    }
}

TEST(duv_remove_and_edit, change_only_their_entries_bytes)
{
    struct row {
        std::string name;
        std::string file;
        std::string before;
        std::vector<std::string> args;
        std::string after;
    };
    // Bytes that the line reader drops or stops at, and a lone CR line end.
    const std::string odd = std::string("|05\xB3|09nul\0byte", 16);
    // The length is given because the text holds a NUL, at which a plain literal would end: 1 byte
    // for the 1A, 13 for the words, 1 for the NUL and 2 for CR LF make 17. These bytes lie after
    // the end-of-file mark, and an update has to carry them over unchanged.
    const std::string tail = std::string("\x1A" "after the end\0\r\n", 17);
    // Entry numbers mean the list as it stood before the command: removing 1 and 3 from one, two,
    // three leaves "two", whereas taking them one after the other would leave "three" as well. A
    // number given twice, as in 2, 1, 2, counts once. In the second row, 9 * 2 skips two empty
    // places of 7 prefix bytes and CR LF, so the expected file has its odd line ends and thirteen
    // untouched places.
    const std::vector<row> rows = {
        {"remove moves the rest up", "LINES.DAT", wall({entry("one"), entry("two"), entry("three")}),
         {"1", "3"}, wall({entry("two")})},
        {"remove keeps odd bytes and the tail", "LINES.DAT",
         header_bytes() + odd + "\r" + entry("two") + "\r\n" + wall({}).substr(header_bytes().size() + 9 * 2) + tail,
         {"2"}, header_bytes() + odd + "\r" + entry("") + "\r\n" + wall({}).substr(header_bytes().size() + 9 * 2) + tail},
        {"remove the last place of FILES.DAT", "files.dat",
         wall({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, duvfile_values), {"10"},
         wall({"1", "2", "3", "4", "5", "6", "7", "8", "9"}, duvfile_values)},
        {"remove a BBS entry, the art stays", "DUVBBS.ASC", art + owl + mole + tail, {"1"}, art + mole + tail},
        {"remove every BBS entry", "DUVBBS.ASC", owl + art + mole, {"2", "1", "2"}, art},
        {"edit turns UTF-8 into code page 437", "LINES.DAT", wall({entry("one"), entry("two")}),
         {"2", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x94\x82 |12red"}, wall({entry("one"), entry("Gr\x81\xE1" "e \xB3 |12red")})},
        {"edit keeps control bytes out as the programs do", "LINES.DAT", wall({entry("one")}),
         {"1", "tab\tbell\x07" "esc\x1B[2J."}, wall({entry("tab bellesc[2J.")})},
        {"edit an empty place, odd bytes stay", "LINES.DAT", wall({odd}) + tail, {"3", "new"},
         wall({odd, entry(""), entry("new")}) + tail},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        bbs_tree tree;
        std::string path = tree.misc() + "/" + r.file;
        write_bytes(path, r.before);
        // The row's name picks the command: one that begins with "edit" runs edit, any other runs
        // remove. A new row must be named accordingly. The list is given by its full path here,
        // where other tests use a path relative to the tree.
        std::vector<std::string> args = {r.name.starts_with("edit") ? "edit" : "remove", path};
        args.insert(args.end(), r.args.begin(), r.args.end());
        tool_result result = duv(args, tree.root);
        EXPECT_EQ(result.exit_status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(read_bytes(path), r.after);
        // The program's lock was taken, and nothing else is left beside the file.
        std::string lock = r.file == "DUVBBS.ASC" ? "DUVBBS.LCK" : r.file == "files.dat" ? "DUVFILE.LCK" : "DUVINER.LCK";
        // The whole directory is compared, not just the list, so a temporary file that a rewrite
        // failed to clear away would show up as a third name.
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(tree.misc()))
            names.push_back(e.path().filename().string());
        // A directory iterator promises no order, and the expected pair is built lock first, so
        // both sides are sorted before they are compared. Upper and lower case sort apart, which
        // puts "files.dat" after "DUVFILE.LCK".
        std::sort(names.begin(), names.end());
        std::vector<std::string> expected = {lock, r.file};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected);
    }
}

TEST(duv_remove_and_edit, refusals_change_nothing)
{
    struct row {
        std::string name;
        std::vector<std::string> args;  // FILE is in MISC
        int exit_status;
        std::string err;
    };
    // Status 2 goes with a command line that is wrong in itself and is followed by the usage line;
    // status 1 goes with a request that the list, the text or the file system does not allow, and
    // its message ends with "nothing changed". The long text is 32,760 bytes, which the 7 bytes of
    // the prefix bring to 32,767, one over the limit.
    const std::vector<row> rows = {
        {"no such place", {"remove", "MISC/LINES.DAT", "16"}, 1,
         "duv: MISC/LINES.DAT: there is no entry 16 (it has 15 places); nothing changed\n"},
        {"no such entry", {"remove", "MISC/DUVBBS.ASC", "2"}, 1,
         "duv: MISC/DUVBBS.ASC: there is no entry 2 (it has 1 entries); nothing changed\n"},
        {"not a number", {"remove", "MISC/LINES.DAT", "1x"}, 2,
         "duv: remove: '1x' is not an entry number\nusage: duv remove FILE N...\n"},
        {"number 0", {"edit", "MISC/LINES.DAT", "0", "x"}, 2,
         "duv: edit: '0' is not an entry number (they begin at 1)\nusage: duv edit FILE N TEXT\n"},
        {"a character that 437 lacks", {"edit", "MISC/LINES.DAT", "1", "a\xE2\x80\x94" "b"}, 1,
         "duv: MISC/LINES.DAT: the text holds the character \xE2\x80\x94 (U+2014), which code page 437 lacks; "
         "nothing changed\n"},
        // The programs read lines of at most 32,766 bytes, the prefix of 7 with them.
        {"a line longer than the programs read", {"edit", "MISC/LINES.DAT", "1", std::string(32760, 'x')}, 1,
         "duv: MISC/LINES.DAT: the entry would be a line of 32767 bytes, longer than the 32,766 that the programs "
         "read; nothing changed\n"},
        {"edit in the BBS list", {"edit", "MISC/DUVBBS.ASC", "1", "x"}, 2,
         "duv: edit: only the places of a LINES.DAT or FILES.DAT can be edited\nusage: duv edit FILE N TEXT\n"},
        {"another file name", {"remove", "MISC/LINES.BAK", "1"}, 2,
         "duv: remove: 'MISC/LINES.BAK' is not a LINES.DAT, FILES.DAT or DUVBBS.ASC\nusage: duv remove FILE N...\n"},
        {"a missing list", {"remove", "MISC/FILES.DAT", "1"}, 1,
         "duv: MISC/FILES.DAT: No such file or directory; nothing changed\n"},
        {"a missing directory", {"remove", "NOPE/LINES.DAT", "1"}, 1,
         "duv: NOPE: No such file or directory; nothing changed\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // A Windows command line holds at most 32,767 characters.
        if (system_separator != '/' && r.args.back().size() > 30000)
            continue;
        bbs_tree tree;
        std::string lines = wall({entry("one")});
        // Both lists are laid out for each row and both are compared afterwards, also when the row
        // names a file that does not exist, so a refusal cannot have touched a neighbour either.
        write_bytes(tree.misc() + "/LINES.DAT", lines);
        write_bytes(tree.misc() + "/DUVBBS.ASC", owl);
        tool_result result = duv(r.args, tree.root);
        EXPECT_EQ(result.exit_status, r.exit_status);
        EXPECT_EQ(result.err, r.err);
        EXPECT_EQ(read_bytes(tree.misc() + "/LINES.DAT"), lines);
        EXPECT_EQ(read_bytes(tree.misc() + "/DUVBBS.ASC"), owl);
    }
    // One byte less is a line that the programs read.
    if (system_separator == '/') {
        bbs_tree tree;
        write_bytes(tree.misc() + "/LINES.DAT", wall({entry("one")}));
        // Together with the refused row this pins the limit from both sides: 32,759 bytes and the
        // prefix of 7 make exactly 32,766.
        EXPECT_EQ(duv({"edit", "MISC/LINES.DAT", "1", std::string(32759, 'x')}, tree.root).exit_status, 0);
        EXPECT_EQ(read_bytes(tree.misc() + "/LINES.DAT"), wall({entry(std::string(32759, 'x'))}));
    }
}

TEST(duv_remove_and_edit, a_busy_lock_is_named_and_nothing_changes)
{
    bbs_tree tree;
    std::string lines = wall({entry("one")});
    write_bytes(tree.misc() + "/LINES.DAT", lines);
    // Declared outside the inner block so that the outcome outlives the lock. The command has to
    // run to its end while `held` exists, and the closing brace lets the lock go before anything
    // is checked.
    tool_result result;
    {
        // LINES.DAT is guarded by DUVINER's lock, so this is the lock that duv must find taken.
        // Holding another program's lock would let the removal go through.
        held_lock held = hold_lock(tree.misc() + "/DUVINER.LCK");
        result = duv({"remove", "MISC/LINES.DAT", "1"}, tree.root);
    }
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err,
              "duv: MISC/DUVINER.LCK: a run of DUVINER holds this lock; try again when it has ended; nothing changed\n");
    EXPECT_EQ(read_bytes(tree.misc() + "/LINES.DAT"), lines);
}

TEST(duv_remove_and_edit, a_refused_open_is_said_plainly_and_changes_nothing)
{
    // The answer file's name is a directory: the runtime's open is refused.
    bbs_tree tree;
    fs::create_directory(tree.misc() + "/DUVINER.ASW");
    tool_result result = duv({"reset", "MISC/DUVINER.ASW"}, tree.root);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "duv: MISC/DUVINER.ASW: Path/File access error (error 75); nothing changed\n");
    EXPECT_TRUE(fs::is_directory(tree.misc() + "/DUVINER.ASW"));
    // A refused open must also leave no half-made new file behind. Just the ending is looked at,
    // because the lock file may well be there.
    for (const auto& e : fs::directory_iterator(tree.misc()))
        EXPECT_FALSE(e.path().filename().string().ends_with(".new")) << e.path();
}

TEST(duv_export, json_and_csv)
{
    struct row {
        std::string name;
        std::string file;
        std::string bytes;
        std::vector<std::string> options;
        std::string out;
    };
    const std::string quoted = bbs_entry_bytes("Dots, \"Dashes\"", "1", "Al\x1B", "X", "300");
    // With no options the format is JSON. Places that hold the bare prefix are left out, so an
    // empty wall gives [], while a line of no bytes is exported with an empty text and the number
    // of its place. Pipe codes stay unless --plain is given. A quote is put before a cell that
    // begins with =, +, -, @ or a quote itself, but a=b stays as it is: the first character
    // decides.
    const std::vector<row> rows = {
        {"a wall as JSON", "LINES.DAT", wall({entry("|14hi \"you\"\\"), "", entry("esc\x1B\x82")}), {},
         "[\n  {\"number\": 1, \"text\": \"|14hi \\\"you\\\"\\\\\"},\n  {\"number\": 2, \"text\": \"\"},\n"
         "  {\"number\": 3, \"text\": \"esc\\u001b\xC3\xA9\"}\n]\n"},
        {"an empty wall", "LINES.DAT", wall({}), {}, "[]\n"},
        {"a wall as plain CSV", "LINES.DAT", wall({entry("|14a, b")}), {"--format=csv", "--plain"},
         "number,text\r\n1,\"a, b\"\r\n"},
        {"the BBS list as JSON", "DUVBBS.ASC", art + owl, {"--format=json"},
         "[\n  {\"board_name\": \"Night Owl\", \"phone\": \"555-0100\", \"sysop\": \"Ann Other\", "
         "\"software\": \"OWLBBS\", \"baud\": \"14400\"}\n]\n"},
        {"the BBS list as CSV", "DUVBBS.ASC", mole + quoted, {"--format=csv"},
         "board_name,phone,sysop,software,baud\r\nThe |12Mole|11 Hole,555-0199,Bo,MOLE,2400\r\n"
         "\"Dots, \"\"Dashes\"\"\",1,Al\xE2\x90\x9B,X,300\r\n"},
        {"pipe codes out", "DUVBBS.ASC", mole, {"--plain", "--format=csv"},
         "board_name,phone,sysop,software,baud\r\nThe Mole Hole,555-0199,Bo,MOLE,2400\r\n"},
        // A spreadsheet would run what a caller typed: such cells get a quote first.
        {"cells a spreadsheet would run", "DUVBBS.ASC",
         bbs_entry_bytes("=HYPERLINK(\"http://x\")", "+1 555", "@bo", "-x", "'9"), {"--format=csv"},
         "board_name,phone,sysop,software,baud\r\n\"'=HYPERLINK(\"\"http://x\"\")\",'+1 555,'@bo,'-x,''9\r\n"},
        {"a wall's cell", "LINES.DAT", wall({entry("-dash"), entry("a=b")}), {"--format=csv"},
         "number,text\r\n1,'-dash\r\n2,a=b\r\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        bbs_tree tree;
        write_bytes(tree.misc() + "/" + r.file, r.bytes);
        // The options go before the file name, and the command runs inside MISC, so the file is
        // named without a directory.
        std::vector<std::string> args = {"export"};
        args.insert(args.end(), r.options.begin(), r.options.end());
        args.push_back(r.file);
        tool_result result = duv(args, tree.misc());
        EXPECT_EQ(result.exit_status, 0) << result.err;
        EXPECT_EQ(result.out, r.out);
    }
    bbs_tree tree;
    // There is no LINES.DAT in this tree, so the message also shows that the format is checked
    // before the list is looked for.
    tool_result bad = duv({"export", "--format=xml", "LINES.DAT"}, tree.misc());
    EXPECT_EQ(bad.exit_status, 2);
    EXPECT_EQ(bad.err, "duv: export: the format is json or csv, not 'xml'\n"
                       "usage: duv export [--format=json|csv] [--plain] FILE\n");
}

TEST(duv_import, what_duvbbs_wrote_comes_back_byte_for_byte)
{
    // The expected bytes come from the real program and not from bbs_entry_bytes(), so without
    // DUVBBS there is nothing to compare with.
    if (!is_built("DUVBBS"))
        GTEST_SKIP() << "DUVBBS is not built";
    bbs_tree tree;
    // Trailing blanks, a field cut to its width, a name of exactly four
    // bytes; fields that the CSV guards with a quote.
    for (const std::string& answers :
         {bbs_answers("Night Owl, the  ", "555-0100-1234567", "Ann Other", "OWL", "14400"),
          bbs_answers("Mole", "", "B\x81r \"Bo\"", "MOLEBBS+", "24"),
          bbs_answers("=SUM(A1)", "+1 555", "'Bo", "@X", "-1")}) {
        // A run takes one confirmed record, so the answer file is written anew for each board, and
        // the three runs append their boxes one below the other.
        write_bytes(tree.misc() + "/DUVBBS.ASW", answers);
        ASSERT_EQ(run_program("DUVBBS", tree.misc()).exit_status, 0);
    }
    std::string written = read_bytes(tree.misc() + "/DUVBBS.ASC");
    // Three boxes of 285 bytes. Without this check, runs that appended nothing would leave an
    // empty list, and the comparisons below could agree without having shown anything.
    ASSERT_EQ(written.size(), 3 * 285u);
    tool_result csv = duv({"export", "--format=csv", "DUVBBS.ASC"}, tree.misc());
    ASSERT_EQ(csv.exit_status, 0);
    // The export goes through a file byte for byte, with its CR LF and its guarding quotes, so
    // that import reads exactly what export wrote. "=SUM(A1)" travels as "'=SUM(A1)" and has to
    // lose that quote again.
    write_bytes(tree.root + "/boards.csv", csv.out);

    fs::create_directory(tree.root + "/OTHER");
    tool_result imported = duv({"import", "boards.csv", "OTHER/duvbbs.asc"}, tree.root);
    EXPECT_EQ(imported.exit_status, 0) << imported.err;
    // A new list gets the program's own name, as DUVBBS would make it.
    EXPECT_EQ(read_bytes(tree.root + "/OTHER/DUVBBS.ASC"), written);
    // The lock lies beside the new list under DUVBBS's own name, so a run of DUVBBS in that
    // directory would meet the same lock.
    EXPECT_TRUE(file_exists(tree.root + "/OTHER/DUVBBS.LCK"));

    // The same rows from standard input, its CR LF as they are.
    fs::create_directory(tree.root + "/PIPED");
    // With "-" as the file name the rows come from standard input. The second target directory is
    // new, so the result is compared as a whole list and not as an addition to the first one.
    tool_options piped = in_directory(tree.root);
    piped.stdin_path = tree.root + "/boards.csv";
    tool_result fed = run_tool({"duv", "import", "-", "PIPED/DUVBBS.ASC"}, piped);
    EXPECT_EQ(fed.exit_status, 0) << fed.err;
    EXPECT_EQ(read_bytes(tree.root + "/PIPED/DUVBBS.ASC"), written);
}

TEST(duv_import, appends_rows_by_their_header_or_nothing)
{
    struct row {
        std::string name;
        std::string csv;
        int exit_status;
        std::string err;
        std::string appended;
    };
    // Columns are found by their names in the header row, extra ones are passed over, and both LF
    // and CR LF end a row. One leading quote comes off a cell: '' becomes ' and ''' becomes ''.
    // Rows are counted with the header as row 1, so the bad sysop is in row 3. Row 2 of that file
    // is good and is still not appended: an import takes the whole file or nothing.
    const std::vector<row> rows = {
        {"columns in any order, extra ones, quoted commas",
         "baud,note,sysop,board_name,phone,software\n300,x,\"Al, \"\"Jr\"\"\",Four,1,S\n\n", 0, "",
         bbs_entry_bytes("Four", "1", "Al, \"Jr\"", "S", "300")},
        {"a spreadsheet's quote before a cell taken off, once",
         "board_name,phone,sysop,software,baud\r\n'+1 board,'',''',x,1\r\n", 0, "",
         bbs_entry_bytes("+1 board", "'", "''", "x", "1")},
        {"UTF-8 into code page 437", "board_name,phone,sysop,software,baud\r\nGr\xC3\xBC\xC3\x9F" "e,2,3,4,5\r\n", 0, "",
         bbs_entry_bytes("Gr\x81\xE1" "e", "2", "3", "4", "5")},
        {"a row that will not go", "board_name,phone,sysop,software,baud\r\nA,1,2,3,4\r\nB,1,\xE2\x80\x94,3,4\r\n", 1,
         "duv: boards.csv: row 3, column sysop: the character \xE2\x80\x94 (U+2014), which code page 437 lacks; "
         "nothing appended\n",
         ""},
        {"a missing column", "board_name,phone,sysop,baud\r\nA,1,2,4\r\n", 1,
         "duv: boards.csv: the header row has no column software; nothing appended\n", ""},
        {"a broken quote", "board_name,phone,sysop,software,baud\r\n\"A,1,2,3,4\r\n", 1,
         "duv: boards.csv: row 2 is not well-formed CSV; nothing appended\n", ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        bbs_tree tree;
        write_bytes(tree.misc() + "/DUVBBS.ASC", art + owl);
        write_bytes(tree.root + "/boards.csv", r.csv);
        tool_result result = duv({"import", "boards.csv", "MISC/DUVBBS.ASC"}, tree.root);
        EXPECT_EQ(result.exit_status, r.exit_status);
        EXPECT_EQ(result.err, r.err);
        // The old bytes must stand unchanged in front, the sysop's own line included, with the new
        // boxes straight after them. In the failing rows `appended` is empty, so this same check
        // shows that nothing was written.
        EXPECT_EQ(read_bytes(tree.misc() + "/DUVBBS.ASC"), art + owl + r.appended);
    }
}

TEST(duv_reset, writes_each_programs_reset_record)
{
    // DUVINER and DUVFILE share the lines after the banner, so one tail serves both and just the
    // banner differs between their rows.
    std::string rolling_tail;
    for (std::string_view line : reset_tail)
        rolling_tail += std::string(line) + "\r\n";
    // 23 lines of dashes and the closing word make the 24 lines of a record. The last one has no
    // CR LF, which a comparison by bytes would notice.
    std::string bbs_reset;
    for (int k = 1; k < 24; ++k)
        bbs_reset += "------\r\n";
    bbs_reset += "endoffile";
    struct row {
        std::string file;
        std::string reset;
    };
    for (const row& r : {row{"DUVINER.ASW", "DUVINERS V2.2\r\n" + rolling_tail},
                         row{"duvfile.asw", "DUVfiles V2.2\r\n" + rolling_tail}, row{"DUVBBS.ASW", bbs_reset}}) {
        SCOPED_TRACE(r.file);
        bbs_tree tree;
        // The file holds a record that was cut off, since a reset has to work where the programs
        // themselves would stop. It does not read the old contents as answers, it replaces them.
        write_bytes(tree.misc() + "/" + r.file, "a torn record\r\nof two lines\r\n");
        tool_result result = duv({"reset", "MISC/" + r.file}, tree.root);
        EXPECT_EQ(result.exit_status, 0) << result.err;
        EXPECT_EQ(read_bytes(tree.misc() + "/" + r.file), r.reset);
    }
    bbs_tree tree;
    // The name decides what a reset record looks like, so a list's name is refused as a wrong
    // command line, with status 2 and the usage.
    tool_result wrong = duv({"reset", "LINES.DAT"}, tree.misc());
    EXPECT_EQ(wrong.exit_status, 2);
    EXPECT_EQ(wrong.err, "duv: reset: 'LINES.DAT' is not a DUVINER.ASW, DUVFILE.ASW or DUVBBS.ASW\n"
                         "usage: duv reset FILE\n");
}

TEST(duv_repair, a_short_list_gets_its_header_and_places_back_and_keeps_its_entries)
{
    struct row {
        std::string name;
        std::string file;
        std::string before;
        std::string after;
    };
    // Two headers, because LINES.DAT and FILES.DAT differ in their header text and in their number
    // of places, 15 against 10.
    const std::string header = header_bytes(), requests_header = header_bytes(duvfile_values);
    const std::string tail = std::string("\x1A" "after the end\0\r\n", 17);
    // The first `count` lines with their CR LF. Each search starts after the line end found before
    // it, so `at` is where the next line begins; a count of 0 gives an empty string. The text must
    // hold at least that many line ends.
    auto lines_of = [](const std::string& bytes, int count) {
        std::size_t at = 0;
        for (int k = 0; k < count; ++k)
            at = bytes.find("\r\n", at) + 2;
        return bytes.substr(0, at);
    };
    // A header takes five lines, so the first row's eight lines are the header and three places,
    // and repair adds the other twelve. Header lines are replaced by the program's own text,
    // whereas entries keep their bytes, the lone CR included. A last line without an end gets its
    // CR LF before the 1A, and the missing places go there too, so the bytes after the end stay
    // last.
    const std::vector<row> rows = {
        {"entries kept in their places, empty ones after them", "LINES.DAT",
         lines_of(wall({entry("one"), "", entry("three")}), 8), wall({entry("one"), "", entry("three")})},
        {"a torn header and no entries", "files.dat", "|11 half a hea", requests_header + wall({}, duvfile_values).substr(requests_header.size())},
        {"an empty file", "LINES.DAT", "", wall({})},
        // Only a CR ends a line: an LF inside one is data.
        {"a lone CR, a last line without its end, the bytes after the end", "LINES.DAT",
         header + entry("cr") + "\r" + "lf\nled" + tail,
         header + entry("cr") + "\r" + "lf\nled\r\n" + wall({}).substr(header.size() + 2 * (entry("").size() + 2)) +
             tail},
        {"a header line too long for the programs", "LINES.DAT", std::string(40000, 'x') + wall({}).substr(
             lines_of(wall({}), 1).size() - 2), wall({})},
        {"another header is the program's again", "LINES.DAT", "my own header\r\n" + lines_of(wall({}), 7).substr(
             lines_of(wall({}), 1).size()) , wall({})},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        bbs_tree tree;
        std::string path = tree.misc() + "/" + r.file;
        write_bytes(path, r.before);
        // A second list of another program stands beside the damaged one, to show that a repair
        // keeps to the file it is given.
        write_bytes(tree.misc() + "/DUVBBS.ASC", owl);
        tool_result result = duv({"repair", "MISC/" + r.file}, tree.root);
        EXPECT_EQ(result.exit_status, 0) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(read_bytes(path), r.after);
        EXPECT_EQ(read_bytes(tree.misc() + "/DUVBBS.ASC"), owl);
        // The stored name stays, beside the program's lock.
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(tree.misc()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        std::vector<std::string> expected = {"DUVBBS.ASC", r.file == "files.dat" ? "DUVFILE.LCK" : "DUVINER.LCK", r.file};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected);
    }

    struct refusal {
        std::vector<std::string> args;
        int exit_status;
        std::string out, err;
    };
    bbs_tree tree;
    write_bytes(tree.misc() + "/LINES.DAT", wall({entry("one")}));
    write_bytes(tree.misc() + "/DUVBBS.ASC", owl);
    // A whole list is not an error: the message goes to standard output and the status is 0. The
    // other two use standard error. The three share one tree because none of them may change it,
    // so the two comparisons after the loop cover them together.
    for (const refusal& r :
         {refusal{{"repair", "MISC/LINES.DAT"}, 0, "MISC/LINES.DAT has all its 20 lines; nothing to repair\n", ""},
          refusal{{"repair", "MISC/FILES.DAT"}, 1, "", "duv: MISC/FILES.DAT: No such file or directory; nothing changed\n"},
          refusal{{"repair", "MISC/DUVBBS.ASC"}, 2, "",
                  "duv: repair: only a LINES.DAT or FILES.DAT can be repaired\nusage: duv repair FILE\n"}}) {
        SCOPED_TRACE(r.args[1]);
        tool_result result = duv(r.args, tree.root);
        EXPECT_EQ(result.exit_status, r.exit_status);
        EXPECT_EQ(result.out, r.out);
        EXPECT_EQ(result.err, r.err);
    }
    EXPECT_EQ(read_bytes(tree.misc() + "/LINES.DAT"), wall({entry("one")}));
    EXPECT_EQ(read_bytes(tree.misc() + "/DUVBBS.ASC"), owl);
}

namespace {

// Every file and directory below `root` by its path from there, "/" between
// the components: a file's bytes, or "<directory>".
std::map<std::string, std::string> snapshot(const std::string& root)
{
    std::map<std::string, std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        std::string name = fs::relative(e.path(), root).generic_string();
        // A directory gets an entry of its own, so one that is added or removed is noticed even
        // when it holds nothing. A file that cannot be opened is recorded as "<missing>", the
        // answer that read_bytes() gives for it.
        found[name] = e.is_directory() ? "<directory>" : read_bytes(e.path().string());
    }
    return found;
}

// The sample tree's MISC and MENU, with the first lists.
void lay_out_sample_board(const bbs_tree& tree)
{
    // The tree has directories of these names already, so the copy goes into them and overwrites
    // what it meets.
    for (const char* dir : {"MISC", "MENU"})
        fs::copy(std::string(DUV_SOURCE_DIR) + "/sample/" + dir, tree.root + "/" + dir,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // A failed assertion leaves just this function, not the test that called it. Callers therefore
    // wrap the call in ASSERT_NO_FATAL_FAILURE, or they would go on with half a board.
    ASSERT_EQ(duv({"init", "MISC"}, tree.root).exit_status, 0);
}

// The mend that lets a file's owner write it again.
std::string allowed_to_write(const std::string& path)
{
    return (system_separator == '/' ? "chmod u+w " : "attrib -r ") + shown_path(path);
}

// The mend in a line of the doctor's, "FILE: WHAT; mend: COMMAND"; "" for none.
std::string mend_of(const std::string& line)
{
    // The marker "; mend: " is 8 bytes long, so the command begins at `at` + 8 and runs to the end
    // of that line. In "x; mend: duv init F" with a newline after it, `at` is 1 and the newline is
    // at 19, which leaves 10 bytes, "duv init F". Only the first mend in the text is returned.
    std::size_t at = line.find("; mend: ");
    return at == std::string::npos ? "" : line.substr(at + 8, line.find('\n', at) - at - 8);
}

// The commands of the system's interpreter that the mends use.
std::string moved(const std::string& from, const std::string& to)
{
    // Builds the text that the doctor is expected to print, which is also run as a command
    // afterwards; so it has to match the printed line to the byte and work in the system's
    // interpreter.
    return (system_separator == '/' ? "mv " : "move ") + shown_path(from) + " " + shown_path(to);
}
// A remove that does nothing where the file is gone already.
std::string removed(const std::string& path)
{
    // The quiet forms matter when several mends are run in a row: a rewrite of the list before
    // this one may have taken the leftover with it, and a plain remove would then fail.
    return system_separator == '/' ? "rm -f " + shown_path(path)
                                   : "if exist " + shown_path(path) + " del " + shown_path(path);
}

}  // namespace

// Each broken tree gives its one finding; its mend, run as printed in the
// system's command interpreter, mends it (the doctor finds all well after
// it) and changes no file but its own. The sysop's wall has an entry that
// a mend must not lose.
// A DOS board's tree: a file that a DOS run left as its new file alone is put
// in its place first, under the program's lock, by every command that reads
// or writes it; one beside its name stays for the programs, and a POSIX new
// file is never taken for its name.
TEST(duv_dos_tree, a_file_left_as_its_dos_new_file_alone_is_put_in_place_first)
{
    const std::string boxes = art + owl;
    // The file is written into the tree's root while the commands run in MISC, hence the
    // "../boards.csv" in the import row.
    const std::string csv = "board_name,phone,sysop,software,baud\r\nMole,1,Bo,MOLE,2400\r\n";
    std::string bbs_reset;
    for (int k = 1; k < 24; ++k)
        bbs_reset += "------\r\n";
    bbs_reset += "endoffile";
    struct row {
        std::string name;
        std::map<std::string, std::string> files;  // in MISC
        std::vector<std::string> args;
        std::string out;
        std::map<std::string, std::string> after;  // every file in MISC but the locks
    };
    // The new file's name is the old one with $ for the first letter of its extension: LINES.$AT
    // for LINES.DAT. Putting it in place comes before the command's own work, so remove takes "a"
    // out of the recovered list, import appends to the recovered box, and even list, which just
    // reads, leaves the file under its proper name. In the last row the name exists, so the
    // leftover keeps its bytes.
    const std::vector<row> rows = {
        {"list", {{"LINES.$AT", wall({entry("first")})}}, {"list", "LINES.DAT"}, "",
         {{"LINES.DAT", wall({entry("first")})}}},
        {"remove", {{"FILES.$AT", wall({entry("a"), entry("b")}, duvfile_values)}}, {"remove", "files.dat", "1"}, "",
         {{"FILES.DAT", wall({entry("b")}, duvfile_values)}}},
        {"import", {{"DUVBBS.$SC", boxes}}, {"import", "../boards.csv", "DUVBBS.ASC"}, "",
         {{"DUVBBS.ASC", boxes + bbs_entry_bytes("Mole", "1", "Bo", "MOLE", "2400")}}},
        {"reset", {{"DUVBBS.$SW", "a torn\r\n"}}, {"reset", "DUVBBS.ASW"}, "", {{"DUVBBS.ASW", bbs_reset}}},
        {"a leftover beside its name", {{"LINES.DAT", wall({entry("kept")})}, {"LINES.$AT", "half"}},
         {"list", "LINES.DAT"}, "", {{"LINES.DAT", wall({entry("kept")})}, {"LINES.$AT", "half"}}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        bbs_tree tree;
        write_bytes(tree.root + "/boards.csv", csv);
        for (const auto& [name, bytes] : r.files)
            write_bytes(tree.misc() + "/" + name, bytes);
        tool_result result = duv(r.args, tree.misc());
        EXPECT_EQ(result.exit_status, 0) << result.err;
        std::map<std::string, std::string> after;
        // Lock files are left out because the commands make them as they go. What remains has to
        // be exactly the row's files, so a $ name that was copied and not renamed would fail the
        // comparison.
        for (const auto& file : fs::directory_iterator(tree.misc()))
            if (file.path().extension() != ".LCK")
                after[file.path().filename().string()] = read_bytes(file.path().string());
        EXPECT_EQ(after, r.after);
    }

    // A new file of duv's own or of a POSIX run may be torn: it stays as it is.
    bbs_tree tree;
    // The first 100 bytes of a wall stand for a write that was cut off. Taking them for LINES.DAT
    // would turn a missing list into a damaged one, so duv has to report the list as missing and
    // leave both names alone.
    write_bytes(tree.misc() + "/.LINES.DAT.new", wall({entry("torn")}).substr(0, 100));
    tool_result missing = duv({"list", "LINES.DAT"}, tree.misc());
    EXPECT_EQ(missing.exit_status, 1);
    EXPECT_FALSE(file_exists(tree.misc() + "/LINES.DAT"));
    EXPECT_TRUE(file_exists(tree.misc() + "/.LINES.DAT.new"));
}

TEST(duv_doctor, each_finding_and_its_mend_run_as_printed)
{
    struct row {
        std::string name;
        // Called on a sample board that is well, with the sysop's wall in it, to bring about the
        // one fault of the row. The tree does not exist yet when the rows are built, so the fault
        // is kept as a function.
        std::function<void(const bbs_tree&)> breaks;
        int exit_status;
        std::string out;                 // "/" between components: shown_path gives the system's
        // Paths that may be changed, made or removed by the mend; whatever is not named here must
        // keep its bytes. An empty list also says that the finding prints no mend at all, and the
        // loop checks that.
        std::vector<std::string> mends;  // what the mend may change, from the tree's root
    };
    auto put = [](std::string file, std::string bytes) {
        // The capture is by value because the function is called long after `file` and `bytes`
        // have gone. A reference would be left dangling.
        return [=](const bbs_tree& tree) { write_bytes(tree.root + "/" + file, bytes); };
    };
    // `file` gone, and a directory by the name `name` in its place.
    auto directory_for = [](std::string file, std::string name) {
        return [=](const bbs_tree& tree) {
            // The file has to go first, since a directory cannot be made under a name that a file
            // holds. The inner directory "kept" makes it a directory with contents, so the checks
            // show that the mend moves it and does not delete it.
            fs::remove(tree.root + "/" + file);
            fs::create_directories(tree.root + "/" + name + "/kept");
        };
    };
    const std::string sysops_wall = wall({entry("|14the sysop says hello")});
    // The text is chosen to be hard to print as a command: a dash in front, which would be read as
    // an option, a pipe sign, two control bytes for the mend to drop, blanks, and a single quote
    // for the shell to escape.
    const std::string greeting = "-|14hello\x07 there\x1B[2J it's me";
    // The text in the words of the system's interpreter, after "--" as it begins with "-".
    const std::string greeting_word = system_separator == '/' ? "-- '-|14hello there[2J it'\\''s me'"
                                                              : "-- \"-|14hello there[2J it's me\"";
    // cmd.exe has no safe quoting for a quote in a word: there the entry goes.
    const std::string quoting = "say \"50%\"\x07";
    const std::string quoting_mend = system_separator == '/' ? "the mend takes them out; mend: duv edit ./LINES.DAT 3 'say \"50%\"'"
                                                             : "the mend takes the entry out; mend: duv remove ./LINES.DAT 3";
    // Status 1 goes with faults that would stop a program or put a file in the wrong place.
    // Leftovers, control bytes and the limits of a DOS build are reported with status 0. The
    // answer file's seven lines are one complete record of 6 and one line over, and 25 lines are
    // one over a BBS record of 24.
    std::vector<row> rows = {
        {"well", [](const bbs_tree&) {}, 0, ".: all well\n", {}},
        {"a torn answer file", put("MISC/DUVINER.ASW", "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n"), 1,
         "./DUVINER.ASW: 7 lines, not whole records of 6: every run of DUVINER stops with error 62 (Input past end "
         "of file); the mend loses the answers in it; mend: duv reset ./DUVINER.ASW\n",
         {"MISC/DUVINER.ASW"}},
        {"a torn BBS answer file", put("MISC/DUVBBS.ASW", crlf_lines(std::vector<std::string>(25, "x"))), 1,
         "./DUVBBS.ASW: 25 lines, not whole records of 24: every run of DUVBBS stops with error 62 (Input past end "
         "of file); the mend loses the answers in it; mend: duv reset ./DUVBBS.ASW\n",
         {"MISC/DUVBBS.ASW"}},
        {"a missing wall", [](const bbs_tree& tree) { fs::remove(tree.misc() + "/LINES.DAT"); }, 1,
         "./LINES.DAT: missing: the next confirmed answer stops DUVINER with error 53 (File not found), and the "
         "answer is lost; mend: duv init ./LINES.DAT\n",
         {"MISC/LINES.DAT"}},
        // The other list, with the sysop's entry, must stay as it is.
        {"a missing request list", [](const bbs_tree& tree) { fs::remove(tree.misc() + "/FILES.DAT"); }, 1,
         "./FILES.DAT: missing: the next confirmed answer stops DUVFILE with error 53 (File not found), and the "
         "answer is lost; mend: duv init ./FILES.DAT\n",
         {"MISC/FILES.DAT"}},
        {"a short request list", put("MISC/FILES.DAT", header_bytes(duvfile_values) + entry("a request") + "\r\n"), 1,
         "./FILES.DAT: 6 of its 15 lines: the next confirmed answer stops DUVFILE with error 62 (Input past end of "
         "file), and the answer is lost; the mend keeps the entries it has; mend: duv repair ./FILES.DAT\n",
         {"MISC/FILES.DAT"}},
        {"a leftover new file", put("MISC/.LINES.DAT.new", "half"), 0,
         "./.LINES.DAT.new: left over from a run that was cut off; the next run that writes LINES.DAT replaces it; "
         "mend: " + removed("./.LINES.DAT.new") + "\n",
         {"MISC/.LINES.DAT.new"}},
        // What a DOS run leaves where it stopped between removing a name and its
        // rename: the next run does what is needed, so there is nothing to mend.
        {"a DOS leftover beside the wall", put("MISC/LINES.$AT", "half"), 0,
         "./LINES.$AT: left over beside LINES.DAT from a DOS run that was stopped; harmless; nothing: the next "
         "run of DUVINER removes it\n",
         {}},
        {"a wall gone, its DOS new file alone",
         [](const bbs_tree& tree) { fs::rename(tree.misc() + "/LINES.DAT", tree.misc() + "/LINES.$AT"); }, 0,
         "./LINES.$AT: the new contents of LINES.DAT, which is missing: a DOS run stopped before its rename; "
         "nothing: the next run of DUVINER puts it in place\n",
         {}},
        // Every run puts it in place; the mend, at once.
        {"the menu file gone, its DOS new file alone",
         [](const bbs_tree& tree) { fs::rename(tree.menu() + "/AUTO.MNU", tree.menu() + "/AUTO.$NU"); }, 0,
         "./../MENU/AUTO.$NU: the new contents of AUTO.MNU, which is missing: a DOS run stopped before its rename; "
         "the next run of any program puts it in place, and so does the mend; mend: " +
             (system_separator == '/' ? std::string("mv './../MENU/AUTO.$NU' ./../MENU/AUTO.MNU")
                                      : moved("./../MENU/AUTO.$NU", "./../MENU/AUTO.MNU")) +
             "\n",
         {"MENU/AUTO.$NU", "MENU/AUTO.MNU"}},
        // Only the last record counts: a long line stops the runs only there.
        {"a line too long in the answer record that counts",
         put("MISC/DUVINER.ASW", crlf_lines({"1", std::string(32767, 'x'), "3", "4", "5", "6"})), 1,
         "./DUVINER.ASW: line 2, in the last record, holds 32,767 bytes, more than the 32,766 that the programs "
         "read: the next run of DUVINER stops with error 5 (Illegal function call) before it takes the answer; the "
         "mend loses the answers in it; mend: duv reset ./DUVINER.ASW\n",
         {"MISC/DUVINER.ASW"}},
        {"a line too long in an earlier answer record",
         put("MISC/DUVFILE.ASW", crlf_lines({"1", std::string(40000, 'x'), "3", "4", "5", "6", "1", "2", "3", "4",
                                             "5", "6"})),
         0, ".: all well\n", {}},
        // The reset puts the DOS new file in place first, then resets it.
        {"a torn answer file gone, its DOS new file alone",
         [](const bbs_tree& tree) {
             // The answer file of the sample goes, and its contents are now a DOS new file of two
             // lines. The doctor reports both the torn record, under the proper name, and the file
             // that stands in for it, but prints one mend: a reset changes both names.
             fs::remove(tree.misc() + "/DUVFILE.ASW");
             write_bytes(tree.misc() + "/DUVFILE.$SW", "1\r\n2\r\n");
         },
         1,
         "./DUVFILE.ASW: 2 lines, not whole records of 6: every run of DUVFILE stops with error 62 (Input past end "
         "of file); the mend loses the answers in it; mend: duv reset ./DUVFILE.ASW\n"
         "./DUVFILE.$SW: the new contents of DUVFILE.ASW, which is missing: a DOS run stopped before its rename; "
         "nothing: the next run of DUVFILE puts it in place\n",
         {"MISC/DUVFILE.ASW", "MISC/DUVFILE.$SW"}},
        {"no MENU", [](const bbs_tree& tree) { fs::remove_all(tree.menu()); }, 1,
         "./../MENU: missing: an install of the menu command writes AUTO.MNU into the directory above MISC instead; "
         "mend: mkdir " + shown_path("./../MENU") + "\n",
         {"MENU"}},
        {"control bytes in a BBS entry", put("MISC/DUVBBS.ASC", owl + bbs_entry_bytes("Bell\x07", "1", "2", "3", "4")),
         0,
         "./DUVBBS.ASC: entry 2 holds control bytes, which go to callers' terminals as they are; the mend takes the "
         "entry out; mend: duv remove ./DUVBBS.ASC 2\n",
         {"MISC/DUVBBS.ASC"}},
        {"control bytes in a wall entry", put("MISC/LINES.DAT", wall({entry("one"), entry(greeting)})), 0,
         "./LINES.DAT: entry 2 holds control bytes, which go to callers' terminals as they are; the mend takes them "
         "out; mend: duv edit ./LINES.DAT 2 " + greeting_word + "\n",
         {"MISC/LINES.DAT"}},
        {"control bytes in a wall entry with a quote", put("MISC/LINES.DAT", wall({entry("1"), entry("2"), entry(quoting)})),
         0,
         "./LINES.DAT: entry 3 holds control bytes, which go to callers' terminals as they are; " + quoting_mend + "\n",
         {"MISC/LINES.DAT"}},
        // A name the programs find but cannot read is no missing file: duv init would keep it.
        {"a wall that is a directory", directory_for("MISC/LINES.DAT", "MISC/LINES.DAT"), 1,
         "./LINES.DAT: cannot be read: Is a directory, so the next confirmed answer stops DUVINER with a run-time "
         "error, and the answer is lost; the mend moves the directory aside and makes the file; mend: " +
             moved("./LINES.DAT", "./LINES.DAT.old") + " && duv init ./LINES.DAT\n",
         {"MISC/LINES.DAT", "MISC/LINES.DAT.old", "MISC/LINES.DAT.old/kept", "MISC/LINES.DAT/kept"}},
        {"an answer file that is a directory, beside an old one", [&](const bbs_tree& tree) {
             directory_for("MISC/DUVFILE.ASW", "MISC/duvfile.asw")(tree);
             // With ".old" taken, the mend has to choose ".old2". This file is not in the row's
             // list of changes, so the comparison at the end proves that it was not overwritten.
             write_bytes(tree.misc() + "/duvfile.asw.old", "kept");
         },
         1,
         "./duvfile.asw: cannot be read: Is a directory, so every run of DUVFILE stops with a run-time error; the "
         "mend moves the directory aside, and the host makes the answer file anew; mend: " +
             moved("./duvfile.asw", "./duvfile.asw.old2") + "\n",
         {"MISC/duvfile.asw", "MISC/duvfile.asw/kept", "MISC/duvfile.asw.old2", "MISC/duvfile.asw.old2/kept"}},
        {"a BBS list that is a directory", directory_for("MISC/DUVBBS.ASC", "MISC/DUVBBS.ASC"), 1,
         "./DUVBBS.ASC: cannot be read: Is a directory, so the next confirmed answer stops DUVBBS with a run-time "
         "error, and the answer is lost; the mend moves the directory aside, and the next confirmed answer makes "
         "the list anew; mend: " + moved("./DUVBBS.ASC", "./DUVBBS.ASC.old") + "\n",
         {"MISC/DUVBBS.ASC", "MISC/DUVBBS.ASC/kept", "MISC/DUVBBS.ASC.old", "MISC/DUVBBS.ASC.old/kept"}},
    };
    const std::string too_long(32767, 'x'), empty_word = system_separator == '/' ? "''" : "\"\"";
    auto read_only = [](std::string file) {
        return [=](const bbs_tree& tree) {
            // Write permission is taken from owner, group and others alike. The same finding is
            // expected when the tests run as root, who could write the file all the same, so it
            // has to come from the permission bits and not from an attempt to write.
            fs::permissions(tree.root + "/" + file, fs::perms::owner_write | fs::perms::group_write |
                                                        fs::perms::others_write, fs::perm_options::remove);
        };
    };
    // The rows for a DOS build sit just above its rough limits: 15,994 bytes and the prefix make
    // 16,001, over about 15,000. Fifteen entries of 1,993 and 7 bytes make 30,000 together, over
    // about 29,000, although each of them alone would fit. They print advice and no mend, so their
    // lists of changes are empty.
    std::vector<row> more = {
        {"a wall that its owner may not write", read_only("MISC/LINES.DAT"), 1,
         "./LINES.DAT: its owner may not write it: the next confirmed answer stops DUVINER with error 75 (Path/File "
         "access error), and the answer is lost; the mend lets its owner write it; mend: " +
             allowed_to_write("./LINES.DAT") + "\n",
         {"MISC/LINES.DAT"}},
        {"an answer file that its owner may not write", read_only("MISC/DUVBBS.ASW"), 1,
         "./DUVBBS.ASW: its owner may not write it: every run of DUVBBS stops with error 75 (Path/File access "
         "error) at its reset; the mend lets its owner write it; mend: " + allowed_to_write("./DUVBBS.ASW") + "\n",
         {"MISC/DUVBBS.ASW"}},
        // The mend empties the place, so that no other entry moves.
        {"a wall entry longer than the programs read", put("MISC/LINES.DAT", wall({entry("one"), entry(too_long)})), 1,
         "./LINES.DAT: line 7 holds 32,774 bytes, more than the 32,766 that the programs read: the next confirmed "
         "answer stops DUVINER with error 5 (Illegal function call), and the answer is lost; the mend empties its "
         "place; mend: duv edit ./LINES.DAT 2 " + empty_word + "\n",
         {"MISC/LINES.DAT"}},
        {"a header line longer than the programs read",
         put("MISC/FILES.DAT", too_long + wall({}, duvfile_values).substr(header_bytes(duvfile_values).find('\n') - 1)),
         1,
         "./FILES.DAT: line 1 holds 32,767 bytes, more than the 32,766 that the programs read: the next confirmed "
         "answer stops DUVFILE with error 5 (Illegal function call), and the answer is lost; the mend gives the "
         "header its text again; mend: duv repair ./FILES.DAT\n",
         {"MISC/FILES.DAT"}},
        {"a last answer record with a line longer than the programs read",
         put("MISC/DUVINER.ASW", crlf_lines({"1", "2", "3", "4", "5", "6", too_long, "2", "3", "4", "5", "6"})), 1,
         "./DUVINER.ASW: line 7, in the last record, holds 32,767 bytes, more than the 32,766 that the programs "
         "read: the next run of DUVINER stops with error 5 (Illegal function call) before it takes the answer; the "
         "mend loses the answers in it; mend: duv reset ./DUVINER.ASW\n",
         {"MISC/DUVINER.ASW"}},
        // Only a warning: duv cannot know whether the board runs the DOS build.
        {"a wall entry longer than a DOS build holds", put("MISC/LINES.DAT", wall({entry(std::string(15994, 'x'))})), 0,
         "./LINES.DAT: line 6 holds 16,001 bytes, more than a DOS build of DUVINER holds (about 15,000): on a DOS "
         "board the next confirmed answer stops it with error 14 (Out of string space); on a DOS board, shorten the "
         "entry with duv edit or take it out with duv remove\n",
         {}},
        {"a last answer record with a line longer than a DOS build holds",
         put("MISC/DUVBBS.ASW", bbs_answers(std::string(13600, 'n'), "1", "2", "3", "4")), 0,
         "./DUVBBS.ASW: line 21, in the last record, holds 13,600 bytes, more than a DOS build of DUVBBS holds "
         "there (about 13,500): on a DOS board the next run stops with error 14 (Out of string space) before it "
         "takes the answer; on a DOS board, duv reset clears it, and its answers are lost\n",
         {}},
        {"wall entries longer together than a DOS build holds",
         put("MISC/LINES.DAT", wall(std::vector<std::string>(15, entry(std::string(1993, 'x'))))), 0,
         "./LINES.DAT: its entries hold 30,000 bytes, more than a DOS build of DUVINER holds (about 29,000): on a "
         "DOS board the next confirmed answer stops it with error 14 (Out of string space); on a DOS board, shorten "
         "entries with duv edit or take some out with duv remove\n",
         {}},
    };
    // From here on both tables are one, and the rows that depend on the user or the system are
    // added to it at run time.
    rows.insert(rows.end(), more.begin(), more.end());
#ifndef _WIN32
    // Root's answer files beside a wall that the host's user 65534 owns.
    if (geteuid() == 0 && getpwuid(65534) && getgrgid(65534))
        rows.push_back({"a wall that another owns than its answer file",
                        [](const bbs_tree& tree) { ASSERT_EQ(chown((tree.misc() + "/LINES.DAT").c_str(), 65534, 65534), 0); }, 1,
                        "./LINES.DAT: owned by " + std::string(getpwuid(65534)->pw_name) + ":" +
                            getgrgid(65534)->gr_name + ", not by root:root as DUVINER.ASW is, the user that runs "
                            "DUVINER: unless that user may write it, the next confirmed answer stops DUVINER with "
                            "error 75 (Path/File access error), and the answer is lost; the mend, as root, gives it "
                            "that owner; mend: chown root:root ./LINES.DAT\n",
                        {"MISC/LINES.DAT"}});
#endif
    // Only where a file can be made unreadable to its owner (not for root, not on Windows).
    {
        // Tries it out instead of asking who the user is: a file loses all its permissions, and if
        // it can still be read, as root can, the row would have no fault to find and is left out.
        // read_bytes() answers "<missing>" where the open fails.
        bbs_tree probe;
        std::string path = probe.root + "/probe";
        write_bytes(path, "x");
        fs::permissions(path, fs::perms::none);
        if (read_bytes(path) == "<missing>")
            rows.push_back({"a request list no one may read",
                            [](const bbs_tree& tree) { fs::permissions(tree.misc() + "/FILES.DAT", fs::perms::none); },
                            1,
                            "./FILES.DAT: cannot be read: Permission denied, so the next confirmed answer stops "
                            "DUVFILE with a run-time error, and the answer is lost; the programs read and write it; "
                            "mend: chmod u+rw ./FILES.DAT\n",
                            {"MISC/FILES.DAT"}});
    }
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        bbs_tree tree;
        ASSERT_NO_FATAL_FAILURE(lay_out_sample_board(tree));
        // Replaces the empty wall from init with one that holds an entry, before the fault is
        // made, so that a mend which quietly made the list anew would lose something the
        // comparison can see.
        write_bytes(tree.misc() + "/LINES.DAT", sysops_wall);
        r.breaks(tree);
        // Taken after the fault and before the doctor, so it holds the broken tree. The doctor
        // itself is covered by it too: looking must not change a file.
        std::map<std::string, std::string> before = snapshot(tree.root);

        tool_result found = duv({"doctor"}, tree.misc());
        EXPECT_EQ(found.exit_status, r.exit_status) << found.err;
        // The paths have the system's separator; an error's name keeps its own.
        std::string expected = shown_path(r.out), error_name = shown_path("Path/File");
        // shown_path() turns slashes into the system's separator, and with them the one inside the
        // error name "Path/File access error", which duv prints the same on each system. This puts
        // that slash back. Where the separator is a slash, it changes nothing.
        if (std::size_t at = expected.find(error_name); at != std::string::npos)
            expected.replace(at, error_name.size(), "Path/File");
        EXPECT_EQ(found.out, expected);
        std::string mend = mend_of(found.out);
        // A row either names files to change and gets a mend, or does neither. This stops a row
        // from passing because its mend was silently absent.
        ASSERT_EQ(mend.empty(), r.mends.empty()) << found.out;
        if (mend.empty())
            continue;
        // The mend's paths begin with "./", so it has to run in the directory where the doctor
        // ran. It goes through the interpreter and not through run_tool(), because the quoting in
        // the printed line is part of what is tested.
        tool_result mended = run_in_shell(mend, in_directory(tree.misc()));
        EXPECT_EQ(mended.exit_status, 0) << mend << "\n" << mended.out << mended.err;
        tool_result again = duv({"doctor"}, tree.misc());
        EXPECT_EQ(again.exit_status, 0) << mend;
        EXPECT_EQ(again.out, ".: all well\n") << mend;

        // Every other file byte for byte; only the programs' empty lock files may be new.
        std::map<std::string, std::string> after = snapshot(tree.root);
        // A name is taken out of both pictures of the tree, so the mend may have changed the file,
        // made it or removed it. A directory's contents need names of their own: a moved directory
        // is listed with its "kept" in the old and in the new place.
        for (const std::string& name : r.mends) {
            before.erase(name);
            after.erase(name);
        }
        // erase gives the next position, and std::next does so where the entry stays, so the loop
        // never steps from an erased entry. A lock file is let pass only when it is new and empty;
        // one that was there before has to be the same as it was.
        for (auto at = after.begin(); at != after.end();)
            at = at->first.ends_with(".LCK") && at->second.empty() && !before.count(at->first) ? after.erase(at)
                                                                                                 : std::next(at);
        EXPECT_EQ(after, before) << mend;
    }
}

// A tree with several faults at once: its mends, run one after the other
// as printed, each succeed, and the doctor finds all well after them. Those
// above may already have done what a later one would (a rewrite takes its
// file's leftover new file), and a mend that takes an entry out moves only
// the entries after it, which are mended by then.
TEST(duv_doctor, several_faults_mended_in_the_order_printed)
{
    struct row {
        std::string name;
        std::function<void(const bbs_tree&)> breaks;
        // Mends expected without the one for the owner, which is printed only in some surroundings
        // and is added to the number below.
        std::size_t mends;
        std::map<std::string, std::string> after;  // files in MISC as the mends leave them
    };
    // Two boxes that need mending, with different names. In the second row they are entries 1 and
    // 3, with a good box after each, so a removal by a number that no longer fits would take a
    // good one.
    const std::string bell_one = bbs_entry_bytes("Bell\x07 one", "1", "2", "3", "4");
    const std::string bell_two = bbs_entry_bytes("Bell\x07 two", "1", "2", "3", "4");
    const std::vector<row> rows = {
        {"files to make and reset, each beside its leftover new file",
         [](const bbs_tree& tree) {
             // 200 bytes cut the wall short of its twenty lines. With the missing request list and
             // the answer file of three lines that makes three faults, and a leftover beside each
             // of them brings the mends to 6.
             write_bytes(tree.misc() + "/LINES.DAT", wall({entry("kept")}).substr(0, 200));
             fs::remove(tree.misc() + "/FILES.DAT");
             write_bytes(tree.misc() + "/DUVINER.ASW", "1\r\n2\r\n3\r\n");
             for (const char* name : {".LINES.DAT.new", ".FILES.DAT.new", ".DUVINER.ASW.new"})
                 write_bytes(tree.misc() + "/" + name, "half");
         },
         6, {}},
        {"a read-only wall with entries to mend, and a BBS list with two",
         [&](const bbs_tree& tree) {
             // Entries 2 and 5 hold control bytes and entry 4 is too long, which takes three
             // edits; letting the owner write the file again is a fourth mend, and the two boxes
             // of the BBS list bring it to 6. The edits empty or shorten places without moving
             // any, so their numbers hold throughout.
             write_bytes(tree.misc() + "/LINES.DAT", wall({entry("one"), entry("bell\x07"), entry("three"),
                                                           entry(std::string(40000, 'x')), entry("esc\x1B")}));
             write_bytes(tree.misc() + "/DUVBBS.ASC", bell_one + owl + bell_two + mole);
             // Comes after the contents are written, since an ordinary user could no longer write
             // them then. The mend for it has to be printed before the edits, which would
             // otherwise be refused when run in order.
             fs::permissions(tree.misc() + "/LINES.DAT", fs::perms::owner_write | fs::perms::group_write |
                                                             fs::perms::others_write, fs::perm_options::remove);
#ifndef _WIN32
             // Only root may give a file away, so this extra fault exists just there. It adds one
             // mend to the six, which the test recognises by "owned by" in the output.
             if (geteuid() == 0) {
                 ASSERT_EQ(chown((tree.misc() + "/LINES.DAT").c_str(), 65534, 65534), 0);
             }
#endif
         },
         6, {{"LINES.DAT", wall({entry("one"), entry("bell"), entry("three"), entry(""), entry("esc")})},
             {"DUVBBS.ASC", owl + mole}}},
        {"a directory for the wall beside its leftover, and no MENU",
         [](const bbs_tree& tree) {
             fs::remove(tree.misc() + "/LINES.DAT");
             // The wall's name is now a directory that is not empty. Moving it aside and making
             // the list is one mend, the leftover is the second and the missing MENU the third;
             // afterwards LINES.DAT is a fresh wall with no entries.
             fs::create_directories(tree.misc() + "/LINES.DAT/kept");
             write_bytes(tree.misc() + "/.LINES.DAT.new", "half");
             fs::remove_all(tree.menu());
         },
         3, {{"LINES.DAT", wall({})}}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        bbs_tree tree;
        ASSERT_NO_FATAL_FAILURE(lay_out_sample_board(tree));
        r.breaks(tree);
        tool_result found = duv({"doctor"}, tree.misc());
        EXPECT_EQ(found.exit_status, 1) << found.out;
        std::vector<std::string> mends;
        // Collects the commands before the first of them is run, so the entry numbers are those of
        // the broken lists. That is what a reader of one printed report would work from. The ++at
        // steps off the marker just found, so the next search finds the one after it.
        for (std::size_t at = 0; (at = found.out.find("; mend: ", at)) != std::string::npos; ++at)
            mends.push_back(found.out.substr(at + 8, found.out.find('\n', at) - at - 8));
        // The owner's mend is there only where root could make the wall another's.
        std::size_t owner_mends = found.out.find("owned by") != std::string::npos ? 1 : 0;
        EXPECT_EQ(mends.size(), r.mends + owner_mends) << found.out;
        for (const std::string& mend : mends) {
            tool_result mended = run_in_shell(mend, in_directory(tree.misc()));
            EXPECT_EQ(mended.exit_status, 0) << mend << "\n" << mended.out << mended.err;
        }
        // One more look after the last command instead of one after each: in between, the later
        // faults are still there.
        tool_result again = duv({"doctor"}, tree.misc());
        EXPECT_EQ(again.exit_status, 0) << found.out;
        EXPECT_EQ(again.out, ".: all well\n") << found.out;
        for (const auto& [name, bytes] : r.after)
            EXPECT_EQ(read_bytes(tree.misc() + "/" + name), bytes) << name;
    }
}

// A lock that a run holds now has no command to mend it: the run ends. The
// doctor only tries it, without waiting, and finds all well once it is let go.
TEST(duv_doctor, a_held_lock_is_said_without_a_mend_and_not_waited_for)
{
    bbs_tree tree;
    // Just the lists are made here. The answer files and the BBS list are still absent, and "all
    // well" below shows that the doctor does not count that as a fault.
    ASSERT_EQ(duv({"init", "MISC"}, tree.root).exit_status, 0);
    tool_result found;
    auto started = std::chrono::steady_clock::now();
    {
        held_lock held = hold_lock(tree.misc() + "/DUVBBS.LCK");
        found = duv({"doctor"}, tree.misc());
    }
    // A program waits 10 seconds for this lock, so a doctor that waited in the same way could not
    // be done in less than 5. The bound leaves plenty of room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(found.exit_status, 1);
    EXPECT_EQ(found.out, shown_path("./DUVBBS.LCK: held now: DUVBBS waits 10 s for it and then stops with error 70 "
                                    "(Permission denied); let the run that holds it end; if it stays held, end the "
                                    "process that holds it\n"));
    tool_result again = duv({"doctor"}, tree.misc());
    EXPECT_EQ(again.exit_status, 0);
    EXPECT_EQ(again.out, ".: all well\n");

    // While DUVINER's lock is held, a run may be writing its new file: no mend
    // is offered to delete it until the lock is free.
    write_bytes(tree.misc() + "/.LINES.DAT.new", "half");
    {
        // Now the leftover is there while its program's lock is held. The whole output is
        // compared, so a second line about the new file would fail the test, not just a printed
        // mend for it.
        held_lock held = hold_lock(tree.misc() + "/DUVINER.LCK");
        found = duv({"doctor"}, tree.misc());
    }
    EXPECT_EQ(found.out, shown_path("./DUVINER.LCK: held now: DUVINER waits 10 s for it and then stops with error "
                                    "70 (Permission denied); let the run that holds it end; if it stays held, end "
                                    "the process that holds it\n"));
    again = duv({"doctor"}, tree.misc());
    EXPECT_EQ(again.exit_status, 0);
    // With the lock free the leftover is named again. The status is 0, as it does no harm to the
    // next run.
    EXPECT_NE(again.out.find(shown_path("./.LINES.DAT.new: left over")), std::string::npos) << again.out;
}

// A board whose path has blanks: the mends quote it as the interpreter
// needs, and work as printed from where the doctor ran.
TEST(duv_doctor, mends_quote_a_path_with_blanks)
{
    bbs_tree tree;
    // Blanks and parentheses mean something to the command interpreter, so an unquoted path would
    // break the mend apart or be refused.
    std::string board = tree.root + "/The Board (old)";
    // Only MISC is made, with no MENU beside it. That gives the second finding below, and its path
    // goes through "..", so that form has to be quoted correctly too.
    fs::create_directories(board + "/MISC");
    ASSERT_EQ(duv({"init", board + "/MISC"}, tree.root).exit_status, 0);
    fs::remove(board + "/MISC/FILES.DAT");
    tool_result found = duv({"doctor", board + "/MISC"}, tree.root);
    EXPECT_EQ(found.exit_status, 1);
    std::string misc = shown_path(board + "/MISC");
    // The path is quoted in the command alone. In the finding before it the same path stands bare,
    // since it is there to be read and not to be run.
    auto quoted = [](const std::string& path) {
        return system_separator == '/' ? "'" + path + "'" : "\"" + path + "\"";
    };
    EXPECT_EQ(found.out, misc + system_separator + "FILES.DAT: missing: the next confirmed answer stops DUVFILE with "
                         "error 53 (File not found), and the answer is lost; mend: duv init " +
                             quoted(misc + system_separator + "FILES.DAT") + "\n" + misc + system_separator + ".." +
                             system_separator + "MENU: missing: an install of the menu command writes AUTO.MNU into "
                             "the directory above MISC instead; mend: mkdir " +
                             quoted(misc + system_separator + ".." + system_separator + "MENU") + "\n");
    for (std::size_t at = 0; (at = found.out.find("; mend: ", at)) != std::string::npos; ++at) {
        std::string mend = found.out.substr(at + 8, found.out.find('\n', at) - at - 8);
        // Run from the tree's root, where this doctor was started, and not from the board's
        // directory: the printed paths have to hold for the place where the reader stands.
        tool_result mended = run_in_shell(mend, in_directory(tree.root));
        EXPECT_EQ(mended.exit_status, 0) << mend << "\n" << mended.out << mended.err;
    }
    tool_result again = duv({"doctor", board + "/MISC"}, tree.root);
    EXPECT_EQ(again.exit_status, 0);
    // The closing line repeats the directory as it was given on the command line, so the slash
    // before MISC is expected on each system.
    EXPECT_EQ(again.out, board + "/MISC: all well\n");
}

// The sample tree after a run of each program, named from outside.
TEST(duv_doctor, the_sample_tree_after_its_runs_is_well)
{
    bbs_tree tree;
    ASSERT_NO_FATAL_FAILURE(lay_out_sample_board(tree));
    for (const char* program : {"DUVINER", "DUVFILE", "DUVBBS"}) {
        // A program that is not built is passed over, and the rest of the test still holds: the
        // board is then just as the sample and init left it.
        if (is_built(program)) {
            EXPECT_EQ(run_program(program, tree.misc()).exit_status, 0) << program;
        }
    }
    // The doctor is started outside the board here, so the result names the given directory where
    // the other tests see ".".
    tool_result sample = duv({"doctor", tree.misc()}, tree.root);
    EXPECT_EQ(sample.exit_status, 0);
    EXPECT_EQ(sample.out, tree.misc() + ": all well\n");
}

#ifdef DUV_TEST_PICTURES
TEST(duv_view, a_picture_in_the_vga_look)
{
    bbs_tree tree;
    // init gives a wall with the real header, whose colours and letters are sampled below. A list
    // written by hand would not show that the two fit together.
    ASSERT_EQ(duv({"init", "MISC"}, tree.root).exit_status, 0);
    // Place 1 of the wall: three full blocks in the entries' light blue.
    ASSERT_EQ(duv({"edit", "MISC/LINES.DAT", "1", "\xE2\x96\x88\xE2\x96\x88\xE2\x96\x88"}, tree.root).exit_status, 0);
    // The ANSI bytes that duv-picture is given go again with its run.
    fs::create_directory(tree.root + "/tmp");
    tool_options options = in_directory(tree.root);
    // Points the temporary files to an empty directory of the test's own, so that one left behind
    // can be noticed afterwards. In the system's directory it would be lost among others.
    options.environment = {"TMPDIR=" + tree.root + "/tmp"};
    tool_result drawn = run_tool({"duv", "view", "--png=wall.png", "MISC/LINES.DAT"}, options);
    ASSERT_EQ(drawn.exit_status, 0) << drawn.err;
    EXPECT_EQ(drawn.err, "");
    EXPECT_TRUE(fs::is_empty(tree.root + "/tmp"));

    png_image image{};
    // libpng's simplified reader wants the rest of the structure zeroed and the version set before
    // the first call. The first call fills in the size, and the pixel format is chosen between it
    // and the second, which does the decoding.
    image.version = PNG_IMAGE_VERSION;
    std::string path = tree.root + "/wall.png";
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << image.message;
    image.format = PNG_FORMAT_RGB;
    // The size depends on the format set just above: three bytes for each pixel in RGB. The 0
    // given as row stride below means rows without padding, which the index in colour_at relies
    // on.
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
    // 80 columns of 8 pixels; 20 lines of 16.
    EXPECT_EQ(image.width, 640u);
    // The header's five lines and fifteen places make 20 lines, so the picture is 320 pixels high,
    // empty places included.
    EXPECT_EQ(image.height, 20u * 16);
    auto colour_at = [&](int column, int line) {
        std::size_t at = (static_cast<std::size_t>(line * 16 + 8) * image.width + static_cast<std::size_t>(column * 8 + 4)) * 3;
        char text[8];
        std::snprintf(text, sizeof text, "%02X%02X%02X", pixels[at], pixels[at + 1], pixels[at + 2]);
        return std::string(text);
    };
    struct row {
        std::string name;
        int column, line;
        std::string colour;
    };
    for (const row& r : {row{"the header's D, light cyan", 3, 0, "55FFFF"}, row{"the header's u, cyan", 11, 1, "00AAAA"},
                         row{"the wall's first entry, light blue", 1, 5, "5555FF"},
                         row{"blank screen", 79, 19, "000000"}}) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(colour_at(r.column, r.line), r.colour);
    }
}

// duv as installed (bin/duv, its helper in the libexec directory beside
// bin), with no helper, and with a helper that stops: a PNG from the one,
// a plain message for the others.
TEST(duv_view, the_picture_helper_at_its_installed_place)
{
    bbs_tree tree;
    // The messages below contain the full path of the helper. The temporary directory may be
    // reached through a symbolic link, so the real path is used for both the command and the
    // expected text.
    std::string root = fs::canonical(tree.root).string();
    // Built from the relative path that the build gives, and freed of its ".." parts, so that it
    // reads as duv prints it in its messages.
    std::string libexec = (fs::path(root + "/bin") / DUV_PICTURE_FROM_BIN).lexically_normal().string();
    fs::create_directories(root + "/bin");
    // duv also looks beside itself for the helper. A copy in a bin directory of its own keeps it
    // from finding the one in the build, so the "no helper" case is a real one.
    fs::copy_file(program_path("duv"), root + "/bin/duv");
    write_bytes(tree.misc() + "/LINES.DAT", "|09x\r\n");
    struct layout {
        std::string name;
        std::string helper;  // duv-picture's bytes at its installed place; "" for none
        int exit_status;
        std::string err;
    };
    std::string bin_helper = read_bytes(program_path("duv-picture"));
    for (const layout& l :
         {layout{"installed", bin_helper, 0, ""},
          layout{"no helper", "", 1,
                 "duv: view: --png needs duv-picture, which draws the picture, and it is not installed (not at " +
                     root + "/bin/duv-picture nor at " + libexec + "/duv-picture)\n"},
          layout{"a helper that stops", "#!/bin/sh\nexit 3\n", 1,
                 "duv: wall.png: " + libexec + "/duv-picture ended with status 3; the picture may be incomplete\n"}}) {
        SCOPED_TRACE(l.name);
        // The helper of the row before must be gone, or the second row would still find it. The
        // old picture goes too: a failing run could otherwise be credited with the picture of the
        // first.
        fs::remove_all(root + "/libexec");
        fs::remove(tree.misc() + "/wall.png");
        if (!l.helper.empty()) {
            fs::create_directories(libexec);
            write_bytes(libexec + "/duv-picture", l.helper);
            // The bytes are written as an ordinary file, so it has to be made executable before
            // duv can start it.
            fs::permissions(libexec + "/duv-picture", fs::perms::owner_all);
        }
        tool_result drawn = run_tool({root + "/bin/duv", "view", "--png=wall.png", "LINES.DAT"}, in_directory(tree.misc()));
        EXPECT_EQ(drawn.exit_status, l.exit_status);
        EXPECT_EQ(drawn.err, l.err);
        // The signature at the start of the file tells a PNG from anything else, and it must be
        // there exactly when duv reports success. For a file that does not exist read_bytes()
        // gives "<missing>", which does not begin so.
        EXPECT_EQ(read_bytes(tree.misc() + "/wall.png").starts_with("\x89PNG"), l.exit_status == 0);
    }
}

// No room for the ANSI bytes, and a PNG that cannot be written: one line
// that says why, no picture, and no temporary file left.
TEST(duv_view, a_picture_that_cannot_be_drawn_says_why)
{
    bbs_tree tree;
    write_bytes(tree.misc() + "/LINES.DAT", "|09x\r\n");
    fs::create_directory(tree.root + "/tmp");
    tool_options options = in_directory(tree.misc());
    // A directory that does not exist, so making the temporary file fails before anything can be
    // drawn. The message names the directory and the reason, since the fault lies there and not in
    // the picture's name.
    options.environment = {"TMPDIR=" + tree.root + "/missing"};
    tool_result no_room = run_tool({"duv", "view", "--png=wall.png", "LINES.DAT"}, options);
    EXPECT_EQ(no_room.exit_status, 1);
    EXPECT_EQ(no_room.err,
              "duv: wall.png: no temporary file in " + tree.root + "/missing: No such file or directory\n");
    EXPECT_FALSE(file_exists(tree.misc() + "/wall.png"));

    options.environment = {"TMPDIR=" + tree.root + "/tmp"};
    // Now the temporary file can be made and the target cannot, as there is no directory
    // "nowhere". So this run has something to clear away when it fails, which the last check looks
    // at.
    tool_result unwritable = run_tool({"duv", "view", "--png=nowhere/wall.png", "LINES.DAT"}, options);
    EXPECT_EQ(unwritable.exit_status, 1);
    // Just the beginning is compared, as the reason that follows is not fixed here. The count of
    // newlines makes sure that it is still a single line, without a second message for the same
    // failure.
    EXPECT_TRUE(unwritable.err.starts_with("duv: nowhere/wall.png: ")) << unwritable.err;
    EXPECT_EQ(std::count(unwritable.err.begin(), unwritable.err.end(), '\n'), 1) << unwritable.err;
    EXPECT_EQ(unwritable.out, "");
    EXPECT_TRUE(fs::is_empty(tree.root + "/tmp"));
}
#endif
