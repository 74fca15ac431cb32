// The door's Windows side of the caller's connection: an inherited WinSock
// socket, or the standard handles (a console made raw, a pipe, a file, or a
// socket that the host made them), and the console's close or Ctrl+Break
// as a hangup.
//
// It holds Win32 and WinSock calls and nothing of the door's flow: what a
// byte means is the telnet filter's and the line editor's business.
#include "door_platform.h"
#include "windows_door_side.h"

#include <cstdint>
#include <exception>
#include <string>

namespace {

// Set by the console's close, a logoff, a shutdown or Ctrl+Break; the next
// read or write sees it. A wait never lasts longer than one slice without
// looking, so that the session ends within a slice.
volatile LONG ended_by_signal = 0;
constexpr DWORD wait_slice_ms = 100;
// A pipe cannot be waited on: it is looked at this often.
constexpr DWORD pipe_poll_ms = 10;

BOOL WINAPI note_console_end(DWORD event)
{
    InterlockedExchange(&ended_by_signal, 1);
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        // The system ends the process when this returns: the session is
        // given the time to see the hangup and end by itself first.
        Sleep(4000);
    }
    return TRUE;
}

// The console's modes and code pages as the door found them, put back on
// every way out: the link's end, and a terminate that skips the unwinding.
struct saved_console {
    bool input_held = false, output_held = false;
    HANDLE input = nullptr, output = nullptr;
    DWORD input_mode = 0, output_mode = 0;
    UINT input_code_page = 0, output_code_page = 0;
};
saved_console saved;
std::terminate_handler previous_terminate = nullptr;

void put_console_back()
{
    if (saved.input_held) {
        saved.input_held = false;
        SetConsoleMode(saved.input, saved.input_mode);
        SetConsoleCP(saved.input_code_page);
    }
    if (saved.output_held) {
        saved.output_held = false;
        SetConsoleMode(saved.output, saved.output_mode);
        SetConsoleOutputCP(saved.output_code_page);
    }
}

[[noreturn]] void terminate_with_console_back()
{
    put_console_back();
    if (previous_terminate)
        previous_terminate();
    std::abort();
}

void hold_console_settings()
{
    if (!previous_terminate)
        previous_terminate = std::set_terminate(terminate_with_console_back);
}

