// DUVNET.INI: a board's InterBBS settings, `key = value` lines in MISC.
//
// ";" starts a comment, keys are in any case, blanks around a key and a
// value are dropped. A file that cannot be read, an unknown key, a key
// given twice, a malformed address or a missing `board`, `address`,
// `inbound` or base is a failure naming the file and the line.
#pragma once

#include <string>
#include <string_view>

#include "address.h"

inline constexpr std::string_view settings_file = "DUVNET.INI";

struct net_settings {
    std::string board;        // this board's name, the Source of its one-liners
    ftn_address address;      // what duv writes from
    ftn_address tosser;       // whom its packets are for: `address` without its point by default
    std::string password;     // the packet password, at most 8 bytes
    std::string inbound;      // the tosser's inbound directory
    std::string sysop;
    std::string origin;       // the origin line's text: `board` by default
    std::string wall, wall_area, wall_to = "IBBS1LINE";  // the one-liner area's JAM base (no extension)
    std::string list, list_area, list_to = "SBL";        // the BBS-list area's
};

// The settings from the file's bytes; `shown` names the file in failures.
net_settings parse_settings(std::string_view bytes, const std::string& shown);
