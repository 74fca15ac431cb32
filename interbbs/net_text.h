// Text from other boards, and the small text helpers of the subsystem.
//
// Another board's text is a caller's text: it is decoded by the message's
// character set into code page 437, loses its control bytes (a TAB becomes
// a blank) and every pipe sequence but the foreground colours |01 to |15,
// so that no text can hide itself or clear a caller's screen.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

std::string lower_case(std::string_view text);
// Compared without letter case and outer blanks.
bool same_name(std::string_view a, std::string_view b);
std::string name_key(std::string_view name);  // what same_name compares

// The character set that a CHRS kludge's value ("UTF-8 4") names.
enum class charset { cp437, utf8, latin1 };
charset charset_of(std::string_view chrs);
// Bytes of that set in code page 437; "?" for a character that code page
// lacks and for each byte that is no UTF-8.
std::string to_cp437(std::string_view text, charset set);

// Control bytes dropped, TAB a blank; pipe codes |01 to |15 kept, |00, the
// background codes and every other pipe sequence dropped.
std::string cleaned(std::string_view cp437);
// Decoded, cleaned, trimmed and cut to `limit` bytes.
std::string field_text(std::string_view raw, charset set, std::size_t limit);

// Lines of a message text, which ends them with CR (an LF after it is dropped).
template <typename Each>
void for_each_text_line(std::string_view text, Each each)
{
    while (!text.empty()) {
        std::size_t end = text.find_first_of("\r\n");
        std::string_view line = text.substr(0, end);
        if (end == std::string_view::npos)
            text = {};
        else
            text.remove_prefix(end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1));
        if (!each(line))
            return;
    }
}
// "---" alone or followed by a blank.
bool is_tear_line(std::string_view line);
// A "Key: value" line: false where the line has no colon.
bool key_value(std::string_view line, std::string& key, std::string_view& value);

// "1 board", "2 boards"; and counts by reason: "no Author line" alone, or
// "2 no Author line, 1 our own".
std::string counted(int count, const std::string& word, const std::string& words);
std::string by_reason(const std::map<std::string, int>& reasons, int& total);

// For DUVNET.DAT: bytes as hex digits and back (false for bad digits), and
// a 64-bit FNV-1a hash as 16 hex digits.
std::string hex_of(std::string_view bytes);
bool bytes_of_hex(std::string_view hex, std::string& bytes);
std::uint64_t hash_of(std::string_view bytes);
std::string hash_text(std::string_view bytes);
// A number as eight lower-case hex digits, as DUVNET.DAT, a MSGID's serial
// and a packet's name hold it.
std::string hex8(std::uint32_t value);
