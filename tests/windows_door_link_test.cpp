// The door's connection on Windows, in-process: a socket pair over
// 127.0.0.1 as the drop file's socket and as the standard handles, pipes
// as the standard handles, and handles that are no socket.
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "door_platform.h"
#include "socket_pair_windows.h"

namespace {

// Everything a link gives within `wait_ms` of its last byte.
std::string read_all(caller_link& link, int wait_ms)
{
    // Each read starts a fresh wait of `wait_ms`, so the loop ends only after that long without a
    // byte, or sooner on a hangup. A call that succeeds therefore costs at least one full wait,
    // unless the connection ends.
    std::string got;
    char buffer[7];  // small, so that a read takes part of what came
    std::size_t count = 0;
    while (link.read(buffer, sizeof buffer, count, wait_ms) == read_outcome::data)
        got.append(buffer, count);
    return got;
}

std::unique_ptr<caller_link> open_socket(SOCKET socket)
{
    std::string why;
    // The first member, false, asks for no UTF-8; the second names the socket. A refusal is only
    // recorded by the EXPECT and a null link is returned, so each test asserts on the link before
    // using it.
    auto link = open_caller_link({false, static_cast<std::uint64_t>(socket)}, why);
    EXPECT_TRUE(link) << why;
    return link;
}

// The standard handles replaced for a scope, as a host hands them over.
struct standard_handles {
    // What the process had before, kept to be put back. The struct closes neither these nor the
    // new handles: that stays with the test.
    HANDLE in, out;
    standard_handles(HANDLE new_in, HANDLE new_out)
        : in(GetStdHandle(STD_INPUT_HANDLE)), out(GetStdHandle(STD_OUTPUT_HANDLE))
    {
        SetStdHandle(STD_INPUT_HANDLE, new_in);
        SetStdHandle(STD_OUTPUT_HANDLE, new_out);
    }
    ~standard_handles()
    {
        // Standard handles belong to the whole process. Left replaced, they would still name the
        // pipe, socket or console of this test when a later one runs.
        SetStdHandle(STD_INPUT_HANDLE, in);
        SetStdHandle(STD_OUTPUT_HANDLE, out);
    }
};

}  // namespace

TEST(windows_door_link, the_drop_files_socket_carries_bytes_both_ways_and_stays_open_after_the_door)
{
    // Declared outside the block, so that the link is destroyed first and the socket can be tried
    // after it.
    socket_pair pair;
    {
        auto link = open_socket(pair.door);
        ASSERT_TRUE(link);
        EXPECT_TRUE(link->speaks_telnet());
        EXPECT_FALSE(link->standard_error_is_caller());
        // A value no read here would give, so the check for 0 below shows that a timeout sets the
        // count itself.
        std::size_t count = 9;
        char buffer[16];
        EXPECT_EQ(link->read(buffer, sizeof buffer, count, 0), read_outcome::timeout);
        EXPECT_EQ(count, 0u);

        // Eleven bytes against the 7-byte buffer of `read_all`: at least two reads. The telnet
        // command among them must arrive unchanged, since the link only reports that its caller
        // speaks telnet and does not interpret the bytes.
        std::string keys = "y\xFF\xFD\x01Hello\r\n";
        ASSERT_TRUE(pair.caller_sends(keys));
        EXPECT_EQ(read_all(*link, 500), keys);

        std::string screen(100000, '\xDB');  // more than one send takes
        // 100006 bytes in all. The two 0xFF must come out as two: the link doubles none of them
        // for telnet.
        screen += "\xFF\xFF end";
        ASSERT_TRUE(link->write_all(screen));
        EXPECT_EQ(pair.caller_receives(2000), screen);
    }
    // The link has ended; the host's socket is open as the host left it.
    ASSERT_EQ(send(pair.door, "host", 4, 0), 4);
    // Exactly "host" also shows that the ending link sent nothing of its own.
    EXPECT_EQ(pair.caller_receives(2000), "host");

    auto again = open_socket(pair.door);
    ASSERT_TRUE(again);
    // Closed before the read, so the 2000 ms are only an upper limit: the result must be a hangup,
    // not a timeout.
    pair.close_caller();
    std::size_t count = 0;
    char buffer[16];
    EXPECT_EQ(again->read(buffer, sizeof buffer, count, 2000), read_outcome::hangup);
    // Once the caller has gone, a write fails: at once, or at the next one
    // when the system had taken the first before it learned of the close.
    EXPECT_FALSE(again->write_all("gone") && again->write_all(std::string(70000, 'x')));
}

