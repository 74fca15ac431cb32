// duv.exe's door as a Windows host starts it: a socket pair over
// 127.0.0.1, the door's end inherited and named in DOOR32.SYS, the test on
// the caller's end typing keys with telnet's negotiation mixed in and
// reading what the caller's screen gets; the lists compared byte for byte
// with what DUVINER.exe and DUVBBS.exe make of the same entry.
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "program_run_windows.h"
#include "pseudo_console.h"
#include "socket_pair_windows.h"

using namespace std::string_literals;

namespace {

// A DOOR32.SYS for a telnet caller whose alias is TALLY, on `handle`
// (comm type 0: at the console).
std::string door32(std::uint64_t handle, bool ansi = true, const char* comm_type = "2")
{
    return crlf_lines({comm_type, std::to_string(handle), "38400", "TESTHOST 1.0", "1", "Tally Caller", "TALLY", "100",
                       "60", ansi ? "1" : "0", "1"});
}

struct door_run {
    bbs_tree tree;
    socket_pair pair{true};
    started_program door;
    HANDLE nothing = nullptr;
    std::string screen;  // every byte the caller's end has had

    door_run(const std::string& list, const std::vector<std::string>& options = {}, std::string drop = "")
    {
        EXPECT_EQ(run_tool({"duv", "init", tree.misc()}).exit_status, 0);
        if (drop.empty())
            drop = door32(static_cast<std::uint64_t>(pair.door));
        write_bytes(tree.root + "/DOOR32.SYS", drop);
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        nothing = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                              OPEN_EXISTING, 0, nullptr);
        start_options start;
        start.input = start.output = start.error = nothing;
        std::vector<std::string> argv = {"duv", "door", list, tree.root + "/DOOR32.SYS", "--misc", tree.misc()};
        argv.insert(argv.end(), options.begin(), options.end());
        door = launch_program(argv, start);
    }
    ~door_run()
    {
        if (door.process)
            finish_program(door, 1);
        CloseHandle(nothing);
    }

    // Reads what the caller gets until `text` has come (true) or 20 seconds passed.
    bool shows(const std::string& text)
    {
        auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (screen.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > give_up)
                return false;
            screen += pair.caller_receives(200);
        }
        return true;
    }
    int ended() { return finish_program(door, 30); }
    std::string log() { return read_bytes(tree.misc() + "/DUVDOOR.LOG"); }
};

// The wall as DUVINER.exe makes it of `text` confirmed by TALLY, in a tree of its own.
std::string wall_by_duviner(const std::string& text)
{
    bbs_tree twin;
    EXPECT_EQ(run_tool({"duv", "init", twin.misc()}).exit_status, 0);
    write_bytes(twin.misc() + "/DUVINER.ASW",
                crlf_lines({"ONELN " + text, "TALLY", "TESTVILLE", "01-04-27", " - TALLY", "YES"}));
    EXPECT_EQ(run_program("DUVINER", twin.misc()).exit_status, 0);
    return read_bytes(twin.misc() + "/LINES.DAT");
}

}  // namespace

TEST(windows_door, a_caller_on_an_inherited_socket_adds_a_one_liner_through_telnets_negotiation)
{
    door_run run("wall");
    ASSERT_TRUE(run.shows("(Y/N)")) << run.screen;
    EXPECT_NE(run.screen.find("\x1B["), std::string::npos) << "no colours under ANSI";
    // What a client answers to the host's WILL ECHO and WILL SGA, then the
    // keys; a sub-negotiation split across two sends, and Enter as CR NUL.
    ASSERT_TRUE(run.pair.caller_sends("\xFF\xFD\x01\xFF\xFD\x03y"));
    ASSERT_TRUE(run.shows("Your one-liner:")) << run.screen;
    ASSERT_TRUE(run.pair.caller_sends("Hello from \xFF\xFA\x18\x00VT"s));
    ASSERT_TRUE(run.pair.caller_sends("100\xFF\xF0Windows\x1B[A!"));
    ASSERT_TRUE(run.pair.caller_sends("\r\0"s));
    ASSERT_TRUE(run.shows("Press any key")) << run.screen;
    EXPECT_NE(run.screen.find("Hello from Windows! - TALLY"), std::string::npos) << run.screen;
    ASSERT_TRUE(run.pair.caller_sends(" "));
    EXPECT_EQ(run.ended(), 0) << run.log();
    EXPECT_EQ(read_bytes(run.tree.misc() + "/LINES.DAT"), wall_by_duviner("Hello from Windows!"));
    EXPECT_NE(run.log().find("TALLY: added \"Hello from Windows!\""), std::string::npos) << run.log();

    // The door has ended and left the host's socket open: the host can still
    // talk to its caller.
    ASSERT_EQ(send(run.pair.door, "host", 4, 0), 4);
    EXPECT_EQ(run.pair.caller_receives(5000), "host");
}

