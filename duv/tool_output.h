// Writing a whole byte string to the temporary file a picture is drawn
// from (standard output and standard error go through duv_platform.h).
#pragma once

#include <cerrno>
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
