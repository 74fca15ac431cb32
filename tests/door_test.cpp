// The door as a caller uses it: the built duv started as a host starts a
// door, on a pseudo-terminal or with a socket of a socket pair named in its
// DOOR32.SYS, the test typing the caller's keys and reading the screen.
// The lists afterwards are compared byte for byte with what the programs
// themselves write for the same answer.
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#if __has_include(<pty.h>)
#include <pty.h>
#else
#include <util.h>
#endif
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "program_run_posix.h"

namespace {

using clock_type = std::chrono::steady_clock;
using namespace std::chrono_literals;
using namespace std::string_literals;

// The descriptor the door inherits its socket on, as DOOR32.SYS line 2 names it.
constexpr int door_socket = 7;

std::string door32(int comm_type, int handle, std::string_view alias, int minutes, int emulation)
{
    return crlf_lines({std::to_string(comm_type), std::to_string(handle), "38400", "Foxglove BBS 1.0", "1",
                       "Moss Teller", std::string(alias), "100", std::to_string(minutes),
                       std::to_string(emulation), "1"});
}

// A door's process with the caller's end of its connection.
struct door_child {
    pid_t pid = -1;
    int fd = -1;  // the pty's master, or the test's socket
    // Set once waitpid has collected the process. From then on the system may give the pid to
    // another process, so it must not be waited for or signalled again.
    bool reaped = false;
    // The raw value from waitpid, which means something only when `reaped` is true; `finish`
    // decodes it.
    int status = 0;
    std::string screen;        // all the door has sent
    // An offset into `screen`, just past the last match. Tests also use it to ask whether
    // something came after that match.
    std::size_t seen = 0;      // how far `wait_for` has matched

    door_child() = default;
    door_child(const door_child&) = delete;
    door_child& operator=(const door_child&) = delete;
    // Starts from the default members and swaps, so the source is left with pid -1 and fd -1 and
    // its destructor has nothing to kill or close.
    door_child(door_child&& other) noexcept { *this = std::move(other); }
    // Swaps every member, so a door held here before passes to `other` and is ended by that
    // object's destructor.
    door_child& operator=(door_child&& other) noexcept
    {
        std::swap(pid, other.pid);
        std::swap(fd, other.fd);
        std::swap(reaped, other.reaped);
        std::swap(status, other.status);
        screen.swap(other.screen);
        std::swap(seen, other.seen);
        return *this;
    }
    ~door_child()
    {
        // A failed ASSERT leaves the test with the door still running, and this is what ends it.
        // The check for a positive pid matters because kill with -1 would signal every process the
        // user may signal.
        if (pid > 0 && !reaped) {
            kill(pid, SIGKILL);
            // SIGKILL cannot be caught, so this wait is short, and it leaves no zombie behind.
            waitpid(pid, &status, 0);
        }
        hang_up();
    }

    bool ended()
    {
        // WNOHANG makes waitpid return 0 while the door runs and its pid once it has ended. The
        // status can be collected only once, so later calls answer from `reaped`.
        if (!reaped && waitpid(pid, &status, WNOHANG) == pid)
            reaped = true;
        return reaped;
    }

    // Reads for up to `limit`, or until `done`.
    template <typename Done>
    void read_for(clock_type::duration limit, Done done)
    {
        // The limit is for the whole call, not for each read. A predicate that is never true turns
        // this into a plain pause that still collects output.
        auto deadline = clock_type::now() + limit;
        while (!done() && clock_type::now() < deadline && fd >= 0) {
            pollfd ready{fd, POLLIN, 0};
            // The short timeout of 20 ms brings the loop back to `done`, the deadline and the
            // door's end even when nothing arrives.
            if (poll(&ready, 1, 20) <= 0) {
                // The door may send its last bytes and exit between the first poll and the check
                // for its end. The second poll, with no wait, finds such bytes, so the loop stops
                // only when the line is really empty.
                if (ended() && poll(&ready, 1, 0) <= 0)
                    break;
                continue;
            }
            char bytes[4096];
            // A closed connection makes poll report ready at once, while read gives 0 on a socket
            // or an error on a pty. The branches below stop if the door has ended and otherwise
            // sleep 10 ms, so the loop does not spin.
            ssize_t got = read(fd, bytes, sizeof bytes);
            if (got > 0)
                screen.append(bytes, static_cast<std::size_t>(got));
            else if (ended())
                break;
            else
                std::this_thread::sleep_for(10ms);
        }
    }

    // Waits until the door has sent `text` (after what was waited for before).
    bool wait_for(std::string_view text, clock_type::duration limit = 10s)
    {
        // The search starts from `seen` in the whole of `screen`, so a text that arrives split
        // over two reads is still found.
        read_for(limit, [&] { return screen.find(text, seen) != std::string::npos; });
        std::size_t at = screen.find(text, seen);
        if (at == std::string::npos)
            return false;
        // Moves past the match, so the next wait for "(Y/N) " needs a new prompt and cannot be met
        // by the old one. After a failed wait the position is unchanged.
        seen = at + text.size();
        return true;
    }

