// CSV as duv writes and reads it: RFC 4180 fields, and the guard that
// keeps a spreadsheet from running a cell.
#include "csv.h"

namespace {

// A spreadsheet takes a cell that begins with one of these for a formula
// (or, for the quote, a text mark that it hides): such a cell is written
// with a quote in front, which import takes off again.
constexpr std::string_view formula_starts = "=+-@\t\r'";

}  // namespace

std::string guarded_cell(std::string_view utf8)
{
    bool guard = !utf8.empty() && formula_starts.find(utf8.front()) != std::string_view::npos;
    return (guard ? "'" : "") + std::string(utf8);
}

void append_csv_field(std::string& out, std::string_view utf8)
{
    if (utf8.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += utf8;
        return;
    }
    out += '"';
    for (char c : utf8) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

std::string_view unguarded_cell(std::string_view field)
{
    return field.starts_with('\'') ? field.substr(1) : field;
}

// RFC 4180 records: fields split at commas, quoted fields may hold commas,
// quotes (doubled) and line ends. A record ends at CR LF or a lone LF.
bool read_csv(std::string_view text, std::vector<std::vector<std::string>>& records, std::size_t& bad_record)
{
    std::vector<std::string> record;
    std::string field;
    bool quoted = false, was_quoted = false, any = false;
    std::size_t number = 1;
    auto end_record = [&] {
        record.push_back(std::move(field));
        field.clear();
        records.push_back(std::move(record));
        record.clear();
        any = was_quoted = false;
        ++number;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
            continue;
        }
        if (c == '"' && field.empty() && !was_quoted) {
            quoted = was_quoted = any = true;
        } else if (c == ',') {
            record.push_back(std::move(field));
            field.clear();
            was_quoted = false;
            any = true;
        } else if (c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            if (c == '\r')
                ++i;
            end_record();
        } else if (was_quoted) {
            bad_record = number;  // text after a closing quote
            return false;
        } else {
            field += c;
            any = true;
        }
    }
    if (quoted) {
        bad_record = number;
        return false;
    }
    if (any || !field.empty())
        end_record();
    return true;
}
