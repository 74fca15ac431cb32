// The frame: the report's bytes, the key wait, screen clearing, and the
// further report of a failure while closing at an end, and the stop of an
// operation that finds no memory.
#include <regex>

#include <gtest/gtest.h>

#include "failing_new.h"
#include "fake_platform.h"
#include "frame.h"
#include "line_file.h"
#include "program_run.h"

namespace {

struct frame_test : testing::Test {
    temp_directory dir;
    fake_platform fake;
    // Declared after fake because it is built from it. Members are destroyed in reverse order, so
    // this goes before the fake platform does.
    scoped_platform use{fake};
    void SetUp() override { start_program("DUVINER "); }
    // TearDown runs before the members are destroyed, so the runtime is reset while the fake
    // platform and the directory still exist.
    void TearDown() override { reset_runtime(); }
};

TEST_F(frame_test, the_report_names_the_program_and_the_call_point)
{
    where call = where::current();
    int status = run_stopping([&] { open_file("NONE.ASW", 1, file_mode::input, call); });
    EXPECT_EQ(status, 53);
    EXPECT_EQ(fake.standard_output,
              "\r\nFile not found in module DUVINER  at address " + report_location(call) + "\r\n");
    EXPECT_TRUE(std::regex_match(report_location(call), std::regex("[0-9A-F]{4}:[0-9A-F]{4}")));
    // The offset is the source line; the module number depends on the file's name only.
    EXPECT_EQ(report_location(call).substr(5), [&] {
        char hex[5];
        std::snprintf(hex, sizeof hex, "%04X", call.line());
        return std::string(hex);
    }());
    EXPECT_EQ(fake.keys_waited, 0);
}

TEST_F(frame_test, messages_and_the_unprintable_error)
{
    struct row {
        int number;
        std::string_view text;
    };
    // The last two numbers, 200 and 1, have no text of their own and share the fallback.
    const row rows[] = {{5, "Illegal function call"}, {62, "Input past end of file"},
                        {75, "Path/File access error"}, {76, "Path not found"},
                        {70, "Permission denied"}, {200, "Unprintable error"}, {1, "Unprintable error"}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.number);
        EXPECT_EQ(error_message(r.number), r.text);
    }
    // The name is padded to eight characters in the report: DUVBBS has six, so two spaces of
    // padding and the separating one make three before "at".
    start_program("DUVBBS");
    EXPECT_EQ(run_stopping([] { raise_error(200); }), 200);
    EXPECT_NE(fake.standard_output.find("\r\nUnprintable error in module DUVBBS   at address "),
              std::string::npos);
}

TEST_F(frame_test, the_key_wait_comes_only_on_a_local_screen)
{
    struct row {
        bool terminal;
        int keys;
    };
    for (row r : {row{true, 1}, row{false, 0}}) {
        fake.terminal = r.terminal;
        fake.standard_output.clear();
        fake.keys_waited = 0;
        // The stop of the previous pass ended the program, so each pass starts it again with the
        // output and the key count cleared.
        start_program("DUVFILE ");
        EXPECT_EQ(run_stopping([] { raise_error(error_file_not_found); }), 53);
        EXPECT_EQ(fake.keys_waited, r.keys);
        // The first line end closes the report and the second leaves the blank line above the
        // prompt.
        bool prompted = fake.standard_output.ends_with("\r\n\r\nHit any key to return to system\r\n");
        EXPECT_EQ(prompted, r.terminal);
    }
    // A normal end waits for nothing.
    fake.terminal = true;
    fake.keys_waited = 0;
    start_program("DUVFILE ");
    EXPECT_EQ(run_stopping([] { end_program(); }), 0);
    EXPECT_EQ(fake.keys_waited, 0);
}

