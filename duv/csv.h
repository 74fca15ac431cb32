// CSV as duv writes and reads it: RFC 4180 fields, quoted where they hold
// a comma, a quote or a line end; records that end at CR LF or a lone LF.
// A cell that a spreadsheet would take for a formula gets a quote in front
// on the way out, and any field loses one leading quote on the way in, so
// that a round trip keeps every byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The field, quoted where it must be, after `out`.
void append_csv_field(std::string& out, std::string_view utf8);
// A cell that begins with =, +, -, @, TAB, CR or ' with a ' in front.
std::string guarded_cell(std::string_view utf8);
// One leading ' taken off.
std::string_view unguarded_cell(std::string_view field);
// The records of `text`; false, with the number of the record (from 1),
// where a quoted field is never closed or text follows its closing quote.
bool read_csv(std::string_view text, std::vector<std::vector<std::string>>& records, std::size_t& bad_record);
