// Keys in and text out, over the connection, within the session's limits.
#include "caller.h"

#include <algorithm>

#include "cp437.h"

namespace {

using clock = std::chrono::steady_clock;

// The notices that end a session, sent before the door lets go.
constexpr std::string_view idle_notice = "\r\n\r\nNo key for too long: the door ends here. Goodbye.\r\n";
constexpr std::string_view time_notice = "\r\n\r\nYour time is up: the door ends here. Goodbye.\r\n";

// Writes whatever the session's state: the notices that end it go out so.
bool write_out(caller& c, std::string_view cp437)
{
    std::string bytes = c.utf8 ? cp437_to_utf8(cp437) : std::string(cp437);
    if (c.telnet)
        bytes = as_telnet_data(bytes);
    return c.link->write_all(bytes);
}

// Waits for bytes within the limits and appends them to `pending`.
bool fill(caller& c)
{
    while (c.pending.empty()) {
        if (c.ended != session_end::none)
            return false;
        clock::time_point now = clock::now();
        clock::time_point until = std::min(now + c.idle_limit, c.session_deadline);
        if (until <= now) {
            write_out(c, time_notice);
            c.ended = session_end::time_up;
            return false;
        }
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
        char block[512];
        std::size_t got = 0;
        read_outcome outcome = c.link->read(block, sizeof block, got, static_cast<int>(std::min<long long>(wait, 1 << 30)));
        if (outcome == read_outcome::hangup) {
            c.ended = session_end::hangup;
            return false;
        }
        if (outcome == read_outcome::timeout) {
            if (until == c.session_deadline)
                continue;  // the session's end: told on the next round
            write_out(c, idle_notice);
            c.ended = session_end::idle;
            return false;
        }
        if (c.telnet)
            take_telnet(c.filter, std::string_view(block, got), c.pending);
        else
            c.pending.append(block, got);
    }
    return true;
}

bool next_byte(caller& c, unsigned char& byte)
{
    if (!fill(c))
        return false;
    byte = static_cast<unsigned char>(c.pending.front());
    c.pending.erase(0, 1);
    return true;
}

// The byte that follows, if it is there or comes: for escape sequences and
// UTF-8, whose bytes a client sends together.
bool peek_byte(caller& c, unsigned char& byte)
{
    if (!fill(c))
        return false;
    byte = static_cast<unsigned char>(c.pending.front());
    return true;
}

// ESC was read: the rest of an escape sequence (CSI "ESC [" or SS3 "ESC O",
// parameters, a final byte) is read whole; ESC before anything else is
// taken alone, and the byte after it stays for the next key.
bool skip_escape(caller& c)
{
    unsigned char byte = 0;
    if (!peek_byte(c, byte))
        return false;
    if (byte != '[' && byte != 'O')
        return true;
    next_byte(c, byte);
    for (int count = 0; count < 32; ++count) {
        if (!next_byte(c, byte))
            return false;
        if (byte >= 0x40 && byte <= 0x7E)
            return true;
    }
    return true;  // a sequence that never ends is taken as ended here
}

// A UTF-8 character whose first byte was `lead`: its code page 437 byte, or
// '?' where it has none or the bytes are no UTF-8.
bool utf8_character(caller& c, unsigned char lead, unsigned char& byte)
{
    int more = lead >= 0xF0 && lead < 0xF8 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 && lead < 0xE0 ? 1 : -1;
    byte = '?';
    if (more < 0 || lead >= 0xF8)
        return true;
    std::string bytes(1, static_cast<char>(lead));
    for (int i = 0; i < more; ++i) {
        unsigned char next = 0;
        if (!peek_byte(c, next))
            return false;
        if ((next & 0xC0) != 0x80)
            return true;  // broken off: the byte after it is a key of its own
        next_byte(c, next);
        bytes += static_cast<char>(next);
    }
    std::string cp437;
    cp437_failure failure;
    if (utf8_to_cp437(bytes, cp437, failure) && cp437.size() == 1)
        byte = static_cast<unsigned char>(cp437[0]);
    return true;
}

}  // namespace

caller make_caller(caller_link& link, bool utf8, int idle_seconds, long long minutes_left)
{
    caller c;
    c.link = &link;
    c.telnet = link.speaks_telnet();
    c.utf8 = utf8;
    c.idle_limit = std::chrono::seconds(idle_seconds);
    c.session_deadline = clock::now() + std::chrono::minutes(std::min<long long>(minutes_left, 1000000));
    // A host that read the CR of the Enter that chose the door may leave its
    // LF or NUL for the door: it is no key of the door's.
    c.after_cr = true;
    return c;
}

bool read_key(caller& c, key& k)
{
    for (;;) {
        unsigned char byte = 0;
        if (!next_byte(c, byte))
            return false;
        bool after_cr = c.after_cr;
        c.after_cr = byte == '\r';
        if (after_cr && (byte == '\n' || byte == 0))
            continue;  // the second half of an Enter
        k = {};
        if (byte == '\r' || byte == '\n') {
            k.kind = key_kind::enter;
        } else if (byte == 8 || byte == 127) {
            k.kind = key_kind::backspace;
        } else if (byte == 0x1B) {
            if (!skip_escape(c))
                return false;
        } else if (byte < 0x20) {
            // A control byte other than these: no key at all.
        } else if (byte >= 0x80 && c.utf8) {
            k.kind = key_kind::byte;
            if (!utf8_character(c, byte, k.byte))
                return false;
        } else {
            k.kind = key_kind::byte;
            k.byte = byte;
        }
        return true;
    }
}

bool send(caller& c, std::string_view cp437)
{
    if (c.ended != session_end::none)
        return false;
    if (!write_out(c, cp437)) {
        c.ended = session_end::hangup;
        return false;
    }
    return true;
}

std::string end_reason(const caller& c)
{
    switch (c.ended) {
    case session_end::none: break;
    case session_end::hangup: return "the caller hung up";
    case session_end::idle: return "no key for " + std::to_string(c.idle_limit.count() / 1000) + " seconds";
    case session_end::time_up: return "the caller's time was up";
    }
    return "";
}
