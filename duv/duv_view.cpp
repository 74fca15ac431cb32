// duv view: display files as callers see them, on a terminal, as an HTML
// page, as code page 437 with ANSI colours, or as a picture (drawn by
// duv-picture, a program of its own: picture.h).
#include "display.h"
#include "duv_command.h"
#include "duv_platform.h"
#ifdef DUV_HAVE_ANSILOVE
#include "picture.h"
#endif

int run_view(const arguments& args)
{
    parsed p = parse("view", args, {"--color", "--color=", "--html", "--ansi", "--png="});
    enum class colour_mode { automatic, always, never } colour = colour_mode::automatic;
    bool html = false, ansi = false;
    std::string png;
    for (const std::string& option : p.options) {
        if (option == "--html") {
            html = true;
        } else if (option == "--ansi") {
            ansi = true;
        } else if (option.starts_with("--png=")) {
            png = option_value(option, "--png");
        } else if (option == "--color" || option == "--color=always") {
            colour = colour_mode::always;
        } else if (option == "--color=never") {
            colour = colour_mode::never;
        } else if (option == "--color=auto") {
            colour = colour_mode::automatic;
        } else {
            usage_error("view", "unknown option '" + option + "'");
        }
    }
    if (int(html) + int(ansi) + int(!png.empty()) > 1)
        usage_error("view", "give one of --html, --ansi and --png");
    if (p.operands.empty())
        usage_error("view", "give at least one FILE");
    if (!png.empty() && p.operands.size() != 1)
        usage_error("view", "--png draws one FILE");
#ifndef DUV_HAVE_ANSILOVE
    if (!png.empty())
        fail("view: --png is not in this build of duv: it was built without libansilove");
#endif

    // Every file is read before anything is drawn: a failure gives no half page.
    std::vector<display_file> files;
    std::vector<std::string> failures;
    for (const std::string& name : p.operands) {
        std::string bytes, why;
        bool read = name == "-" ? read_standard_input(bytes, why) : read_whole(name, bytes, why);
        if (!read)
            failures.push_back((name == "-" ? "standard input" : name) + ": " + why);
        else
            files.push_back({name, read_display(bytes)});
    }
    if (!failures.empty())
        fail(failures);

    std::string out;
    if (html) {
        out = html_page(files);
    } else if (ansi || !png.empty()) {
        for (const display_file& file : files)
            out += draw_ansi(file.pieces);
    } else {
        bool terminal = output_is_terminal();
        bool use_colour = colour == colour_mode::always || (colour == colour_mode::automatic && terminal);
        for (const display_file& file : files)
            out += draw_for_terminal(file.pieces, use_colour, terminal);
    }
#ifdef DUV_HAVE_ANSILOVE
    if (!png.empty()) {
        std::string why;
        picture_outcome drawn = write_picture(out, png, why);
        if (drawn == picture_outcome::failed)
            fail(why);
        // duv-picture's own line said why.
        if (drawn == picture_outcome::reported)
            throw duv_exit{exit_failed, {}, {}};
        return exit_done;
    }
#endif
    // Code page 437 goes as bytes, as a host or a terminal of the board's takes it.
    if (ansi)
        print_bytes(out);
    else
        print(out);
    return exit_done;
}
