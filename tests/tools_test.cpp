// duv run as a program: `duv --version`, `duv init`, which makes the first
// list files, and `duv view`, which shows display files as callers see them.
// On every system: the Windows build runs these under Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "list_headers.h"
#include "program_run.h"
#include "updater_values.h"

namespace fs = std::filesystem;

namespace {

// Names of the entries directly inside `directory`, files and subdirectories alike, without going
// down into them. The tests compare the whole result, so a temporary or lock file left behind
// shows up as an extra name or a wrong count.
std::vector<std::string> directory_names(const std::string& directory)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    // directory_iterator promises no order; unsorted, a comparison with {"FILES.DAT", "LINES.DAT"}
    // would depend on the file system.
    std::sort(names.begin(), names.end());
    return names;
}

// Expected bytes of a freshly made list: the header lines, then entry_count lines holding the bare
// entry prefix, joined by crlf_lines. It is built from the same updater_values that name the list
// file, so a changed header or count moves the expectation with it.
std::string first_list(const updater_values& values)
{
    std::vector<std::string> lines(values.list_header.begin(), values.list_header.end());
    lines.insert(lines.end(), static_cast<std::size_t>(values.entry_count), std::string(entry_prefix));
    return crlf_lines(lines);
}

// Works on whole pieces, so a multi-byte character stays intact: u_horizontal 77 times is 231
// bytes but 77 characters. Zero or a negative count gives an empty string.
std::string repeat(std::string_view piece, int times)
{
    std::string joined;
    for (int i = 0; i < times; ++i)
        joined += piece;
    return joined;
}

// The viewer given `bytes` as a file in a scratch tree.
tool_result view(const std::string& bytes, const std::vector<std::string>& options)
{
    // A new tree for each call, so a table row cannot see the file that an earlier row wrote.
    bbs_tree tree;
    std::string file = tree.misc() + "/VIEW.DAT";
    write_bytes(file, bytes);
    std::vector<std::string> argv = {"duv", "view"};
    // Options go ahead of the file name, the order that the tool's usage line gives.
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(file);
    return run_tool(argv);
}

// Screen columns of each line of UTF-8 text: one per character.
std::vector<int> columns_per_line(const std::string& text)
{
    // Counting starts with one open line, so text without any line feed is still counted.
    std::vector<int> columns(1, 0);
    for (char c : text) {
        if (c == '\n')
            columns.push_back(0);
        else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++columns.back();
    }
    // A closing line feed opens a line that holds nothing; it is dropped. "a\nb\n" is first {1, 1,
    // 0} and comes back as {1, 1}, while empty text comes back as no lines at all.
    if (columns.back() == 0)
        columns.pop_back();
    return columns;
}

// UTF-8 of the code page 437 characters that the fixtures use.
constexpr std::string_view u_vertical = "\xE2\x94\x82";     // 0xB3
constexpr std::string_view u_horizontal = "\xE2\x94\x80";   // 0xC4
constexpr std::string_view u_corner = "\xE2\x94\x8C";       // 0xDA

}  // namespace

// ---- duv --version ---------------------------------------------------------

TEST(tools_duv_version, prints_the_projects_version_alone)
{
    tool_result shown = run_tool({"duv", "--version"});
    EXPECT_EQ(shown.exit_status, 0);
    // DUV_VERSION is joined to its neighbours at compile time, so it has to be defined as a quoted
    // string literal, not as a bare number.
    EXPECT_EQ(shown.out, "duv " DUV_VERSION "\n");
    EXPECT_EQ(shown.err, "");
}

// ---- duv init -------------------------------------------------------------

TEST(tools_duv_init, makes_both_first_lists_from_the_programs_constants)
{
    bbs_tree tree;
    tool_result made = run_tool({"duv", "init", tree.misc()});
    // Stops here on failure, with the tool's own message, because the file comparisons below would
    // say nothing useful.
    ASSERT_EQ(made.exit_status, 0) << made.err;
    EXPECT_EQ(made.out, "");
    EXPECT_EQ(made.err, "");
    for (const updater_values* values : {&duviner_values, &duvfile_values}) {
        SCOPED_TRACE(std::string(values->list_file));
        std::string bytes = read_bytes(tree.misc() + "/" + std::string(values->list_file));
        EXPECT_EQ(bytes, first_list(*values));
        // Stated apart from first_list, which relies on crlf_lines: if both that helper and the
        // tool left the last line unended, the comparison above would still pass.
        EXPECT_TRUE(bytes.ends_with(std::string(entry_prefix) + "\r\n"));
    }
    // Nothing else is left beside them: no temporary file, no lock file.
    EXPECT_EQ(directory_names(tree.misc()), (std::vector<std::string>{"FILES.DAT", "LINES.DAT"}));
}

