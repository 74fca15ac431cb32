// Files outside the programs' name rules (a message base, the tosser's
// inbound, DUVNET.INI): opened by the path as given, through the seam.
#pragma once

#include <cstdint>
#include <string>

#include "platform.h"

// An open file, closed when it goes.
struct seam_file {
    int handle = -1;
    seam_file() = default;
    seam_file(const seam_file&) = delete;
    seam_file& operator=(const seam_file&) = delete;
    ~seam_file()
    {
        if (handle >= 0)
            os().close(handle);
    }
};

// "No such file or directory" and the like, for messages.
std::string failure_words(failure kind);
// The size of an open file; the failure, or none.
failure size_of(int handle, std::int64_t& size);
// `count` bytes at `offset`; a short file is io_error.
failure read_at(int handle, std::int64_t offset, std::size_t count, std::string& bytes);
// A whole file by its path.
failure read_file(const std::string& path, std::string& bytes);
// The path with its extension: the given case, else upper case
// ("wall" + ".jhr", else "wall.JHR"), whichever is there; "" when neither is.
std::string with_extension(const std::string& stem, const std::string& lower_extension);
