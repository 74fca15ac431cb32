// The door's readers of outside bytes and its keys, in-process: the telnet
// filter at every split point, the drop-file reader's table, the caller's
// keys over a scripted connection, and a session whose write the seam
// refuses.
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include "caller.h"
#include "door.h"
#include "drop_file.h"
#include "fake_platform.h"
#include "frame.h"
#include "line_editor.h"
#include "line_file.h"
#include "program_run.h"
#include "telnet.h"

namespace {

using namespace std::string_literals;

// Each input is cut in two at every position and fed through one filter, so whatever the filter
// must remember between reads has to live in its state. Output is appended to data, which is how
// the two halves join up again.
TEST(door_telnet, commands_come_out_at_every_split_point)
{
    struct telnet_case {
        std::string received;
        std::string data;
    };
    // A literal is broken off after a hex escape when the next character is itself a hex digit:
    // "\xFF" "b" is two characters, while "\xFFb" would be one oversized escape. The s suffix
    // keeps the bytes after an embedded NUL.
    const std::vector<telnet_case> cases = {
        {"plain", "plain"},
        {"a\xFF\xFF" "b", "a\xFF" "b"},
        {"\xFF\xFB\x01" "x\xFF\xFD\x03" "y\xFF\xFC\x18\xFF\xFE\x1Fz", "xyz"},
        {"\xFF\xF1" "a\xFF\xF9" "b", "ab"},  // NOP, GA
        {"k\xFF\xFA\x18\x00xterm\xFF\xF0m"s, "km"},
        {"\xFF\xFA\x1F\x00\x50\xFF\xFF\x00\x18\xFF\xF0" "n"s, "n"},  // 255 doubled inside SB
        {"\xFF\xFA\x01\xFF\x41" "still in\xFF\xF0" "o", "o"},          // a stray IAC inside SB
        {"\r\0\r\n"s, "\r\0\r\n"s},  // Enter pairs are data; the keys take them
    };
    for (const telnet_case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.received));
        // The bound is <= so that an empty first piece and an empty second piece are both tried.
        // For the four bytes a FF FF b, split 2 falls between the doubled bytes: the first call
        // may only emit "a", the second the single FF and "b".
        for (std::size_t split = 0; split <= c.received.size(); ++split) {
            telnet_filter filter;
            std::string data;
            take_telnet(filter, std::string_view(c.received).substr(0, split), data);
            take_telnet(filter, std::string_view(c.received).substr(split), data);
            EXPECT_EQ(data, c.data) << "split at " << split;
            // Every input ends with its last command complete, so a filter left in another state
            // would swallow the start of the next read.
            EXPECT_EQ(filter.state, telnet_state::data);
        }
    }
    // The outgoing direction doubles each FF, so a trailing pair becomes four bytes.
    EXPECT_EQ(as_telnet_data("a\xFF" "b\xFF\xFF"), "a\xFF\xFF" "b\xFF\xFF\xFF\xFF");
    // A CR already followed by LF stays as it is; one followed by anything else, or by the end of
    // the text, gets a NUL after it.
    EXPECT_EQ(as_telnet_data("a\r\nb\r\x1B[K\r"), "a\r\nb\r\0\x1B[K\r\0"s);
}

std::string door32_lines(const std::vector<std::string>& changes)
{
    std::vector<std::string> lines = {"2", "7", "38400", "Foxglove BBS", "1", "Moss Teller", "Quill", "100", "60",
                                      "1", "1"};
    for (std::size_t i = 0; i < changes.size() && i < lines.size(); ++i)
        if (!changes[i].empty())
            lines[i] = changes[i] == "-" ? "" : changes[i];
    return crlf_lines(lines);
}