// Each row starts with one list in place and runs init twice on the same tree, first plain and
// then with --force. The second run depends on the first having kept the old list and made the
// other.
TEST(tools_duv_init, an_existing_list_is_kept_and_said_so_unless_forced)
{
    struct row {
        std::string existing;  // stored name of the list file already there
    };
    // The names in lower and mixed case check that an existing list is found whatever the case of
    // its stored name, also where the file system tells cases apart.
    for (const row& r : {row{"LINES.DAT"}, row{"FILES.DAT"}, row{"lines.dat"}, row{"Files.Dat"}}) {
        SCOPED_TRACE(r.existing);
        bbs_tree tree;
        std::string existing = tree.misc() + "/" + r.existing;
        write_bytes(existing, "the sysop's own list\r\n");
        // Compares the exact spellings of the rows above; a new row with another spelling of
        // LINES.DAT has to be added here, or it would be treated as FILES.DAT.
        bool is_lines = r.existing == "LINES.DAT" || r.existing == "lines.dat";
        const updater_values& kept = is_lines ? duviner_values : duvfile_values;
        const updater_values& other = is_lines ? duvfile_values : duviner_values;

        // The missing list is made; the one there is kept, and init says so.
        tool_result made = run_tool({"duv", "init", tree.misc()});
        // Keeping a list counts as success, so the notice goes to standard output and standard
        // error stays empty.
        EXPECT_EQ(made.exit_status, 0);
        // The notice gives the name as stored, such as "lines.dat", not the upper-case name from
        // the constants.
        EXPECT_EQ(made.out, tree.misc() + "/" + r.existing + " is there already and was kept; --force makes it anew\n");
        EXPECT_EQ(made.err, "");
        EXPECT_EQ(read_bytes(existing), "the sysop's own list\r\n");
        EXPECT_EQ(read_bytes(tree.misc() + "/" + std::string(other.list_file)), first_list(other));
        // With "lines.dat" present, a tool that missed it would add LINES.DAT beside it, and with
        // FILES.DAT the count would be 3.
        EXPECT_EQ(directory_names(tree.misc()).size(), 2u);

        // Forced, the file the programs would open is replaced under its own name.
        tool_result forced = run_tool({"duv", "init", "--force", tree.misc()});
        ASSERT_EQ(forced.exit_status, 0) << forced.err;
        EXPECT_EQ(forced.out, "");
        // Read through the path with the stored spelling, so this proves both the new contents and
        // the unchanged name.
        EXPECT_EQ(read_bytes(existing), first_list(kept));
        EXPECT_EQ(directory_names(tree.misc()).size(), 2u);
    }
}

// All rows share one tree and depend on their order. The first finds no FILES.DAT and makes it;
// the second has the sysop's text planted and must keep it; the third finds that text still there
// and must replace it.
TEST(tools_duv_init, a_list_file_alone_is_made_or_kept_or_forced)
{
    bbs_tree tree;
    const std::string wall = "the sysop's own wall\r\n", requests = "the sysop's own requests\r\n";
    write_bytes(tree.misc() + "/LINES.DAT", wall);
    struct row {
        std::vector<std::string> argv;  // run in the tree's root
        std::string out;
        std::string files;  // FILES.DAT afterwards
    };
    // The second row types "files.dat" but expects "MISC/FILES.DAT" in the notice: the directory
    // is shown as given, the file name as stored.
    const std::vector<row> rows = {
        {{"duv", "init", "MISC/FILES.DAT"}, "", first_list(duvfile_values)},
        {{"duv", "init", "MISC/files.dat"}, "MISC/FILES.DAT is there already and was kept; --force makes it anew\n",
         requests},
        {{"duv", "init", "--force", "MISC/FILES.DAT"}, "", first_list(duvfile_values)},
    };
    for (const row& r : rows) {
        // The first and third rows end in the same path; argv[2] tells them apart, being "--force"
        // in the third.
        SCOPED_TRACE(r.argv.back() + " " + r.argv[2]);
        // Expecting `requests` afterwards marks the row that needs the file beforehand. Planting
        // it in the other rows too would make the first one meet an existing list.
        if (r.files == requests)
            write_bytes(tree.misc() + "/FILES.DAT", requests);
        tool_result result = run_tool(r.argv, in_directory(tree.root));
        EXPECT_EQ(result.exit_status, 0) << result.err;
        EXPECT_EQ(result.out, r.out);
        EXPECT_EQ(read_bytes(tree.misc() + "/FILES.DAT"), r.files);
        // The other list is never touched.
        EXPECT_EQ(read_bytes(tree.misc() + "/LINES.DAT"), wall);
    }
    EXPECT_EQ(directory_names(tree.misc()), (std::vector<std::string>{"FILES.DAT", "LINES.DAT"}));
}

