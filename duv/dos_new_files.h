// A DOS board's tree, as a sysop on Linux reaches it where DOSBox mounts it.
//
// A DOS run of the programs writes a file's new contents beside it under the
// name with a "$" for its extension's first letter ("LINES.$AT"), removes
// the name and renames the new file; one that stopped between the two
// leaves the new file alone, whole, for the next run to put in place. duv
// runs with a rename that replaces, whose own new files (".LINES.DAT.new")
// may be torn and are never taken for their names; a DOS one is, as the
// programs' next DOS run would take it, and only for the files duv knows.
#pragma once

#include <string>
#include <string_view>

#include "duv_command.h"

// In the current directory: the DOS new file beside `name`, found by the
// programs' name rules, or "" where there is none.
std::string dos_new_file(std::string_view name);

// Inside `guarded`, in the target's directory, before its file is read or
// written: a DOS new file whose name is gone takes the name's place, under
// the program's lock (taken here unless `locked`). A new file beside its
// name stays for the programs' next run, which removes it.
void roll_forward(const target& t, bool locked);
