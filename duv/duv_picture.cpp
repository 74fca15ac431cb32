// duv-picture: the drawing behind `duv view --png`, a program of its own so
// that duv links no picture library (duv/picture.h says why). duv runs it
// with the ANSI bytes in a file and the PNG's path:
//
//   duv-picture ANSI-FILE OUT.png
//
// It draws the bytes with libansilove in the 80-column VGA look, 8 pixels
// by 16 a character cell, and ends with 0; or it says why not on standard
// error, in duv's words, and ends with 1 (2 for a wrong command line).
#include <cstdio>

#include <ansilove.h>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: duv-picture ANSI-FILE OUT.png\n(run by duv view --png)\n", stderr);
        return 2;
    }
    ansilove_ctx context{};
    ansilove_options options{};
    bool done = ansilove_init(&context, &options) == 0 && ansilove_loadfile(&context, argv[1]) == 0;
    if (done) {
        options.font = ANSILOVE_FONT_CP437;
        options.bits = 8;  // 8-pixel cells: 640 pixels for 80 columns
        options.columns = 80;
        done = ansilove_ansi(&context, &options) == 0 && ansilove_savefile(&context, argv[2]) == 0;
    }
    if (!done)
        std::fprintf(stderr, "duv: %s: %s\n", argv[2], ansilove_error(&context));
    ansilove_clean(&context);
    return done ? 0 : 1;
}