TEST(tools_duv_init, a_stop_at_the_second_list_says_the_first_was_made)
{
    bbs_tree tree;
    // FILES.DAT is a directory: the second list cannot be written.
    fs::create_directory(tree.misc() + "/FILES.DAT");
    // LINES.DAT is made before FILES.DAT is tried, so the failure comes with one list already
    // written.
    tool_result result = run_tool({"duv", "init", "--force", tree.misc()});
    EXPECT_EQ(result.exit_status, 1);
    // Matched up to the colon and space; the reason that follows is left open.
    EXPECT_NE(result.err.find(tree.misc() + "/FILES.DAT: "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(tree.misc() + "/LINES.DAT was made, nothing else changed\n"), std::string::npos)
        << result.err;
    // That phrase would be false here, since LINES.DAT was written. The accepted wording, ",
    // nothing else changed", does not contain it.
    EXPECT_EQ(result.err.find("; nothing changed"), std::string::npos) << result.err;
    EXPECT_EQ(read_bytes(tree.misc() + "/LINES.DAT"), first_list(duviner_values));
}

// Exit status 1 goes with a path that cannot be used, 2 with a wrong command line, and the usage
// text follows the message in the second case alone. Both texts are compared whole.
TEST(tools_duv_init, usage_and_directory_errors)
{
    bbs_tree tree;
    // An empty ordinary file, to be named where a directory is expected.
    write_bytes(tree.root + "/plain", "");
    const std::string usage = "usage: duv init [--force] MISC-DIRECTORY|LIST-FILE\n";
    struct row {
        std::vector<std::string> argv;
        int exit_status;
        std::string err;
    };
    // A last component of LINES.DAT makes the argument a list file, so the error for
    // "/NOPE/LINES.DAT" names the missing parent and adds "nothing changed". Plain "/NOPE" is
    // taken as the directory itself and gets a different message.
    const std::vector<row> rows = {
        {{"duv", "init", tree.root + "/NOPE"}, 1, "duv: " + tree.root + "/NOPE: no such directory\n"},
        {{"duv", "init", tree.root + "/plain"}, 1, "duv: " + tree.root + "/plain: not a directory\n"},
        {{"duv", "init", tree.root + "/NOPE/LINES.DAT"}, 1,
         "duv: " + tree.root + "/NOPE: No such file or directory; nothing changed\n"},
        {{"duv", "init", tree.misc() + "/DUVBBS.ASC"}, 2,
         "duv: init: '" + tree.misc() + "/DUVBBS.ASC' is no LINES.DAT or FILES.DAT: the first confirmed answer "
         "makes it\n" + usage},
        {{"duv", "init"}, 2, "duv: init: give one MISC-DIRECTORY or list file\n" + usage},
        {{"duv", "init", tree.misc(), tree.menu()}, 2, "duv: init: give one MISC-DIRECTORY or list file\n" + usage},
        {{"duv", "init", "--frce", tree.misc()}, 2, "duv: init: unknown option '--frce'\n" + usage},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.argv.back());
        tool_result result = run_tool(r.argv);
        EXPECT_EQ(result.exit_status, r.exit_status);
        EXPECT_EQ(result.err, r.err);
    }
    // Several rows name this directory, alone, with a second one or after a bad option; a refused
    // command must leave nothing in it.
    EXPECT_TRUE(fs::is_empty(tree.misc()));
}

