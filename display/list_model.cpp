// The files duv works on, and what their bytes hold.
#include "list_model.h"

#include <algorithm>

#include "bbs_list.h"
#include "cp437.h"
#include "strings.h"
#include "updater_values.h"

namespace {

const known_file* named(std::string_view name, bool answer_file)
{
    // The name and the kind must both match, so a list's name asked for as an answer file finds
    // nothing and gives null.
    for (const known_file& file : known_files())
        if (file.answer_file == answer_file && same_ignoring_case(file.name, name))
            return &file;
    return nullptr;
}

// A line's bytes and its line end, for putting a file back together.
struct segment {
    std::string_view content;
    std::string_view line_end;
};

std::string joined(std::string_view bytes, const std::vector<text_line>& lines, const std::vector<segment>& parts)
{
    std::string out;
    // Remembers whether the output now ends in a lone CR, since taking out or replacing a line can
    // put new bytes right behind it.
    bool lone_cr = false;
    for (const segment& part : parts) {
        // "\r" then "\n..." would read as one CR LF and lose the line's LF.
        if (lone_cr && !part.content.empty() && part.content.front() == '\n')
            out += '\n';
        out.append(part.content).append(part.line_end);
        lone_cr = part.line_end == "\r";
    }
    // The tail is what split_lines left unread: the first 0x1A and what follows it. With no lines
    // at all it starts at 0, so such a file comes back whole.
    std::size_t tail = lines.empty() ? 0 : lines.back().next;
    out.append(bytes.substr(tail));
    return out;
}

segment segment_of(std::string_view bytes, const text_line& line)
{
    // Both views point into `bytes`, which must outlive the segment. A last line without a line
    // end has end equal to next, which gives an empty `line_end`.
    return {bytes.substr(line.start, line.end - line.start), bytes.substr(line.end, line.next - line.end)};
}

std::string_view field_at(std::string_view line, std::size_t offset, int width)
{
    // A line cut short gives an empty field here; substr would throw for an offset past the end. A
    // field that is only partly there comes back shorter than `width`.
    if (offset >= line.size())
        return {};
    return line.substr(offset, static_cast<std::size_t>(width));
}

}  // namespace

const std::vector<known_file>& known_files()
{
    // Built once and never changed, so the pointers that the lookups hand out stay good for the
    // whole run.
    static const std::vector<known_file> files = {
        {duviner_values.list_file, duviner_values.lock_file, "DUVINER", &duviner_values, false},
        {duvfile_values.list_file, duvfile_values.lock_file, "DUVFILE", &duvfile_values, false},
        {bbs_list_file, bbs_lock_file, "DUVBBS", nullptr, false},
        {duviner_values.answer_file, duviner_values.lock_file, "DUVINER", &duviner_values, true},
        {duvfile_values.answer_file, duvfile_values.lock_file, "DUVFILE", &duvfile_values, true},
        {bbs_answer_file, bbs_lock_file, "DUVBBS", nullptr, true},
    };
    return files;
}

const known_file* list_file_named(std::string_view name) { return named(name, false); }
const known_file* answer_file_named(std::string_view name) { return named(name, true); }

std::vector<text_line> split_lines(std::string_view bytes)
{
    // Without a 0x1A, find gives npos, and the minimum makes the file's size the end of the data.
    std::size_t data_end = std::min(bytes.find('\x1A'), bytes.size());
    std::vector<text_line> lines;
    std::size_t at = 0;
    while (at < data_end) {
        text_line line;
        line.start = at;
        // An LF alone doesn't end a line, and it turns a CR right after it into data. "A\n\rB\r\n"
        // is therefore one line with the content "A\n\rB". A NUL leaves the flag as it was, so a
        // CR after LF NUL is data too.
        bool after_line_feed = false;
        for (;;) {
            if (at == data_end) {
                line.end = line.next = at;
                break;
            }
            char byte = bytes[at];
            // A CR ends the line, and takes an LF after it; a CR right after an LF is data.
            if (byte == '\r' && !after_line_feed) {
                line.end = at++;
                // The bound keeps a CR that is the last data byte, say just before a 0x1A, as a
                // lone CR.
                if (at < data_end && bytes[at] == '\n')
                    ++at;
                line.next = at;
                break;
            }
            if (byte == '\n')
                after_line_feed = true;
            else if (byte != '\0')
                after_line_feed = false;
            ++at;
        }
        lines.push_back(line);
    }
    return lines;
}

std::string line_text(std::string_view bytes, const text_line& line)
{
    std::string text;
    for (char byte : bytes.substr(line.start, line.end - line.start))
        if (byte != '\0')
            text += byte;
    return text;
}

std::vector<place> places_of(std::string_view bytes, const std::vector<text_line>& lines, int entry_count)
{
    std::vector<place> places;
    for (std::size_t i = header_lines; i < lines.size() && places.size() < static_cast<std::size_t>(entry_count); ++i) {
        std::string text = line_text(bytes, lines[i]);
        // Compared before `text` is moved from on the next line, and after the NUL bytes are
        // dropped, so NULs alone don't make a place count as taken.
        bool empty = text == entry_prefix;
        places.push_back({i, std::move(text), empty});
    }
    return places;
}