TEST(door_drop_file, door32_and_door_sys_lines_as_the_door_takes_them)
{
    struct drop_case {
        drop_kind kind;
        std::string bytes;
        // Counted from 1; 0 means the problem concerns the file as a whole, such as too few lines.
        int problem_line;  // -1: read
        std::string expect;  // the alias, or what the problem says
        // This and the fields below are compared only for rows that are read, so refused rows
        // leave them out.
        int comm = 0;
        unsigned long long handle = 0;
        long long minutes = 0;
        bool ansi = false;
    };
    std::vector<std::string> door_sys(36);
    door_sys[9] = "Moss Teller";
    door_sys[18] = "45";
    door_sys[19] = "GR";
    door_sys[35] = "Quill";
    std::vector<std::string> no_alias = door_sys;
    no_alias[35] = "  ";
    no_alias.resize(36);
    std::vector<std::string> short_door_sys = door_sys;
    short_door_sys.resize(20);
    short_door_sys[19] = "NG";
    const std::vector<drop_case> cases = {
        {drop_kind::door32_sys, door32_lines({}), -1, "Quill", 2, 7, 60, true},
        {drop_kind::door32_sys, door32_lines({" 0 ", "x", "", "", "", "", "", "", "", "0"}), -1, "Quill", 0, 0, 60,
         false},
        {drop_kind::door32_sys, "2\n7\n\n\n\n\nQuill\n\n5\n3", -1, "Quill", 2, 7, 5, true},  // LF alone, no end
        {drop_kind::door32_sys, door32_lines({"", "", "", "", "", "", "-"}), -1, "Moss Teller", 2, 7, 60, true},
        {drop_kind::door32_sys, door32_lines({"", "", "", "", "", "", std::string(40, 'q')}), -1,
         std::string(alias_limit, 'q'), 2, 7, 60, true},
        {drop_kind::door32_sys, crlf_lines({"0", "0", "", "", "", "", "Quill", "", "60"}), 0, "has 9 lines"},
        {drop_kind::door32_sys, door32_lines({"telnet"}), 1, "not a number: 'telnet'"},
        {drop_kind::door32_sys, door32_lines({"1"}), 1, "a serial port"},
        {drop_kind::door32_sys, door32_lines({"3"}), 1, "none of 0"},
        {drop_kind::door32_sys, door32_lines({"", "-"}), 2, "not a number: ''"},
        {drop_kind::door32_sys, door32_lines({"", "99999999999999999999999"}), 2, "not a number"},
        {drop_kind::door32_sys, door32_lines({"", "", "", "", "", "", "", "", "-5"}), 9, "not a number: '-5'"},
        {drop_kind::door32_sys, door32_lines({"", "", "", "", "", "", "", "", "", "ansi"}), 10, "not a number"},
        {drop_kind::door32_sys, door32_lines({"", "", "", "", "", "-", "-"}), 7, "no alias"},
        {drop_kind::door_sys, crlf_lines(door_sys), -1, "Quill", 0, 0, 45, true},
        {drop_kind::door_sys, crlf_lines(no_alias), -1, "Moss Teller", 0, 0, 45, true},
        {drop_kind::door_sys, crlf_lines(short_door_sys), -1, "Moss Teller", 0, 0, 45, false},
        {drop_kind::door_sys, crlf_lines({"COM1:", "38400"}), 0, "has 2 lines"},
    };
    for (const drop_case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        drop_info info;
        drop_problem problem;
        bool read = read_drop_file(c.bytes, c.kind, info, problem);
        ASSERT_EQ(read, c.problem_line < 0) << problem.what;
        if (!read) {
            EXPECT_EQ(problem.line, c.problem_line);
            // Only a part of the message is matched, so its wording around that part is free to
            // change.
            EXPECT_NE(problem.what.find(c.expect), std::string::npos) << problem.what;
            continue;
        }
        EXPECT_EQ(info.alias, c.expect);
        EXPECT_EQ(info.comm_type, c.comm);
        EXPECT_EQ(info.handle, c.handle);
        EXPECT_EQ(info.minutes_left, c.minutes);
        EXPECT_EQ(info.ansi, c.ansi);
    }
    // The file name decides first, whatever its letter case and even against the first line given
    // here. Only an unknown name such as node1.drop is settled by the first line, where COM points
    // to DOOR.SYS.
    EXPECT_EQ(drop_kind_of("/bbs/node1/door32.sys", "COM1:"), drop_kind::door32_sys);
    EXPECT_EQ(drop_kind_of("C:\\BBS\\DOOR.SYS", "2"), drop_kind::door_sys);
    EXPECT_EQ(drop_kind_of("node1.drop", "COM2:\r\n"), drop_kind::door_sys);
    EXPECT_EQ(drop_kind_of("node1.drop", "2\r\n"), drop_kind::door32_sys);
}

