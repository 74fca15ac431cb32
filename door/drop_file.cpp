// The drop-file reader: lines of a DOOR32.SYS or a DOOR.SYS, each checked
// where the door relies on it.
#include "drop_file.h"

#include <vector>

#include "strings.h"

namespace {

// Lines end in LF, CR LF or a lone CR, as the hosts of either system write them.
std::vector<std::string_view> split_lines(std::string_view bytes)
{
    // The lines are views into `bytes`, which must outlive them. Empty lines are kept, because the
    // readers find each field by its line number.
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r' && bytes[i] != '\n')
            continue;
        lines.push_back(bytes.substr(start, i - start));
        // CR LF is one line end. Without this skip, each such pair would add an empty line and
        // shift all the fields after it.
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    // A last line without a line end still counts, while a line end at the very end of the file
    // adds no empty line.
    if (start < bytes.size())
        lines.push_back(bytes.substr(start));
    return lines;
}

// What a problem shows of a line: at most 40 bytes, control bytes as '?'.
std::string shown(std::string_view text)
{
    std::string out;
    // The cast keeps bytes from 0x80 up out of the control range where char is signed, so accented
    // letters are not turned into '?'.
    for (char c : text.substr(0, 40))
        out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
    return text.size() > 40 ? out + "..." : out;
}

// A whole number of decimal digits, at most `limit`.
bool number_at(const std::vector<std::string_view>& lines, int line, std::uint64_t limit, std::uint64_t& value,
               drop_problem& problem)
{
    // `line` counts from 1, as the sysop is told it. The caller must have checked that there are
    // that many lines.
    std::string_view text = trimmed(lines[static_cast<std::size_t>(line - 1)]);
    value = 0;
    bool digits = !text.empty();
    for (char c : text) {
        // The limit is tested before each further digit: with limit 9, "123" grows to 12 and stops
        // at the 3. A sign or an inner blank is refused too, and an empty line never counts as
        // digits.
        if (c < '0' || c > '9' || value > limit) {
            digits = false;
            break;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (!digits || value > limit) {
        problem = {line, "not a number: '" + shown(text) + "'"};
        return false;
    }
    return true;
}

// The alias as an entry may carry it: without blanks around it, cut to the limit.
std::string alias_from(std::string_view text)
{
    // Trimming comes before the cut, so leading blanks do not use up the limit.
    return std::string(trimmed(text).substr(0, alias_limit));
}

bool read_door32(const std::vector<std::string_view>& lines, drop_info& info, drop_problem& problem)
{
    if (lines.size() < 10) {
        problem = {0, "has " + std::to_string(lines.size()) + " lines; a DOOR32.SYS has at least 10"};
        return false;
    }
    std::uint64_t comm = 0, handle = 0, minutes = 0, emulation = 0;
    // With the limit at 9, types 3 to 9 pass here and get the message below that lists the known
    // types.
    if (!number_at(lines, 1, 9, comm, problem))
        return false;
    if (comm == 1) {
        problem = {1, "comm type 1, a serial port: the door talks over telnet (2) or the standard streams (0)"};
        return false;
    }
    if (comm != 0 && comm != 2) {
        problem = {1, "comm type " + std::to_string(comm) + " is none of 0 (local), 1 (serial) and 2 (telnet)"};
        return false;
    }
    // A local session does not use the handle; whatever stands there is left alone.
    if (comm == 2 && !number_at(lines, 2, UINT64_MAX / 10, handle, problem))
        return false;
    if (!number_at(lines, 9, 1000000, minutes, problem) || !number_at(lines, 10, 1000, emulation, problem))
        return false;
    // Callers may use `info` only on true: it is filled from here on, and the alias can still be
    // refused.
    info.kind = drop_kind::door32_sys;
    info.comm_type = static_cast<int>(comm);
    info.handle = handle;
    info.minutes_left = static_cast<long long>(minutes);
    // Emulation 0 is plain text; 1 and up is ANSI.
    info.ansi = emulation >= 1;
    info.alias = alias_from(lines[6]);
    if (info.alias.empty())
        info.alias = alias_from(lines[5]);
    if (info.alias.empty()) {
        problem = {7, "no alias (and no name on line 6)"};
        return false;
    }
    return true;
}

bool read_door_sys(const std::vector<std::string_view>& lines, drop_info& info, drop_problem& problem)
{
    if (lines.size() < 20) {
        problem = {0, "has " + std::to_string(lines.size()) + " lines; a DOOR.SYS has at least 20"};
        return false;
    }
    std::uint64_t minutes = 0;
    if (!number_at(lines, 19, 1000000, minutes, problem))
        return false;
    info.kind = drop_kind::door_sys;
    // With a type other than 2, run_door asks for the standard streams, so the handle goes unused.
    info.comm_type = 0;
    info.handle = 0;
    info.minutes_left = static_cast<long long>(minutes);
    info.ansi = same_ignoring_case(trimmed(lines[19]), "GR");
    info.alias = lines.size() >= 36 ? alias_from(lines[35]) : std::string();
    if (info.alias.empty())
        info.alias = alias_from(lines[9]);
    if (info.alias.empty()) {
        problem = {10, "no name (and no alias on line 36)"};
        return false;
    }
    return true;
}

}  // namespace

std::string_view drop_kind_name(drop_kind kind) { return kind == drop_kind::door_sys ? "DOOR.SYS" : "DOOR32.SYS"; }

drop_kind drop_kind_of(std::string_view file_name, std::string_view bytes)
{
    // Both slashes separate directories here, whatever the system.
    std::size_t slash = file_name.find_last_of("/\\");
    std::string_view base = slash == std::string_view::npos ? file_name : file_name.substr(slash + 1);
    if (same_ignoring_case(base, "DOOR32.SYS"))
        return drop_kind::door32_sys;
    if (same_ignoring_case(base, "DOOR.SYS"))
        return drop_kind::door_sys;
    // Under another file name the first line decides: "COM1:" means DOOR.SYS, while a bare number
    // such as 2 means DOOR32.SYS.
    std::string_view first = trimmed(bytes.substr(0, bytes.find_first_of("\r\n")));
    return first.size() >= 3 && same_ignoring_case(first.substr(0, 3), "COM") ? drop_kind::door_sys
                                                                              : drop_kind::door32_sys;
}

bool read_drop_file(std::string_view bytes, drop_kind kind, drop_info& info, drop_problem& problem)
{
    // The views end with this call; the readers copy what they keep into `info` and `problem`, so
    // neither depends on `bytes` afterwards.
    std::vector<std::string_view> lines = split_lines(bytes);
    return kind == drop_kind::door_sys ? read_door_sys(lines, info, problem) : read_door32(lines, info, problem);
}