// Every key as typed reaches the door, nothing is echoed, and Ctrl+C is a
// key; the door's bytes are shown in its code page, its ANSI sequences
// carried out where the console can.
void make_console_raw(HANDLE input, HANDLE output, UINT code_page)
{
    DWORD mode = 0;
    if (input && GetConsoleMode(input, &mode)) {
        hold_console_settings();
        saved.input = input;
        saved.input_mode = mode;
        saved.input_code_page = GetConsoleCP();
        saved.input_held = true;
        SetConsoleMode(input, mode & ~DWORD{ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT});
        SetConsoleCP(code_page);
    }
    if (output && GetConsoleMode(output, &mode)) {
        hold_console_settings();
        saved.output = output;
        saved.output_mode = mode;
        saved.output_code_page = GetConsoleOutputCP();
        saved.output_held = true;
        // A console older than Windows 10 refuses the mode, and shows the sequences.
        SetConsoleMode(output, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
        SetConsoleOutputCP(code_page);
    }
}

enum class stream_kind { console, pipe, file, socket };

struct windows_link : caller_link {
    stream_kind in_kind = stream_kind::file;
    HANDLE in = nullptr;
    SOCKET in_socket = INVALID_SOCKET;  // this process's own duplicate, closed at the end
    HANDLE out = nullptr;
    SOCKET out_socket = INVALID_SOCKET;  // the same socket as in_socket, or a duplicate of its own
    bool owns_out_socket = false;
    bool telnet = false;
    bool telnet_over_standard_streams = false;
    HANDLE socket_handle = nullptr;  // the drop file's socket, as the host gave it
    UINT code_page = 437;
    std::string pending;  // a console's keys beyond what the last read could take
    wchar_t high_surrogate = 0;

    ~windows_link() override
    {
        put_console_back();
        if (owns_out_socket)
            closesocket(out_socket);
        if (in_socket != INVALID_SOCKET)
            closesocket(in_socket);
    }

    read_outcome read(char* buffer, std::size_t size, std::size_t& got, int timeout_ms) override
    {
        got = 0;
        ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeout_ms < 0 ? 0 : timeout_ms);
        for (;;) {
            if (ended_by_signal)
                return read_outcome::hangup;
            if (!pending.empty() && size > 0) {
                got = pending.copy(buffer, size);
                pending.erase(0, got);
                return read_outcome::data;
            }
            ULONGLONG now = GetTickCount64();
            DWORD left = now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
            read_outcome outcome = read_slice(buffer, size, got, left < wait_slice_ms ? left : wait_slice_ms);
            if (outcome != read_outcome::timeout)
                return outcome;
            if (!pending.empty())
                continue;
            if (left == 0 || GetTickCount64() >= deadline)
                return ended_by_signal ? read_outcome::hangup : read_outcome::timeout;
        }
    }

    // One wait of at most `wait_ms`: data, a hangup, or a timeout (nothing yet).
    read_outcome read_slice(char* buffer, std::size_t size, std::size_t& got, DWORD wait_ms)
    {
        DWORD want = size > 65536 ? 65536 : static_cast<DWORD>(size);
        switch (in_kind) {
        case stream_kind::socket: {
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(in_socket, &readable);
            timeval wait{static_cast<long>(wait_ms / 1000), static_cast<long>(wait_ms % 1000 * 1000)};
            int ready = select(0, &readable, nullptr, nullptr, &wait);
            if (ready == 0)
                return read_outcome::timeout;
            if (ready < 0)
                return read_outcome::hangup;
            int n = recv(in_socket, buffer, static_cast<int>(want), 0);
            if (n > 0) {
                got = static_cast<std::size_t>(n);
                return read_outcome::data;
            }
            if (n < 0 && WSAGetLastError() == WSAEWOULDBLOCK)
                return read_outcome::timeout;
            return read_outcome::hangup;  // the caller closed the connection, or it broke
        }
        case stream_kind::console: {
            DWORD waited = WaitForSingleObject(in, wait_ms);
            if (waited == WAIT_TIMEOUT)
                return read_outcome::timeout;
            if (waited != WAIT_OBJECT_0)
                return read_outcome::hangup;
            INPUT_RECORD records[64];
            DWORD count = 0;
            if (!ReadConsoleInputW(in, records, 64, &count))
                return read_outcome::hangup;
            for (DWORD k = 0; k < count; ++k)
                take_key(records[k]);
            return read_outcome::timeout;  // the keys, if any, are pending for the next look
        }
        case stream_kind::pipe: {
            for (DWORD slept = 0;;) {
                DWORD available = 0;
                if (!PeekNamedPipe(in, nullptr, 0, nullptr, &available, nullptr))
                    return read_outcome::hangup;  // the writer has gone
                if (available > 0) {
                    if (available < want)
                        want = available;
                    break;
                }
                if (slept >= wait_ms)
                    return read_outcome::timeout;
                Sleep(pipe_poll_ms);
                slept += pipe_poll_ms;
            }
            [[fallthrough]];
        }
        case stream_kind::file: {
            DWORD n = 0;
            if (!ReadFile(in, buffer, want, &n, nullptr) || n == 0)
                return read_outcome::hangup;  // the end of the file, or of the pipe
            got = n;
            return read_outcome::data;
        }
        }
        return read_outcome::hangup;
    }

    // A key pressed on the console, as the bytes that a terminal would send
    // for it in the door's code page; keys without a character (arrows,
    // shifts) send nothing.
    void take_key(const INPUT_RECORD& record)
    {
        if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown)
            return;
        wchar_t unit = record.Event.KeyEvent.uChar.UnicodeChar;
        if (unit == 0)
            return;
        wchar_t units[2] = {unit, 0};
        int length = 1;
        if (unit >= 0xD800 && unit < 0xDC00) {
            high_surrogate = unit;
            return;
        }
        if (unit >= 0xDC00 && unit < 0xE000) {
            if (!high_surrogate)
                return;
            units[0] = high_surrogate;
            units[1] = unit;
            length = 2;
        }
        high_surrogate = 0;
        char bytes[8];
        BOOL defaulted = FALSE;
        int n = WideCharToMultiByte(code_page, 0, units, length, bytes, sizeof bytes, nullptr,
                                    code_page == CP_UTF8 ? nullptr : &defaulted);
        if (n <= 0) {
            bytes[0] = '?';
            n = 1;
        }
        for (WORD repeat = record.Event.KeyEvent.wRepeatCount ? record.Event.KeyEvent.wRepeatCount : 1; repeat > 0;
             --repeat)
            pending.append(bytes, static_cast<std::size_t>(n));
    }

    bool write_all(std::string_view bytes) override
    {
        while (!bytes.empty()) {
            if (ended_by_signal)
                return false;
            int part = bytes.size() > 65536 ? 65536 : static_cast<int>(bytes.size());
            if (out_socket != INVALID_SOCKET) {
                int n = send(out_socket, bytes.data(), part, 0);
                if (n > 0) {
                    bytes.remove_prefix(static_cast<std::size_t>(n));
                    continue;
                }
                if (n < 0 && WSAGetLastError() == WSAEWOULDBLOCK) {
                    // A host that left the socket non-blocking: wait until it takes more.
                    fd_set writable;
                    FD_ZERO(&writable);
                    FD_SET(out_socket, &writable);
                    timeval wait{0, static_cast<long>(wait_slice_ms * 1000)};
                    if (select(0, nullptr, &writable, nullptr, &wait) >= 0)
                        continue;
                }
                return false;
            }
            DWORD n = 0;
            if (!WriteFile(out, bytes.data(), static_cast<DWORD>(part), &n, nullptr) || n == 0)
                return false;  // a broken pipe, a closed console
            bytes.remove_prefix(n);
        }
        return true;
    }

    bool speaks_telnet() const override { return telnet; }

    bool standard_error_is_caller() const override
    {
        if (in_kind == stream_kind::socket && !telnet_over_standard_streams)
            return same_stream(GetStdHandle(STD_ERROR_HANDLE), socket_handle);
        return standard_error_reaches_standard_streams();
    }
};