std::string_view entry_text(std::string_view line)
{
    return line.starts_with(entry_prefix) ? line.substr(entry_prefix.size()) : line;
}

std::vector<bbs_entry> bbs_entries_of(std::string_view bytes, const std::vector<text_line>& lines)
{
    // The fields' offsets on line 2 follow from the labels and the widths before them.
    constexpr std::size_t phone_at = phone_label.size();
    const std::size_t sysop_at = phone_at + static_cast<std::size_t>(field_width[4]) + sysop_label.size();
    const std::size_t soft_at = sysop_at + static_cast<std::size_t>(field_width[12]) + soft_label.size();
    const std::size_t baud_at = soft_at + static_cast<std::size_t>(field_width[8]) + baud_label.size();
    std::vector<bbs_entry> entries;
    // An entry needs three lines, so the scan stops when fewer are left. Where the three don't fit
    // the layout it moves on by one line only, and finds the next whole entry after a damaged one.
    for (std::size_t i = 0; i + 2 < lines.size();) {
        std::string first = line_text(bytes, lines[i]);
        std::string second = line_text(bytes, lines[i + 1]);
        if (!first.starts_with(entry_left) || !second.starts_with(phone_label) ||
            line_text(bytes, lines[i + 2]) != bottom_edge) {
            ++i;
            continue;
        }
        std::string_view name = std::string_view(first).substr(entry_left.size());
        // The right edge is optional: a first line without it still counts, and the name then runs
        // to the line's end.
        if (name.ends_with(entry_right))
            name.remove_suffix(entry_right.size());
        bbs_entry entry;
        entry.line = i;
        entry.board_name = name;
        entry.phone = field_at(second, phone_at, field_width[4]);
        entry.sysop = field_at(second, sysop_at, field_width[12]);
        entry.software = field_at(second, soft_at, field_width[8]);
        entry.baud = field_at(second, baud_at, field_width[16]);
        entries.push_back(std::move(entry));
        i += 3;
    }
    return entries;
}

std::string without_padding(std::string_view field)
{
    while (!field.empty() && field.back() == ' ')
        field.remove_suffix(1);
    return std::string(field);
}

std::string with_lines_removed(std::string_view bytes, const std::vector<text_line>& lines,
                               const std::vector<std::size_t>& removed)
{
    std::vector<segment> parts;
    // Each index is looked up in `removed`, so its order and duplicates don't matter, and an index
    // past the last line has no effect.
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (std::find(removed.begin(), removed.end(), i) == removed.end())
            parts.push_back(segment_of(bytes, lines[i]));
    return joined(bytes, lines, parts);
}

std::string with_contents(std::string_view bytes, const std::vector<text_line>& lines, std::size_t first,
                          const std::vector<std::string>& contents)
{
    std::vector<segment> parts;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        segment part = segment_of(bytes, lines[i]);
        if (i >= first && i - first < contents.size())
            part.content = contents[i - first];
        parts.push_back(part);
    }
    return joined(bytes, lines, parts);
}

std::string with_lines_filled(std::string_view bytes, const std::vector<text_line>& lines,
                              const std::vector<std::string>& header, const std::string& filler, std::size_t count)
{
    constexpr std::string_view crlf = "\r\n";
    std::vector<segment> parts;
    for (const std::string& line : header)
        parts.push_back({line, crlf});
    for (std::size_t i = header.size(); i < lines.size(); ++i) {
        segment part = segment_of(bytes, lines[i]);
        // Without this, the first filler line would run on from the end of the last kept line.
        if (part.line_end.empty())
            part.line_end = crlf;
        parts.push_back(part);
    }
    while (parts.size() < count)
        parts.push_back({filler, crlf});
    return joined(bytes, lines, parts);
}

std::string without_pipe_codes(std::string_view text)
{
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The bound lets a code at the very end match: in "|09", i is 0 and 2 is less than 3. A
        // bar without two digits after it, as in "|5x", stays as text.
        if (text[i] == '|' && i + 2 < text.size() && digit(text[i + 1]) && digit(text[i + 2])) {
            i += 2;
            continue;
        }
        out += text[i];
    }
    return out;
}

// Takes an unsigned byte because, where char is signed, the bytes from 0x80 up would be negative
// and pass as control bytes.
static bool is_control(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

std::string visible_utf8(std::string_view cp437)
{
    std::string out;
    for (char byte : cp437) {
        // The cast also keeps the table index from going negative. ESC, 0x1B, comes out as U+241B;
        // DEL needs its own case because adding 0x7F would give U+247F.
        unsigned char b = static_cast<unsigned char>(byte);
        // The symbols for the control bytes: U+2400 to U+241F, and U+2421 for DEL.
        append_utf8(out, !is_control(b) ? cp437_characters[b] : b == 0x7F ? char32_t{0x2421} : 0x2400 + b);
    }
    return out;
}

// Compares the text with what callers_text makes of it, so the answer follows that rule with no
// second list of bytes to keep in step.
bool has_control_bytes(std::string_view cp437) { return callers_text(cp437) != cp437; }
