// JAM message bases made for tests and fuzz seeds, as a tosser writes them:
// the 1024-byte base header, each message's 76-byte header and subfields in
// `.jhr`, its text in `.jdt`, one index record per message in `.jdx`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct jam_fixture_message {
    std::string from, to, subject, msgid;
    std::string chrs;  // "UTF-8 4"; "" for no CHRS kludge
    std::string text;  // CR-separated lines
    std::uint32_t attribute = 0x01000010;  // TYPEECHO | SENT, as tossed in
    std::uint32_t date = 1767225600;
};

struct jam_fixture_files {
    std::string jhr, jdt, jdx;
};

inline void jam_put32(std::string& out, std::uint32_t value)
{
    for (int k = 0; k < 4; ++k)
        out += static_cast<char>((value >> (8 * k)) & 0xFF);
}
inline void jam_put16(std::string& out, unsigned value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}
inline void jam_subfield(std::string& out, unsigned id, const std::string& data)
{
    jam_put16(out, id);
    jam_put16(out, 0);
    jam_put32(out, static_cast<std::uint32_t>(data.size()));
    out += data;
}

inline std::string jam_message_header(std::uint32_t fields_size, std::uint32_t number, std::uint32_t attribute,
                                      std::uint32_t date, std::uint32_t text_offset, std::uint32_t text_size)
{
    std::string h("JAM\0", 4);
    jam_put16(h, 1);  // revision
    jam_put16(h, 0);
    jam_put32(h, fields_size);
    jam_put32(h, 0);  // times read
    jam_put32(h, 0x1B01D27C);  // MSGIDcrc: not to be trusted
    jam_put32(h, 0);  // REPLYcrc
    jam_put32(h, 0);  // ReplyTo
    jam_put32(h, 0);  // Reply1st
    jam_put32(h, 0);  // ReplyNext
    jam_put32(h, date);
    jam_put32(h, 0);  // DateReceived
    jam_put32(h, date);  // DateProcessed
    jam_put32(h, number);
    jam_put32(h, attribute);
    jam_put32(h, 0);  // Attribute2
    jam_put32(h, text_offset);
    jam_put32(h, text_size);
    jam_put32(h, 0);  // PasswordCRC
    jam_put32(h, 0);  // Cost
    return h;
}

inline jam_fixture_files make_jam_base(const std::vector<jam_fixture_message>& messages,
                                       std::uint32_t base_number = 1)
{
    jam_fixture_files f;
    f.jhr = std::string("JAM\0", 4);
    jam_put32(f.jhr, 1767225600);  // DateCreated
    jam_put32(f.jhr, 0xfdfdfd83);  // ModCounter, as garbled as a tosser leaves it
    jam_put32(f.jhr, 0xfefefe82);  // ActiveMsgs, likewise
    jam_put32(f.jhr, 0xFFFFFFFF);  // PasswordCRC: means no password, whatever it holds
    jam_put32(f.jhr, base_number);
    f.jhr.resize(1024, '\0');
    for (std::size_t k = 0; k < messages.size(); ++k) {
        const jam_fixture_message& m = messages[k];
        std::string fields;
        jam_subfield(fields, 2, m.from);
        jam_subfield(fields, 3, m.to);
        jam_subfield(fields, 6, m.subject);
        if (!m.msgid.empty())
            jam_subfield(fields, 4, m.msgid);
        jam_subfield(fields, 7, "LAB 1");
        if (!m.chrs.empty())
            jam_subfield(fields, 2000, "CHRS: " + m.chrs);
        jam_subfield(fields, 2001, "1/101 102");
        jam_put32(f.jdx, 0x12345678);  // ToCRC: not to be trusted either
        jam_put32(f.jdx, static_cast<std::uint32_t>(f.jhr.size()));
        f.jhr += jam_message_header(static_cast<std::uint32_t>(fields.size()),
                                    base_number + static_cast<std::uint32_t>(k), m.attribute, m.date,
                                    static_cast<std::uint32_t>(f.jdt.size()),
                                    static_cast<std::uint32_t>(m.text.size()));
        f.jhr += fields;
        f.jdt += m.text;
    }
    return f;
}

// A one-liner as a peer board posts it.
inline jam_fixture_message jam_oneliner(const std::string& author, const std::string& source,
                                        const std::string& text, const std::string& msgid)
{
    return {author, "IBBS1LINE", "InterBBS Oneliner", msgid, "CP437 2",
            "Author: " + author + "\rSource: " + source + "\rOneliner: " + text + "\r--- peer\r * Origin: " + source +
                " (21:1/199)\r"};
}