TEST(tools_duv_init, waits_for_a_running_program_and_gives_up_changing_nothing)
{
    bbs_tree tree;
    // Declared outside the block so that the result outlives the lock holder.
    tool_result result;
    {
        // The lock has to be held for the whole run of the tool; the inner block keeps `held`
        // alive until run_tool has returned.
        held_lock held = hold_lock(tree.misc() + "/DUVINER.LCK");
        result = run_tool({"duv", "init", tree.misc()});
    }
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_NE(result.err.find("DUVINER.LCK"), std::string::npos) << result.err;
    // Just the lock of one program is held, yet FILES.DAT is missing as well: init gives up before
    // writing either list.
    EXPECT_EQ(directory_names(tree.misc()), std::vector<std::string>{"DUVINER.LCK"});
}

// Feeds a list made by init to the program that updates it, so a header or line count that the
// program would not accept shows up here.
TEST(tools_duv_init, the_programs_take_its_lists_as_they_are)
{
    struct row {
        std::string program;
        const updater_values* values;
    };
    for (const row& r : {row{"DUVINER", &duviner_values}, row{"DUVFILE", &duvfile_values}}) {
        SCOPED_TRACE(r.program);
        // GTEST_SKIP returns from the whole test, not from this turn of the loop: if DUVINER is
        // not built, DUVFILE is not tried either.
        if (!is_built(r.program))
            GTEST_SKIP() << r.program << " is not built";
        bbs_tree tree;
        ASSERT_EQ(run_tool({"duv", "init", tree.misc()}).exit_status, 0);
        // The expected entry is "first words and the rest": the first six characters of the
        // opening line are dropped, the five text lines are joined with nothing between them, and
        // YES confirms.
        write_bytes(tree.misc() + "/" + std::string(r.values->answer_file),
                    crlf_lines({"123456first words", "", "", "", " and the rest", "YES"}));
        program_result run = run_program(r.program, tree.misc());
        ASSERT_EQ(run.exit_status, 0) << run.output;
        std::vector<std::string> lines(r.values->list_header.begin(), r.values->list_header.end());
        lines.push_back(std::string(entry_prefix) + "first words and the rest");
        // The new entry stands first and one bare line fewer follows, so the list keeps
        // entry_count lines in all.
        lines.insert(lines.end(), static_cast<std::size_t>(r.values->entry_count - 1), std::string(entry_prefix));
        EXPECT_EQ(read_bytes(tree.misc() + "/" + std::string(r.values->list_file)), crlf_lines(lines));
    }
}

// ---- duv view --------------------------------------------------------------

TEST(tools_duv_view, pipe_colours_in_dos_order_become_ansi_colours)
{
    // |00 to |15 foreground, |16 to |23 background; DOS counts blue first, ANSI red first.
    const int ansi[24] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97,
                          40, 44, 42, 46, 41, 45, 43, 47};
    // Codes have two digits, so those below 10 get a leading zero: 7 becomes "|07" and 12 becomes
    // "|12".
    for (int code = 0; code < 24; ++code) {
        std::string pipe = (code < 10 ? "|0" : "|") + std::to_string(code);
        SCOPED_TRACE(pipe);
        tool_result result = view(pipe + "x", {"--color=always"});
        EXPECT_EQ(result.exit_status, 0);
        // For |09 the table gives 94, for |17 it gives 44. The output ends with a reset, so the
        // colour does not run on into whatever is printed next, and no line feed is added after
        // the "x".
        EXPECT_EQ(result.out, "\x1B[" + std::to_string(ansi[code]) + "mx\x1B[0m");
    }
}

