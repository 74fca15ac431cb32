// A display file as a picture: the ANSI form of its bytes rendered by
// libansilove in the 80-column VGA look, 8 pixels by 16 a character cell.
// Built only where the build found the library.
#pragma once

#include <string>

// Writes the PNG; false with the reason in `why`.
bool write_picture(const std::string& ansi, const std::string& png_path, std::string& why);
