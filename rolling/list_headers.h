// The five header lines of the two list files, in code page 437.
//
// Lines 1 to 4 draw a logo in block letters: the brand word in three letter
// cells (capital D, lower-case u, capital V, 6, 6 and 5 columns wide), then
// each program's own part. Line 5 is the top edge of the box whose left edge
// the entry lines continue. Pipe colour codes ("|09") and the escape
// sequences at the start of line 1 take no screen column.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string_view>

namespace list_text {

// A constant line joined from pieces at compile time.
struct line {
    char bytes[128]{};
    std::size_t size = 0;
    constexpr std::string_view view() const { return {bytes, size}; }
};

consteval line join(std::initializer_list<std::string_view> parts)
{
    line joined;
    for (std::string_view part : parts)
        for (char byte : part)
            joined.bytes[joined.size++] = byte;
    return joined;
}

// Line wrap on, black background, clear screen, black background.
inline constexpr std::string_view screen_setup = "\x1B[?7h\x1B[40m\x1B[2J\x1B[40m";

// Rows 1 to 4 of the three letter cells. A capital fills its top row with
// full blocks; a lower-case letter starts with lower half blocks.
inline constexpr std::array<std::string_view, 4> cell_d = {
    "\xDB\xDB\xDB\xDB\xDB ", "\xDB\xDB  \xDB\xDB", "\xDB\xDB  \xDB\xDB", "\xDB\xDB\xDB\xDB\xDB "};
inline constexpr std::array<std::string_view, 4> cell_u = {
    "\xDC\xDC  \xDC\xDC", "\xDB\xDB  \xDB\xDB", "\xDB\xDB  \xDB\xDB", "\xDB\xDB\xDB\xDB\xDB\xDB"};
inline constexpr std::array<std::string_view, 4> cell_v = {
    "\xDB\xDB \xDB\xDB", "\xDB\xDB \xDB\xDB", "\xDF\xDB\xDC\xDB\xDF", " \xDF\xDB\xDF "};

// 31 bytes, 22 columns.
consteval line logo_start(int row)
{
    return join({"|11   ", cell_d[row], "|03 ", cell_u[row], "|11 ", cell_v[row]});
}

inline constexpr std::string_view signature_top = "|09PIRNO|13+";
inline constexpr std::string_view signature_bottom = "|11D|03u|11V|08'97";
// "|05" and the top-left corner, then 77 horizontal lines.
inline constexpr std::string_view box_top =
    "|05\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4";

// The rest of the banner word in colour 03: i, n, e, r, s.
inline constexpr std::array<std::string_view, 4> iners = {
    " \xDC\xDC \xDC\xDC\xDC\xDC\xDC  \xDC\xDC\xDC\xDC\xDC\xDC \xDC\xDC\xDC\xDC\xDC\xDC \xDC\xDC\xDC\xDC\xDC\xDC",
    " \xDF\xDF \xDB\xDB\xDF\xDF\xDB\xDB \xDB\xDB  \xDB\xDB \xDB\xDB\xDF\xDF\xDB\xDB \xDB\xDB\xDF\xDF\xDF\xDF",
    " \xDB\xDB \xDB\xDB  \xDB\xDB \xDB\xDB\xDF\xDF\xDF\xDF \xDB\xDB     \xDF\xDF\xDF\xDF\xDB\xDB",
    " \xDB\xDB \xDB\xDB  \xDB\xDB \xDB\xDB\xDB\xDB\xDB\xDB \xDB\xDB     \xDB\xDB\xDB\xDB\xDB\xDB",
};

inline constexpr line duviner_1 = join({screen_setup, logo_start(0).view(), "|03", iners[0]});
inline constexpr line duviner_2 =
    join({logo_start(1).view(), "|03", iners[1], "       ", signature_top});
inline constexpr line duviner_3 =
    join({logo_start(2).view(), "|03", iners[2], "       ", signature_bottom});
inline constexpr line duviner_4 = join({logo_start(3).view(), "|03", iners[3]});

inline constexpr std::string_view forty_one_blanks = "                                         ";
// Line 1 stops after the first two columns of the V.
inline constexpr line duvfile_1 =
    join({screen_setup, logo_start(0).view().substr(0, logo_start(0).size - 3)});
inline constexpr line duvfile_2 = join({logo_start(1).view(), forty_one_blanks, signature_top});
inline constexpr line duvfile_3 = join({logo_start(2).view(), forty_one_blanks, signature_bottom});
inline constexpr line duvfile_4 =
    join({logo_start(3).view(), "|09", "    FILE REQUESTER           "});

}  // namespace list_text

inline constexpr std::array<std::string_view, 5> duviner_header = {
    list_text::duviner_1.view(), list_text::duviner_2.view(), list_text::duviner_3.view(),
    list_text::duviner_4.view(), list_text::box_top};

inline constexpr std::array<std::string_view, 5> duvfile_header = {
    list_text::duvfile_1.view(), list_text::duvfile_2.view(), list_text::duvfile_3.view(),
    list_text::duvfile_4.view(), list_text::box_top};