TEST(tools_duv_view, byte_for_byte)
{
    // `colour` is the value handed to --color; `out` is standard output to the byte, closing reset
    // included.
    struct row {
        std::string name;
        std::string file;
        std::string colour;
        std::string out;
    };
    const std::string v(u_vertical);
    // Adjacent literals such as "\x1B" "c" are split because a hex escape swallows every hex digit
    // after it. The row of control bytes gives its length, 9, because the text holds a zero byte
    // that would otherwise end it. In the tab row "ab" fills two columns, so six spaces reach
    // column 8, and the tab opening the next line gives eight.
    const std::vector<row> rows = {
        {"entry line", "|05\xB3|09Hello\r\n", "always", "\x1B[35m" + v + "\x1B[94mHello\n\x1B[0m"},
        {"entry line, no colour", "|05\xB3|09Hello\r\n", "never", v + "Hello\n"},
        {"header escapes into a pipe", "\x1B[?7h\x1B[40m\x1B[2J\x1B[40m|11A\r\n", "always",
         "\x1B[40m\x1B[40m\x1B[96mA\n\x1B[0m"},
        {"header escapes, no colour", "\x1B[?7h\x1B[40m\x1B[2J\x1B[40m|11A\r\n", "never", "A\n"},
        {"other escape sequences dropped whole", "a\x1B[5Ab\x1B[?25lc\x1B[1;31md\x1B[=3he", "always",
         "abc\x1B[1;31mde\x1B[0m"},
        {"a broken-off sequence and a lone ESC", "a\x1B[12\r\nb\x1B" "c", "never", "a\nbc"},
        {"unknown pipe codes take no column", "a|24b|99c", "always", "abc"},
        {"pipes that are no codes", "|1x||09y|", "always", "|1x|\x1B[94my|\x1B[0m"},
        {"0x1A ends the text", "ab\x1A" "cd\r\n", "never", "ab"},
        {"control bytes show nothing", std::string("a\x00" "b\x07" "c\rd\x7F" "e", 9), "never", "abcde"},
        {"lone LF is a line end", "a\nb", "never", "a\nb"},
        {"tab to the next eighth column", "ab\tc\r\n\t|09d", "never", "ab      c\n        d"},
        {"code page 437 by the tool's table", "\xB3\xC4\xDA\xDB\xDC\xDF\x80\xE1\xFE", "never",
         "\xE2\x94\x82\xE2\x94\x80\xE2\x94\x8C\xE2\x96\x88\xE2\x96\x84\xE2\x96\x80\xC3\x87\xC3\x9F\xE2\x96\xA0"},
        {"markup signs are plain text here", "<&>", "never", "<&>"},
        {"empty file", "", "always", ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        tool_result result = view(r.file, {"--color=" + r.colour});
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.out, r.out);
        EXPECT_EQ(result.err, "");
    }
    // Into a pipe, "auto" means no colour.
    EXPECT_EQ(view("|05\xB3|09Hello\r\n", {}).out, v + "Hello\n");
}

// Draws each program's five header lines and compares their visible widths, which go wrong if a
// colour code takes up a column or a character is lost.
TEST(tools_duv_view, the_list_headers_keep_their_columns)
{
    struct row {
        std::string name;
        const std::array<std::string_view, 5>* header;
        std::vector<int> columns;
    };
    // The widths count characters on screen, not bytes. The final 78 in both rows is the corner
    // plus the 77 horizontal lines checked below.
    for (const row& r : {row{"DUVINER", &duviner_header, {53, 66, 66, 53, 78}},
                         row{"DUVFILE", &duvfile_header, {19, 69, 69, 51, 78}}}) {
        SCOPED_TRACE(r.name);
        std::string file = crlf_lines(std::vector<std::string>(r.header->begin(), r.header->end()));
        tool_result plain = view(file, {"--color=never"});
        ASSERT_EQ(plain.exit_status, 0);
        EXPECT_EQ(columns_per_line(plain.out), r.columns);
        EXPECT_TRUE(plain.out.ends_with(std::string(u_corner) + repeat(u_horizontal, 77) + "\n"));
        EXPECT_EQ(plain.out.find('|'), std::string::npos);
        EXPECT_EQ(plain.out.find('\x1B'), std::string::npos);
        tool_result coloured = view(file, {"--color=always"});
        // The corner's colour sequence stands right after the preceding line feed; 35 is what |05
        // turns into.
        EXPECT_NE(coloured.out.find("\n\x1B[35m" + std::string(u_corner)), std::string::npos);
    }
}

