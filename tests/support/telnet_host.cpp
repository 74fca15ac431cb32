// A small host for the end-to-end door test: it takes one telnet caller on
// 127.0.0.1 and starts a door on the caller's socket, as a board's host
// does.
//
//   telnet_host [--plain] [--minutes N] DIRECTORY COMMAND [ARGUMENTS...]
//
// It listens on a free port and writes the port's number to DIRECTORY/PORT
// (whole, by a rename, so that a reader never sees half of it). It takes
// one connection (within a minute), says IAC WILL ECHO and IAC WILL SGA, as
// hosts do so that the client leaves line mode, writes DIRECTORY/DOOR32.SYS
// for a telnet caller (comm type 2, the socket's descriptor, ANSI unless
// --plain) and starts COMMAND with that descriptor inherited. When the
// door has ended it writes the door's exit status to DIRECTORY/STATUS,
// closes the connection and exits with the same status.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "telnet_host: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(2);
}

// `bytes` as the whole of `path`, put in place by a rename.
void write_whole(const std::string& path, const std::string& bytes)
{
    std::string scratch = path + ".tmp";
    FILE* file = std::fopen(scratch.c_str(), "wb");
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fclose(file) != 0)
        fail("cannot write " + scratch);
    if (std::rename(scratch.c_str(), path.c_str()) != 0)
        fail("cannot rename " + scratch);
}

void send_all(int socket, const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t put = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            fail("cannot send the negotiation");
        sent += static_cast<std::size_t>(put);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    bool plain = false;
    std::string minutes = "60";
    int next = 1;
    for (; next < argc && argv[next][0] == '-'; ++next) {
        std::string option = argv[next];
        if (option == "--plain")
            plain = true;
        else if (option == "--minutes" && next + 1 < argc)
            minutes = argv[++next];
        else
            break;
    }
    if (argc - next < 2) {
        std::fprintf(stderr, "usage: telnet_host [--plain] [--minutes N] DIRECTORY COMMAND [ARGUMENTS...]\n");
        return 2;
    }
    std::string directory = argv[next];
    char** command = argv + next + 1;

    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        fail("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        fail("cannot listen on 127.0.0.1");
    write_whole(directory + "/PORT", std::to_string(ntohs(address.sin_port)) + "\n");

    pollfd waiting{listener, POLLIN, 0};
    if (::poll(&waiting, 1, 60000) != 1)
        fail("no caller within a minute");
    int caller = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (caller < 0)
        fail("accept");
    ::close(listener);

    const std::string negotiation = "\xFF\xFB\x01\xFF\xFB\x03";  // IAC WILL ECHO, IAC WILL SGA
    send_all(caller, negotiation);

    // A drop file of eleven lines, CR LF after each, for a caller whose
    // alias is WREN.
    std::string drop_file;
    for (const std::string& line : {std::string("2"), std::to_string(caller), std::string("38400"),
                                    std::string("TESTHOST 1.0"), std::string("1"), std::string("Wren Caller"),
                                    std::string("WREN"), std::string("100"), minutes,
                                    std::string(plain ? "0" : "1"), std::string("1")})
        drop_file += line + "\r\n";
    write_whole(directory + "/DOOR32.SYS", drop_file);

    pid_t door = ::fork();
    if (door < 0)
        fail("fork");
    if (door == 0) {
        // The caller's socket goes to the door; everything else stays ours.
        ::fcntl(caller, F_SETFD, 0);
        ::execvp(command[0], command);
        std::fprintf(stderr, "telnet_host: cannot start %s: %s\n", command[0], std::strerror(errno));
        std::_Exit(127);
    }
    int status = 0;
    while (::waitpid(door, &status, 0) < 0)
        if (errno != EINTR)
            fail("waitpid");
    int exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    write_whole(directory + "/STATUS", std::to_string(exit_status) + "\n");
    ::shutdown(caller, SHUT_RDWR);
    ::close(caller);
    return exit_status;
}
