// Text from other boards, and the small text helpers.
#include "net_text.h"

#include <cstdio>
#include <map>

#include "cp437.h"
#include "strings.h"

namespace {

// Turns text from other boards into clean code page 437 text and holds the hex, hash and counting
// helpers used with it. A raw field goes through field_text, which decodes it with to_cp437, drops
// control bytes and unwanted pipe codes with cleaned, then trims and cuts it. hex_of and
// bytes_of_hex undo each other, and hash_text builds on hash_of and hex_of. The functions share no
// state.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alnum(char c) { return is_digit(c) || (upper(c) >= 'A' && upper(c) <= 'Z'); }

// One pass of the pipe rule; the caller repeats it until nothing changes,
// so that no code is left where a dropped one closed a gap.
std::string pipe_pass(std::string_view text)
{
    std::string kept;
    kept.reserve(text.size());
    for (std::size_t k = 0; k < text.size(); ++k) {
        // A bar without two letters or digits after it is plain text and stays.
        if (text[k] == '|' && k + 2 < text.size() && is_alnum(text[k + 1]) && is_alnum(text[k + 2])) {
            // Two digits give the code and anything else gives -1: "|07" is 7 and kept, while
            // "|16", "|00" and "|CL" are dropped.
            int code = is_digit(text[k + 1]) && is_digit(text[k + 2]) ? (text[k + 1] - '0') * 10 + (text[k + 2] - '0')
                                                                      : -1;
            if (code >= 1 && code <= 15)
                kept.append(text.substr(k, 3));
            // Passes the two code characters; the loop's own step passes the bar.
            k += 2;
            continue;
        }
        kept += text[k];
    }
    return kept;
}

}  // namespace

std::string lower_case(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return lower;
}

bool same_name(std::string_view a, std::string_view b) { return same_ignoring_case(trimmed(a), trimmed(b)); }
std::string name_key(std::string_view name) { return lower_case(trimmed(name)); }

charset charset_of(std::string_view chrs)
{
    // Only the first word names the set: "UTF-8 4" gives "UTF-8". A set not listed here is read as
    // code page 437.
    std::string_view set = trimmed(chrs).substr(0, trimmed(chrs).find(' '));
    if (same_ignoring_case(set, "UTF-8") || same_ignoring_case(set, "UTF8"))
        return charset::utf8;
    if (same_ignoring_case(set, "LATIN-1") || same_ignoring_case(set, "ISO-8859-1"))
        return charset::latin1;
    return charset::cp437;
}

std::string to_cp437(std::string_view text, charset set)
{
    if (set == charset::cp437)
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        // A Latin-1 byte is its character; a byte that begins no UTF-8
        // character is one '?', and the next byte is read afresh.
        char32_t character = static_cast<unsigned char>(text.front());
        bool taken = set == charset::utf8 && take_utf8_character(text, character);
        if (!taken)
            text.remove_prefix(1);
        // The '?' stays where no character was taken or the code page has no byte for it.
        char byte = '?';
        if (taken || set == charset::latin1)
            cp437_byte_of(character, byte);
        out += byte;
    }
    return out;
}

std::string cleaned(std::string_view cp437)
{
    // Control bytes must go before the pipe passes, since dropping one between a bar and its
    // letters would otherwise form a new code.
    std::string text = callers_text(cp437);
    // A pass only ever removes text, so the loop ends. "||CLCL" becomes "|CL" after one pass and
    // nothing after the next.
    for (std::string next = pipe_pass(text); next != text; next = pipe_pass(text))
        text = std::move(next);
    return text;
}

std::string field_text(std::string_view raw, charset set, std::size_t limit)
{
    // The limit is applied after decoding, when each character is one byte, so the cut cannot
    // split a character.
    std::string text(trimmed(cleaned(to_cp437(raw, set))));
    if (text.size() > limit)
        text.resize(limit);
    // The cut may have left a blank at the end, so the text is trimmed again.
    return std::string(trimmed(text));
}

bool is_tear_line(std::string_view line) { return line == "---" || line.starts_with("--- "); }

bool key_value(std::string_view line, std::string& key, std::string_view& value)
{
    // The first colon divides the line, so a value may hold colons itself. The value is a view
    // into the line and lives no longer than its text.
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return false;
    key = lower_case(trimmed(line.substr(0, colon)));
    value = trimmed(line.substr(colon + 1));
    return true;
}

std::string hex8(std::uint32_t value)
{
    char text[9];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
    return text;
}

std::string hex_of(std::string_view bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (char c : bytes) {
        // Without the unsigned byte, a char above 127 could be negative and index outside the
        // digits.
        unsigned char byte = static_cast<unsigned char>(c);
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

bool bytes_of_hex(std::string_view hex, std::string& bytes)
{
    auto value = [](char c) { return is_digit(c) ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
    // Each byte takes two digits, "41" being 4 * 16 + 1 = 65. Empty text is valid and gives no
    // bytes; after a bad digit, `bytes` holds only the part before it.
    if (hex.size() % 2)
        return false;
    bytes.clear();
    for (std::size_t k = 0; k < hex.size(); k += 2) {
        int high = value(hex[k]), low = value(hex[k + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes += static_cast<char>(high * 16 + low);
    }
    return true;
}

std::uint64_t hash_of(std::string_view bytes)
{
    // Hashes are kept in DUVNET.DAT between runs, so a change to this calculation would make the
    // entries recorded there unknown.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (char c : bytes)
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    return hash;
}

std::string hash_text(std::string_view bytes)
{
    std::uint64_t hash = hash_of(bytes);
    // The highest byte comes first, with shifts from 56 down to 0, so the text is the same on
    // every machine.
    std::string raw(8, '\0');
    for (int k = 0; k < 8; ++k)
        raw[static_cast<std::size_t>(k)] = static_cast<char>(hash >> (56 - 8 * k));
    return hex_of(raw);
}

std::string counted(int count, const std::string& word, const std::string& words)
{
    return std::to_string(count) + " " + (count == 1 ? word : words);
}

std::string by_reason(const std::map<std::string, int>& reasons, int& total)
{
    std::string text;
    total = 0;
    for (const auto& [reason, count] : reasons) {
        // A single reason goes without its number, which the caller has in `total`.
        text += (text.empty() ? "" : ", ") + (reasons.size() > 1 ? std::to_string(count) + " " : "") + reason;
        total += count;
    }
    return text;
}
