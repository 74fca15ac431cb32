// FTN addresses.
#include "address.h"

#include "strings.h"

namespace {

// Takes one number off the front of `text` together with its stop character, so that parse_address
// can chain the calls; stop 0 stands for the end of the text. `text` and `value` change only on
// success.
bool number(std::string_view& text, char stop, std::uint16_t& value)
{
    std::size_t k = 0;
    unsigned long n = 0;
    // Six digits are enough to show a number above 65535 and too few to overflow `n`. A seventh
    // digit is then not the stop, so "0000021" is refused.
    while (k < text.size() && text[k] >= '0' && text[k] <= '9' && k < 6)
        n = n * 10 + static_cast<unsigned long>(text[k++] - '0');
    if (k == 0 || n > 65535 || (k < text.size() ? text[k] != stop : stop != 0))
        return false;
    value = static_cast<std::uint16_t>(n);
    text.remove_prefix(k < text.size() ? k + 1 : k);
    return true;
}

}  // namespace

bool parse_address(std::string_view text, ftn_address& address)
{
    text = trimmed(text);
    if (std::size_t at = text.find('@'); at != std::string_view::npos) {
        std::string_view domain = text.substr(at + 1);
        if (domain.empty() || domain.find_first_of(" \t@") != std::string_view::npos)
            return false;
        text = text.substr(0, at);
    }
    ftn_address a;
    bool has_point = text.find('.') != std::string_view::npos;
    // "21:1/101.1" shrinks to "1/101.1", "101.1", "1" and then nothing. "21:1/101." fails, since
    // no digit follows the point.
    if (!number(text, ':', a.zone) || !number(text, '/', a.net) || !number(text, has_point ? '.' : 0, a.node) ||
        (has_point && !number(text, 0, a.point)) || !text.empty())
        return false;
    address = a;
    return true;
}

std::string address_text(const ftn_address& a)
{
    std::string text = std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node);
    if (a.point)
        text += "." + std::to_string(a.point);
    return text;
}

bool msgid_is_from(std::string_view msgid, const ftn_address& address)
{
    msgid = trimmed(msgid);
    ftn_address from;
    return parse_address(msgid.substr(0, msgid.find(' ')), from) && same_address(from, address);
}
