// The door's Windows side around the connection: WinSock's start and a
// socket of the door's own, whether two standard handles are one stream,
// the log's append and its time stamp. The connection itself is
// door_link_windows.cpp's.
#include "door_platform.h"
#include "windows_door_side.h"

#include <cstdio>
#include <cstring>

#include "windows/windows_side.h"

SOCKET own_socket(SOCKET handle)
{
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started || handle == INVALID_SOCKET)
        return INVALID_SOCKET;
    WSAPROTOCOL_INFOW info{};
    if (WSADuplicateSocketW(handle, GetCurrentProcessId(), &info) != 0)
        return INVALID_SOCKET;
    return WSASocketW(FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, &info, 0, 0);
}

namespace {

bool usable(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

// A socket's own address and its peer's, as bytes; false for what is no socket.
bool socket_ends(HANDLE handle, std::string& ends)
{
    if (GetFileType(handle) != FILE_TYPE_PIPE)
        return false;
    SOCKET own = own_socket(reinterpret_cast<SOCKET>(handle));
    if (own == INVALID_SOCKET)
        return false;
    sockaddr_storage here{}, there{};
    int here_size = sizeof here, there_size = sizeof there;
    bool known = getsockname(own, reinterpret_cast<sockaddr*>(&here), &here_size) == 0 &&
                 getpeername(own, reinterpret_cast<sockaddr*>(&there), &there_size) == 0;
    closesocket(own);
    if (known)
        ends.assign(reinterpret_cast<const char*>(&here), static_cast<std::size_t>(here_size))
            .append(reinterpret_cast<const char*>(&there), static_cast<std::size_t>(there_size));
    return known;
}

}  // namespace

bool same_stream(HANDLE a, HANDLE b)
{
    if (!usable(a) || !usable(b))
        return false;
    if (a == b)
        return true;
    DWORD mode = 0;
    if (GetConsoleMode(a, &mode) && GetConsoleMode(b, &mode))
        return true;
    std::string ends_a, ends_b;
    return socket_ends(a, ends_a) && socket_ends(b, ends_b) && ends_a == ends_b;
}

bool standard_error_reaches_standard_streams()
{
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    return same_stream(error, GetStdHandle(STD_INPUT_HANDLE)) || same_stream(error, GetStdHandle(STD_OUTPUT_HANDLE));
}

namespace {

// A path in the runtime's form, "/C:/BBS/MISC/DUVDOOR.LOG", as Windows
// takes it: "C:\BBS\MISC\DUVDOOR.LOG".
bool native_path(std::string path, std::wstring& wide)
{
    if (path.size() >= 3 && path[0] == '/' && path[2] == ':')
        path.erase(0, 1);
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return to_wide(path, wide);
}

}  // namespace

bool append_to_log(const std::string& path, std::string_view line, std::string& why)
{
    std::wstring wide;
    if (!native_path(path, wide)) {
        why = "the name is not UTF-8";
        return false;
    }
    // Append access alone: the system puts every write at the end of the
    // file, so that two doors logging at once both land whole.
    HANDLE log = CreateFileW(wide.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == INVALID_HANDLE_VALUE) {
        why = std::string(failure_name(failure_from_win32(GetLastError())));
        return false;
    }
    std::string whole(line);
    whole += "\r\n";
    DWORD written = 0;
    bool whole_written = WriteFile(log, whole.data(), static_cast<DWORD>(whole.size()), &written, nullptr) &&
                         written == whole.size();
    if (!whole_written)
        why = std::string(failure_name(failure_from_win32(GetLastError())));
    if (!CloseHandle(log) && whole_written) {
        why = std::string(failure_name(failure_from_win32(GetLastError())));
        whole_written = false;
    }
    return whole_written;
}

std::string local_time_stamp()
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond);
    return text;
}