    // ASSERT needs a function that returns void, and a failure here returns only from `type`; the
    // calling test goes on. An empty string is accepted and sends nothing, which the hangup steps
    // use.
    void type(std::string_view bytes) { ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

    // May be called more than once, since fd becomes -1 after the close. With fd at -1 `read_for`
    // returns at once, so a test can hang up and still call `finish`.
    void hang_up()
    {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }

    // The exit status once the door has ended, -1 if it did not.
    int finish(clock_type::duration limit = 20s)
    {
        // Keeps reading until the door ends, so a door with much left to send does not block on a
        // full buffer.
        read_for(limit, [&] { return false; });
        // A new deadline, needed when the line was closed first and `read_for` did not wait at
        // all. A door that never ends can therefore hold this call for up to twice `limit`.
        auto deadline = clock_type::now() + limit;
        while (!ended() && clock_type::now() < deadline)
            std::this_thread::sleep_for(10ms);
        if (!ended())
            return -1;
        // A death by signal is reported as a shell does it: SIGTERM, 15, gives 143. A test that
        // expects 0 so also proves that the signal did not kill the door.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
};

std::vector<std::string> door_command(const std::string& list, const bbs_tree& tree,
                                      const std::vector<std::string>& options)
{
    // The words come out as duv door, the list, --misc with its directory, the extra options and
    // last the node directory that holds the drop file.
    std::vector<std::string> argv = {"duv", "door", list, "--misc", tree.misc()};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(tree.root + "/node");
    return argv;
}

// The terminal as a node's line comes: canonical and echoed, which the door
// must make raw, and put back.
termios cooked_terminal()
{
    termios settings{};
    cfmakeraw(&settings);
    // ICRNL here and ICANON, ECHO and ISIG below are the flags the terminal tests look at again
    // after the door has ended, so they have to be on at the start.
    settings.c_iflag = ICRNL | IXON;
    settings.c_oflag = OPOST | ONLCR;
    settings.c_lflag = ICANON | ECHO | ISIG | IEXTEN;
    settings.c_cflag = CS8 | CREAD;
    settings.c_cc[VMIN] = 1;
    return settings;
}

door_child start_on_terminal(const std::vector<std::string>& argv)
{
    door_child child;
    termios settings = cooked_terminal();
    winsize size{24, 80, 0, 0};
    // Returns twice: the parent gets the child's pid and the master in `child.fd`, the child gets
    // 0 and has the terminal as its standard input, output and error.
    child.pid = forkpty(&child.fd, nullptr, &settings, &size);
    if (child.pid == 0)
        exec_program(argv);
    return child;
}

// The door with its socket on descriptor 7, standard input from nothing and
// standard output and error to files in `tree`.
door_child start_on_socket(const std::vector<std::string>& argv, const bbs_tree& tree, bool as_standard_streams = false)
{
    // ends[0] stays with the test as the caller's side, ends[1] goes to the door.
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
        throw std::runtime_error("socketpair failed");
    door_child child;
    child.pid = fork();
    if (child.pid == 0) {
        // Puts the door in a session of its own without a controlling terminal, so a Ctrl-C at the
        // terminal running the tests does not reach it.
        setsid();
        int in = open("/dev/null", O_RDONLY);
        int out = open((tree.root + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open((tree.root + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // With `as_standard_streams` descriptors 0 and 1 are both the socket; otherwise they are
        // /dev/null and the stdout file. Standard error goes to its file either way, so tests can
        // read what the sysop would see.
        dup2(as_standard_streams ? ends[1] : in, 0);
        dup2(as_standard_streams ? ends[1] : out, 1);
        dup2(err, 2);
        // dup2 gives descriptor 7 without the close-on-exec flag, so it is still open in the
        // program that is started next.
        dup2(ends[1], door_socket);
        // If the door kept a copy of the caller's end, closing it in the test would not end the
        // connection, and a hangup would go unnoticed.
        close(ends[0]);
        exec_program(argv);
    }
    // With the test's copy of the door's end closed, read returns 0 as soon as the door has gone.
    close(ends[1]);
    child.fd = ends[0];
    return child;
}

// A tree with both rolling lists as duv init makes them, and a node
// directory for the drop file.
struct door_tree : bbs_tree {
    door_tree()
    {
        // Makes LINES.DAT and FILES.DAT but no DUVBBS.ASC, which is why the BBS tests start from a
        // list that is missing or write one themselves.
        run_tool({"duv", "init", misc()});
        mkdir((root + "/node").c_str(), 0755);
    }
    void drop(std::string_view name, const std::string& bytes) { write_bytes(root + "/node/" + std::string(name), bytes); }
    // A file that is not there reads as "<missing>", and tests compare with that to show that no
    // list was created.
    std::string list(std::string_view name) const { return read_bytes(misc() + "/" + std::string(name)); }
    std::string log() const { return read_bytes(misc() + "/DUVDOOR.LOG"); }
};

// The list file after the program itself has taken a confirmed answer with
// this line 1 and line 5, in a tree of its own.
std::string as_duviner_writes(const std::string& program, const std::string& list, const std::string& line_1,
                              const std::string& line_5)
{
    // A new tree starts from the same initial list as the test's own, so the two files can be
    // compared whole and not only by their new entry.
    door_tree tree;
    write_bytes(tree.misc() + "/" + program + ".ASW",
                crlf_lines({line_1, "", "", "", line_5, "YES"}));
    run_program(program, tree.misc());
    return tree.list(list);
}

std::string as_duvbbs_writes(const std::vector<std::string>& fields)  // board, phone, sysop, software, baud
{
    door_tree tree;
    std::vector<std::string> record(24);
    record[20] = fields[0];
    record[4] = fields[1];
    record[12] = fields[2];
    record[8] = fields[3];
    record[16] = fields[4];
    record[23] = std::string(37, ' ') + "YES";
    write_bytes(tree.misc() + "/DUVBBS.ASW", crlf_lines(record));
    run_program("DUVBBS", tree.misc());
    // The tree had no list before, so the result is this one board's record. Callers can join
    // several results to get a longer list.
    return tree.list("DUVBBS.ASC");
}

TEST(door_terminal, the_wall_in_colour_raw_and_put_back)
{
    door_tree tree;
    tree.drop("DOOR32.SYS", door32(0, 0, "Quill", 60, 1));
    std::string before = tree.list("LINES.DAT");
    door_child door = start_on_terminal(door_command("wall", tree, {}));
    ASSERT_TRUE(door.wait_for("(Y/N) ")) << testing::PrintToString(door.screen);
    // The header's escape sequences pass; the pipe codes are colours.
    EXPECT_NE(door.screen.find("\x1B[2J"), std::string::npos);
    // The wall file holds |05 before the edge and |09 before the text. They reach a colour caller
    // as ESC[0;35;40m and ESC[0;1;34;40m, the second of which is checked with the new entry below.
    EXPECT_NE(door.screen.find("\x1B[0;35;40m\xB3"), std::string::npos);
    EXPECT_EQ(door.screen.find("|05"), std::string::npos);
    door.type("y");
    ASSERT_TRUE(door.wait_for("one-liner: "));
    // Not echoed by the terminal: each byte once, from the door.
    door.type("Ferns at dusk");
    ASSERT_TRUE(door.wait_for("Ferns at dusk"));
    // Gives a second copy time to arrive. The search then starts at `seen`, just after the first
    // copy, so any hit would be an echo by the terminal.
    door.read_for(200ms, [] { return false; });
    EXPECT_EQ(door.screen.find("Ferns at dusk", door.seen), std::string::npos);
    // The typed line is already on the screen, so the redrawn list is looked for only in what
    // comes after this point.
    std::size_t typed = door.screen.size();
    door.type("\r");
    ASSERT_TRUE(door.wait_for("is on the wall"));
    // The list is shown again with the new entry on top.
    EXPECT_NE(door.screen.find("\xB3\x1B[0;1;34;40mFerns at dusk - Quill\r\n", typed), std::string::npos)
        << testing::PrintToString(door.screen.substr(typed));
    ASSERT_TRUE(door.wait_for("any key"));
    termios during{};
    // The door is still waiting for a key here, so the master shows the settings it works with and
    // not the restored ones.
    ASSERT_EQ(tcgetattr(door.fd, &during), 0);
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);
    door.type("x");
    EXPECT_EQ(door.finish(), 0);
    termios after{};
    // The test still holds the master, so the terminal and its settings outlive the door.
    ASSERT_EQ(tcgetattr(door.fd, &after), 0);
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO | ISIG), static_cast<tcflag_t>(ICANON | ECHO | ISIG));
    EXPECT_EQ(after.c_iflag & ICRNL, static_cast<tcflag_t>(ICRNL));

    EXPECT_EQ(tree.list("LINES.DAT"), as_duviner_writes("DUVINER", "LINES.DAT", "xxxxxxFerns at dusk", " - Quill"));
    // Guards the comparison above, which would also hold if neither the door nor the program had
    // changed the list.
    EXPECT_NE(tree.list("LINES.DAT"), before);
    EXPECT_NE(tree.log().find(" wall Quill: added \"Ferns at dusk\"\r\n"), std::string::npos) << tree.log();
}

TEST(door_terminal, plain_text_drops_colours_and_door_sys_names_the_caller)
{
    door_tree tree;
    std::vector<std::string> lines(36);
    lines[0] = "COM1:";
    lines[9] = "Moss Teller";
    lines[18] = "45";
    lines[19] = "NG";
    lines[35] = "";  // no alias: the name on line 10
    tree.drop("door.sys", crlf_lines(lines));
    door_child door = start_on_terminal(door_command("files", tree, {}));
    ASSERT_TRUE(door.wait_for("(Y/N) ")) << testing::PrintToString(door.screen);
    EXPECT_EQ(door.screen.find('\x1B'), std::string::npos) << testing::PrintToString(door.screen);
    EXPECT_EQ(door.screen.find("|0"), std::string::npos);
    EXPECT_NE(door.screen.find("\xDA\xC4\xC4"), std::string::npos);  // the box's bytes as they are
    door.type("Y");
    ASSERT_TRUE(door.wait_for("want: "));
    door.type("Moth atlas 2\r\n");
    ASSERT_TRUE(door.wait_for("any key"));
    door.type("\n");  // the LF of the CR LF above is no key: this one ends it
    EXPECT_EQ(door.finish(), 0);
    EXPECT_EQ(tree.list("FILES.DAT"),
              as_duviner_writes("DUVFILE", "FILES.DAT", "xxxxxxMoth atlas 2", " - Moss Teller"));
}

TEST(door_terminal, utf8_both_ways)
{
    door_tree tree;
    tree.drop("DOOR32.SYS", door32(0, 0, "Quill", 60, 1));
    door_child door = start_on_terminal(door_command("wall", tree, {"--utf8"}));
    ASSERT_TRUE(door.wait_for("(Y/N) "));
    EXPECT_NE(door.screen.find("\xE2\x94\x82"), std::string::npos);  // the box's edge as UTF-8
    // The edge is the single byte B3 in code page 437, so finding one would mean that it was sent
    // without conversion.
    EXPECT_EQ(door.screen.find('\xB3'), std::string::npos);
    door.type("y");
    ASSERT_TRUE(door.wait_for("one-liner: "));
    // e acute is in code page 437; the snowman is not.
    door.type("Caf\xC3\xA9 \xE2\x98\x83\r");
    ASSERT_TRUE(door.wait_for("any key"));
    door.type("x");
    EXPECT_EQ(door.finish(), 0);
    // The two bytes C3 A9 are stored as the one byte 82, and the three bytes of the snowman as a
    // single question mark.
    EXPECT_EQ(tree.list("LINES.DAT"), as_duviner_writes("DUVINER", "LINES.DAT", "xxxxxxCaf\x82 ?", " - Quill"));
}

TEST(door_terminal, escape_sequences_control_bytes_and_the_line_limits)
{
    // In the first case the arrows and the function key vanish whole, with no letters left from
    // their sequences. Bell, ^A and TAB are dropped, backspace takes back the "!" and delete the
    // "x", which leaves "abcdey".
    struct line_case {
        std::string alias;
        std::string typed;
        std::string kept;
    };
    // Two limits meet here. With the alias Quill, 64 characters need 1 + 64 + 3 + 5 = 73 columns,
    // so the limit of 64 decides. With 30 bytes of alias, 78 - 1 - 3 - 30 leaves 44.
    const std::string seventy(70, 'w');
    const std::string alias_30(30, 'A');
    const std::vector<line_case> cases = {
        // Arrows, a function key, bell, ^A, a TAB, backspace and delete.
        {"Quill", "ab\x1B[Acd\x1B[1;5C\x1BOP\x07\x01\te!\x08x\x7Fy", "abcdey"},
        {"Quill", seventy, std::string(64, 'w')},
        // The edge, the text, " - " and a 30-byte alias fill 78 columns.
        {alias_30, seventy, std::string(44, 'w')},
    };
    for (const line_case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.typed));
        // Each case has its own tree, because the expected list is an initial one with exactly one
        // entry added.
        door_tree tree;
        tree.drop("DOOR32.SYS", door32(0, 0, c.alias, 60, 1));
        door_child door = start_on_terminal(door_command("wall", tree, {}));
        ASSERT_TRUE(door.wait_for("(Y/N) "));
        door.type("y");
        ASSERT_TRUE(door.wait_for("one-liner: "));
        door.type(c.typed);
        door.type("\r");
        ASSERT_TRUE(door.wait_for("any key")) << testing::PrintToString(door.screen);
        door.type("x");
        EXPECT_EQ(door.finish(), 0);
        EXPECT_EQ(tree.list("LINES.DAT"),
                  as_duviner_writes("DUVINER", "LINES.DAT", "xxxxxx" + c.kept, " - " + c.alias));
    }
}

TEST(door_terminal, an_end_signal_is_a_hangup_and_the_terminal_is_put_back)
{
    for (int signal_number : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal_number);
        door_tree tree;
        tree.drop("DOOR32.SYS", door32(0, 0, "Quill", 60, 1));
        std::string wall = tree.list("LINES.DAT");
        door_child door = start_on_terminal(door_command("wall", tree, {}));
        ASSERT_TRUE(door.wait_for("(Y/N) "));
        door.type("y");
        ASSERT_TRUE(door.wait_for("one-liner: "));
        door.type("half a line");
        // Seeing the text come back shows that the door has taken the keys, so the signal arrives
        // with a line half entered.
        ASSERT_TRUE(door.wait_for("half a line"));
        kill(door.pid, signal_number);
        // The default action of these signals would give 143 for SIGTERM and 129 for SIGHUP; 0
        // means that the door caught them and ended by itself.
        EXPECT_EQ(door.finish(), 0);
        termios after{};
        ASSERT_EQ(tcgetattr(door.fd, &after), 0);
        EXPECT_EQ(after.c_lflag & (ICANON | ECHO | ISIG), static_cast<tcflag_t>(ICANON | ECHO | ISIG));
        EXPECT_EQ(tree.list("LINES.DAT"), wall);
        EXPECT_NE(tree.log().find("nothing added: the caller hung up"), std::string::npos) << tree.log();
    }
}

// A key at each prompt, then the line closed.
TEST(door_hangup, at_each_prompt_nothing_unconfirmed_is_added)
{
    struct hangup_case {
        std::string list;
        std::vector<std::pair<std::string, std::string>> steps;  // wait for, then type
    };
    const std::vector<hangup_case> cases = {
        {"wall", {{"(Y/N) ", ""}}},
        {"wall", {{"(Y/N) ", "y"}, {"one-liner: ", "half a li"}}},
        {"bbs", {{"(Y/N) ", "y"}, {"Board name: ", "Owl Hollow\r"}, {"Phone: ", "555"}}},
        {"bbs",
         {{"(Y/N) ", "y"},
          {"Board name: ", "Owl Hollow\r"},
          {"Phone: ", "\r"},
          {"SysOp: ", "\r"},
          {"Software: ", "\r"},
          {"Baud: ", "\r"},
          {"this board? ", ""}}},
    };
    // The two kinds of line end differently: closing the master hangs up the terminal, while
    // closing the socket gives the door an end of file. Both have to lead to the same log entry.
    for (bool on_socket : {false, true}) {
        for (const hangup_case& c : cases) {
            SCOPED_TRACE(c.list + " after " + c.steps.back().first + (on_socket ? " on a socket" : " on a terminal"));
            door_tree tree;
            tree.drop("DOOR32.SYS", on_socket ? door32(2, door_socket, "Quill", 60, 1) : door32(0, 0, "Quill", 60, 1));
            std::string wall = tree.list("LINES.DAT");
            door_child door = on_socket ? start_on_socket(door_command(c.list, tree, {}), tree)
                                        : start_on_terminal(door_command(c.list, tree, {}));
            for (const auto& [prompt, keys] : c.steps) {
                ASSERT_TRUE(door.wait_for(prompt)) << testing::PrintToString(door.screen);
                door.type(keys);
            }
            // Lets the door take the last keys before the line closes, so the hangup meets it at
            // the prompt named in the trace.
            door.read_for(100ms, [] { return false; });
            door.hang_up();
            EXPECT_EQ(door.finish(), 0);
            EXPECT_EQ(tree.list("LINES.DAT"), wall);
            // The board list was never there, so even an empty file left behind would fail this.
            EXPECT_EQ(tree.list("DUVBBS.ASC"), "<missing>");
            EXPECT_NE(tree.log().find("nothing added: the caller hung up"), std::string::npos) << tree.log();
        }
    }
}

TEST(door_limits, no_key_for_the_idle_time_and_no_minutes_left)
{
    door_tree tree;
    tree.drop("DOOR32.SYS", door32(2, door_socket, "Quill", 60, 1));
    std::string wall = tree.list("LINES.DAT");
    auto start = clock_type::now();
    door_child door = start_on_socket(door_command("wall", tree, {"--idle=2"}), tree);
    ASSERT_TRUE(door.wait_for("(Y/N) "));
    door.type("y");
    ASSERT_TRUE(door.wait_for("one-liner: "));
    door.type("typed and left");
    EXPECT_TRUE(door.wait_for("No key for too long"));
    EXPECT_EQ(door.finish(), 0);
    // The idle limit is 2 seconds. The bound leaves room for a slow start but is too short for a
    // door that ignored the option and had to be waited out.
    EXPECT_LT(clock_type::now() - start, 8s);
    EXPECT_EQ(tree.list("LINES.DAT"), wall);
    EXPECT_NE(tree.log().find("nothing added: no key for 2 seconds"), std::string::npos) << tree.log();

    door_tree spent;
    // Zero minutes left: the door has to say so and end without a key from the caller.
    spent.drop("DOOR32.SYS", door32(2, door_socket, "Quill", 0, 1));
    door_child late = start_on_socket(door_command("wall", spent, {}), spent);
    EXPECT_TRUE(late.wait_for("Your time is up"));
    EXPECT_EQ(late.finish(), 0);
    EXPECT_NE(spent.log().find("nothing added: the caller's time was up"), std::string::npos) << spent.log();
}

TEST(door_socket, telnet_commands_are_taken_out_of_the_keys)
{
    door_tree tree;
    tree.drop("DOOR32.SYS", door32(2, door_socket, "Quill", 60, 1));
    door_child door = start_on_socket(door_command("files", tree, {}), tree);
    // A client's opening negotiation comes before any key.
    door.type("\xFF\xFD\x01\xFF\xFB\x18\xFF\xFA\x18\x00xterm\xFF\xF0"s);
    ASSERT_TRUE(door.wait_for("(Y/N) ")) << testing::PrintToString(door.screen);
    // The door answers no option: nothing but its text, and no IAC before the list.
    EXPECT_EQ(door.screen.find("\xFF"), std::string::npos);
    door.type("\xFF\xFB");  // a verb split from its option across two sends
    door.read_for(50ms, [] { return false; });
    // 1F is the option that completes the split command and must not count as a key; the y after
    // it answers the prompt.
    door.type("\x1Fy");
    ASSERT_TRUE(door.wait_for("want: ")) << testing::PrintToString(door.screen);
    door.type("Lich");
    // Inside the subnegotiation FF FF is a data byte and not its end. The last FF is the first
    // half of IAC SE, whose F0 comes with the next send.
    door.type("\xFF\xFA\x1F\x00\x50\xFF\xFF\x00\x18\xFF"s);  // window size, 255 doubled inside, IAC SE split
    door.read_for(50ms, [] { return false; });
    // The literal is split because "e" is a hex digit and would be read as part of the escape.
    // Together with "Lich" the line becomes "Lichen", a space, one byte 255 and " map".
    door.type("\xF0" "en \xFF\xFF map\r");
    door.type("\0"s);  // CR NUL: one Enter
    ASSERT_TRUE(door.wait_for("any key")) << testing::PrintToString(door.screen);
    // The data byte 255 goes back doubled.
    EXPECT_NE(door.screen.find("Lichen \xFF\xFF map"), std::string::npos);
    door.type("x");
    EXPECT_EQ(door.finish(), 0);
    // In the file the byte 255 stands once; the doubling belongs to the connection only.
    EXPECT_EQ(tree.list("FILES.DAT"), as_duviner_writes("DUVFILE", "FILES.DAT", "xxxxxxLichen \xFF map", " - Quill"));
    EXPECT_EQ(read_bytes(tree.root + "/stdout"), "");
}

// Some hosts hand the caller's socket over as the standard streams.
TEST(door_socket, a_socket_as_standard_input_gets_the_telnet_handling)
{
    door_tree tree;
    tree.drop("DOOR32.SYS", door32(0, 0, "Quill", 60, 0));
    door_child door = start_on_socket(door_command("wall", tree, {}), tree, true);
    // Sent before any prompt is waited for: IAC DO 3 has to be removed, and the y then answers the
    // question whenever it comes.
    door.type("\xFF\xFD\x03y");
    ASSERT_TRUE(door.wait_for("one-liner: ")) << testing::PrintToString(door.screen);
    door.type("Dew\xFF\xFF\r\n");
    ASSERT_TRUE(door.wait_for("any key"));
    EXPECT_NE(door.screen.find("Dew\xFF\xFF - Quill"), std::string::npos);
    // The line closes only at the last prompt, after Enter has confirmed the entry, so unlike in
    // the hangup tests the entry stays.
    door.hang_up();
    EXPECT_EQ(door.finish(), 0);
    EXPECT_EQ(tree.list("LINES.DAT"), as_duviner_writes("DUVINER", "LINES.DAT", "xxxxxxDew\xFF", " - Quill"));
}

TEST(door_socket, the_bbs_list_page_by_page_and_a_board_appended)
{
    door_tree tree;
    tree.drop("DOOR32.SYS", door32(2, door_socket, "Quill", 60, 1));
    // Ten boards: thirty lines, two pages.
    std::string boards;
    // Each call runs DUVBBS once in its own tree and gives one record, so the list has the exact
    // form the program writes.
    for (int i = 0; i < 10; ++i)
        boards += as_duvbbs_writes({"Board number " + std::to_string(i), "555-0100", "Wren", "Tallow", "2400"});
    write_bytes(tree.misc() + "/DUVBBS.ASC", boards);
    door_child door = start_on_socket(door_command("bbs", tree, {}), tree);
    ASSERT_TRUE(door.wait_for("-- More"));
    // The first page reaches board 7 but not the name of board 8; the space then brings the rest.
    EXPECT_NE(door.screen.find("Board number 7"), std::string::npos);
    EXPECT_EQ(door.screen.find("Board number 8"), std::string::npos);
    door.type(" ");
    ASSERT_TRUE(door.wait_for("(Y/N) "));
    EXPECT_NE(door.screen.find("Board number 9"), std::string::npos);
    door.type("y");
    const std::vector<std::pair<std::string, std::string>> fields = {
        {"Board name: ", "Owl Hollow, home of the long night"},
        {"Phone: ", "+1-555-0199-77"},  // one byte over 13: not taken
        {"SysOp: ", "Wren Ashdown"},
        {"Software: ", "Tallow/2"},
        {"Baud: ", "33600"},
    };
    for (const auto& [prompt, typed] : fields) {
        ASSERT_TRUE(door.wait_for(prompt)) << testing::PrintToString(door.screen);
        // The LF after each CR must not count as an empty answer to the next prompt, or the fields
        // would shift by one.
        door.type(typed + "\r\n");
    }
    ASSERT_TRUE(door.wait_for("this board? "));
    ASSERT_TRUE(door.wait_for("(Y/N) "));
    door.type("Y");
    ASSERT_TRUE(door.wait_for("any key"));
    // The last page has the new board at its foot.
    EXPECT_NE(door.screen.find("Owl Hollow, home of the long night", door.seen - 600), std::string::npos);
    door.type("x");
    EXPECT_EQ(door.finish(), 0);
    // The ten old records must be unchanged with the new one after them. The phone number typed
    // had 14 characters and is kept as the first 13, "+1-555-0199-7".
    EXPECT_EQ(tree.list("DUVBBS.ASC"),
              boards + as_duvbbs_writes({"Owl Hollow, home of the long night", "+1-555-0199-7", "Wren Ashdown",
                                         "Tallow/2", "33600"}));

    // Q stops the pages at once.
    door_child quick = start_on_socket(door_command("bbs", tree, {}), tree);
    ASSERT_TRUE(quick.wait_for("-- More"));
    quick.type("q");
    ASSERT_TRUE(quick.wait_for("(Y/N) "));
    EXPECT_EQ(quick.screen.find("Board number 9"), std::string::npos);
    // Declines, so this second visit only reads the list.
    quick.type("n");
    EXPECT_EQ(quick.finish(), 0);
}

TEST(door_socket, two_doors_adding_at_once_both_land)
{
    door_tree tree;
    tree.drop("DOOR32.SYS", door32(2, door_socket, "Quill", 60, 1));
    door_child first = start_on_socket(door_command("wall", tree, {}), tree);
    door_child second = start_on_socket(door_command("wall", tree, {}), tree);
    // Both doors are brought to the entry prompt before either sends Enter, so each has shown the
    // wall without the other's line. A door that wrote back the list as it first saw it would lose
    // one entry.
    for (door_child* door : {&first, &second}) {
        ASSERT_TRUE(door->wait_for("(Y/N) "));
        door->type("y");
        ASSERT_TRUE(door->wait_for("one-liner: "));
    }
    first.type("From the first node");
    second.type("From the second node");
    first.type("\r");
    second.type("\r");
    for (door_child* door : {&first, &second}) {
        ASSERT_TRUE(door->wait_for("any key"));
        door->type("x");
        EXPECT_EQ(door->finish(), 0);
    }
    // Either door may write first, so the test looks for both entries and does not compare the
    // whole file.
    std::string wall = tree.list("LINES.DAT");
    EXPECT_NE(wall.find("|05\xB3|09" "From the first node - Quill\r\n"), std::string::npos);
    EXPECT_NE(wall.find("|05\xB3|09" "From the second node - Quill\r\n"), std::string::npos);
}

TEST(door_socket, a_list_held_while_writing_is_busy)
{
    door_tree tree;
    tree.drop("DOOR32.SYS", door32(2, door_socket, "Quill", 60, 1));
    std::string wall = tree.list("LINES.DAT");
    door_child door = start_on_socket(door_command("wall", tree, {}), tree);
    ASSERT_TRUE(door.wait_for("(Y/N) "));
    // The door holds no lock while it waits for the caller.
    held_lock node = hold_lock(tree.misc() + "/DUVINER.LCK");
    door.type("y");
    ASSERT_TRUE(door.wait_for("one-liner: "));
    door.type("Too late\r");
    // The door waits 10 seconds for the lock, as its log entry says, so the default limit of 10
    // seconds could run out just before the message.
    EXPECT_TRUE(door.wait_for("nothing was added", 20s)) << testing::PrintToString(door.screen);
    EXPECT_EQ(door.finish(), 70);
    EXPECT_EQ(tree.list("LINES.DAT"), wall);
    EXPECT_NE(tree.log().find("nothing added: LINES.DAT: its lock was held by another node for 10 seconds"),
              std::string::npos)
        << tree.log();
}

TEST(door_socket, a_list_that_is_not_there_is_told_and_logged)
{
    door_tree tree;
    tree.drop("DOOR32.SYS", door32(2, door_socket, "Quill", 60, 0));
    std::remove((tree.misc() + "/FILES.DAT").c_str());
    door_child door = start_on_socket(door_command("files", tree, {}), tree);
    // No prompt is waited for, since the door ends by itself; `finish` collects the screen that is
    // checked next.
    EXPECT_EQ(door.finish(), 1);
    EXPECT_NE(door.screen.find("The file request list cannot be read just now."), std::string::npos)
        << testing::PrintToString(door.screen);
    EXPECT_NE(tree.log().find("Quill: error: FILES.DAT: File not found (error 53); duv init makes the first one"),
              std::string::npos)
        << tree.log();
    // The door reports the missing list but must not create one in its place.
    EXPECT_EQ(tree.list("FILES.DAT"), "<missing>");
}

TEST(door_drop_file, a_bad_one_is_reported_and_nothing_reaches_the_caller)
{
    struct bad_case {
        std::string name;
        std::string bytes;
        std::string logged;
    };
    std::string words = door32(2, door_socket, "Quill", 60, 1);
    words.replace(0, 1, "two");
    std::string minutes = door32(0, 0, "Quill", 60, 1);
    // The line ends around 60 make sure that the minutes line as a whole is replaced: the six
    // bytes searched for are CR LF, 60, CR LF.
    minutes.replace(minutes.find("\r\n60\r\n"), 6, "\r\nlots\r\n");
    const std::vector<bad_case> cases = {
        {"", "", "node: holds no DOOR32.SYS and no DOOR.SYS"},
        {"DOOR32.SYS", crlf_lines({"2", "7", "38400", "Foxglove"}),
         "node/DOOR32.SYS: has 4 lines; a DOOR32.SYS has at least 10"},
        {"DOOR32.SYS", words, "node/DOOR32.SYS, line 1: not a number: 'two'"},
        {"DOOR32.SYS", minutes, "node/DOOR32.SYS, line 9: not a number: 'lots'"},
        {"DOOR32.SYS", door32(1, 1, "Quill", 60, 1), "node/DOOR32.SYS, line 1: comm type 1, a serial port"},
        {"DOOR32.SYS", door32(2, 9, "Quill", 60, 1),
         "the caller's connection: descriptor 9 is not an open socket"},
        {"DOOR.SYS", crlf_lines({"COM1:", "38400"}), "node/DOOR.SYS: has 2 lines; a DOOR.SYS has at least 20"},
    };
    for (const bad_case& c : cases) {
        SCOPED_TRACE(c.logged);
        door_tree tree;
        // An empty name stands for a node directory with no drop file in it.
        if (!c.name.empty())
            tree.drop(c.name, c.bytes);
        std::string wall = tree.list("LINES.DAT");
        // The door always gets a working socket on 7, even where the drop file names descriptor 9
        // or a terminal. The empty screen below therefore shows that the door kept silent, not
        // that it had no line to write to.
        door_child door = start_on_socket(door_command("wall", tree, {}), tree);
        EXPECT_EQ(door.finish(), 1);
        EXPECT_EQ(door.screen, "");
        EXPECT_EQ(tree.list("LINES.DAT"), wall);
        std::string log = tree.log();
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        // One line end means one log entry, so the same error is not logged a second time on the
        // way out.
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        // Standard error is not the caller's here: the sysop sees it too.
        EXPECT_NE(read_bytes(tree.root + "/stderr").find(c.logged), std::string::npos);
    }
}

TEST(door_front, options_before_or_after_the_words)
{
    door_tree tree;
    tree.drop("DOOR32.SYS", door32(0, 0, "Quill", 60, 1));
    // Standard input from nothing: the caller is gone at once.
    tool_result run = run_tool({"duv", "door", "--idle", "5", "wall", tree.root + "/node", "--misc=" + tree.misc(),
                                "--utf8"});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_NE(tree.log().find(" wall Quill: nothing added: the caller hung up"), std::string::npos) << tree.log();

    // In turn: no node directory, an unknown list, an idle time of zero, an idle option without a
    // value and an unknown option. Each must give the usage text and status 2.
    for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
             {"wall"}, {"shelf", "node"}, {"wall", "node", "--idle=0"}, {"wall", "node", "--idle"},
             {"wall", "node", "--speed=9600"}}) {
        std::vector<std::string> argv = {"duv", "door"};
        argv.insert(argv.end(), words.begin(), words.end());
        // Run from the tree's root, the word "node" names a directory that exists, so the refusal
        // comes from the arguments and not from a missing path.
        tool_result bad = run_tool(argv, in_directory(tree.root));
        EXPECT_EQ(bad.exit_status, 2) << testing::PrintToString(words);
        EXPECT_NE(bad.err.find("usage: duv door"), std::string::npos) << bad.err;
    }
}

