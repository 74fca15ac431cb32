// What the sysop's tools share: writing whole byte strings to a descriptor
// and plain error messages, "duvview: LINES.DAT: No such file or directory".
#pragma once

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include <unistd.h>

// All of `bytes` to `handle`; false with errno set when that cannot be done.
inline bool write_all(int handle, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t put = write(handle, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            if (put == 0)
                errno = ENOSPC;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

// A message on standard error; there is nowhere to report a failure of that.
inline void say(std::string_view text)
{
    write_all(2, text);
}

inline void complain(std::string_view tool, const std::string& what, int error)
{
    say(std::string(tool) + ": " + what + ": " + std::strerror(error) + "\n");
}
