// Names: what `open_file` makes of a name the program gives.
//
// A name's components (separated by "/" or a backslash) are upper-cased and
// cut to 8.3, then each is looked up in its directory: an entry equal to it
// wins, else the first in byte order that differs only in letter case, so
// that "lines.dat" and "LINES.DAT" are one file. A name that does not start
// at the root is taken from the current directory, as the platform gives
// it and as last asked for.
#pragma once

#include <string>
#include <string_view>

#include "platform.h"

struct completed_name {
    std::string path;
    bool device = false;  // a device name such as "COM1:"
    int error = 0;        // the run-time error of a name that the rules refuse
    // What the name's own last component was found to be, where it was looked at.
    bool entry_known = false;
    file_status entry;
};

completed_name complete(std::string_view name);

// The directory part of a full path ("/" for a file at the root), and the last component.
std::string directory_of(const std::string& path);
std::string base_of(const std::string& path);