TEST(door_doctor, checks_a_drop_file_as_the_door_reads_it)
{
    door_tree tree;
    tree.drop("door32.sys", door32(2, door_socket, "Quill", 60, 1));
    mkdir(tree.menu().c_str(), 0755);
    // The test opens no socket for this run, so the report on socket 7 rests on the drop file
    // alone.
    tool_result good = run_tool({"duv", "doctor", "--door", tree.root + "/node", tree.misc()});
    EXPECT_EQ(good.exit_status, 0) << good.out << good.err;
    EXPECT_NE(good.out.find("node/door32.sys: DOOR32.SYS for Quill, 60 minutes left, ANSI; the door talks over "
                            "the socket 7"),
              std::string::npos)
        << good.out;

    tree.drop("door32.sys", door32(1, 1, "Quill", 60, 1));
    // Here the option names the file itself, in capitals, while the file on disk is in lower case.
    // The report has to give the name as it is on disk.
    tool_result bad = run_tool({"duv", "doctor", "--door=" + tree.root + "/node/DOOR32.SYS", tree.misc()});
    EXPECT_EQ(bad.exit_status, 1);
    EXPECT_NE(bad.out.find("node/door32.sys, line 1: comm type 1, a serial port"), std::string::npos) << bad.out;
    EXPECT_NE(bad.out.find("the door refuses it"), std::string::npos) << bad.out;
}

}  // namespace
