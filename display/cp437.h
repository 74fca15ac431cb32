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

// For readers that take what they can of other text: one character off
// the front of a non-empty `utf8`, or false, with `utf8` left alone, for
// bytes that are not UTF-8 (overlong forms and surrogates included); and
// the code page 437 byte of a character, or false, with `byte` left alone,
// where the code page lacks it.
bool take_utf8_character(std::string_view& utf8, char32_t& character);
bool cp437_byte_of(char32_t character, char& byte);

// "U+00E9" or "a byte that is not UTF-8", for messages.
std::string describe_character(char32_t character);