// A connection that gives its chunks one read each, then hangs up; "" is a timeout.
struct scripted_link : caller_link {
    std::vector<std::string> chunks;
    std::size_t next = 0;
    std::string written;
    bool telnet = false;
    // Holds the wait asked for at each read, including reads that end in a timeout or hangup, so
    // an empty list proves that nothing was read.
    std::vector<int> timeouts;

    read_outcome read(char* buffer, std::size_t size, std::size_t& got, int timeout_ms) override
    {
        timeouts.push_back(timeout_ms);
        got = 0;
        if (next >= chunks.size())
            return read_outcome::hangup;
        std::string chunk = chunks[next++];
        if (chunk.empty())
            return read_outcome::timeout;
        // A chunk must fit the reader's buffer: next has already moved on, so bytes beyond size
        // are not delivered by a later read.
        got = std::min(size, chunk.size());
        chunk.copy(buffer, got);
        return read_outcome::data;
    }
    bool write_all(std::string_view bytes) override
    {
        written += bytes;
        return true;
    }
    bool speaks_telnet() const override { return telnet; }
    bool standard_error_is_caller() const override { return false; }
};

TEST(door_keys, lines_typed_across_reads)
{
    struct edit_case {
        std::vector<std::string> chunks;
        bool utf8;
        std::string line;
        std::string echoed;
        std::size_t limit = 64;
    };
    // In the row with three backspaces, the first two erase "b" and "a" with "\b \b" each and the
    // third, on an empty line, echoes nothing. In the UTF-8 row C3 A9 arrives over two reads and
    // is stored as the single byte 82 but echoed as UTF-8; the character without such a byte and
    // the invalid FF each become "?".
    const std::vector<edit_case> cases = {
        {{"ab", "c\r", "\n"}, false, "abc", "abc\r\n"},
        {{"ab\r", "\0"s}, false, "ab", "ab\r\n"},
        {{"x\n"}, false, "x", "x\r\n"},
        {{"\n", "\n"}, false, "", "\r\n"},  // the host's LF is no key; a second one is an Enter
        {{"ab\x1B", "[", "D", "c\x1BOA\r"}, false, "abc", "abc\r\n"},  // arrows split across reads
        {{"ab\x08\x08\x08" "c\x7F" "d\r"}, false, "d", "ab\b \b\b \bc\b \bd\r\n"},
        {{"\x01\x02\x1A\t\x1B" "q\r"}, false, "q", "q\r\n"},  // ESC then a letter: the letter is a key
        {{"\xC3", "\xA9\xE2\x98\x83\xFF\r"}, true, "\x82??", "\xC3\xA9??\r\n"},
        {{"\x82\xFF\r"}, false, "\x82\xFF", "\x82\xFF\r\n"},
        {{"123456789\r"}, false, "12345", "12345\r\n", 5},  // more are not taken
    };
    for (const edit_case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.chunks));
        scripted_link link;
        link.chunks = c.chunks;
        caller who = make_caller(link, c.utf8, 180, 60);
        std::string line;
        ASSERT_TRUE(edit_line(who, c.limit, line));
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(link.written, c.echoed);
        // The LF or NUL of an Enter pair read later is no key either.
        key k;
        // For the first row edit_line returns at the CR with "\n" still unread. This call has to
        // take it, drop it and read on to the hangup.
        EXPECT_FALSE(read_key(who, k));
        EXPECT_EQ(who.ended, session_end::hangup);
    }
}