TEST(windows_door, a_caller_who_hangs_up_at_the_question_adds_nothing)
{
    door_run run("files");
    std::string before = read_bytes(run.tree.misc() + "/FILES.DAT");
    ASSERT_TRUE(run.shows("(Y/N)")) << run.screen;
    run.pair.close_caller();
    EXPECT_EQ(run.ended(), 0) << run.log();
    EXPECT_EQ(read_bytes(run.tree.misc() + "/FILES.DAT"), before);
    EXPECT_NE(run.log().find("TALLY: nothing added: the caller hung up"), std::string::npos) << run.log();
}

TEST(windows_door, no_key_within_the_idle_limit_ends_the_door_with_a_notice)
{
    door_run run("wall", {"--idle=1"});
    ASSERT_TRUE(run.shows("(Y/N)")) << run.screen;
    auto asked = std::chrono::steady_clock::now();
    EXPECT_TRUE(run.shows("No key for too long")) << run.screen;
    EXPECT_EQ(run.ended(), 0);
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
    EXPECT_GE(waited.count(), 800);
    EXPECT_LT(waited.count(), 10000);
    EXPECT_NE(run.log().find("no key for 1 seconds"), std::string::npos) << run.log();
}

TEST(windows_door, a_handle_that_is_no_open_socket_ends_the_door_with_1_and_says_so)
{
    socket_pair gone;
    std::uint64_t closed = static_cast<std::uint64_t>(gone.door);
    closesocket(gone.door);
    gone.door = INVALID_SOCKET;
    door_run run("wall", {}, door32(closed));
    EXPECT_EQ(run.ended(), 1);
    EXPECT_NE(run.log().find("handle " + std::to_string(closed) + " is not an open socket"), std::string::npos)
        << run.log();
    EXPECT_EQ(run.pair.caller_receives(200), "") << "the door's own socket pair was never named";
}

// The sysop at the node's console (comm type 0): the keys come from the
// console made raw, the door's screen goes to it.
TEST(windows_door_console, a_caller_at_the_console_adds_a_one_liner)
{
    bbs_tree tree;
    ASSERT_EQ(run_tool({"duv", "init", tree.misc()}).exit_status, 0);
    write_bytes(tree.root + "/DOOR32.SYS", door32(0, true, "0"));
    pseudo_console console;
    if (FAILED(console.made))
        GTEST_SKIP() << "no pseudo console here: " << console.made;
    start_options options;
    options.attributes = console.attributes;
    started_program door =
        launch_program({"duv", "door", "wall", tree.root + "/DOOR32.SYS", "--misc", tree.misc()}, options);
    auto shows = [&](const std::string& text) {
        auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (console.seen().find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > give_up || WaitForSingleObject(door.process, 0) == WAIT_OBJECT_0)
                return console.seen().find(text) != std::string::npos;
            Sleep(10);
        }
        return true;
    };
    if (!shows("(Y/N)")) {
        int status = finish_program(door, 5);
        if (status == 1)
            GTEST_SKIP() << "the pseudo console did not reach the door's standard handles (as under Wine 8): "
                         << read_bytes(tree.misc() + "/DUVDOOR.LOG");
        FAIL() << "no question; the door ended with " << status << " and the console showed "
               << testing::PrintToString(console.seen());
    }
    console.type('y');
    ASSERT_TRUE(shows("Your one-liner:")) << testing::PrintToString(console.seen());
    for (char key : std::string("Hi at the consolxy\b\x7F" "e\r"))
        console.type(key);
    ASSERT_TRUE(shows("Press any key")) << testing::PrintToString(console.seen());
    console.type(' ');
    EXPECT_EQ(finish_program(door, 30), 0);
    EXPECT_EQ(read_bytes(tree.misc() + "/LINES.DAT"), wall_by_duviner("Hi at the console"));
}

namespace {

// A host that hands the caller over as the door's standard handles: two
// pipes, the test on their other ends.
struct piped_door {
    bbs_tree tree;
    HANDLE keys_read = nullptr, keys_write = nullptr, screen_read = nullptr, screen_write = nullptr;
    HANDLE nothing = nullptr;
    started_program door;
    std::mutex lock;
    std::string screen;
    std::thread reader;

