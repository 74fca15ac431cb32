// The BBS-list layout, both ways.
#include "board_message.h"

#include "bbs_list.h"
#include "strings.h"

namespace {

// Only a subject of exactly this length may match the start of a name: an 76-byte name passes with
// its first 71 bytes, while a 70-byte subject must equal the whole name.
constexpr std::size_t subject_cut = 71;

// The widths of DUVBBS's answer lines 21, 5, 13, 9 and 17.
int width(int answer_line) { return field_width[static_cast<std::size_t>(answer_line - 1)]; }

std::string fitted(std::string_view raw, charset set, int limit)
{
    return fit_to_width(field_text(raw, set, static_cast<std::size_t>(limit)), limit);
}

// A phone field that holds a host name, not a number.
bool is_host(std::string_view phone)
{
    // One ASCII letter makes the field a host; "555-1234" has none and goes out as a Number line.
    for (char c : phone)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
            return true;
    return false;
}

}  // namespace

// Gathers views into `text` in one pass, then checks the name and subject, and only then converts
// and fits the fields. With wrong_subject `post` is untouched; the later no_name return leaves its
// name already overwritten.
board_fault read_board_post(std::string_view text, charset set, std::string_view subject, board_post& post)
{
    std::string_view name, number, sysop, software, min_rate, max_rate, telnet;
    bool has_name = false;
    for_each_text_line(text, [&](std::string_view line) {
        if (is_tear_line(line) || same_ignoring_case(trimmed(line), "json-begin"))
            return false;
        std::string key;
        std::string_view value;
        if (!key_value(line, key, value))
            return true;
        std::string_view* field = key == "name"       ? &name
                                  : key == "number"   ? &number
                                  : key == "sysop"    ? &sysop
                                  : key == "software" ? &software
                                  : key == "minrate"  ? &min_rate
                                  : key == "maxrate"  ? &max_rate
                                  : key == "telnet"   ? &telnet
                                                      : nullptr;
        // The first value that is not empty wins: a second Name line changes nothing, but one
        // after an empty Name line still counts.
        if (field && field->empty())
            *field = value;
        has_name = has_name || (key == "name" && !value.empty());
        return true;
    });
    if (!has_name)
        return board_fault::no_name;
    // A packet holds 71 bytes of subject: a longer name arrives with its first 71.
    if (trimmed(subject) != name && !(subject.size() == subject_cut && name.substr(0, subject_cut) == subject))
        return board_fault::wrong_subject;
    bool telnet_board = trimmed(min_rate) == "65535";
    post.name = fitted(name, set, width(21));
    // has_name saw only the raw value; this tests the name as it would be shown, after conversion
    // and fitting.
    if (trimmed(post.name).empty())
        return board_fault::no_name;
    post.phone = fitted(telnet_board ? telnet : number, set, width(5));
    post.sysop = fitted(sysop, set, width(13));
    post.software = fitted(software, set, width(9));
    // board_message sends "MaxRate: 23" for a host, which would otherwise show up as a baud rate.
    // The empty view still goes through fitted, so the field keeps its full width.
    post.baud = fitted(telnet_board ? std::string_view() : max_rate, set, width(17));
    return board_fault::none;
}

bool board_message(const local_board& b, const std::string& from, const std::string& to, const std::string& area,
                   packet_message& m)
{
    std::string name(trimmed(b.name));
    std::string phone(trimmed(b.phone));
    if (phone.empty() || name.empty())
        return false;
    m = {};
    m.to = to;
    m.from = from;
    // The subject and the Name line come from the same string, because read_board_post refuses a
    // message where they differ.
    m.subject = name;
    m.area = area;
    m.body = {"Name: " + name, "Sysop: " + std::string(trimmed(b.sysop)), "Software: " + std::string(trimmed(b.software))};
    if (is_host(phone)) {
        m.body.push_back("Telnet: " + phone);
        // This value is the mark by which read_board_post takes the phone from the Telnet line
        // instead of Number.
        m.body.push_back("MinRate: 65535");
        m.body.push_back("MaxRate: 23");
    } else {
        m.body.push_back("Number: " + phone);
        if (!trimmed(b.baud).empty())
            m.body.push_back("MaxRate: " + std::string(trimmed(b.baud)));
    }
    return true;
}
