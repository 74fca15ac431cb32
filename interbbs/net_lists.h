// The two lists as `duv net` reads and changes them: the wall (LINES.DAT,
// DUVINER's) and the BBS list (DUVBBS.ASC, DUVBBS's), each under its
// program's lock and written through the runtime's crash-safe writer.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "net_progress.h"
#include "net_state.h"

struct wall_contents {
    std::vector<std::string> entries;  // the 15 places, newest first, as read
};
struct board_entry {
    std::string name, phone, sysop, software, baud;  // with their padding
    std::string bytes;                               // its three lines, CR LF after each
    std::size_t line = 0;                            // the index of its first line
};
struct board_contents {
    std::string bytes;
    std::vector<board_entry> entries;
};

// A place holding only the entry prefix, or nothing after it.
bool is_empty_place(const std::string& entry);

// Read under the program's lock, let go at once.
wall_contents read_wall();
board_contents read_boards();
// The three lines of a BBS list entry, as DUVBBS writes them.
std::array<std::string, 3> board_lines(const std::string& name, const std::string& phone, const std::string& sysop,
                                       const std::string& software, const std::string& baud);

// The pending import's entries put in, each only where it is not there
// yet, under the program's lock; the sets of entries taken in are brought
// to what the lists now hold.
void finish_wall(net_state& state);
void finish_boards(net_state& state);
// The pending import finished: both lists, then DUVNET.DAT without it.
void finish_pending_import(net_state& state, const net_progress& now_at);