bool usable(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

}  // namespace

std::unique_ptr<caller_link> open_caller_link(const link_request& request, std::string& why)
{
    auto link = std::make_unique<windows_link>();
    link->code_page = request.utf8 ? CP_UTF8 : 437;
    if (!request.standard_streams) {
        if (request.socket > static_cast<std::uint64_t>(UINTPTR_MAX) - 1 ||
            (link->in_socket = own_socket(static_cast<SOCKET>(request.socket))) == INVALID_SOCKET) {
            why = "handle " + std::to_string(request.socket) + " is not an open socket";
            return nullptr;
        }
        link->socket_handle = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(request.socket));
        link->in_kind = stream_kind::socket;
        link->out_socket = link->in_socket;
        link->telnet = true;
    } else {
        link->in = GetStdHandle(STD_INPUT_HANDLE);
        link->out = GetStdHandle(STD_OUTPUT_HANDLE);
        DWORD mode = 0;
        if (!usable(link->in) || !usable(link->out) || GetFileType(link->in) == FILE_TYPE_UNKNOWN) {
            why = "standard input or output is not open";
            return nullptr;
        }
        if (GetConsoleMode(link->in, &mode)) {
            link->in_kind = stream_kind::console;
        } else if (GetFileType(link->in) == FILE_TYPE_PIPE) {
            // A socket is a pipe to GetFileType: a host may make the caller's
            // socket the standard handles.
            link->in_socket = own_socket(reinterpret_cast<SOCKET>(link->in));
            link->in_kind = link->in_socket != INVALID_SOCKET ? stream_kind::socket : stream_kind::pipe;
        }
        if (link->in_kind == stream_kind::socket) {
            link->telnet = link->telnet_over_standard_streams = true;
            if (link->out == link->in) {
                link->out_socket = link->in_socket;
            } else if (GetFileType(link->out) == FILE_TYPE_PIPE &&
                       (link->out_socket = own_socket(reinterpret_cast<SOCKET>(link->out))) != INVALID_SOCKET) {
                link->owns_out_socket = true;
            }
        }
        make_console_raw(link->in_kind == stream_kind::console ? link->in : nullptr, link->out, link->code_page);
    }
    InterlockedExchange(&ended_by_signal, 0);
    SetConsoleCtrlHandler(note_console_end, TRUE);
    return link;
}
