// The FTN type 2+ packets that duv leaves in the tosser's inbound.
//
// A packet is a 58-byte header (from `address` to `tosser`, with the
// password), the packed messages, and two NUL bytes. Each message is
// echomail: its text begins with the AREA line and the MSGID, PID and CHRS
// kludges, and ends with the tear line and the origin line. It carries no
// SEEN-BY and no PATH: the tosser adds its own, and one of ours would keep
// it from forwarding the message to a link that it named.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "settings.h"

struct packet_time {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;  // month from 1
};

struct packet_message {
    std::string to, from, subject;  // cut to 35, 35 and 71 bytes in the packet
    std::string area;               // the echo tag
    std::uint32_t serial = 0;       // the MSGID's serial, with `address`
    std::vector<std::string> body;  // lines between the kludges and the tear line
};

// "21:1/101.1 2e86b900"
std::string msgid_text(const ftn_address& address, std::uint32_t serial);
std::string packet_bytes(const net_settings& settings, const packet_time& time,
                         const std::vector<packet_message>& messages);

inline constexpr std::size_t packet_header_size = 58;
// The first `packet_header_size` bytes of a packet name `address` as its
// sender; false for fewer bytes.
bool packet_is_from(std::string_view header, const ftn_address& address);
// A name that deliver_packet writes under before the rename ("duv1a2b3.tmp").
bool is_temporary_packet_name(std::string_view name);

// Puts the packet into the inbound whole: written under a temporary name
// that the tosser does not take, flushed, then renamed to a free
// "xxxxxxxx.pkt" (tried from `first_name` on) by a rename that never
// replaces a file, the mailer writing into the same directory. Gives the
// name it took; a failure names the inbound.
std::string deliver_packet(const std::string& inbound, const std::string& bytes, std::uint32_t first_name);
