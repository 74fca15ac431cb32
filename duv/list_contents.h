// A list file as duv's subcommands on lists take it in: its bytes, its
// lines, and the entries or places that the programs find in it; and the
// BBS list's columns as export and import name them.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "duv_command.h"
#include "list_model.h"

struct list_contents {
    std::string bytes;
    std::vector<text_line> lines;
    std::vector<place> places;       // a rolling list
    std::vector<bbs_entry> entries;  // the BBS list
};

list_contents parse_list(const target& t, std::string bytes);
// Changes to the target's directory, puts a lone new file in place, and
// reads the list; a failure ends duv.
list_contents load(const target& t);
// Places of a rolling list, entries of the BBS list.
std::size_t count_of(const target& t, const list_contents& list);
// A number past the last entry ends duv, with nothing changed.
void check_number(const target& t, const list_contents& list, std::size_t number);

struct bbs_column {
    std::string_view name;
    std::string bbs_entry::*field;
    std::size_t width_index;  // into field_width: the answer line, less one
};
inline constexpr std::array<bbs_column, 5> bbs_columns = {{
    {"board_name", &bbs_entry::board_name, 20},
    {"phone", &bbs_entry::phone, 4},
    {"sysop", &bbs_entry::sysop, 12},
    {"software", &bbs_entry::software, 8},
    {"baud", &bbs_entry::baud, 16},
}};
