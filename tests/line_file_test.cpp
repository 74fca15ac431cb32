// The line reader and writer on byte fixtures, name completion, and the
// failures that come through the platform seam. The cases that only POSIX
// has (its errno table, permission bits, symbolic links) are in
// line_file_posix_test.cpp.
#include <filesystem>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "fake_platform.h"
#include "frame.h"
#include "line_file.h"
#include "line_scan.h"
#include "program_run.h"

namespace {

struct line_file_test : testing::Test {
    temp_directory dir;
    fake_platform fake;
    scoped_platform use{fake};
    void TearDown() override { reset_runtime(); }
};

// Every line of a file, read the way the programs read, and whether a
// further read stops with error 62.
std::vector<std::string> read_all(const std::string& name)
{
    std::vector<std::string> lines;
    open_file(name, 1, file_mode::input);
    while (!at_end(1)) {
        std::string line;
        read_line(1, line);
        lines.push_back(line);
    }
    return lines;
}

// Mostly plain lines of about `length` bytes, with now and then a byte that
// breaks the pattern: a lone CR or LF, NUL, 0x1A, a byte above 0x7F.
std::string mostly_plain_lines(std::mt19937& random, std::size_t length)
{
    std::string bytes;
    while (bytes.size() < length) {
        unsigned pick = random() % 100;
        bytes += pick < 80   ? std::string(1, static_cast<char>('A' + pick % 26))
                 : pick < 92 ? std::string("\r\n")
                 : pick < 94 ? std::string("\r")
                 : pick < 96 ? std::string("\n")
                 : pick < 98 ? std::string(1, '\0')
                 : pick < 99 ? std::string("\x1A")
                             : std::string("\xB3");
    }
    return bytes;
}

// The runtime says which scan its line reader was built with, and it must
// be the one that line_scan.h picks for this test's build: the sixteen-byte
// path with SSE2, the word path without it and in the word-scan build.
TEST(line_scan, the_runtime_takes_the_path_this_build_expects)
{
    EXPECT_EQ(line_scan_is_word_path(), DUV_SCAN_SIXTEEN == 0)
        << "the runtime takes the " << (line_scan_is_word_path() ? "word" : "sixteen-byte") << " path";
}

TEST_F(line_file_test, input_line_rules)
{
    using lines = std::vector<std::string>;
    struct row {
        std::string bytes;
        lines expected;
    };
    const std::string block_end_cr = std::string(511, 'x') + "\r" + "\nB\r\n";
    const row rows[] = {
        {"A\r\nB", {"A", "B"}},
        {"", {}},
        {"A\rB\r", {"A", "B"}},
        {"A\nB\r\n", {"A\nB"}},
        {"A\n\rB\r\n", {"A\n\rB"}},
        {std::string("A\0B\r", 4), {"AB"}},
        {"A\r\n\x1A" "B\r\n", {"A"}},
        {"A\r\n\n", {"A", "\n"}},
        {"A\n\n\rB\rC", {"A\n\n\rB", "C"}},
        {"A\r\n\x1A", {"A"}},
        {"\x1A" "ABC", {}},
        {"\r\n\r\n", {"", ""}},
        {"A\r\r\n", {"A", ""}},
        {std::string(300, 'y') + "\r\n", {std::string(300, 'y')}},
        {std::string(700, 'z') + "\r\n" + "Q", {std::string(700, 'z'), "Q"}},
        // A CR that ends one block and the LF that begins the next make one line end.
        {block_end_cr, {std::string(511, 'x'), "B"}},
        {std::string(510, 'w') + "\r\n\x1A", {std::string(510, 'w')}},
        {"\xB3\xC4 spaces  \x7F\r\n", {"\xB3\xC4 spaces  \x7F"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::PrintToString(r.bytes.substr(0, 40)));
        write_bytes("IN.TXT", r.bytes);
        EXPECT_EQ(read_all("IN.TXT"), r.expected);
        std::string line = "kept";
        EXPECT_EQ(run_stopping([&] { read_line(1, line); }), 62);
        EXPECT_EQ(line, "kept");
        EXPECT_EQ(read_bytes("IN.TXT"), r.bytes);
    }
}

TEST_F(line_file_test, a_line_of_32766_bytes_is_read_and_one_more_is_error_5)
{
    write_bytes("LONG.TXT", std::string(32766, 'a') + "\r\n" + std::string(32767, 'b'));
    open_file("LONG.TXT", 1, file_mode::input);
    std::string line;
    read_line(1, line);
    EXPECT_EQ(line.size(), 32766u);
    EXPECT_EQ(run_stopping([&] { read_line(1, line); }), 5);
    EXPECT_EQ(line.size(), 32766u);
}

// A skipped line moves the channel just as a read one does: what follows
// reads the same, past every kind of line end, NUL, 0x1A and block end.
TEST_F(line_file_test, a_skipped_line_leaves_the_rest_as_a_read_one_does)
{
    std::vector<std::string> fixtures = {
        "A\r\nB",
        "A\nB\r\nC\r\n",
        std::string("A\0B\rC\r", 6),
        "A\r\n\x1A" "B\r\n",
        "A\r\r\nB",
        std::string(511, 'x') + "\r" + "\nB\r\nC",
        std::string(700, 'z') + "\r\n" + "Q\r\nR",
    };
    std::mt19937 random(7);
    for (int file = 0; file < 40; ++file)
        fixtures.push_back(mostly_plain_lines(random, random() % 1500));
    for (const std::string& bytes : fixtures) {
        SCOPED_TRACE(testing::PrintToString(bytes.substr(0, 40)));
        write_bytes("IN.TXT", bytes);
        std::vector<std::string> all = read_all("IN.TXT");
        reset_runtime();
        for (std::size_t skipped = 0; skipped <= all.size(); ++skipped) {
            open_file("IN.TXT", 1, file_mode::input);
            for (std::size_t k = 0; k < skipped; ++k)
                skip_line(1);
            std::vector<std::string> rest;
            while (!at_end(1)) {
                rest.emplace_back();
                read_line(1, rest.back());
            }
            EXPECT_EQ(rest, std::vector<std::string>(all.begin() + static_cast<long>(skipped), all.end()));
            EXPECT_EQ(run_stopping([] { skip_line(1); }), 62);
            reset_runtime();
        }
    }
    write_bytes("LONG.TXT", std::string(32766, 'a') + "\r\n" + std::string(32767, 'b'));
    open_file("LONG.TXT", 1, file_mode::input);
    skip_line(1);
    EXPECT_EQ(run_stopping([] { skip_line(1); }), 5);
}

TEST_F(line_file_test, at_end_reads_at_most_one_block_ahead)
{
    write_bytes("BLOCKS.TXT", std::string(2000, 'a') + "\r\n");
    open_file("BLOCKS.TXT", 1, file_mode::input);
    EXPECT_FALSE(at_end(1));
    EXPECT_EQ(fake.calls_of("read"), 1);
    std::string line;
    read_line(1, line);
    EXPECT_EQ(fake.calls_of("read"), 4);  // 2002 bytes in blocks of 512
    EXPECT_TRUE(at_end(1));
    EXPECT_EQ(fake.calls_of("read"), 5);
    close_all();
}

TEST_F(line_file_test, writer_buffers_512_bytes_and_adds_nothing)
{
    open_file("OUT.TXT", 1, file_mode::output);
    write_text(1, std::string(512, 'a'));
    EXPECT_EQ(fake.calls_of("write"), 0);
    write_text(1, "b");  // the 513th byte sends the first 512
    EXPECT_EQ(fake.calls_of("write"), 1);
    write_line(1, std::string(109, 'c'));
    write_text(1, "endoffile");
    end_statement();
    close_file(1);
    EXPECT_EQ(fake.calls_of("write"), 2);
    EXPECT_EQ(read_bytes("OUT.TXT"),
              std::string(512, 'a') + "b" + std::string(109, 'c') + "\r\nendoffile");
    // Every byte is data on output, 0x1A and NUL included.
    open_file("OUT.TXT", 2, file_mode::output);
    write_line(2, std::string("\x1A\0\r", 3));
    close_all();
    EXPECT_EQ(read_bytes("OUT.TXT"), std::string("\x1A\0\r\r\n", 5));
}

TEST_F(line_file_test, output_replaces_the_whole_file_and_leaves_nothing_beside)
{
    write_bytes("LIST.DAT", std::string(3000, 'o'));
    open_file("LIST.DAT", 1, file_mode::output);
    write_line(1, "one");
    write_line(1, "two");
    close_all();
    EXPECT_EQ(read_bytes("LIST.DAT"), "one\r\ntwo\r\n");
    open_file("LIST.DAT", 1, file_mode::output);
    close_file(1);
    EXPECT_EQ(read_bytes("LIST.DAT"), "");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 1);
}

TEST_F(line_file_test, append_position)
{
    struct row {
        std::string old_bytes;
        std::string expected;
    };
    const std::string far_eof = "X\x1A" + std::string(200, 'p');
    const row rows[] = {
        {"<none>", "A\r\n"},
        {"", "A\r\n"},
        {"old\r\n", "old\r\nA\r\n"},
        {"old\r\n\x1A", "old\r\nA\r\n"},
        // The text overwrites from the 0x1A on and keeps what it does not reach.
        {"X\x1AYZWVUTS", "XA\r\nWVUTS"},
        // A 0x1A earlier than the last 128 bytes is not looked for.
        {far_eof, far_eof + "A\r\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::PrintToString(r.old_bytes.substr(0, 20)));
        std::filesystem::remove("MENU.MNU");
        if (r.old_bytes != "<none>")
            write_bytes("MENU.MNU", r.old_bytes);
        open_file("menu.mnu", 1, file_mode::append);
        write_line(1, "A");
        close_all();
        EXPECT_EQ(read_bytes("MENU.MNU"), r.expected);
    }
    write_bytes("X.MNU", "X\x1AYZ");
    open_file("X.MNU", 1, file_mode::append);
    write_text(1, "A");
    close_all();
    EXPECT_EQ(read_bytes("X.MNU"), "XAYZ");
}

TEST_F(line_file_test, mode_and_channel_errors)
{
    write_bytes("F.TXT", "A\r\n");
    struct row {
        const char* what;
        std::function<void()> call;
        int error;
    };
    std::string line;
    const row rows[] = {
        {"read on output", [&] { open_file("G.TXT", 1, file_mode::output); read_line(1, line); }, 62},
        {"write on input", [&] { open_file("F.TXT", 1, file_mode::input); write_line(1, "x"); }, 54},
        {"at_end on append", [&] { open_file("G.TXT", 1, file_mode::append); at_end(1); }, 54},
        {"closed channel", [&] { read_line(3, line); }, 52},
        {"channel 0", [&] { open_file("F.TXT", 0, file_mode::input); }, 52},
        {"channel 256", [&] { write_text(256, "x"); }, 52},
        {"busy channel", [&] { open_file("F.TXT", 1, file_mode::input); open_file("G.TXT", 1, file_mode::input); }, 55},
        {"same file for output", [&] { open_file("F.TXT", 1, file_mode::input); open_file("f.txt", 2, file_mode::output); }, 55},
        {"missing file", [&] { open_file("NONE.TXT", 1, file_mode::input); }, 53},
        {"missing directory", [&] { open_file("NODIR\\X.TXT", 1, file_mode::output); }, 76},
        {"directory at the name", [&] { std::filesystem::create_directory("SUB"); open_file("SUB", 1, file_mode::output); }, 75},
        {"device", [&] { open_file("com1:", 1, file_mode::output); }, 68},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(run_stopping(r.call), r.error);
    }
    // Reading the same file on a second channel is allowed.
    open_file("F.TXT", 1, file_mode::input);
    open_file("F.TXT", 2, file_mode::input);
    close_all();
    close_file(7);
    EXPECT_EQ(read_bytes("F.TXT"), "A\r\n");
}

TEST_F(line_file_test, name_completion)
{
    std::filesystem::create_directory("misc");
    write_bytes("misc/lines.dat", "x");
    std::string here;  // as the platform writes it
    ASSERT_EQ(os().current_directory(here), failure::none);
    struct row {
        std::string name;
        std::string path;  // relative to here; "" for an error
        int error;
    };
    const row rows[] = {
        {"LINES.DAT", "/LINES.DAT", 0},
        {"misc\\lines.dat", "/misc/lines.dat", 0},
        {"MISC/LINES.DAT", "/misc/lines.dat", 0},
        {"misc/./x/../LINES.DAT", "/misc/lines.dat", 0},
        // A ninth byte before any dot begins the extension.
        {"averylongname.textfile", "/AVERYLON.GNA", 0},
        {"short.textfile", "/SHORT.TEX", 0},
        {"abcdefghijk", "/ABCDEFGH.IJK", 0},
        {"c:auto.mnu", "/AUTO.MNU", 0},
        {"", "", 52},
        {"a*b", "", 64},
        {"a+b", "", 64},
        {"a\x01", "", 64},
        {"a.b.c", "", 64},
        {".hidden", "", 64},
        {"...", "", 64},
        {"a;b", "", 64},
        {"x|y", "", 64},
        {"LPT1:", "", 68},
        {"pipe:x", "", 68},
        {[] { std::string deep; for (int i = 0; i < 2100; ++i) deep += "a\\"; return deep + "x"; }(), "", 64},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name.substr(0, 30));
        if (r.error == 0) {
            EXPECT_EQ(as_told_apart(complete_name(r.name)), as_told_apart(here + r.path));
        } else {
            EXPECT_EQ(run_stopping([&] { complete_name(r.name); }), r.error);
        }
    }
    // A ".." with nothing before it.
    EXPECT_EQ(run_stopping([] { complete_name("\\..\\X"); }), 64);
    fake.fail_call("current_directory", failure::access_denied);
    EXPECT_EQ(run_stopping([] { complete_name("X"); }), 68);
}

// A drive of its own, as on Windows: "D:" has its root and its current
// directory in the tree, whatever the current drive is.
// Where every stored name is upper case (DOS), a name's components are
// not looked up in their directories: a stored lower-case name is not the
// one found, and the name completes against the current directory.
TEST_F(line_file_test, where_names_are_stored_in_upper_case_they_are_not_looked_up)
{
    struct upper_case_platform : fake_platform {
        bool names_stored_in_upper_case() override { return true; }
        int listings = 0;
        failure list_directory(const std::string& path, std::vector<std::string>& names) override
        {
            ++listings;
            return fake_platform::list_directory(path, names);
        }
    } upper_case;
    scoped_platform use_upper_case(upper_case);
    forget_current_directory();
    std::filesystem::create_directory("SUB");
    write_bytes("lines.dat", "x");
    std::string here;
    ASSERT_EQ(os().current_directory(here), failure::none);
    EXPECT_EQ(complete_name("lines.dat"), here + "/LINES.DAT");
    EXPECT_EQ(complete_name("sub\\new.dat"), here + "/SUB/NEW.DAT");
    EXPECT_EQ(upper_case.listings, 0);
}

TEST_F(line_file_test, a_kept_name_follows_a_change_of_directory)
{
    struct upper_case_platform : fake_platform {
        bool names_stored_in_upper_case() override { return true; }
    } upper_case;
    scoped_platform use_upper_case(upper_case);
    forget_current_directory();
    std::filesystem::create_directory("SUB");
    write_bytes("lines.dat", "x");
    std::string here;
    ASSERT_EQ(os().current_directory(here), failure::none);
    // Not looked up: the stored lower-case name is not found.
    EXPECT_EQ(complete_name("lines.dat"), here + "/LINES.DAT");
    EXPECT_EQ(complete_name("lines.dat"), here + "/LINES.DAT");
    ASSERT_EQ(os().change_directory(here + "/SUB"), failure::none);
    forget_current_directory();
    EXPECT_EQ(complete_name("lines.dat"), here + "/SUB/LINES.DAT");
    ASSERT_EQ(os().change_directory(here), failure::none);
    forget_current_directory();
    EXPECT_EQ(complete_name("lines.dat"), here + "/LINES.DAT");
}

TEST_F(line_file_test, a_drive_is_taken_from_the_platform_with_its_own_root_and_directory)
{
    std::filesystem::create_directories("d/Misc");
    write_bytes("d/Misc/lines.dat", "on d\r\n");
    std::string here;
    ASSERT_EQ(os().current_directory(here), failure::none);
    fake.drive_roots['D'] = here + "/d";
    fake.drive_directories['D'] = here + "/d/Misc";
    struct row {
        std::string name;
        std::string path;  // relative to here; "" for an error
        int error;
    };
    const row rows[] = {
        {"d:LINES.DAT", "/d/Misc/lines.dat", 0},
        {"D:\\misc\\lines.dat", "/d/Misc/lines.dat", 0},
        {"D:..\\NEW.TXT", "/d/NEW.TXT", 0},
        {"D:\\", "/d/", 0},
        {"D:..\\..\\X", "", 64},
        {"D:\\..\\X", "", 64},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        if (r.error == 0) {
            EXPECT_EQ(as_told_apart(complete_name(r.name)), as_told_apart(here + r.path));
        } else {
            EXPECT_EQ(run_stopping([&] { complete_name(r.name); }), r.error);
        }
    }
    EXPECT_EQ(read_all("d:lines.dat"), std::vector<std::string>{"on d"});
    close_all();
    // A drive that the platform cannot place is unavailable; a path it cannot take is a bad name.
    fake.fail_call("drive_directory", failure::not_ready);
    EXPECT_EQ(run_stopping([] { complete_name("D:X"); }), 68);
    fake.fail_call("path_root", failure::path_not_found);
    EXPECT_EQ(run_stopping([] { complete_name("D:\\X"); }), 68);
    fake.fail_call("path_fits", failure::other);
    EXPECT_EQ(run_stopping([] { open_file("FITS.NOT", 1, file_mode::output); }), 64);
    EXPECT_FALSE(file_exists("FITS.NOT"));
}

TEST_F(line_file_test, an_exact_entry_wins_over_one_in_another_case)
{
    write_bytes("lines.dat", "lower");
    write_bytes("Lines.dat", "mixed");
    EXPECT_EQ(read_all("LINES.DAT"), std::vector<std::string>{"mixed"});
    close_all();
    write_bytes("LINES.DAT", "upper");
    EXPECT_EQ(read_all("lines.dat"), std::vector<std::string>{"upper"});
    close_all();
    // A missing file is created under its upper-case 8.3 name.
    open_file("new.file", 1, file_mode::output);
    close_all();
    EXPECT_TRUE(file_exists("NEW.FIL"));
}

// ---- records --------------------------------------------------------------

// What reading a file in records leaves: how the run ended, the record, how
// many records were read, and how many platform reads it took.
struct record_outcome {
    int status = 0;
    std::vector<std::string> record;
    long long records = 0;
    int reads = 0;
};

// The file read in records of `size` lines by read_records, or by the intake
// loop written out (the end tested before each record, then one read_line
// per line), which read_records must match.
enum class reading { by_records, by_lines };

record_outcome read_in_records(fake_platform& fake, std::size_t size, reading way)
{
    record_outcome out;
    out.record.assign(size, "old");
    int before = fake.calls_of("read");
    out.status = run_stopping([&] {
        open_file("IN.TXT", 1, file_mode::input);
        if (way == reading::by_records)
            out.records = read_records(1, out.record);
        else
            for (; !at_end(1); ++out.records)
                for (std::string& line : out.record)
                    read_line(1, line);
        end_program();
    });
    out.reads = fake.calls_of("read") - before;
    return out;
}

// Both ways on the same bytes; the record only counts where the run went on.
void expect_same_reading(fake_platform& fake, const std::string& bytes, std::size_t size)
{
    SCOPED_TRACE(testing::Message() << size << "-line records of " << bytes.size() << " bytes: "
                                    << testing::PrintToString(bytes.substr(0, 48)));
    write_bytes("IN.TXT", bytes);
    record_outcome lines = read_in_records(fake, size, reading::by_lines);
    record_outcome records = read_in_records(fake, size, reading::by_records);
    EXPECT_EQ(records.status, lines.status);
    EXPECT_EQ(records.reads, lines.reads);  // 512 bytes at a time, at the same places
    if (lines.status == 0) {
        EXPECT_EQ(records.record, lines.record);
        EXPECT_EQ(records.records, lines.records);
    }
}

// n answer records of an ordinary shape: lines of 20, 13, 13, 13, 6 and 2 bytes.
std::string ordinary_records(int n)
{
    std::string bytes;
    for (int i = 0; i < n; ++i) {
        std::string number = std::to_string(i % 10);
        bytes += "ONELN hello board " + number + "\r\nSpringfield " + number + "\r\nJOHN DOE CALL" +
                 "\r\n01-01-97 1200\r\n |14 " + number + "\r\nNO\r\n";
    }
    return bytes;
}

TEST_F(line_file_test, records_keep_only_the_last_one)
{
    write_bytes("IN.TXT", "a1\r\na2\r\nb1\r\nb2\r\nc1\r\nc2\r\n");
    open_file("IN.TXT", 1, file_mode::input);
    std::vector<std::string> record(2, "old");
    EXPECT_EQ(read_records(1, record), 3);
    EXPECT_EQ(record, (std::vector<std::string>{"c1", "c2"}));
    EXPECT_TRUE(at_end(1));
    close_all();
}

TEST_F(line_file_test, records_read_as_the_intake_loop_reads_them)
{
    std::string fixed[] = {
        "",
        "A\r\nB",
        "A\rB\r",
        "A\nB\r\n",
        "A\n\rB\r\n",
        std::string("A\0B\r", 4),
        std::string("\0\0", 2),
        "A\r\n\x1A" "B\r\n",
        "A\r\n\n",
        "A\r\r\n",
        "\r\n\r\n\r",
        ordinary_records(1),
        ordinary_records(1) + "\x1A" "garbage\r\n",
        ordinary_records(40),
        ordinary_records(40) + "\x1A",
        ordinary_records(40) + "extra\r\nlines\r\n",
        ordinary_records(40) + std::string("\0\r\n", 3),
        ordinary_records(40).substr(0, 3000),
        // A CR that ends the block and the LF that begins the next.
        std::string(510, 'x') + "\r\ny\r\n" + std::string(509, 'z') + "\r\r\n",
        // Records that end just where a block ends, then nothing, NUL or 0x1A.
        std::string(510, 'x') + "\r\n",
        std::string(510, 'x') + "\r\n" + std::string(1, '\0') + "\r\n",
        std::string(510, 'x') + "\r\n\x1A",
        // Lines longer than the room before the block, and much longer.
        std::string(500, 'p') + "\r\n" + std::string(64, 'q') + "\r\n" + std::string(65, 'r') + "\r\n",
        std::string(600, 's') + "\r\n" + std::string(2000, 't') + "\r\n" + std::string(1500, 'u'),
    };
    for (const std::string& bytes : fixed)
        for (std::size_t size : {1u, 2u, 6u, 24u})
            expect_same_reading(fake, bytes, size);

    // Lines of every length from 0 to 130, so that blocks end at every place in a line.
    std::string every_length;
    for (int length = 0; length <= 130; ++length)
        every_length += std::string(static_cast<std::size_t>(length), static_cast<char>('a' + length % 26)) + "\r\n";
    for (std::size_t size : {1u, 3u, 6u})
        expect_same_reading(fake, every_length, size);

    // Mostly plain lines, with now and then a byte that breaks the pattern.
    std::mt19937 random(12);
    for (int file = 0; file < 200; ++file)
        expect_same_reading(fake, mostly_plain_lines(random, random() % 1800), file % 2 ? 6 : 24);
}

TEST_F(line_file_test, records_stop_where_the_intake_loop_stops)
{
    // A line too long for a string stops the run only in the record that
    // counts (or the short group at the end); one in a record that a later
    // one replaces is passed over by the same line ends.
    std::string last = ordinary_records(1);
    std::vector<std::string> last_lines = {"ONELN hello board 0", "Springfield 0", "JOHN DOE CALL",
                                           "01-01-97 1200",       " |14 0",        "NO"};
    auto long_line = [](std::size_t length, std::string_view end) {
        std::string line(length, 'a');
        line[length / 2] = '\n';  // a lone LF is data, even in a line passed over
        return line + std::string(end);
    };
    struct row {
        std::string bytes;
        int status;
    };
    const row rows[] = {
        {long_line(32767, "\r\n") + ordinary_records(1).substr(21) + last, 0},
        {ordinary_records(2) + long_line(40000, "\r") + ordinary_records(1).substr(21) + last, 0},
        {long_line(17000, "\r\n") + std::string(1, '\0') + ordinary_records(1).substr(21) + last, 0},
        // The CR that ends a long line is the last byte of a block, its LF the next one's first.
        {long_line(5 * 512 - 1, "\r\n") + ordinary_records(1).substr(21) + last, 0},
        {long_line(9000, "\r\n") + "b\r\nc\r\n" + long_line(5000, "\r\n") + "e\r\n" + "f\r\n" + last, 0},
        {last.substr(0, 51) + long_line(32767, "\r\n") + last.substr(66), 5},
        {last + last.substr(0, 51) + long_line(32767, "\r\n"), 5},
        {last + last.substr(0, 51) + long_line(32766, "\r\n"), 62},
        {long_line(32767, "\r\n") + last.substr(21) + "x\r\n", 62},
        {long_line(32767, "\r\n") + ordinary_records(1).substr(21) + last + "\x1A" + long_line(40000, ""), 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::PrintToString(r.bytes.substr(r.bytes.size() - 60)));
        write_bytes("IN.TXT", r.bytes);
        record_outcome out = read_in_records(fake, 6, reading::by_records);
        EXPECT_EQ(out.status, r.status);
        if (r.status == 0) {
            EXPECT_EQ(out.record, last_lines);
        }
    }
    // A long line in the record that counts is read whole.
    std::string kept = long_line(20000, "");
    write_bytes("IN.TXT", long_line(32767, "\r\n") + last.substr(21) + last.substr(0, 21) + kept + "\r\n" +
                              last.substr(36));
    record_outcome out = read_in_records(fake, 6, reading::by_records);
    EXPECT_EQ(out.status, 0);
    EXPECT_EQ(out.record[1], kept);
    EXPECT_EQ(out.record[2], "JOHN DOE CALL");

    // A failed read at each of the first blocks.
    std::string bytes = ordinary_records(30);
    write_bytes("IN.TXT", bytes);
    for (int nth = 1; nth <= 6; ++nth) {
        SCOPED_TRACE(nth);
        fake.fail_call("read", failure::io_error, nth);
        EXPECT_EQ(read_in_records(fake, 6, reading::by_records).status, 57);
    }
    // Not an input channel.
    EXPECT_EQ(run_stopping([] {
                  std::vector<std::string> record(6);
                  read_records(3, record);
              }),
              52);
    EXPECT_EQ(run_stopping([] {
                  open_file("OUT.TXT", 1, file_mode::output);
                  std::vector<std::string> record(6);
                  read_records(1, record);
              }),
              54);
}

// ---- failures through the seam ---------------------------------------------

TEST_F(line_file_test, refused_opens_map_by_mode)
{
    write_bytes("HERE.TXT", "old\r\n");
    struct row {
        failure kind;
        file_mode mode;
        int error;
    };
    const row rows[] = {
        {failure::access_denied, file_mode::input, 75},
        {failure::access_denied, file_mode::output, 75},
        {failure::access_denied, file_mode::append, 75},
        {failure::read_only, file_mode::output, 70},
        {failure::sharing_violation, file_mode::input, 70},
        {failure::io_error, file_mode::input, 57},
        {failure::too_many_open_files, file_mode::input, 53},
        {failure::too_many_open_files, file_mode::output, 67},
        {failure::too_many_open_files, file_mode::append, 75},
        {failure::path_not_found, file_mode::input, 76},
        {failure::not_ready, file_mode::output, 71},
        {failure::media_error, file_mode::input, 72},
        {failure::other, file_mode::output, 67},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << failure_name(r.kind) << " mode " << static_cast<int>(r.mode));
        fake.fail_call("open", r.kind);
        EXPECT_EQ(run_stopping([&] { open_file("HERE.TXT", 1, r.mode); }), r.error);
        EXPECT_EQ(read_bytes("HERE.TXT"), "old\r\n");
    }
}

