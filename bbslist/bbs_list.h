// The BBS list updater, DUVBBS: the whole program but its one-line main.
//
// The host BBS appends a caller's 24 answer lines to "DUVBBS.ASW". The
// program keeps the last complete record, fits each line to its width in
// `field_width` as it is read (a shown field first loses the caller's
// control bytes), and, unless line 24 is an end marker,
// appends a three-line box to "DUVBBS.ASC" when line 24 confirms and then
// overwrites the answer file with the reset record.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "line_file.h"

inline constexpr int record_lines = 24;

inline constexpr std::string_view bbs_answer_file = "DUVBBS.ASW";
inline constexpr std::string_view bbs_list_file = "DUVBBS.ASC";
// Held for the run so that two runs at once do not both take one answer.
inline constexpr std::string_view bbs_lock_file = "DUVBBS.LCK";

// Line 24 is tested for both, case-sensitively: its first byte, its last three.
inline constexpr std::string_view closing_end_marker = "e";
inline constexpr std::string_view closing_confirmation = "YES";

// The reset record: 23 lines of hyphens, then "endoffile" without a line end.
inline constexpr std::string_view reset_line = "------";
inline constexpr std::string_view reset_last = "endoffile";

// The entry's texts around the fields; "\xB3" is the vertical bar and "\xC4"
// the horizontal line of code page 437.
inline constexpr std::string_view entry_left = "|09\xB3|11 ";
inline constexpr std::string_view entry_right = "|09\xB3";
inline constexpr std::string_view phone_label = "|09\xB3 |08Phone Num:|11 ";
inline constexpr std::string_view sysop_label = "   |08SysOp:|11 ";
inline constexpr std::string_view soft_label = " |08Soft:|11 ";
inline constexpr std::string_view baud_label = "   |08Baud:|11 ";
inline constexpr std::string_view details_right = "|09 \xB3";
inline constexpr std::string_view bottom_edge =
    "|09\xB3"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xB3";
static_assert(bottom_edge.size() == 82);

// The width in bytes of each answer line, line 1 at index 0. Lines 5, 9, 13,
// 17 and 21 are the phone, software, sysop, baud and board name; line 24 is
// the closing line; every other line is read and emptied.
extern const std::array<int, record_lines> field_width;
// 72 spaces, not 76: a board name under 4 bytes comes out short.
extern const std::string_view pad_spaces;

// An entry's five fields, each already fitted to its width.
struct bbs_fields {
    std::string_view board_name;  // line 21
    std::string_view phone;       // line 5
    std::string_view sysop;       // line 13
    std::string_view software;    // line 9
    std::string_view baud;        // line 17
};

// The line cut to `width` bytes, or padded with spaces from `pad_spaces`.
std::string fit_to_width(std::string_view line, int width);
// The entry's three lines, each ending in CR LF.
std::string entry_bytes(const bbs_fields& fields);
// The entry's three lines, written on an open channel.
void write_entry(int channel, const bbs_fields& fields);
// The reset record over the whole answer file, on channel 1.
void reset_bbs_answer_file(const file_stamp& read = {});
[[noreturn]] void run_bbs_list();
