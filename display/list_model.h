// The files duv works on, and what their bytes hold: lines as the programs
// read them, the places of a rolling list, the entries of the BBS list.
//
// Everything here works on a whole file held in memory, so that a change
// can be made to the bytes of one entry and every other byte stays as it
// was: NUL bytes, a 0x1A and what follows it, lone CR line ends.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct updater_values;

// A file duv knows by its name, matched in any letter case.
struct known_file {
    std::string_view name;
    std::string_view lock_file;           // the lock of the program that writes it
    std::string_view program;             // that program's name
    const updater_values* rolling;        // a rolling list or its answer file; null for DUVBBS
    bool answer_file;
};

const known_file* list_file_named(std::string_view name);    // LINES.DAT, FILES.DAT, DUVBBS.ASC
const known_file* answer_file_named(std::string_view name);  // DUVINER.ASW, DUVFILE.ASW, DUVBBS.ASW
const std::vector<known_file>& known_files();

// One line as the programs' line reader finds it: its bytes are
// [start, end), its line end [end, next). The data ends at the first 0x1A.
struct text_line {
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t next = 0;
};
std::vector<text_line> split_lines(std::string_view bytes);
// The longest line the programs read: one byte more stops a run with error 5.
inline constexpr std::size_t longest_line = 32766;
// The line as the reader gives it: NUL bytes dropped.
std::string line_text(std::string_view bytes, const text_line& line);

// A rolling list's places: the lines after the five header lines, at most
// entry_count of them. `text` is the whole line as read.
struct place {
    std::size_t line = 0;  // index into the lines
    std::string text;
    bool empty = false;    // the bare entry prefix
};
inline constexpr int header_lines = 5;
std::vector<place> places_of(std::string_view bytes, const std::vector<text_line>& lines, int entry_count);
// The text after the entry prefix, or the whole line without one.
std::string_view entry_text(std::string_view line);

// A BBS list entry: three lines laid out as DUVBBS writes them. The fields
// are read at their byte offsets, with their padding.
struct bbs_entry {
    std::size_t line = 0;  // index of its first line
    std::string board_name, phone, sysop, software, baud;
};
std::vector<bbs_entry> bbs_entries_of(std::string_view bytes, const std::vector<text_line>& lines);
std::string without_padding(std::string_view field);

// The bytes with the lines [first, first + count) of `lines` taken out, or
// their contents given new bytes (one per line, the line ends kept where
// they stood). A lone CR followed by a new line beginning with LF becomes
// CR LF, so that the lines stay the lines they were.
std::string with_lines_removed(std::string_view bytes, const std::vector<text_line>& lines,
                               const std::vector<std::size_t>& removed);
std::string with_contents(std::string_view bytes, const std::vector<text_line>& lines, std::size_t first,
                          const std::vector<std::string>& contents);

// A list that lost lines made whole: its first lines given the texts of
// `header`, the lines after them kept as they are, and lines of `filler`
// added up to `count` lines, each new line ended CR LF (as is a kept last
// line that had no line end). What follows the data stays after it.
std::string with_lines_filled(std::string_view bytes, const std::vector<text_line>& lines,
                              const std::vector<std::string>& header, const std::string& filler, std::size_t count);

// Pipe codes ("|" and two digits) taken out.
std::string without_pipe_codes(std::string_view text);
// Code page 437 as UTF-8 with every control byte shown as its visible
// symbol (U+2400 and on), so that nothing reaches a terminal as a control.
std::string visible_utf8(std::string_view cp437);
// Whether the callers' rule would take anything out (it can stop the run, so
// inside `guarded` only).
bool has_control_bytes(std::string_view cp437);
