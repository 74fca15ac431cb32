// duvview: shows a display file as a caller of the host BBS sees it.
//
// Display files are code page 437 text with pipe colour codes ("|09") and a
// few ANSI escape sequences, all of which the host BBS passes on to the
// caller's screen. The viewer reads a file into pieces (text already turned
// into UTF-8 by the code page 437 table of cp437.h, line ends, colour changes, screen
// controls) and draws them for a terminal or as a standalone HTML page.
//
// Only the escape sequences that the list headers use go on to a terminal,
// and no other control byte does: a display file holds text that callers
// typed, and must not be able to drive the sysop's terminal.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "cp437.h"
#include "tool_output.h"

namespace {

constexpr std::string_view usage =
    "usage: duvview [--color=auto|always|never] [--html] FILE...\n"
    "Shows display files (code page 437, pipe colour codes) as callers see them;\n"
    "FILE \"-\" is standard input. --html writes a standalone HTML page instead.\n";

// The caller's screen is 80 columns wide and wraps long lines.
constexpr int screen_columns = 80;

enum class piece_kind { text, line_end, pipe_colour, sgr, clear_screen, wrap_on };

struct piece {
    piece_kind kind;
    std::string bytes;  // text: UTF-8; sgr: its parameters, digits and ';' only
    int code = 0;       // pipe_colour: 0 to 23
};

struct display_file {
    std::string name;
    std::vector<piece> pieces;
};

// DOS numbers colours blue-green-red, ANSI red-green-blue: 1 and 4, 3 and 6
// trade places. The swap is its own inverse, so one table serves both ways.
constexpr std::array<int, 8> swap_dos_ansi = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr std::array<std::string_view, 16> dos_palette = {
    "#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
    "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF"};

void complain(const std::string& what, int error)
{
    ::complain("duvview", what, error);
}

// The whole file, or false with errno set.
bool read_all(const std::string& name, std::string& bytes)
{
    int handle = name == "-" ? 0 : open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (handle < 0)
        return false;
    std::array<char, 65536> block;
    bool ok = true;
    for (;;) {
        ssize_t got = read(handle, block.data(), block.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ok = false;
            break;
        }
        if (got == 0)
            break;
        bytes.append(block.data(), static_cast<std::size_t>(got));
    }
    int error = errno;
    if (handle != 0)
        close(handle);
    errno = error;
    return ok;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// An escape sequence at bytes[start] (ESC): the sequences that list headers
// hold become pieces, any other is dropped whole. Gives the index of the
// sequence's last byte.
std::size_t read_escape(std::string_view bytes, std::size_t start, std::vector<piece>& pieces)
{
    if (start + 1 >= bytes.size() || bytes[start + 1] != '[')
        return start;  // a lone ESC: dropped
    std::size_t at = start + 2;
    std::size_t parameters_end = at;
    while (parameters_end < bytes.size() && bytes[parameters_end] >= 0x30 && bytes[parameters_end] <= 0x3F)
        ++parameters_end;
    std::size_t final_at = parameters_end;
    while (final_at < bytes.size() && bytes[final_at] >= 0x20 && bytes[final_at] <= 0x2F)
        ++final_at;
    if (final_at >= bytes.size() || bytes[final_at] < 0x40 || bytes[final_at] > 0x7E)
        return final_at - 1;  // broken off: drop what was read, go on at the byte that broke it
    std::string_view parameters = bytes.substr(at, parameters_end - at);
    bool plain = final_at == parameters_end;
    char final = bytes[final_at];
    bool numbers = std::all_of(parameters.begin(), parameters.end(),
                               [](char c) { return is_digit(c) || c == ';'; });
    if (plain && final == 'm' && numbers)
        pieces.push_back({piece_kind::sgr, std::string(parameters)});
    else if (plain && final == 'J' && parameters == "2")
        pieces.push_back({piece_kind::clear_screen, {}});
    else if (plain && final == 'h' && parameters == "?7")
        pieces.push_back({piece_kind::wrap_on, {}});
    return final_at;
}

std::vector<piece> read_display(std::string_view bytes)
{
    std::vector<piece> pieces;
    std::string run;  // code page 437 text not yet converted
    int column = 0;
    auto end_run = [&] {
        if (!run.empty())
            pieces.push_back({piece_kind::text, cp437_to_utf8(run)});
        run.clear();
    };
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        unsigned char byte = static_cast<unsigned char>(bytes[i]);
        if (byte == 0x1A)
            break;  // the DOS end of text; anything after it is not shown
        if (byte == '\n') {
            end_run();
            pieces.push_back({piece_kind::line_end, {}});
            column = 0;
        } else if (byte == '|' && i + 2 < bytes.size() && is_digit(bytes[i + 1]) && is_digit(bytes[i + 2])) {
            // Every pipe code takes no column; only 00 to 23 are colours.
            int code = (bytes[i + 1] - '0') * 10 + (bytes[i + 2] - '0');
            i += 2;
            end_run();
            if (code <= 23)
                pieces.push_back({piece_kind::pipe_colour, {}, code});
        } else if (byte == 0x1B) {
            end_run();
            std::size_t before = pieces.size();
            i = read_escape(bytes, i, pieces);
            if (pieces.size() > before && pieces.back().kind == piece_kind::clear_screen)
                column = 0;  // the clear also puts the cursor home
        } else if (byte == '\t') {
            int spaces = 8 - column % 8;
            run.append(static_cast<std::size_t>(spaces), ' ');
            column += spaces;
        } else if (byte >= 0x20 && byte != 0x7F) {
            run += static_cast<char>(byte);
            ++column;
        }
        // Every other control byte (the CR of a line end, NUL, BEL, ...) shows nothing.
    }
    end_run();
    return pieces;
}

std::string sgr(int number) { return "\x1B[" + std::to_string(number) + "m"; }

std::string pipe_sgr(int code)
{
    if (code < 8)
        return sgr(30 + swap_dos_ansi[static_cast<std::size_t>(code)]);
    if (code < 16)
        return sgr(90 + swap_dos_ansi[static_cast<std::size_t>(code - 8)]);
    return sgr(40 + swap_dos_ansi[static_cast<std::size_t>(code - 16)]);
}

// For a terminal (or a pipe): colours as SGR when asked for, the screen
// controls only when the output really is a terminal.
std::string draw_for_terminal(const std::vector<piece>& pieces, bool colour, bool terminal)
{
    std::string out;
    bool coloured = false;
    for (const piece& p : pieces) {
        switch (p.kind) {
        case piece_kind::text: out += p.bytes; break;
        case piece_kind::line_end: out += '\n'; break;
        case piece_kind::pipe_colour:
            if (colour) {
                out += pipe_sgr(p.code);
                coloured = true;
            }
            break;
        case piece_kind::sgr:
            if (colour) {
                out += "\x1B[" + p.bytes + "m";
                coloured = true;
            }
            break;
        case piece_kind::clear_screen:
            if (terminal)
                out += "\x1B[2J\x1B[H";  // and home, as the caller's screen does
            break;
        case piece_kind::wrap_on:
            if (terminal)
                out += "\x1B[?7h";
            break;
        }
    }
    if (coloured)
        out += "\x1B[0m";
    return out;
}

// The caller's screen colours: foreground 0 to 15 on background 0 to 7.
struct attribute {
    int fg = 7;
    int bg = 0;
    bool bold = false;  // SGR 1: the ANSI colours 30 to 37 come bright
};

bool same_colours(const attribute& a, const attribute& b) { return a.fg == b.fg && a.bg == b.bg; }

void apply_sgr(attribute& a, std::string_view parameters)
{
    for (;;) {
        std::size_t end = std::min(parameters.find(';'), parameters.size());
        int n = 0;
        for (char c : parameters.substr(0, end))
            n = std::min(n * 10 + (c - '0'), 1000);
        if (n == 0) {
            a = {};
        } else if (n == 1) {
            a.bold = true;
            a.fg |= 8;
        } else if (n == 22) {
            a.bold = false;
            a.fg &= 7;
        } else if (n >= 30 && n <= 37) {
            a.fg = swap_dos_ansi[static_cast<std::size_t>(n - 30)] + (a.bold ? 8 : 0);
        } else if (n == 39) {
            a.fg = a.bold ? 15 : 7;
        } else if (n >= 40 && n <= 47) {
            a.bg = swap_dos_ansi[static_cast<std::size_t>(n - 40)];
        } else if (n == 49) {
            a.bg = 0;
        } else if (n >= 90 && n <= 97) {
            a.fg = swap_dos_ansi[static_cast<std::size_t>(n - 90)] + 8;
        } else if (n >= 100 && n <= 107) {
            a.bg = swap_dos_ansi[static_cast<std::size_t>(n - 100)];  // 16 colours: no bright backgrounds
        }
        if (end == parameters.size())
            return;
        parameters.remove_prefix(end + 1);
    }
}

void append_escaped(std::string& out, std::string_view text)
{
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
}

// The picture of one file as the inside of a <pre>, one span per colour run.
// Long lines wrap at the screen's edge as on the caller's screen; a clear
// drops what was drawn before it.
std::string draw_html_screen(const std::vector<piece>& pieces)
{
    std::string out;
    attribute now;
    attribute shown;  // the colours of the text last written: a span's, or the page's own
    bool in_span = false;
    int column = 0;
    auto close_span = [&] {
        if (in_span)
            out += "</span>";
        in_span = false;
    };
    for (const piece& p : pieces) {
        switch (p.kind) {
        case piece_kind::text:
            for (std::size_t i = 0; i < p.bytes.size();) {
                std::size_t length = 1;
                while (i + length < p.bytes.size() && (p.bytes[i + length] & 0xC0) == 0x80)
                    ++length;
                if (column == screen_columns) {
                    out += '\n';
                    column = 0;
                }
                if (!same_colours(now, shown)) {
                    close_span();
                    if (!same_colours(now, attribute{})) {
                        out += "<span class=\"f" + std::to_string(now.fg) + " b" + std::to_string(now.bg) + "\">";
                        in_span = true;
                    }
                    shown = now;
                }
                append_escaped(out, std::string_view(p.bytes).substr(i, length));
                ++column;
                i += length;
            }
            break;
        case piece_kind::line_end:
            out += '\n';
            column = 0;
            break;
        case piece_kind::pipe_colour:
            if (p.code < 16)
                now.fg = p.code;
            else
                now.bg = p.code - 16;
            break;
        case piece_kind::sgr: apply_sgr(now, p.bytes); break;
        case piece_kind::clear_screen:
            out.clear();
            in_span = false;
            shown = {};
            column = 0;
            break;
        case piece_kind::wrap_on: break;  // the page always wraps at the edge
        }
    }
    close_span();
    return out;
}

std::string html_page(const std::vector<display_file>& files)
{
    std::string title;
    for (const display_file& file : files)
        title += (title.empty() ? "" : ", ") + file.name;
    std::string out =
        "<!DOCTYPE html>\n"
        "<html lang=\"en\">\n"
        "<head>\n"
        "<meta charset=\"utf-8\">\n"
        "<title>";
    append_escaped(out, title);
    out += "</title>\n"
           "<style>\n"
           "body { margin: 1em; background: #000000; }\n"
           "pre.screen { margin: 0 0 1em 0; width: 80ch; font-family: monospace; font-size: 16px;"
           " line-height: 1; color: #AAAAAA; background: #000000; }\n";
    for (std::size_t i = 0; i < dos_palette.size(); ++i)
        out += ".f" + std::to_string(i) + " { color: " + std::string(dos_palette[i]) + "; }\n";
    for (std::size_t i = 0; i < 8; ++i)
        out += ".b" + std::to_string(i) + " { background: " + std::string(dos_palette[i]) + "; }\n";
    out += "</style>\n"
           "</head>\n"
           "<body>\n";
    for (const display_file& file : files) {
        // A line end right after <pre> is dropped by the HTML parser: this one
        // goes, so that an empty first line of the picture stays.
        out += "<pre class=\"screen\">\n";
        out += draw_html_screen(file.pieces);
        out += "</pre>\n";
    }
    out += "</body>\n"
           "</html>\n";
    return out;
}

enum class colour_mode { automatic, always, never };

}  // namespace

