// The one portable table from platform failures to run-time errors.
//
// Every platform call that can fail gives a failure kind (platform.h); the
// runtime's files turn kind, site and mode into the run-time error that the
// program stops with here, and nowhere else. A platform's own side only
// turns its native errors into kinds.
#pragma once

#include "file_mode.h"
#include "platform.h"

// Where a platform failure happened.
enum class failure_site {
    open,      // opening an existing name, by mode (and looking at its directory)
    create,    // creating a missing name for output or append
    read,
    write,     // writing and cutting
    flush,     // a file's or a directory's contents to the disk
    close,
    seek,
    rename,    // the new file over the name
    lock,      // the run's lock on its lock file
    run,       // starting a command
};

// The run-time error for a platform call's result at `site`, `mode` being
// the channel's (an open follows the open-failure table by mode); 0 when
// the run goes on: the call went well, or a lock that the file system
// does not have.
int error_for(failure kind, failure_site site, file_mode mode);
