// Display files as callers see them: code page 437 text with pipe colour
// codes ("|09") and a few ANSI escape sequences, all of which the host BBS
// passes on to the caller's screen.
//
// A file is read into pieces (text, line ends, colour changes, screen
// controls) and drawn for a terminal, as a standalone HTML page, or as code
// page 437 with ANSI colours for hosts and terminals that know no pipe
// codes. Only the escape sequences that the list headers use are kept, and
// no other control byte: a display file holds text that callers typed, and
// must not be able to drive the sysop's terminal.
#pragma once

#include <string>
#include <string_view>
#include <vector>

enum class piece_kind { text, line_end, pipe_colour, sgr, clear_screen, wrap_on };

struct piece {
    piece_kind kind;
    std::string bytes;  // text: code page 437; sgr: its parameters, digits and ';' only
    int code = 0;       // pipe_colour: 0 to 23
};

struct display_file {
    std::string name;
    std::vector<piece> pieces;
};

std::vector<piece> read_display(std::string_view bytes);

// UTF-8 for a terminal or a pipe: colours as SGR when asked for, the screen
// controls only when the output is a terminal.
std::string draw_for_terminal(const std::vector<piece>& pieces, bool colour, bool terminal);
std::string html_page(const std::vector<display_file>& files);
// Code page 437 with CR LF line ends, the pipe codes as ANSI colours.
std::string draw_ansi(const std::vector<piece>& pieces);
// Code page 437 with CR LF line ends and nothing else: no colour, no screen
// control, for a caller whose terminal takes plain text.
std::string draw_plain(const std::vector<piece>& pieces);
