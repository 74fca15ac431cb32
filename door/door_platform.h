// The door's side of the system: the caller's connection, and the few calls
// around it that the runtime's seam has no place for.
//
// A platform side implements everything declared here, in one file that
// CMake chooses: posix/door_platform_posix.cpp or
// windows/door_platform_windows.cpp. Everything else in door/ is portable
// and includes this header, never a system header. The flow never asks what
// the connection is made of: it reads bytes with a timeout, writes bytes,
// and asks once whether the bytes come over telnet.
//
// What the drop file's handle means. DOOR32.SYS line 1 gives the comm type
// and line 2 the handle. Comm type 0 (local) and every DOOR.SYS mean the
// standard streams: input from descriptor 0 (the console's input on
// Windows), output to descriptor 1. Comm type 2 (telnet) means a socket
// that the host has opened, accepted and left open for the door to inherit:
// on POSIX line 2 is its descriptor number; on Windows it is the value of
// its SOCKET (a WinSock handle inherited by the door's process). The door
// reads and writes that socket and never closes it: the host owns it, and
// hangs up itself after the door has ended. Comm type 1 (a serial port) is
// refused before any of this is called.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// The connection that the drop file names.
struct link_request {
    bool standard_streams = true;  // standard input and output
    std::uint64_t socket = 0;      // else the inherited socket: a descriptor (POSIX), a SOCKET (Windows)
    bool utf8 = false;             // the door's bytes are UTF-8, not code page 437: a console shows them so
};

enum class read_outcome {
    data,     // one or more bytes arrived
    timeout,  // none within the time given
    hangup,   // the caller has gone: end of input, a closed socket, a read error, a hang-up signal
};

// The caller's open connection. Its end (the destructor) puts back what
// opening it changed, the terminal's settings above all; an inherited
// socket is left open.
struct caller_link {
    virtual ~caller_link() = default;
    // Waits up to `timeout_ms` milliseconds (0: do not wait) for the caller's
    // bytes and gives what has arrived, at most `size` of them, in `buffer`;
    // `got` is their count (0 unless the outcome is `data`).
    virtual read_outcome read(char* buffer, std::size_t size, std::size_t& got, int timeout_ms) = 0;
    // Sends every byte, waiting as long as the caller's side takes them;
    // false once the caller has gone (a closed socket, a broken pipe, a hang-up).
    virtual bool write_all(std::string_view bytes) = 0;
    // Whether the bytes go over a network socket, so that the telnet filter
    // stands between the caller and the door: the drop file's socket, or a
    // socket that the host has made the standard streams.
    virtual bool speaks_telnet() const = 0;
    // Whether standard error is this connection (the same terminal or
    // socket), so that nothing meant for the sysop may go there.
    virtual bool standard_error_is_caller() const = 0;
};

// Opens the connection: on a terminal it is made raw (no echo, no line
// editing, no signal keys, 8 bits through) and a hang-up signal, a closed
// pipe or an end request becomes a hangup at the next read or write. Null,
// with `why` saying what is wrong ("descriptor 7 is not an open socket"),
// when the request names nothing usable; then nothing has been changed.
std::unique_ptr<caller_link> open_caller_link(const link_request& request, std::string& why);

// Whether standard error is the same terminal or socket as standard input
// or standard output: where a host hands the caller's connection over as
// the standard streams, what goes there reaches the caller. For failures
// found before any connection is open (a bad drop file).
bool standard_error_reaches_standard_streams();

// Appends `line` (with its line end) to the file at `path`, created when
// missing, as one write in the system's append mode, so that two doors
// logging at once both land whole. False, with `why`, when it cannot.
bool append_to_log(const std::string& path, std::string_view line, std::string& why);

// The local time of day for the log: "2027-01-04 14:05:09".
std::string local_time_stamp();