TEST_F(frame_test, clear_screen_areas)
{
    fake.screen = true;
    for (int bad : {3, -2, 100}) {
        fake.screen_bytes.clear();
        EXPECT_EQ(run_stopping([=] { clear_screen(bad); }), 5);
        // Only the erase sequence is ruled out, not all output, because the stop itself may write
        // to the screen, such as showing the cursor.
        EXPECT_EQ(fake.screen_bytes.find("\x1B[2J"), std::string::npos);
    }
    start_program("DUVINER ");
    fake.screen_bytes.clear();
    clear_screen(1);
    EXPECT_EQ(fake.screen_bytes, "");
    clear_screen();
    // In order: white on black, erase the whole screen, cursor to the top left, cursor hidden. The
    // colours come first so that the erased cells can take them.
    EXPECT_EQ(fake.screen_bytes, "\x1B[0;37;40m\x1B[2J\x1B[H\x1B[?25l");
    fake.screen_bytes.clear();
    clear_screen(2);
    // Area 2 erases by rows. Row 24 is cleared, row 25 is never addressed, and the whole-screen
    // erase is absent because it would take the bottom row too.
    EXPECT_NE(fake.screen_bytes.find("\x1B[24;1H\x1B[2K"), std::string::npos);
    EXPECT_EQ(fake.screen_bytes.find("\x1B[25;1H"), std::string::npos);
    EXPECT_EQ(fake.screen_bytes.find("\x1B[2J"), std::string::npos);
    // The end shows the cursor again.
    fake.screen_bytes.clear();
    EXPECT_EQ(run_stopping([] { end_program(); }), 0);
    EXPECT_EQ(fake.screen_bytes, "\x1B[?25h");
    // Without a screen nothing is written anywhere.
    fake.screen = false;
    fake.standard_output.clear();
    clear_screen();
    EXPECT_EQ(fake.standard_output, "");
}

TEST_F(frame_test, a_screen_without_ansi_is_blanked_and_its_cursor_set_by_the_platform)
{
    fake.screen = true;
    fake.ansi = false;
    clear_screen();
    clear_screen(1);
    clear_screen(2);
    EXPECT_EQ(run_stopping([] { end_program(); }), 0);
    // The same calls as on an ANSI screen, now made through the platform. Area 1 again leaves no
    // trace, and the cursor is hidden once, after the full blanking.
    EXPECT_EQ(fake.console_calls,
              (std::vector<std::string>{"blank", "cursor hidden", "blank but the bottom row", "cursor shown"}));
    EXPECT_EQ(fake.screen_bytes, "");
}

TEST_F(frame_test, a_failure_while_closing_at_the_end_is_reported_at_end_program)
{
    fake.terminal = true;
    start_program("DUVINER ");
    open_file("A.DAT", 1, file_mode::output);
    write_line(1, "text");
    // Set after write_line has returned, so the write that fails is one made while end_program
    // closes the channel.
    fake.fail_call("write", failure::disk_full);
    where end_call = where::current();
    // The failure replaces the normal status 0 with its own number, 61.
    EXPECT_EQ(run_stopping([&] { end_program(end_call); }), 61);
    EXPECT_EQ(fake.standard_output, "\r\nDisk full in module DUVINER  at address " +
                                        report_location(end_call) +
                                        "\r\n\r\nHit any key to return to system\r\n");
    EXPECT_EQ(fake.keys_waited, 1);
}

TEST_F(frame_test, failures_while_closing_after_a_stop_add_reports_and_one_key_wait)
{
    fake.terminal = true;
    start_program("DUVINER ");
    open_file("A.DAT", 1, file_mode::output);
    open_file("B.DAT", 2, file_mode::output);
    write_line(1, "a");
    write_line(2, "b");
    // The last argument picks the write that fails: the first gets the full disk, the second the
    // device error, one for each open channel.
    fake.fail_call("write", failure::disk_full, 1);
    fake.fail_call("write", failure::io_error, 2);
    where call = where::current();
    // The status stays 54, the error that stopped the run; the two closing failures add only their
    // reports.
    EXPECT_EQ(run_stopping([&] { raise_error(error_bad_file_mode, call); }), 54);
    std::string at = " at address " + report_location(call) + "\r\n";
    EXPECT_EQ(fake.standard_output, "\r\nBad file mode in module DUVINER " + at +
                                        "\r\nDisk full in module DUVINER " + at +
                                        "\r\nDevice I/O error in module DUVINER " + at +
                                        "\r\nHit any key to return to system\r\n");
    EXPECT_EQ(fake.keys_waited, 1);
    // A failed write must not leave its channel open, nor keep the next one from being closed.
    EXPECT_FALSE(any_channel_open());
}

