// The door's POSIX side: the caller's connection over the standard streams
// (a terminal made raw, a pipe, or a socket that the host made them) or
// over an inherited socket descriptor, the signals that end a session, and
// the log's append.
//
// It holds system calls and nothing of the door's flow: what a byte means
// is the telnet filter's and the line editor's business.
#include "door_platform.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <exception>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Set by a hang-up or an end request; the next read or write sees it.
volatile std::sig_atomic_t ended_by_signal = 0;

extern "C" void note_end_signal(int) { ended_by_signal = 1; }

// The terminal's settings as the door found them, put back on every way out:
// the link's end, and a terminate that skips the unwinding.
struct saved_terminal {
    bool held = false;
    int fd = -1;
    termios settings{};
};
saved_terminal saved;
std::terminate_handler previous_terminate = nullptr;

void put_terminal_back()
{
    if (!saved.held)
        return;
    saved.held = false;
    tcsetattr(saved.fd, TCSADRAIN, &saved.settings);
}

[[noreturn]] void terminate_with_terminal_back()
{
    put_terminal_back();
    if (previous_terminate)
        previous_terminate();
    std::abort();
}

void catch_end_signals()
{
    struct sigaction action {};
    action.sa_handler = note_end_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a wait in poll or write ends at once
    for (int signal_number : {SIGHUP, SIGTERM, SIGINT, SIGQUIT})
        sigaction(signal_number, &action, nullptr);
    // A write to a closed socket or pipe fails with EPIPE instead.
    std::signal(SIGPIPE, SIG_IGN);
}

bool same_file(int a, int b)
{
    struct stat sa {}, sb {};
    return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool is_socket(int fd)
{
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

// The raw mode of a door: every byte as typed reaches the door, nothing is
// echoed or turned into a signal, and the door's bytes go out as they are.
bool make_raw(int fd)
{
    termios settings{};
    if (tcgetattr(fd, &settings) != 0)
        return false;
    saved = {true, fd, settings};
    settings.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    settings.c_cflag |= CS8;
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    if (!previous_terminate)
        previous_terminate = std::set_terminate(terminate_with_terminal_back);
    if (tcsetattr(fd, TCSADRAIN, &settings) != 0) {
        saved.held = false;
        return false;
    }
    return true;
}

struct posix_link : caller_link {
    int in = 0;
    int out = 1;
    bool telnet = false;

    ~posix_link() override { put_terminal_back(); }

    read_outcome read(char* buffer, std::size_t size, std::size_t& got, int timeout_ms) override
    {
        got = 0;
        timespec start{};
        clock_gettime(CLOCK_MONOTONIC, &start);
        for (;;) {
            if (ended_by_signal)
                return read_outcome::hangup;
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            long long spent = (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
            long long left = timeout_ms - spent;
            if (left < 0)
                left = 0;
            pollfd wait{in, POLLIN, 0};
            int ready = poll(&wait, 1, static_cast<int>(left));
            if (ready < 0) {
                if (errno == EINTR)
                    continue;
                return read_outcome::hangup;
            }
            if (ready == 0)
                return read_outcome::timeout;
            ssize_t n = ::read(in, buffer, size);
            if (n > 0) {
                got = static_cast<std::size_t>(n);
                return read_outcome::data;
            }
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
                continue;
            return read_outcome::hangup;  // end of input, a closed socket, EIO from a hung-up terminal
        }
    }

    bool write_all(std::string_view bytes) override
    {
        while (!bytes.empty()) {
            if (ended_by_signal)
                return false;
            ssize_t n = ::write(out, bytes.data(), bytes.size());
            if (n > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(n));
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                // A host that left the descriptor non-blocking: wait until it takes more.
                pollfd wait{out, POLLOUT, 0};
                if (poll(&wait, 1, -1) < 0 && errno != EINTR)
                    return false;
            } else {
                return false;
            }
        }
        return true;
    }

    bool speaks_telnet() const override { return telnet; }

    bool standard_error_is_caller() const override { return same_file(2, in) || same_file(2, out); }
};

}  // namespace

std::unique_ptr<caller_link> open_caller_link(const link_request& request, std::string& why)
{
    auto link = std::make_unique<posix_link>();
    if (request.standard_streams) {
        if (fcntl(0, F_GETFD) < 0 || fcntl(1, F_GETFD) < 0) {
            why = "standard input or output is not open";
            return nullptr;
        }
        link->telnet = is_socket(0);
    } else {
        if (request.socket > static_cast<std::uint64_t>(INT_MAX) || !is_socket(static_cast<int>(request.socket))) {
            why = "descriptor " + std::to_string(request.socket) + " is not an open socket";
            return nullptr;
        }
        link->in = link->out = static_cast<int>(request.socket);
        link->telnet = true;
    }
    ended_by_signal = 0;
    catch_end_signals();
    if (!link->telnet && isatty(link->in))
        make_raw(link->in);
    return link;
}

bool standard_error_reaches_standard_streams() { return same_file(2, 0) || same_file(2, 1); }

bool append_to_log(const std::string& path, std::string_view line, std::string& why)
{
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    std::string whole(line);
    whole += "\r\n";
    std::string_view rest = whole;
    while (!rest.empty()) {
        ssize_t n = write(fd, rest.data(), rest.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            why = n < 0 ? std::strerror(errno) : "nothing written";
            close(fd);
            return false;
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    if (close(fd) != 0) {
        why = std::strerror(errno);
        return false;
    }
    return true;
}

std::string local_time_stamp()
{
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}
