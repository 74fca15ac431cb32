// The key wait on a real terminal: DUVINER runs on a pseudo-terminal as on
// a node's own line, stops on its report and waits for a key there.
#include <chrono>
#include <string>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#if __has_include(<pty.h>)
#include <pty.h>
#else
#include <util.h>  // forkpty on the BSDs and macOS
#endif
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "program_run_posix.h"

namespace {

using clock_type = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The program on the pty, killed if a test gives up on it.
struct pty_child {
    pid_t pid = -1;
    int master = -1;
    bool reaped = false;
    int status = 0;

    ~pty_child()
    {
        if (pid > 0 && !reaped) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        if (master >= 0)
            close(master);
    }

    // True once the program has ended; does not wait.
    bool ended()
    {
        if (!reaped && waitpid(pid, &status, WNOHANG) == pid)
            reaped = true;
        return reaped;
    }

    // Reads what the program writes until `until` returns true or the time is up.
    template <typename Done>
    void read_until(std::string& output, clock_type::duration limit, Done until)
    {
        auto deadline = clock_type::now() + limit;
        while (!until() && clock_type::now() < deadline) {
            pollfd ready{master, POLLIN, 0};
            if (poll(&ready, 1, 20) <= 0)
                continue;
            char bytes[256];
            ssize_t got = read(master, bytes, sizeof bytes);
            if (got > 0)
                output.append(bytes, static_cast<std::size_t>(got));
            else
                std::this_thread::sleep_for(10ms);  // EIO once the slave side is gone
        }
    }

    void type(char key) { ASSERT_EQ(write(master, &key, 1), 1); }
};

// `text` ends with `before`, a location "SSSS:OOOO" in upper-case hex, and `after`.
bool ends_with_report(std::string_view text, std::string_view before, std::string_view after)
{
    constexpr std::size_t location_size = 9;
    if (!text.ends_with(after) || text.size() < before.size() + location_size + after.size())
        return false;
    text.remove_suffix(after.size());
    std::string_view location = text.substr(text.size() - location_size);
    text.remove_suffix(location_size);
    for (std::size_t k = 0; k < location_size; ++k) {
        char c = location[k];
        bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        if (k == 4 ? c != ':' : !hex)
            return false;
    }
    return text.ends_with(before);
}

TEST(key_wait, the_report_waits_for_a_key_typed_after_the_prompt)
{
    bbs_tree tree;  // no answer file: "File not found"
    // Output as the program writes it, no NL to CR NL; input as a terminal
    // gives it, canonical and echoed, which the key wait must change.
    termios settings{};
    cfmakeraw(&settings);
    settings.c_iflag = ICRNL;
    settings.c_lflag = ICANON | ECHO | ISIG;
    settings.c_cflag = CS8 | CREAD;
    settings.c_cc[VMIN] = 1;
    winsize size{25, 80, 0, 0};

    pty_child child;
    child.pid = forkpty(&child.master, nullptr, &settings, &size);
    ASSERT_GE(child.pid, 0) << "forkpty failed";
    if (child.pid == 0) {
        if (chdir(tree.misc().c_str()) != 0)
            _exit(120);
        exec_program({"DUVINER"});
    }
    // A key typed straight away reaches the terminal long before the prompt.
    child.type('x');

    std::string output;
    const std::string prompt = "Hit any key to return to system";
    child.read_until(output, 20s, [&] { return output.find(prompt) != std::string::npos || child.ended(); });
    ASSERT_NE(output.find(prompt), std::string::npos) << testing::PrintToString(output);
    // The terminal echoes the key typed ahead whenever it gets to it; the
    // program itself writes no "x".
    std::string report = output;
    std::erase(report, 'x');
    EXPECT_TRUE(ends_with_report(report, "\r\nFile not found in module DUVINER  at address ", "\r\n\r\n" + prompt))
        << testing::PrintToString(output);

    // Neither the time nor the key typed ahead ends the wait.
    child.read_until(output, 1s, [&] { return child.ended(); });
    ASSERT_FALSE(child.ended()) << "ended without a key; status " << child.status;

    // A key now ends it. Should the machine be so slow that the key came
    // before the wait had dropped its type-ahead, another one is typed.
    int keys = 0;
    while (keys < 5 && !child.ended()) {
        child.type('k');
        ++keys;
        child.read_until(output, 2s, [&] { return child.ended(); });
    }
    ASSERT_TRUE(child.ended()) << "still waiting after " << keys << " keys";
    ASSERT_TRUE(WIFEXITED(child.status)) << "status " << child.status;
    EXPECT_EQ(WEXITSTATUS(child.status), 53);

    // The key is not echoed, the line ends and the cursor is shown again.
    child.read_until(output, 200ms, [] { return false; });
    std::erase(output, 'x');
    if (keys == 1) {
        EXPECT_EQ(output.substr(output.find(prompt) + prompt.size()), "\r\n\x1B[?25h");
    }
    // The terminal's settings are as they were before the wait.
    termios after{};
    ASSERT_EQ(tcgetattr(child.master, &after), 0);
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO | ISIG), static_cast<tcflag_t>(ICANON | ECHO | ISIG));
    EXPECT_FALSE(file_exists(tree.misc() + "/DUVINER.ASW"));
}

}  // namespace
