// Byte strings and their six operations.
//
// A byte string is 0 to 32,767 bytes of any value, held in a std::string
// and never interpreted: code page 437 display text, pipe colour codes and
// escape sequences pass through unchanged. Every operation that can fail
// stops the program with a run-time error raised at the caller's own call,
// which the default `at` argument captures.
#pragma once

#include <string>
#include <string_view>

#include "where.h"

inline constexpr int max_string_length = 32767;

// Orders a against b by unsigned bytes: negative, zero or positive.
int compare(std::string_view a, std::string_view b);
std::string left_part(std::string_view s, int n, where at = where::current());
std::string right_part(std::string_view s, int n, where at = where::current());
int length(std::string_view s);
std::string concat(std::string_view a, std::string_view b, where at = where::current());
void assign(std::string_view source, std::string& variable, where at = where::current());

// What a caller typed, made fit to reach other callers' terminals: a TAB
// becomes one blank, every other byte below 0x20 and 0x7F is left out, and
// all else stays (pipe colour codes, bytes 0x80 to 0xFF). So no escape
// sequence, bell or cursor move of one caller acts on another's screen.
std::string callers_text(std::string_view text, where at = where::current());

// Two helpers for reading outside text (a drop file, a message, a name);
// they allocate nothing and never stop.
// Blanks and TABs off both ends.
std::string_view trimmed(std::string_view text);
// Equal, a to z taken for A to Z and no other byte changed.
bool same_ignoring_case(std::string_view a, std::string_view b);
