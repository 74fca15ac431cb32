// Code page 437 and UTF-8, both ways, from one table of 256 characters.
//
// The table is the tool's own: a static build for another machine has no
// converter modules to load, and the table is checked against the C
// library's converter where that has them.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// The Unicode character of each code page 437 byte. Bytes 0x00 to 0x7F are
// ASCII, the control bytes included, as the C library's converter has them.
extern const std::array<char32_t, 256> cp437_characters;

// Every byte is one character of one to three UTF-8 bytes.
std::string cp437_to_utf8(std::string_view cp437);
void append_utf8(std::string& out, char32_t character);

// UTF-8 text into code page 437. False, with `cp437` left alone, where the
// text is not UTF-8 or holds a character that code page 437 lacks; the
// failure gives that character's position (counted in characters from 0)
// and the character (0 for bytes that are not UTF-8).
struct cp437_failure {
    std::size_t at = 0;
    char32_t character = 0;
};
bool utf8_to_cp437(std::string_view utf8, std::string& cp437, cp437_failure& failure);

// "U+00E9" or "a byte that is not UTF-8", for messages.
std::string describe_character(char32_t character);
