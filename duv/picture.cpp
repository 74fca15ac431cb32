// A display file as a picture, through libansilove.
//
// The library reads its input from a file by name, so the ANSI bytes go
// into a private temporary file first, which is removed again.
#include "picture.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <ansilove.h>
#include <unistd.h>

#include "tool_output.h"

bool write_picture(const std::string& ansi, const std::string& png_path, std::string& why)
{
    const char* directory = std::getenv("TMPDIR");
    std::string temporary = std::string(directory && *directory ? directory : "/tmp") + "/duv-view-XXXXXX";
    int handle = mkstemp(temporary.data());
    if (handle < 0) {
        why = std::string("no temporary file: ") + std::strerror(errno);
        return false;
    }
    bool written = write_all(handle, ansi);
    int error = errno;
    close(handle);
    if (!written) {
        unlink(temporary.c_str());
        why = std::string("no temporary file: ") + std::strerror(error);
        return false;
    }

    ansilove_ctx context{};
    ansilove_options options{};
    bool done = ansilove_init(&context, &options) == 0 && ansilove_loadfile(&context, temporary.c_str()) == 0;
    if (done) {
        options.font = ANSILOVE_FONT_CP437;
        options.bits = 8;  // 8-pixel cells: 640 pixels for 80 columns
        options.columns = 80;
        done = ansilove_ansi(&context, &options) == 0 && ansilove_savefile(&context, png_path.c_str()) == 0;
    }
    if (!done)
        why = ansilove_error(&context);
    ansilove_clean(&context);
    unlink(temporary.c_str());
    return done;
}