TEST(windows_door_link, a_read_waits_its_timeout_and_no_longer)
{
    socket_pair pair;
    auto link = open_socket(pair.door);
    ASSERT_TRUE(link);
    char buffer[4];
    std::size_t count = 0;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(link->read(buffer, sizeof buffer, count, 350), read_outcome::timeout);
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // The bounds are loose on purpose: 50 ms below the 350 asked for, for coarse timers, and
    // seconds above it, for a busy machine.
    EXPECT_GE(waited.count(), 300);
    EXPECT_LT(waited.count(), 3000);
}

TEST(windows_door_link, a_handle_that_is_no_open_socket_is_refused_with_its_number)
{
    // NUL gives a handle that is open and valid, yet no socket, so a check for validity alone
    // would not refuse it.
    HANDLE file = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    // Only the number outlives the pair.
    SOCKET closed;
    {
        socket_pair pair;
        closed = pair.door;
    }
    struct case_row {
        const char* what;
        std::uint64_t handle;
    };
    for (const case_row& row : {case_row{"a file", reinterpret_cast<std::uintptr_t>(file)},
                                case_row{"a closed socket", static_cast<std::uint64_t>(closed)},
                                case_row{"no handle", 0x7FFFFF0}, case_row{"beyond any", ~std::uint64_t{0}}}) {
        SCOPED_TRACE(row.what);
        std::string why;
        EXPECT_FALSE(open_caller_link({false, row.handle}, why));
        // The number is printed in decimal and unsigned: 0x7FFFFF0 as 134217712, the last row as
        // 18446744073709551615.
        EXPECT_EQ(why, "handle " + std::to_string(row.handle) + " is not an open socket");
    }
    CloseHandle(file);
}

TEST(windows_door_link, pipes_as_the_standard_handles_are_read_with_a_timeout_and_hang_up_at_their_end)
{
    // Keys go from the test to the link, the screen from the link to the test. All four ends are
    // in this process, and each has one handle, so closing an end here really ends that pipe.
    HANDLE keys_read, keys_write, screen_read, screen_write;
    ASSERT_TRUE(CreatePipe(&keys_read, &keys_write, nullptr, 0));
    ASSERT_TRUE(CreatePipe(&screen_read, &screen_write, nullptr, 0));
    {
        // Must come before the link is opened: an empty request names no socket, and the link then
        // takes the standard handles.
        standard_handles handles(keys_read, screen_write);
        std::string why;
        auto link = open_caller_link({}, why);
        ASSERT_TRUE(link) << why;
        EXPECT_FALSE(link->speaks_telnet());
        char buffer[16];
        std::size_t count = 0;
        // A plain ReadFile on an empty pipe would block here until a byte or the end came.
        EXPECT_EQ(link->read(buffer, sizeof buffer, count, 100), read_outcome::timeout);

        DWORD written = 0;
        ASSERT_TRUE(WriteFile(keys_write, "n\r", 2, &written, nullptr));
        EXPECT_EQ(read_all(*link, 300), "n\r");
        ASSERT_TRUE(link->write_all("\x1B[1;33mlist\r\n"));
        char shown[32];
        DWORD got = 0;
        // The 13 bytes are already in the pipe once `write_all` has returned true, and fit the
        // buffer, so one read takes them.
        ASSERT_TRUE(ReadFile(screen_read, shown, sizeof shown, &got, nullptr));
        EXPECT_EQ(std::string(shown, got), "\x1B[1;33mlist\r\n");

        CloseHandle(keys_write);
        EXPECT_EQ(link->read(buffer, sizeof buffer, count, 2000), read_outcome::hangup);
        CloseHandle(screen_read);
        EXPECT_FALSE(link->write_all("gone"));
    }
    // The link's own two ends, closed only after the link and the replaced handles are gone.
    CloseHandle(keys_read);
    CloseHandle(screen_write);
}

