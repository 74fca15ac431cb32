// A display file as a picture, drawn by duv-picture: a small program of its
// own, linked with libansilove, which duv runs. duv itself links no picture
// library, so that it starts as fast as the programs (its libraries would
// cost a start more than a whole run of DUVINER). duv-picture lies beside
// duv in the build tree and at its installed place (DUV_PICTURE_DIRECTORY,
// from duv's own directory); a build without libansilove has none.
#pragma once

#include <string>

enum class picture_outcome {
    drawn,
    failed,    // `why` says why, as duv's message ("OUT.png: ...")
    reported,  // duv-picture has said why on standard error, as duv would
};

// Draws the ANSI bytes into the PNG file `png_path`.
picture_outcome write_picture(const std::string& ansi, const std::string& png_path, std::string& why);
