// The line editor: one line typed by the caller, echoed as it is typed.
//
// Backspace and delete take back one byte; Enter ends the line; control
// bytes and escape sequences are ignored (the keys have taken them out).
// Bytes past the limit are not taken and not echoed.
#pragma once

#include <cstddef>
#include <string>

#include "caller.h"

// False once the session has ended; `line` then holds what was typed.
bool edit_line(caller& c, std::size_t limit, std::string& line);
