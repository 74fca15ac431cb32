// Type 2+ packets into the inbound.
#include "packet.h"

#include <cstdio>

#include "little_endian.h"
#include "net_failure.h"
#include "net_files.h"
#include "net_text.h"

#ifndef DUV_VERSION
// Builds a type 2+ packet in memory and puts it into the tosser's inbound under a name that
// appears only when the file is complete. packet_bytes joins the header from header_of, the
// messages and the end mark; deliver_packet writes those bytes to a temporary file, flushes and
// closes it, then renames it. packet_is_from reads back the sender fields that header_of writes,
// so their offsets must agree.
#define DUV_VERSION "0"
#endif

namespace {

// The name and subject limits leave room for the closing zero byte in fields of 36 and 72 bytes.
constexpr std::size_t name_limit = 35, subject_limit = 71, origin_line_limit = 79;

void put16(std::string& out, unsigned value)
{
    // Low byte first, whatever the machine: 0x0100 goes out as 00 01.
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void put_string(std::string& out, const std::string& text, std::size_t limit)
{
    // Longer text is cut without notice: a name of 40 bytes goes out as 35 and a zero byte.
    out.append(text, 0, limit);
    out += '\0';
}

std::string header_of(const net_settings& s, const packet_time& t)
{
    // The fields have no marks, only positions in 58 bytes, so none may be added, dropped or
    // moved.
    std::string h;
    // A point writes its boss in the node fields and itself in origPoint.
    put16(h, s.address.node);
    put16(h, s.tosser.node);
    put16(h, static_cast<unsigned>(t.year));
    put16(h, static_cast<unsigned>(t.month - 1));  // 0-based
    put16(h, static_cast<unsigned>(t.day));
    put16(h, static_cast<unsigned>(t.hour));
    put16(h, static_cast<unsigned>(t.minute));
    put16(h, static_cast<unsigned>(t.second));
    put16(h, 0);  // baud
    put16(h, 2);  // version
    put16(h, s.address.net);
    put16(h, s.tosser.net);
    h += '\xFE';  // product code, low byte: none registered
    h += '\x01';  // revision, major
    std::string password = s.password.substr(0, 8);
    // A short password is filled with zero bytes to eight, which keeps all later fields at their
    // offsets.
    password.resize(8, '\0');
    h += password;
    put16(h, s.address.zone);
    put16(h, s.tosser.zone);
    put16(h, 0);       // auxNet
    put16(h, 0x0100);  // the capability word byte-swapped
    h += '\0';         // product code, high byte
    h += '\x07';       // revision, minor
    put16(h, 0x0001);  // capability word: 2+
    // The zones go out a second time, now at offsets 46 and 48; packet_is_from reads the sender's
    // zone from here.
    put16(h, s.address.zone);
    put16(h, s.tosser.zone);
    put16(h, s.address.point);
    put16(h, s.tosser.point);
    h.append(4, '\0');  // product data
    return h;
}

std::string date_field(const packet_time& t)
{
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char date[32];
    // The remainders keep each number to two digits, so the text is always 19 characters, as in
    // "05 Mar 24  07:08:09". For the month, 1 gives index 0 and 12 gives 11.
    std::snprintf(date, sizeof date, "%02d %s %02d  %02d:%02d:%02d", t.day % 100,
                  months[(t.month + 11) % 12], t.year % 100, t.hour % 100, t.minute % 100, t.second % 100);
    return std::string(date, 19);
}

}  // namespace

std::string msgid_text(const ftn_address& address, std::uint32_t serial)
{
    // The same address and serial give the same MSGID, which is how importers recognise a message
    // sent again.
    return address_text(address) + " " + hex8(serial);
}

// The sender's fields as header_of writes them: origNode, origNet, origZone, origPoint.
bool packet_is_from(std::string_view header, const ftn_address& address)
{
    // The size is tested first, so that no field is read past the end of a short header.
    return header.size() >= packet_header_size && u16_at(header, 46) == address.zone &&
           u16_at(header, 20) == address.net && u16_at(header, 0) == address.node &&
           u16_at(header, 50) == address.point;
}

bool is_temporary_packet_name(std::string_view name)
{
    // Three letters, the last five digits of hex8 and ".tmp" make 12 characters, as deliver_packet
    // builds them.
    return name.size() == 12 && name.starts_with("duv") && name.ends_with(".tmp");
}

std::string packet_bytes(const net_settings& s, const packet_time& time, const std::vector<packet_message>& messages)
{
    std::string out = header_of(s, time);
    std::string date = date_field(time);
    std::string origin_tail = " (" + address_text(s.address) + ")";
    std::string origin = " * Origin: " + s.origin;
    // Only the origin's words are cut, never the address: with a tail of 8 characters, 71 are left
    // for the rest.
    if (origin.size() + origin_tail.size() > origin_line_limit)
        origin.resize(origin_line_limit - origin_tail.size());
    origin += origin_tail;
    for (const packet_message& m : messages) {
        // Each message begins with the type 2; the two zero bytes after the last one stand where
        // another type would be and so end the packet.
        put16(out, 2);
        put16(out, s.address.node);
        put16(out, s.tosser.node);
        put16(out, s.address.net);
        put16(out, s.tosser.net);
        put16(out, 0);  // attribute
        put16(out, 0);  // cost
        put_string(out, date, 19);
        put_string(out, m.to, name_limit);
        put_string(out, m.from, name_limit);
        put_string(out, m.subject, subject_limit);
        out += "AREA:" + m.area + "\r";
        out += "\x01MSGID: " + msgid_text(s.address, m.serial) + "\r";
        out += "\x01PID: duv " DUV_VERSION "\r";
        // The literal is split because the C of CHRS is a hex digit and would be read as part of
        // the escape.
        out += "\x01" "CHRS: CP437 2\r";
        for (const std::string& line : m.body)
            out += line + "\r";
        // The tear line also ends the reading in read_oneliner_post, so the body lines have to
        // come before it.
        out += "--- duv\r";
        out += origin + "\r";
        out += '\0';
    }
    out.append(2, '\0');
    return out;
}

std::string deliver_packet(const std::string& inbound, const std::string& bytes, std::uint32_t first_name)
{
    std::string directory = inbound.ends_with('/') || inbound.ends_with('\\') ? inbound : inbound + "/";
    // The loops below count on net_fail not returning.
    auto failed = [&](const std::string& what, failure kind) {
        net_fail("inbound " + inbound + ": " + what + ": " + failure_words(kind) + "; no packet left there");
    };
    // The temporary name: one the tosser never takes (not eight characters and ".pkt").
    std::string temporary;
    seam_file file;
    for (std::uint32_t k = 0;; ++k) {
        // Only the last five digits fit the name: 6b000000 gives "duv00000.tmp". It lies in the
        // inbound itself, so the rename stays within one directory.
        temporary = directory + "duv" + hex8(first_name + k).substr(3) + ".tmp";
        failure kind = os().open(temporary, open_how::create, 0640, file.handle);
        if (kind == failure::none)
            break;
        // A name in use leads to the next number; any other failure, or 1,001 names in use, ends
        // the attempt.
        if (kind != failure::already_exists || k == 1000)
            failed("a packet could not be made", kind);
    }
    auto given_up = [&](const std::string& what, failure kind) {
        if (file.handle >= 0)
            os().close(file.handle);
        file.handle = -1;
        os().remove(temporary);
        failed(what, kind);
    };
    for (std::size_t done = 0; done < bytes.size();) {
        std::size_t put = 0;
        failure kind = os().write(file.handle, bytes.data() + done, bytes.size() - done, put);
        // A write that takes nothing and reports no failure would repeat forever, so it counts as
        // a full disk. One that takes only part is continued from `done`.
        if (kind == failure::none && put == 0)
            kind = failure::disk_full;
        if (kind != failure::none)
            given_up("the packet could not be written", kind);
        done += put;
    }
    // The bytes are flushed before the rename, so that a crash cannot leave a packet name on
    // unwritten contents.
    if (failure kind = os().sync(file.handle); kind != failure::none)
        given_up("the packet could not be flushed", kind);
    failure closed = os().close(file.handle);
    // Marked as closed even when the close failed, so that given_up does not close it again.
    file.handle = -1;
    if (closed != failure::none)
        given_up("the packet could not be closed", closed);
    for (std::uint32_t k = 0;; ++k) {
        std::string name = hex8(first_name + k) + ".pkt";
        // A packet still waiting is never replaced: if 6b000000.pkt exists, 6b000001.pkt is tried.
        // The name returned can therefore differ from first_name.
        failure kind = os().rename_no_replace(temporary, directory + name);
        if (kind == failure::none) {
            os().sync_directory(inbound);
            return name;
        }
        if (kind != failure::already_exists || k == 1000)
            given_up("the packet could not be given its name", kind);
    }
}