TEST_F(line_file_test, refused_creates_map_to_67_and_75)
{
    // The first open finds no file; the create is the second call.
    fake.fail_call("open", failure::disk_full, 2);
    EXPECT_EQ(run_stopping([] { open_file("NEW1.TXT", 1, file_mode::output); }), 67);
    fake.fail_call("open", failure::access_denied, 2);
    EXPECT_EQ(run_stopping([] { open_file("NEW2.TXT", 1, file_mode::append); }), 75);
    // Another run made the name between the open and the create.
    fake.fail_call("open", failure::already_exists, 2);
    EXPECT_EQ(run_stopping([] { open_file("NEW3.TXT", 1, file_mode::output); }), 75);
    EXPECT_FALSE(file_exists("NEW1.TXT"));
}

TEST_F(line_file_test, failed_writes_keep_the_old_contents)
{
    const std::string old_bytes = "old line\r\n\x1A";
    struct row {
        const char* what;
        std::function<void()> inject;
        int error;
    };
    const row rows[] = {
        {"short write", [&] { fake.short_write_at = fake.calls_of("write") + 1; }, 61},
        {"disk full", [&] { fake.fail_call("write", failure::disk_full); }, 61},
        {"quota", [&] { fake.fail_call("write", failure::quota); }, 61},
        {"size limit", [&] { fake.fail_call("write", failure::file_too_large); }, 61},
        {"i/o error", [&] { fake.fail_call("write", failure::io_error); }, 57},
        {"flush", [&] { fake.fail_call("sync", failure::io_error); }, 57},
        {"close", [&] { fake.fail_call("close", failure::io_error); }, 57},
        {"rename", [&] { fake.fail_call("rename", failure::access_denied); }, 75},
        {"seek before close", [&] { fake.fail_call("seek", failure::other); }, 63},
    };
    for (file_mode mode : {file_mode::output, file_mode::append}) {
        for (const row& r : rows) {
            SCOPED_TRACE(testing::Message() << r.what << " mode " << static_cast<int>(mode));
            write_bytes("KEEP.DAT", old_bytes);
            open_file("KEEP.DAT", 1, mode);
            write_text(1, std::string(600, 'n'));  // one block goes at once
            r.inject();
            EXPECT_EQ(run_stopping([] {
                write_line(1, "more");
                close_file(1);
                end_program();
            }),
                      r.error);
            EXPECT_EQ(read_bytes("KEEP.DAT"), old_bytes);
            EXPECT_FALSE(file_exists(".KEEP.DAT.new"));
            fake.short_write_at = 0;
        }
    }
}

