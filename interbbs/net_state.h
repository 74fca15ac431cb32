// DUVNET.DAT in MISC: what duv remembers between two runs of `duv net`.
//
// The place reached in each message base (its BaseMsgNum and the number
// after the last message read), the keys of the messages read (a MSGID, or
// for a message without one its date, From and text; at most the 10,000
// newest, oldest first), who first sent each board taken in, the entries
// of both lists sent or taken in (by a hash of their bytes), the MSGID
// serials reserved for entries not yet marked sent, and a pending import:
// the entries an import is about to add to the lists.
//
// A text file of lines, written through the runtime's crash-safe writer
// under duv's own lock, DUVNET.LCK: its name always holds the old state
// or the whole new one.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

inline constexpr std::string_view state_file = "DUVNET.DAT";
inline constexpr std::string_view state_lock_file = "DUVNET.LCK";
inline constexpr std::size_t keys_kept = 10000;

enum net_list : int { wall_list = 0, board_list = 1 };

struct base_place {
    std::string stem;
    std::uint32_t base_number = 0;  // BaseMsgNum when it was read
    std::uint32_t next_number = 0;  // the number after the last message read
};

struct board_creator {
    std::string from;     // the From of its first message
    std::string address;  // its MSGID's address, "" without one
};

// A board an import is about to put into the BBS list: in place of the
// entry of the same name, or appended.
struct pending_board {
    std::string name_key;
    std::array<std::string, 3> lines;
    bool replaces = false;
};

struct net_state {
    std::uint32_t serial = 0;  // the last MSGID serial given out
    std::vector<base_place> places;
    std::vector<std::string> keys;                 // oldest first
    std::map<std::string, board_creator> creators;  // by name key
    std::array<std::set<std::string>, 2> sent, network;  // entry hashes
    std::array<bool, 2> started{};                   // the list's first export was made
    std::array<std::map<std::string, std::uint32_t>, 2> reserved;  // entry hash -> serial
    bool keys_loaded = false;  // the keys are read only when a base has news
    bool pending = false;
    std::vector<std::string> pending_wall;           // wall entries, oldest first
    std::vector<pending_board> pending_boards;
};

// The state in MISC, or a new one where there is no DUVNET.DAT. A damaged
// file is a failure naming its line. The message keys, the file's last and
// largest part, are read only with `with_keys` or by load_keys later, so
// that an import with nothing new does not read them.
net_state load_state(bool with_keys);
void load_keys(net_state& state);
// Writes it all; the keys must have been loaded.
void save_state(const net_state& state);

base_place* place_of(net_state& state, const std::string& stem);
// The message key, and whether it was read before; adding keeps the newest 10,000.
struct key_set {
    std::unordered_set<std::string> known;
    bool seen(const std::string& key) const { return known.count(key) != 0; }
};
void add_key(net_state& state, key_set& set, const std::string& key);