TEST(door_keys, the_idle_limit_and_the_minutes_left_bound_every_wait)
{
    scripted_link idle;
    idle.chunks = {"a", ""};
    caller who = make_caller(idle, false, 7, 60);
    key k;
    ASSERT_TRUE(read_key(who, k));
    EXPECT_FALSE(read_key(who, k));
    EXPECT_EQ(who.ended, session_end::idle);
    EXPECT_NE(idle.written.find("No key for too long"), std::string::npos);
    EXPECT_EQ(end_reason(who), "no key for 7 seconds");
    ASSERT_EQ(idle.timeouts.size(), 2u);
    // Seven seconds is far below the 60 minutes left, so the idle limit sets the wait. The
    // one-second margin allows for time already spent since the key.
    EXPECT_LE(idle.timeouts[1], 7000);
    EXPECT_GT(idle.timeouts[1], 6000);
    // Once ended, nothing more is sent or read.
    EXPECT_FALSE(send(who, "more"));
    EXPECT_EQ(idle.written.find("more"), std::string::npos);

    scripted_link spent;
    spent.chunks = {"a"};
    caller late = make_caller(spent, false, 180, 0);
    // With no minutes left the call fails before it reads, although "a" is waiting.
    EXPECT_FALSE(read_key(late, k));
    EXPECT_EQ(late.ended, session_end::time_up);
    EXPECT_TRUE(spent.timeouts.empty());
    EXPECT_NE(spent.written.find("Your time is up"), std::string::npos);
}

// The door in-process with its socket and a platform that refuses calls.
int caught_step(const std::function<void()>& step)
{
    int number = 0;
    try {
        step();
    } catch (const process_exit& stop) {
        // 0 is kept for a step that returned by itself, so an exit with status 0 is reported as 5.
        number = stop.status == 0 ? 5 : stop.status;
    }
    // The step runs inside the calling process, where no process end releases its locks or clears
    // its runtime state. Both are done after a normal return and after an exit alike, so the next
    // step starts afresh.
    let_go_all_locks();
    reset_runtime();
    return number;
}

TEST(door_in_process, a_write_the_system_refuses_adds_nothing_and_says_so)
{
    temp_directory here;
    write_bytes("LINES.DAT", crlf_lines(std::vector<std::string>(20, "|05\xB3|09")));
    std::string wall = read_bytes("LINES.DAT");
    // Each pass makes one of the three calls fail, and the outcome must be the same whichever it
    // is.
    for (std::string_view call : {"rename", "write", "sync"}) {
        SCOPED_TRACE(std::string(call));
        int ends[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        write_bytes("DOOR32.SYS", crlf_lines({"2", std::to_string(ends[1]), "38400", "Foxglove", "1", "Moss",
                                              "Quill", "100", "60", "1", "1"}));
        std::string keys = "yNever lands\rx";
        // All keys are queued before the door starts, because run_door occupies this thread until
        // the session is over.
        ASSERT_EQ(write(ends[0], keys.data(), keys.size()), ssize_t(keys.size()));
        fake_platform fake;
        // Declared after fake, so it is destroyed first and the platform in use never outlives its
        // object.
        scoped_platform use(fake);
        // The log's own append is the door's side, not the seam's.
        fake.fail_call(std::string(call), failure::disk_full);
        door_settings settings;
        settings.drop_file = "DOOR32.SYS";
        int status = run_door(settings, caught_step);
        EXPECT_EQ(status, door_failed);
        std::string screen(65536, '\0');
        // Ends the stream, so that the read below returns 0 rather than blocking if the door sent
        // nothing.
        shutdown(ends[1], SHUT_WR);
        ssize_t got = read(ends[0], screen.data(), screen.size());
        screen.resize(got > 0 ? std::size_t(got) : 0);
        EXPECT_NE(screen.find("could not be written, so nothing was added"), std::string::npos)
            << testing::PrintToString(screen);
        // A refused call must leave the list byte for byte as it was, and the next check that no
        // half-made new file stays beside it.
        EXPECT_EQ(read_bytes("LINES.DAT"), wall);
        EXPECT_FALSE(file_exists(".LINES.DAT.new"));
        EXPECT_NE(read_bytes("DUVDOOR.LOG").find("Quill: error: LINES.DAT: Disk full (error 61)"), std::string::npos)
            << read_bytes("DUVDOOR.LOG");
        close(ends[0]);
        close(ends[1]);
    }
}

}  // namespace