    piped_door(const std::string& list, const std::string& drop_name, const std::string& drop)
    {
        EXPECT_EQ(run_tool({"duv", "init", tree.misc()}).exit_status, 0);
        write_bytes(tree.root + "/" + drop_name, drop);
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        CreatePipe(&keys_read, &keys_write, &inherit, 0);
        CreatePipe(&screen_read, &screen_write, &inherit, 0);
        SetHandleInformation(keys_write, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(screen_read, HANDLE_FLAG_INHERIT, 0);
        nothing = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                              nullptr);
        start_options start;
        start.input = keys_read;
        start.output = screen_write;
        start.error = nothing;
        door = launch_program({"duv", "door", list, tree.root, "--misc", tree.misc()}, start);
        // The door's ends are the door's alone now, so that its end is the pipes' end.
        CloseHandle(keys_read);
        CloseHandle(screen_write);
        reader = std::thread([this] {
            char block[512];
            DWORD got = 0;
            while (ReadFile(screen_read, block, sizeof block, &got, nullptr) && got > 0) {
                std::lock_guard<std::mutex> hold(lock);
                screen.append(block, got);
            }
        });
    }
    ~piped_door()
    {
        if (door.process)
            finish_program(door, 1);
        CloseHandle(keys_write);
        if (reader.joinable())
            reader.join();
        CloseHandle(screen_read);
        CloseHandle(nothing);
    }
    std::string seen()
    {
        std::lock_guard<std::mutex> hold(lock);
        return screen;
    }
    bool shows(const std::string& text)
    {
        for (int k = 0; k < 2000 && seen().find(text) == std::string::npos; ++k)
            Sleep(10);
        return seen().find(text) != std::string::npos;
    }
    void type(const std::string& keys)
    {
        DWORD put = 0;
        WriteFile(keys_write, keys.data(), static_cast<DWORD>(keys.size()), &put, nullptr);
    }
};

}  // namespace

// DOOR.SYS: the caller is on the standard handles, whatever its line 1 names;
// not "GR" on line 20 is plain text, and no alias on line 36 gives the name
// on line 10.
TEST(windows_door_pipes, a_door_sys_caller_on_the_standard_handles_requests_a_file_in_plain_text)
{
    std::vector<std::string> lines(36);
    lines[0] = "COM1:";
    lines[9] = "Moss Teller";
    lines[18] = "45";
    lines[19] = "NG";
    piped_door run("files", "door.sys", crlf_lines(lines));
    ASSERT_TRUE(run.shows("(Y/N)")) << testing::PrintToString(run.seen());
    EXPECT_EQ(run.seen().find('\x1B'), std::string::npos) << "colours in plain text";
    run.type("y");
    ASSERT_TRUE(run.shows("want:")) << testing::PrintToString(run.seen());
    run.type("Moth atlas 2\r");
    ASSERT_TRUE(run.shows("Press any key")) << testing::PrintToString(run.seen());
    run.type(" ");
    EXPECT_EQ(finish_program(run.door, 30), 0);

    bbs_tree twin;
    ASSERT_EQ(run_tool({"duv", "init", twin.misc()}).exit_status, 0);
    write_bytes(twin.misc() + "/DUVFILE.ASW",
                crlf_lines({"FILEQ Moth atlas 2", "MOSS", "TESTVILLE", "01-04-27", " - Moss Teller", "YES"}));
    ASSERT_EQ(run_program("DUVFILE", twin.misc()).exit_status, 0);
    EXPECT_EQ(read_bytes(run.tree.misc() + "/FILES.DAT"), read_bytes(twin.misc() + "/FILES.DAT"));
}

TEST(windows_door_pipes, the_pipes_end_at_the_question_is_a_hangup_that_adds_nothing)
{
    piped_door run("wall", "DOOR32.SYS", door32(0, true, "0"));
    std::string before = read_bytes(run.tree.misc() + "/LINES.DAT");
    ASSERT_TRUE(run.shows("(Y/N)")) << testing::PrintToString(run.seen());
    CloseHandle(run.keys_write);
    run.keys_write = nullptr;
    EXPECT_EQ(finish_program(run.door, 30), 0);
    EXPECT_EQ(read_bytes(run.tree.misc() + "/LINES.DAT"), before);
    EXPECT_NE(read_bytes(run.tree.misc() + "/DUVDOOR.LOG").find("TALLY: nothing added: the caller hung up"),
              std::string::npos);
}