TEST(windows_door_link, a_socket_made_the_standard_handles_speaks_telnet)
{
    socket_pair pair;
    HANDLE socket = reinterpret_cast<HANDLE>(pair.door);
    standard_handles handles(socket, socket);
    std::string why;
    auto link = open_caller_link({}, why);
    ASSERT_TRUE(link) << why;
    // The request is as empty as in the pipe test, which expects false: the answer follows from
    // the kind of handle.
    EXPECT_TRUE(link->speaks_telnet());
    ASSERT_TRUE(pair.caller_sends("\xFF\xFB\x18q"));
    EXPECT_EQ(read_all(*link, 300), "\xFF\xFB\x18q");
    ASSERT_TRUE(link->write_all("bye\r\n"));
    EXPECT_EQ(pair.caller_receives(2000), "bye\r\n");
}

namespace {

INPUT_RECORD key_press(wchar_t character)
{
    // Zeroed first, so the key carries a character but no virtual key code unless the caller sets
    // one.
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = TRUE;
    record.Event.KeyEvent.wRepeatCount = 1;
    record.Event.KeyEvent.uChar.UnicodeChar = character;
    return record;
}

}  // namespace

// A console of the test's own as the standard handles: made raw while the
// link is open, its keys as bytes of the door's code page, and put back.
TEST(windows_door_link, a_console_is_made_raw_gives_its_keys_in_the_doors_code_page_and_is_put_back)
{
    // A process can have only one console, and AllocConsole fails while it is attached to another.
    FreeConsole();
    if (!AllocConsole())
        GTEST_SKIP() << "no console can be made here: error " << GetLastError();
    // CONIN$ reaches the new console whatever the standard handles are. Write access is needed for
    // WriteConsoleInputW below.
    HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
    HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    DWORD mode_before = 0;
    if (!GetConsoleMode(in, &mode_before)) {
        // Taken before the clean-up calls, which may overwrite it.
        DWORD error = GetLastError();
        CloseHandle(in);
        CloseHandle(out);
        FreeConsole();
        GTEST_SKIP() << "the console made here takes no input mode (as under Wine without a display): error "
                     << error;
    }
    // All three modes are turned on first, so that finding them off later proves the link did it.
    // The mode is then read back, as the value to compare with at the end.
    SetConsoleMode(in, mode_before | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT);
    GetConsoleMode(in, &mode_before);
    UINT page_before = GetConsoleOutputCP();
    standard_handles handles(in, out);
    struct case_row {
        bool utf8;
        const char* keys;  // what y, e acute, a box-drawing bar, an arrow (no character) and Enter give
    };
    // The same five keys give 4 bytes in code page 437 (e acute 82, the bar B3) and 7 in UTF-8 (C3
    // A9 and E2 94 82). The second row also shows that a console put back can be opened again.
    for (const case_row& row : {case_row{false, "y\x82\xB3\r"}, case_row{true, "y\xC3\xA9\xE2\x94\x82\r"}}) {
        SCOPED_TRACE(row.utf8 ? "UTF-8" : "code page 437");
        {
            link_request request;
            request.utf8 = row.utf8;
            std::string why;
            auto link = open_caller_link(request, why);
            ASSERT_TRUE(link) << why;
            EXPECT_FALSE(link->speaks_telnet());
            DWORD mode = 0;
            GetConsoleMode(in, &mode);
            EXPECT_EQ(mode & (ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT), 0u);
            INPUT_RECORD keys[] = {key_press(L'y'), key_press(L'\u00E9'), key_press(L'\u2502'), key_press(0),
                                   key_press(L'\r')};
            // With character 0 and a real key code this is the arrow, which must add no byte
            // between the bar and Enter.
            keys[3].Event.KeyEvent.wVirtualKeyCode = VK_UP;
            DWORD written = 0;
            ASSERT_TRUE(WriteConsoleInputW(in, keys, 5, &written));
            EXPECT_EQ(read_all(*link, 300), row.keys);
            EXPECT_TRUE(link->write_all("list\r\n"));
        }
        // The link was destroyed with the block above, and that is what must have restored the
        // mode and the output code page.
        DWORD mode = 0;
        GetConsoleMode(in, &mode);
        EXPECT_EQ(mode, mode_before);
        EXPECT_EQ(GetConsoleOutputCP(), page_before);
    }
    CloseHandle(in);
    CloseHandle(out);
    FreeConsole();
}