TEST(tools_duv_view, html_page_of_the_same_picture)
{
    struct row {
        std::string name;
        std::string file;
        // An HTML parser drops a line feed directly after <pre>, so the page writes one of its own
        // and each expected text begins with "\n". That is why a file whose first line is empty
        // needs two.
        std::string screen;  // what stands between <pre class="screen"> and </pre>
    };
    const std::string v(u_vertical);
    // Classes carry DOS colour numbers, f for foreground and b for background. ANSI 1;34 becomes
    // f9, blue 1 plus 8 for bold; 22;31 takes the bold away and gives f4, while b1 from the
    // earlier 44 stays. Foreground 7 on background 0 is the default and gets no span. A clear
    // drops the text but keeps the colour, hence f12. The 80 y's fill a line exactly, and their CR
    // LF adds no empty one.
    const std::vector<row> rows = {
        {"entry line, escaped markup", "|05\xB3|09a<b&\"\r\n|17x",
         "\n<span class=\"f5 b0\">" + v + "</span><span class=\"f9 b0\">a&lt;b&amp;&quot;\n</span>"
         "<span class=\"f9 b1\">x</span>"},
        {"default colours need no span", "|07plain\r\n", "\nplain\n"},
        {"ANSI colours in the page", "\x1B[1;34mB\x1B[0mC\x1B[44mD\x1B[22;31mE", 
         "\n<span class=\"f9 b0\">B</span>C<span class=\"f7 b1\">D</span><span class=\"f4 b1\">E</span>"},
        {"a clear drops what came before", "old\r\n|12\x1B[2Jnew", "\n<span class=\"f12 b0\">new</span>"},
        {"an empty first line stays", "\r\nA", "\n\nA"},
        {"wraps at the screen's 80 columns", std::string(85, 'x') + "\r\n" + std::string(80, 'y') + "\r\nz",
         "\n" + std::string(80, 'x') + "\n" + std::string(5, 'x') + "\n" + std::string(80, 'y') + "\nz"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        tool_result result = view(r.file, {"--html"});
        ASSERT_EQ(result.exit_status, 0);
        std::size_t start = result.out.find("<pre class=\"screen\">");
        std::size_t end = result.out.find("</pre>");
        // Both finds have to succeed before the arithmetic: npos plus the tag's length would wrap
        // round to a small, wrong offset.
        ASSERT_NE(start, std::string::npos);
        ASSERT_NE(end, std::string::npos);
        // Moves from the start of the tag to the first character after it.
        start += std::string_view("<pre class=\"screen\">").size();
        EXPECT_EQ(result.out.substr(start, end - start), r.screen);
    }

    tool_result page = view("x", {"--html"});
    EXPECT_TRUE(page.out.starts_with("<!DOCTYPE html>\n"));
    EXPECT_TRUE(page.out.ends_with("</body>\n</html>\n"));
    for (std::string part : {"<meta charset=\"utf-8\">", "font-family: monospace", ".f1 { color: #0000AA; }",
                             ".f4 { color: #AA0000; }", ".f6 { color: #AA5500; }", ".f15 { color: #FFFFFF; }",
                             ".b7 { background: #AAAAAA; }"})
        EXPECT_NE(page.out.find(part), std::string::npos) << part;
    // Backgrounds run from 0 to 7 while foregrounds run to 15, so the style sheet must have no
    // class for an eighth background.
    EXPECT_EQ(page.out.find(".b8"), std::string::npos);

    // The title names the files, escaped too.
    bbs_tree tree;
    std::string odd = tree.misc() + "/a&b.DAT";
    write_bytes(odd, "x");
    tool_result titled = run_tool({"duv", "view", "--html", odd});
    // The title holds the path as it was given, directory included, with "&" written as "&amp;".
    EXPECT_NE(titled.out.find("<title>" + tree.misc() + "/a&amp;b.DAT</title>"), std::string::npos) << titled.out;
}

TEST(tools_duv_view, errors_are_plain_and_nothing_is_drawn)
{
    bbs_tree tree;
    write_bytes(tree.misc() + "/LINES.DAT", "x\r\n");
    struct row {
        std::string name;
        std::vector<std::string> argv;
        int exit_status;
        std::string err;
    };
    const std::string usage =
        "usage: duv view [--color=auto|always|never] [--html|--ansi|--png=OUT.png] FILE...\n";
    // The third row names a good file first, yet standard output must be empty: the files are all
    // read before any is drawn. The fourth expects two messages, so reading goes on past the first
    // failure and reports each bad file in the order given.
    const std::vector<row> rows = {
        {"missing file", {"duv", "view", "NOPE.DAT"}, 1, "duv: NOPE.DAT: No such file or directory\n"},
        {"a directory", {"duv", "view", "--html", "."}, 1, "duv: .: Is a directory\n"},
        {"one good, one missing", {"duv", "view", "LINES.DAT", "FILES.DAT"}, 1,
         "duv: FILES.DAT: No such file or directory\n"},
        {"two unreadable", {"duv", "view", "NOPE.DAT", ".", "LINES.DAT"}, 1,
         "duv: NOPE.DAT: No such file or directory\nduv: .: Is a directory\n"},
        {"no file", {"duv", "view"}, 2, "duv: view: give at least one FILE\n" + usage},
        {"unknown option", {"duv", "view", "--colour", "LINES.DAT"}, 2,
         "duv: view: unknown option '--colour'\n" + usage},
        {"two pictures at once", {"duv", "view", "--ansi", "--html", "LINES.DAT"}, 2,
         "duv: view: give one of --html, --ansi and --png\n" + usage},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // Run inside MISC, so the bare names resolve there and "." is that directory.
        tool_result result = run_tool(r.argv, in_directory(tree.misc()));
        EXPECT_EQ(result.exit_status, r.exit_status);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, r.err);
    }

    // A failed write is an error too, not a quiet end.
    if (file_exists("/dev/full")) {
        // Every write to Linux's /dev/full fails for want of space. The picture is just "x" and a
        // line feed, so a program that buffers its output would meet the failure when it flushes,
        // after drawing.
        tool_options into_full = in_directory(tree.misc());
        into_full.stdout_path = "/dev/full";
        tool_result full = run_tool({"duv", "view", "LINES.DAT"}, into_full);
        EXPECT_EQ(full.exit_status, 1);
        EXPECT_EQ(full.err, "duv: standard output: No space left on device\n");
    }
}

