// Display files as callers see them: reading the pieces and drawing them,
// for duv view and for the door.
#include "display.h"

#include <algorithm>
#include <array>

#include "cp437.h"

namespace {

// The caller's screen is 80 columns wide and wraps long lines.
constexpr int screen_columns = 80;

// DOS numbers colours blue-green-red, ANSI red-green-blue: 1 and 4, 3 and 6
// trade places. The swap is its own inverse, so one table serves both ways.
constexpr std::array<int, 8> swap_dos_ansi = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr std::array<std::string_view, 16> dos_palette = {
    "#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
    "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF"};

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

}  // namespace

std::vector<piece> read_display(std::string_view bytes)
{
    std::vector<piece> pieces;
    std::string run;  // text not yet made a piece
    int column = 0;
    auto end_run = [&] {
        if (!run.empty())
            pieces.push_back({piece_kind::text, run});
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

namespace {

std::string sgr(int number) { return "\x1B[" + std::to_string(number) + "m"; }

std::string pipe_sgr(int code)
{
    if (code < 8)
        return sgr(30 + swap_dos_ansi[static_cast<std::size_t>(code)]);
    if (code < 16)
        return sgr(90 + swap_dos_ansi[static_cast<std::size_t>(code - 8)]);
    return sgr(40 + swap_dos_ansi[static_cast<std::size_t>(code - 16)]);
}

}  // namespace

std::string draw_for_terminal(const std::vector<piece>& pieces, bool colour, bool terminal)
{
    std::string out;
    bool coloured = false;
    for (const piece& p : pieces) {
        switch (p.kind) {
        case piece_kind::text: out += cp437_to_utf8(p.bytes); break;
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

namespace {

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
            for (std::size_t i = 0; i < p.bytes.size(); ++i) {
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
                append_escaped(out, cp437_to_utf8(std::string_view(p.bytes).substr(i, 1)));
                ++column;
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

}  // namespace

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


std::string draw_ansi(const std::vector<piece>& pieces)
{
    // Each pipe colour is sent as the whole state, reset first, with the
    // bright colours as bold: the form that every ANSI reader knows.
    auto state = [](const attribute& a) {
        std::string out = "\x1B[0;";
        if (a.fg >= 8)
            out += "1;";
        out += std::to_string(30 + swap_dos_ansi[static_cast<std::size_t>(a.fg & 7)]) + ";" +
               std::to_string(40 + swap_dos_ansi[static_cast<std::size_t>(a.bg)]) + "m";
        return out;
    };
    std::string out;
    attribute now;
    bool coloured = false;
    for (const piece& p : pieces) {
        switch (p.kind) {
        case piece_kind::text: out += p.bytes; break;
        case piece_kind::line_end: out += "\r\n"; break;
        case piece_kind::pipe_colour:
            if (p.code < 16) {
                now.fg = p.code;
                now.bold = p.code >= 8;
            } else {
                now.bg = p.code - 16;
            }
            out += state(now);
            coloured = true;
            break;
        case piece_kind::sgr:
            apply_sgr(now, p.bytes);
            out += "\x1B[" + p.bytes + "m";
            coloured = true;
            break;
        case piece_kind::clear_screen: out += "\x1B[2J"; break;
        case piece_kind::wrap_on: out += "\x1B[?7h"; break;
        }
    }
    if (coloured)
        out += "\x1B[0m";
    return out;
}

std::string draw_plain(const std::vector<piece>& pieces)
{
    std::string out;
    for (const piece& p : pieces) {
        if (p.kind == piece_kind::text)
            out += p.bytes;
        else if (p.kind == piece_kind::line_end)
            out += "\r\n";
    }
    return out;
}
