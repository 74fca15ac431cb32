// The owner of a file that duv makes anew, where files have owners: not the
// sysop that ran duv (root, as often as not) but the user as whom the host
// runs the programs, which must write the file.
#pragma once

#include <string_view>

// In the current directory, right after duv made `name` (no file was
// there): gives it the owner and group of `answer_file`, which the host
// writes, or where there is none yet, of the directory. Only root may; for
// anyone else the file stays the one that made it, as a new file would.
void give_board_owner(std::string_view name, std::string_view answer_file);