// Every allocation that an operation makes, failed in turn, stops the run
// with the operation's error at the program's own call: 7 where a channel,
// a lock or a command takes memory, 14 where a string grows.
TEST_F(frame_test, an_operation_that_finds_no_memory_stops_at_the_programs_call)
{
    const std::string long_name = "A_LONG_DIRECTORY_NAME_FOR_THE_PATH";
    // Joining two of these makes 400 characters, too many for a string's internal buffer, so
    // concat has to allocate.
    std::string text(200, 'x');
    struct row {
        const char* operation;
        int number;
        std::function<void(where)> body;
    };
    const row rows[] = {
        {"open_file", 7, [](where at) { open_file("A.DAT", 1, file_mode::output, at); }},
        // An existing file is rewritten beside its name; an append copies it first.
        {"open_file output", 7, [](where at) { open_file("R.DAT", 1, file_mode::output, at); }},
        {"open_file append", 7, [](where at) { open_file("R.DAT", 1, file_mode::append, at); }},
        {"take_lock", 7, [](where at) { take_lock("A.LCK", at); }},
        {"concat", 14, [&](where at) { concat(text, text, at); }},
        {"read_line", 14,
         [](where at) {
             // Starts empty on each run, so reading the 300 characters of R.DAT has to grow it.
             std::string line;
             read_line(1, line, at);
         }},
        // Last: it leaves the test directory.
        {"run_command", 7, [](where at) { run_command("CD ..", at); }},
    };
    const std::string put(300, 'r');
    {
        // The fake platform keeps a counter for each kind of call, made at
        // its first call: made here, not inside an operation under test.
        std::string line;
        write_bytes("R.DAT", put + "\r\n");
        open_file("R.DAT", 1, file_mode::input);
        read_line(1, line);
        close_file(1);
        open_file("R.DAT", 1, file_mode::append);
        close_file(1);
    }
    for (const row& r : rows) {
        // The loop has no limit of its own. If an operation allocates three times, passes 1 to 3
        // stop and pass 4 runs through and breaks out.
        for (int nth = 1;; ++nth) {
            SCOPED_TRACE(std::string(r.operation) + ", allocation " + std::to_string(nth));
            // Written afresh each pass, since an operation that ran to its end, such as the output
            // open, may have changed the file.
            write_bytes("R.DAT", put + "\r\n");
            start_program("DUVINER ");
            fake.standard_output.clear();
            where call = where::current();
            // Stays true when the body stops the run, because the line that clears it is then
            // never reached.
            bool stopped = true;
            int status = run_stopping([&] {
                // The channel is opened before the counting starts, so that only the allocations
                // of read_line are failed.
                if (std::string_view(r.operation) == "read_line")
                    open_file("R.DAT", 1, file_mode::input);
                fail_allocation(nth);
                r.body(call);
                stopped = false;
                // Lifted before end_program, so that a count not yet used up cannot fail an
                // allocation made while closing.
                allow_allocations();
                end_program();
            });
            // A stop skips the call inside the lambda, so it is repeated here before the checks
            // below build their own strings.
            allow_allocations();
            if (!stopped)
                break;  // every allocation of the operation has failed once
            EXPECT_EQ(status, r.number);
            EXPECT_EQ(read_bytes("R.DAT"), put + "\r\n") << "the file keeps its old contents";
            EXPECT_EQ(fake.standard_output, "\r\n" + std::string(error_message(r.number)) +
                                                " in module DUVINER  at address " + report_location(call) +
                                                "\r\n");
            // ASSERT leaves the test at once, which bounds the loop if an operation keeps stopping
            // at every count.
            ASSERT_LT(nth, 50);
        }
    }
}

}  // namespace