int main(int argc, char** argv)
{
    colour_mode colour = colour_mode::automatic;
    bool html = false;
    std::vector<std::string> names;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (options_done || arg == "-" || !arg.starts_with('-')) {
            names.emplace_back(arg);
        } else if (arg == "--") {
            options_done = true;
        } else if (arg == "--html") {
            html = true;
        } else if (arg == "--color" || arg == "--color=always") {
            colour = colour_mode::always;
        } else if (arg == "--color=never") {
            colour = colour_mode::never;
        } else if (arg == "--color=auto") {
            colour = colour_mode::automatic;
        } else if (arg == "--help") {
            return write_all(1, usage) ? 0 : 1;
        } else {
            say("duvview: unknown option '" + std::string(arg) + "'\n");
            say(usage);
            return 2;
        }
    }
    if (names.empty()) {
        say(usage);
        return 2;
    }

    // Every file is read before anything is drawn: a failure gives no half page.
    std::vector<display_file> files;
    bool failed = false;
    for (const std::string& name : names) {
        std::string bytes;
        if (!read_all(name, bytes)) {
            complain(name == "-" ? "standard input" : name, errno);
            failed = true;
            continue;
        }
        files.push_back({name, read_display(bytes)});
    }
    if (failed)
        return 1;

    bool terminal = isatty(1) == 1;
    std::string out;
    if (html) {
        out = html_page(files);
    } else {
        bool use_colour = colour == colour_mode::always || (colour == colour_mode::automatic && terminal);
        for (const display_file& file : files)
            out += draw_for_terminal(file.pieces, use_colour, terminal);
    }
    if (!write_all(1, out)) {
        complain("standard output", errno);
        return 1;
    }
    return 0;
}
