// FTN addresses: zone:net/node[.point][@domain], each number 0 to 65535.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct ftn_address {
    std::uint16_t zone = 0, net = 0, node = 0, point = 0;
};

// False for anything but the form above (blanks around it are dropped).
bool parse_address(std::string_view text, ftn_address& address);
// "21:1/101.1", or "21:1/101" for point 0: never a domain.
std::string address_text(const ftn_address& address);
// Addresses compare without their domain, and ".0" is no point.
inline bool same_address(const ftn_address& a, const ftn_address& b)
{
    return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point;
}
// The address that a MSGID's text begins with ("21:1/101.1 2e86b900"),
// compared with `address`; false where it begins with none.
bool msgid_is_from(std::string_view msgid, const ftn_address& address);