TEST_F(line_file_test, a_failed_block_write_closes_its_channel_before_the_report)
{
    open_file("A.DAT", 1, file_mode::output);
    write_text(1, std::string(512, 'a'));
    fake.fail_call("write", failure::disk_full);
    EXPECT_EQ(run_stopping([] { write_text(1, "b"); }), 61);
    // One report: the channel was gone before the stop closed the rest.
    EXPECT_EQ(fake.standard_output.find("Disk full"), fake.standard_output.rfind("Disk full"));
    EXPECT_FALSE(any_channel_open());
}

TEST_F(line_file_test, a_file_with_two_links_is_written_in_place)
{
    write_bytes("ONE.DAT", "old\r\n");
    std::filesystem::create_hard_link("ONE.DAT", "TWO.DAT");
    open_file("ONE.DAT", 1, file_mode::output);
    write_line(1, "new");
    close_all();
    EXPECT_EQ(read_bytes("TWO.DAT"), "new\r\n");
}

TEST_F(line_file_test, a_refused_append_scan_is_error_63_and_keeps_the_file)
{
    write_bytes("SCAN.DAT", "old\r\n");
    // The scan's seeks come after the copy into the new file.
    fake.fail_call("seek", failure::other);
    EXPECT_EQ(run_stopping([] { open_file("SCAN.DAT", 1, file_mode::append); }), 63);
    EXPECT_EQ(read_bytes("SCAN.DAT"), "old\r\n");
    EXPECT_FALSE(file_exists(".SCAN.DAT.new"));
}

}  // namespace
