// Code page 437 and UTF-8, both ways, from one table of 256 characters.
#include "cp437.h"

#include <algorithm>
#include <cstdio>

// Both directions rest on this table: indexed by a byte it gives the character, and back_table,
// built from it once at start-up, is searched by character for the byte. Text on its way in is
// taken apart by take_utf8_character and looked up by cp437_byte_of, one character at a time,
// until the input is empty or either refuses. Text on its way out needs no check, since every byte
// has an entry here.
const std::array<char32_t, 256> cp437_characters = {
    0x0000, 0x0001, 0x0002, 0x0003, 0x0004, 0x0005, 0x0006, 0x0007,
    0x0008, 0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x000E, 0x000F,
    0x0010, 0x0011, 0x0012, 0x0013, 0x0014, 0x0015, 0x0016, 0x0017,
    0x0018, 0x0019, 0x001A, 0x001B, 0x001C, 0x001D, 0x001E, 0x001F,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x007F,
    // 0x80: accented letters and currency signs
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    // 0xB0: shades, box drawing and blocks
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    // 0xE0: Greek letters and mathematical signs
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

namespace {

// The table turned round, sorted by character, for the way back.
struct back_entry {
    char32_t character;
    unsigned char byte;
};

// The order by character is what the binary search in cp437_byte_of relies on. No character stands
// twice in the table, so each has just one byte to go back to.
const std::array<back_entry, 256> back_table = [] {
    std::array<back_entry, 256> table{};
    for (std::size_t b = 0; b < 256; ++b)
        table[b] = {cp437_characters[b], static_cast<unsigned char>(b)};
    std::sort(table.begin(), table.end(),
              [](const back_entry& x, const back_entry& y) { return x.character < y.character; });
    return table;
}();

}  // namespace

// The first byte is read before any size check, so an empty view must not come in. On false
// `character` may already hold a half-built value.
bool take_utf8_character(std::string_view& utf8, char32_t& character)
{
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
    unsigned char first = byte(0);
    // The first byte alone tells the length. 0 marks bytes that cannot start a character:
    // continuation bytes 0x80 to 0xBF, 0xC0 and 0xC1 (overlong only), and 0xF5 upwards (past
    // 0x10FFFF).
    std::size_t length = first < 0x80 ? 1 : first >= 0xC2 && first < 0xE0 ? 2 : first >= 0xE0 && first < 0xF0 ? 3
                                          : first >= 0xF0 && first < 0xF5 ? 4 : 0;
    if (length == 0 || utf8.size() < length)
        return false;
    // The mask keeps the first byte's payload bits, 0x0F for length 3. E2 96 91 starts as 2,
    // becomes 0x96 and ends as 0x2591.
    character = length == 1 ? first : first & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return false;
        character = character << 6 | (byte(i) & 0x3F);
    }
    // The smallest character that needs each length, indexed by length: E0 80 AF decodes to 0x2F,
    // below 0x800, and is refused as overlong.
    constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (character < least[length] || character > 0x10FFFF || (character >= 0xD800 && character < 0xE000))
        return false;
    utf8.remove_prefix(length);
    return true;
}

bool cp437_byte_of(char32_t character, char& byte)
{
    if (character < 0x80) {
        byte = static_cast<char>(character);  // ASCII stands for itself
        return true;
    }
    // The search gives the first entry not below the character, which may be a larger one or the
    // end, so a hit must still be compared. 0x00E9 is found with byte 0x82.
    auto found = std::lower_bound(back_table.begin(), back_table.end(), character,
                                  [](const back_entry& e, char32_t c) { return e.character < c; });
    if (found == back_table.end() || found->character != character)
        return false;
    byte = static_cast<char>(found->byte);
    return true;
}

// The value is not checked: surrogates and values past 0x10FFFF are for the caller to keep out.
void append_utf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string cp437_to_utf8(std::string_view cp437)
{
    std::string out;
    // No character of the table reaches 0x10000, so three bytes for each input byte are enough.
    out.reserve(cp437.size() * 3);
    for (char byte : cp437)
        append_utf8(out, cp437_characters[static_cast<unsigned char>(byte)]);
    return out;
}

bool utf8_to_cp437(std::string_view utf8, std::string& cp437, cp437_failure& failure)
{
    // Built aside, so that a failure halfway leaves the caller's string as it was.
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t at = 0; !utf8.empty(); ++at) {
        char32_t character = 0;
        if (!take_utf8_character(utf8, character)) {
            // The 0 cannot be mistaken for a NUL in the text, which converts to byte 0 and does
            // not fail.
            failure = {at, 0};
            return false;
        }
        char byte = 0;
        if (!cp437_byte_of(character, byte)) {
            failure = {at, character};
            return false;
        }
        out += byte;
    }
    cp437 = std::move(out);
    return true;
}

std::string describe_character(char32_t character)
{
    if (character == 0)
        return "a byte that is not UTF-8";
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(character));
    std::string out = "the character ";
    append_utf8(out, character);
    return out + " (" + text + ")";
}
