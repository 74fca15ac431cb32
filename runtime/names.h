// Names: what `open_file` makes of a name the program gives.
//
// A name's components (separated by "/" or a backslash) are upper-cased and
// cut to 8.3, then each is looked up in its directory: an entry equal to it
// wins, else the first in byte order that differs only in letter case, so
// that "lines.dat" and "LINES.DAT" are one file. A name may begin with a
// drive ("C:"); the platform says where that drive's root and current
// directory are (where there is one tree, the drive names no other). A name
// that does not start at the root is taken from its drive's current
// directory, as the platform gives it; the current drive's is kept as last
// asked for. ".." never climbs above the root.
#pragma once

#include <string>
#include <string_view>

#include "platform.h"
#include "where.h"

// The full path that `open_file` makes of a name: the current directory,
// then the name's components upper-cased and cut to 8.3, each looked up in
// its directory ignoring letter case. Raises 52, 64 or 68 as `open_file` would.
std::string complete_name(std::string_view name, where at = where::current());
// The same without a stop: "" for a name that the rules refuse.
std::string complete_name_quietly(std::string_view name);
// Names are completed against the current directory as last asked for;
// whatever changes the directory calls this.
void forget_current_directory();

// For the runtime's own files: a name completed without a stop.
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
// Where names are 8.3, the new file beside a name: its extension's first
// letter becomes "$" ("LINES.$AT", "AUTO.$NU"); a name without an extension
// gets ".$".
std::string dollar_name(const std::string& base);
