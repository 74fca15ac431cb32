// The door's Windows side: the caller's connection over the console's
// standard streams or an inherited WinSock socket, the end of a session on
// a console's close, and the log's append.
//
// Not built yet beyond the log: every connection is refused with a clear
// message, so that duv.exe builds and says so.
#include "door_platform.h"

#include <cstdio>
#include <ctime>

std::unique_ptr<caller_link> open_caller_link(const link_request&, std::string& why)
{
    why = "the door's connection is not built for Windows yet";
    return nullptr;
}

bool standard_error_reaches_standard_streams() { return false; }

bool append_to_log(const std::string& path, std::string_view line, std::string& why)
{
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (!file) {
        why = "cannot be opened";
        return false;
    }
    std::string whole(line);
    whole += "\r\n";
    bool written = std::fwrite(whole.data(), 1, whole.size(), file) == whole.size();
    written = std::fclose(file) == 0 && written;
    if (!written)
        why = "cannot be written";
    return written;
}

std::string local_time_stamp()
{
    std::time_t now = std::time(nullptr);
    char text[32] = "";
    if (const std::tm* parts = std::localtime(&now))
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", parts);
    return text;
}