TEST(tools_duv_view, several_files_and_standard_input)
{
    bbs_tree tree;
    write_bytes(tree.misc() + "/A.DAT", "|09a\r\n");
    write_bytes(tree.misc() + "/B.DAT", "b\r\n");
    tool_result both = run_tool({"duv", "view", "--color=always", "A.DAT", "B.DAT"}, in_directory(tree.misc()));
    // The reset comes between the files: the colour set in A.DAT does not reach B.DAT, which
    // starts from the default.
    EXPECT_EQ(both.out, "\x1B[94ma\n\x1B[0mb\n");
    tool_result page = run_tool({"duv", "view", "--html", "A.DAT", "B.DAT"}, in_directory(tree.misc()));
    EXPECT_NE(page.out.find("<title>A.DAT, B.DAT</title>"), std::string::npos);
    // Each file gets a <pre> of its own, one directly after the other on the same page.
    EXPECT_NE(page.out.find("</pre>\n<pre class=\"screen\">\nb\n</pre>"), std::string::npos);
    // Standard input from nothing: an empty picture.
    tool_result piped = run_tool({"duv", "view", "-"});
    EXPECT_EQ(piped.exit_status, 0);
    EXPECT_EQ(piped.out, "");
    // From a file, byte for byte: its CR LF, its 0x1A and what follows are
    // the display file's own, as they are in a file named.
    tool_options from_file = in_directory(tree.misc());
    // The path is set before the file exists; that is enough, because the file is written ahead of
    // the run that reads it.
    from_file.stdin_path = tree.misc() + "/C.DAT";
    // The doubled CR shows nothing, and 0x1A ends the text before "d". On Windows a text-mode
    // standard input would translate CR LF and stop at 0x1A by itself.
    write_bytes(from_file.stdin_path, "|09c\r\n\xB3\r\r\n\x1A" "d");
    // "-" takes its place among the named files, and the 0x1A in it ends that picture alone: B.DAT
    // is still drawn after it.
    tool_result fed = run_tool({"duv", "view", "--color=always", "-", "B.DAT"}, from_file);
    tool_result named = run_tool({"duv", "view", "--color=always", "C.DAT", "B.DAT"}, in_directory(tree.misc()));
    EXPECT_EQ(fed.exit_status, 0) << fed.err;
    // Equality with the named run shows that both routes agree; the next check fixes what they
    // agree on.
    EXPECT_EQ(fed.out, named.out);
    EXPECT_EQ(fed.out, "\x1B[94mc\n" + std::string(u_vertical) + "\n\x1B[0mb\n");
}

TEST(tools_duv_view, a_build_without_libansilove_says_so_for_a_picture)
{
#ifndef DUV_WITHOUT_PICTURES
    // The macro leaves through a return, so in a build with pictures nothing below it runs.
    GTEST_SKIP() << "this duv draws pictures: duv_test reads one back";
#endif
    bbs_tree tree;
    write_bytes(tree.misc() + "/LINES.DAT", "x\r\n");
    tool_result result = run_tool({"duv", "view", "--png=wall.png", "LINES.DAT"}, in_directory(tree.misc()));
    // Status 1 without the usage text, unlike an unknown option: --png is recognised, but this
    // build cannot carry it out.
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "duv: view: --png is not in this build of duv: it was built without libansilove\n");
    // The refusal must come before the output file is created, so no empty picture is left behind.
    EXPECT_FALSE(file_exists(tree.misc() + "/wall.png"));
}
