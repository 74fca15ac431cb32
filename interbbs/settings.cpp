// DUVNET.INI.
#include "settings.h"

#include <array>

#include "net_failure.h"
#include "net_text.h"
#include "strings.h"

namespace {

// Turns the settings text into a `net_settings` in one pass over the lines, then checks the result
// as a whole. The table pairs each key with the string member it fills, and a key's index there
// also picks its slot in the record of line numbers. That record catches repeated keys, shows
// which needed keys are absent and gives later failures their line. Defaults that depend on other
// settings are filled in last, so the lines may come in any order.
struct key_place {
    std::string_view key;
    std::string net_settings::*field;  // null for the two addresses
};
// The size must match the entries: a spare slot would have an empty key and a null field, and a
// line such as "= x" would match it.
constexpr std::array<key_place, 13> keys = {{
    {"board", &net_settings::board},
    {"address", nullptr},
    {"tosser", nullptr},
    {"password", &net_settings::password},
    {"inbound", &net_settings::inbound},
    {"sysop", &net_settings::sysop},
    {"origin", &net_settings::origin},
    {"wall", &net_settings::wall},
    {"wall_area", &net_settings::wall_area},
    {"wall_to", &net_settings::wall_to},
    {"list", &net_settings::list},
    {"list_area", &net_settings::list_area},
    {"list_to", &net_settings::list_to},
}};

// Gives `keys.size()` for an unknown key, which must be checked before the result is used as an
// index.
std::size_t key_index(std::string_view key)
{
    std::size_t k = 0;
    while (k < keys.size() && keys[k].key != key)
        ++k;
    return k;
}

}  // namespace

net_settings parse_settings(std::string_view bytes, const std::string& shown)
{
    net_settings s;
    // The line each key was given on; 0 means not given, as lines count from 1.
    std::array<int, keys.size()> given_at{};
    bool has_tosser = false;
    int line_number = 0;
    while (!bytes.empty()) {
        std::size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
        ++line_number;
        if (line.ends_with('\r'))
            line.remove_suffix(1);  // written on DOS or Windows
        if (line_number == 1 && line.starts_with("\xEF\xBB\xBF"))
            line.remove_prefix(3);
        // Cut before the split at "=", so no value can hold a semicolon, the password included.
        if (std::size_t semicolon = line.find(';'); semicolon != std::string_view::npos)
            line = line.substr(0, semicolon);
        line = trimmed(line);
        if (line.empty())
            continue;
        std::string where = shown + " line " + std::to_string(line_number) + ": ";
        // Only the first "=" splits the line: "origin = a=b" gives the value "a=b".
        std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            net_fail(where + "not a 'key = value' line");
        std::string key = lower_case(trimmed(line.substr(0, equals)));
        std::string value(trimmed(line.substr(equals + 1)));
        std::size_t k = key_index(key);
        if (k == keys.size())
            net_fail(where + "unknown key '" + key + "'");
        if (given_at[k])
            net_fail(where + "'" + key + "' is given twice (first on line " + std::to_string(given_at[k]) + ")");
        given_at[k] = line_number;
        if (key == "address" || key == "tosser") {
            ftn_address& to = key == "address" ? s.address : s.tosser;
            if (!parse_address(value, to))
                net_fail(where + "'" + value + "' is no FTN address (zone:net/node[.point][@domain])");
            has_tosser = has_tosser || key == "tosser";
        } else {
            s.*keys[k].field = value;
        }
    }
    auto line_of = [&](std::string_view key) { return given_at[key_index(key)]; };
    // Tests that the line is there, not that it has a value; an empty `board` or `inbound` is
    // caught below.
    for (std::string_view key : {"board", "address", "inbound"})
        if (!line_of(key))
            net_fail(shown + ": no '" + std::string(key) + "' line; it is needed");
    if (s.board.empty())
        net_fail(shown + " line " + std::to_string(line_of("board")) + ": 'board' is empty");
    if (s.inbound.empty())
        net_fail(shown + " line " + std::to_string(line_of("inbound")) + ": 'inbound' is empty");
    if (s.wall.empty() && s.list.empty())
        net_fail(shown + ": neither 'wall' nor 'list' names a message base");
    if (!s.wall.empty() && s.wall_area.empty())
        net_fail(shown + ": 'wall' has no 'wall_area' (the echo tag of its area)");
    if (!s.list.empty() && s.list_area.empty())
        net_fail(shown + ": 'list' has no 'list_area' (the echo tag of its area)");
    if (s.password.size() > 8)
        net_fail(shown + " line " + std::to_string(line_of("password")) + ": the password is " +
                 std::to_string(s.password.size()) + " bytes; a packet holds at most 8");
    // Both have defaults, so they are empty only when a line sets them so.
    if (s.wall_to.empty() || s.list_to.empty())
        net_fail(shown + ": 'wall_to' and 'list_to' may not be empty");
    // Waits until all lines are read, as `address` may come last: 21:1/101.1 gives the tosser
    // 21:1/101.
    if (!has_tosser) {
        s.tosser = s.address;
        s.tosser.point = 0;
    }
    if (s.origin.empty())
        s.origin = s.board;
    if (s.sysop.empty())
        s.sysop = "Sysop";
    return s;
}
