// The InterBBS subsystem's parts alone: the settings, addresses, the text
// cleaning, the two message layouts, the JAM reader and the packet writer,
// the last two on the in-memory platform.
#include <gtest/gtest.h>

#include "board_message.h"
#include "frame.h"
#include "jam_fixture.h"
#include "jam_reader.h"
#include "memory_platform.h"
#include "net_failure.h"
#include "oneliner_message.h"
#include "packet.h"
#include "settings.h"

namespace {

// Runs the body and turns a thrown net_failure into its message, so a test can compare failures as
// plain strings. An empty result means that nothing was thrown. Other exception types are not
// caught here and reach the test framework.
std::string failure_of(const std::function<void()>& body)
{
    try {
        body();
    } catch (const net_failure& failure) {
        return failure.message;
    }
    return "";
}

const char* const lab_settings =
    "; board A of the lab\n"
    "board = Board A\n"
    "ADDRESS = 21:1/101.1@fidonet\n"
    "Password = duvpwa   ; eight bytes at most\n"
    "inbound = /bbs/ftn/in\n"
    "sysop = Sysop A\n"
    "wall = /bbs/ftn/msg/wall\n"
    "wall_area = IBBS_WALL\n";

TEST(net_settings, keys_in_any_case_comments_and_defaults)
{
    net_settings s = parse_settings(lab_settings, "DUVNET.INI");
    EXPECT_EQ(s.board, "Board A");
    EXPECT_EQ(address_text(s.address), "21:1/101.1");
    EXPECT_EQ(address_text(s.tosser), "21:1/101");  // the address without its point
    EXPECT_EQ(s.password, "duvpwa");
    // With no 'origin' line the origin takes the board's name, just as the tosser above is derived
    // from the address.
    EXPECT_EQ(s.origin, "Board A");
    EXPECT_EQ(s.wall_to, "IBBS1LINE");
    EXPECT_EQ(s.list_to, "SBL");
    EXPECT_TRUE(s.list.empty());
    // Written on Windows: CR LF line ends.
    std::string crlf;
    for (char c : std::string(lab_settings))
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(address_text(parse_settings(crlf, "DUVNET.INI").address), "21:1/101.1");
}

TEST(net_settings, each_fault_names_the_file_and_line)
{
    struct {
        const char* add;
        const char* message;
    } cases[] = {
        {"colour = red\n", "DUVNET.INI line 9: unknown key 'colour'"},
        {"just words\n", "DUVNET.INI line 9: not a 'key = value' line"},
        {"tosser = 21:1\n", "DUVNET.INI line 9: '21:1' is no FTN address (zone:net/node[.point][@domain])"},
        {"tosser = 21:1/70000\n", "DUVNET.INI line 9: '21:1/70000' is no FTN address (zone:net/node[.point][@domain])"},
        {"board = Again\n", "DUVNET.INI line 9: 'board' is given twice (first on line 2)"},
        {"list = /bbs/ftn/msg/list\n", "DUVNET.INI: 'list' has no 'list_area' (the echo tag of its area)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failure_of([&] { parse_settings(std::string(lab_settings) + c.add, "DUVNET.INI"); }), c.message)
            << c.add;
    // A missing key has no line to point at, so this message and the next carry just the file
    // name. The text has all else that is needed, so the absent address is what gets reported.
    EXPECT_EQ(failure_of([] { parse_settings("board = A\ninbound = x\nwall = w\nwall_area = W\n", "DUVNET.INI"); }),
              "DUVNET.INI: no 'address' line; it is needed");
    EXPECT_EQ(failure_of([] { parse_settings("board = A\naddress = 1:2/3\ninbound = x\n", "DUVNET.INI"); }),
              "DUVNET.INI: neither 'wall' nor 'list' names a message base");
    // The password stands on the sixth line of this text, and "ninebytes" is one byte over the
    // eight that a packet header has room for.
    EXPECT_EQ(failure_of([] {
                  parse_settings("board = A\naddress = 1:2/3\ninbound = x\nwall = w\nwall_area = W\npassword = "
                                 "ninebytes\n",
                                 "DUVNET.INI");
              }),
              "DUVNET.INI line 6: the password is 9 bytes; a packet holds at most 8");
}

TEST(net_addresses, compare_without_domain_and_with_point_zero_as_none)
{
    ftn_address a, b;
    ASSERT_TRUE(parse_address("21:1/101.0@fidonet", a));
    ASSERT_TRUE(parse_address("21:1/101", b));
    // One side has a domain and an explicit point 0, the other has neither. Both must be the same
    // node, or a board could fail to recognise its own address written another way.
    EXPECT_TRUE(same_address(a, b));
    // The address is the part of the MSGID before the blank; the serial after it plays no part.
    // Point 1 in the next check is a different system from the bare node.
    EXPECT_TRUE(msgid_is_from("21:1/101 2e86b900", a));
    EXPECT_FALSE(msgid_is_from("21:1/101.1 2e86b900", a));
    // In turn: nothing, no node, swapped separators, a letter for the zone, an empty point, an
    // empty domain, text after the address, and a zone one above the 16-bit limit of 65535.
    for (const char* bad : {"", "21:1", "21/1:101", "a:1/2", "1:2/3.", "1:2/3@", "1:2/3 x", "65536:1/1"})
        EXPECT_FALSE(parse_address(bad, a)) << bad;
}

TEST(net_text, another_boards_text_is_cleaned_as_a_callers)
{
    // The raw bytes are first converted to CP437 and then cleaned. In the first case |00 and |17
    // go while |12 and |15 stay. In the second, dropping |00 from "|1|006" joins the rest into
    // "|16", a new code that must go as well, so one pass over the text is not enough. A bar
    // without two digits or a known code after it is plain text. In the UTF-8 case the euro sign
    // and the stray 0xFF each become one '?'.
    struct {
        std::string raw;
        charset set;
        std::string cleaned;
    } cases[] = {
        {"|12red|00 |17on blue|15", charset::cp437, "|12red on blue|15"},
        {"|1|006", charset::cp437, ""},  // no code is left where a dropped one closed the gap
        {"clear|CLscreen|PA", charset::cp437, "clearscreen"},
        {"a | b |1 c", charset::cp437, "a | b |1 c"},
        {"tab\there\x1B[2J\x07\x7F", charset::cp437, "tab here[2J"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xFF", charset::utf8, "caf\x82 ? ?"},
        {"\xE9t\xE9", charset::latin1, "\x82t\x82"},
        {"\x82\xB3", charset::cp437, "\x82\xB3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cleaned(to_cp437(c.raw, c.set)), c.cleaned) << c.raw;
    EXPECT_EQ(charset_of("UTF-8 4"), charset::utf8);
    EXPECT_EQ(charset_of("latin-1 2"), charset::latin1);
    EXPECT_EQ(charset_of("IBMPC 2"), charset::cp437);
    // The cut counts bytes after the conversion.
    EXPECT_EQ(field_text(std::string(40, '\xE2') + "\xC3\xA9", charset::utf8, 3), "???");
    // Four letters of two bytes each become four CP437 bytes, of which three fit. The outer blanks
    // go before the cut; if they were counted, two of the three places would be lost to them.
    EXPECT_EQ(field_text("  \xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9  ", charset::utf8, 3), "\x82\x82\x82");
}

TEST(net_oneliners, a_post_in_and_an_entry_out)
{
    oneliner_post post;
    // Keys match in any case and blanks around a value are dropped. Reading ends at the line that
    // starts with "---", so the "no" after it is not taken as a third oneliner.
    ASSERT_EQ(read_oneliner_post("AUTHOR: Bob\rsource:  Board B \rOneliner: one\roneliner: two\r--- x\rOneliner: no\r",
                                 charset::cp437, post),
              post_fault::none);
    EXPECT_EQ(post.texts, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(oneliner_entry(post, "one"), "|05\xB3|09one - Bob @ Board B");

    // Eleven lines go in and ten are kept: the surplus is dropped, and the post as a whole is
    // still accepted.
    std::string eleven;
    for (int k = 0; k < 11; ++k)
        eleven += "Oneliner: line " + std::to_string(k) + "\r";
    ASSERT_EQ(read_oneliner_post("Author: A\rSource: S\r" + eleven, charset::cp437, post), post_fault::none);
    EXPECT_EQ(post.texts.size(), 10u);
    // Overlong values are cut, not refused: the author to 30 bytes, the source to 40 and each text
    // to 160. The last line has no closing CR and must be read all the same.
    ASSERT_EQ(read_oneliner_post("Author: " + std::string(50, 'a') + "\rSource: " + std::string(50, 's') +
                                     "\rOneliner: " + std::string(200, 't'),
                                 charset::cp437, post),
              post_fault::none);
    EXPECT_EQ(post.author.size(), 30u);
    EXPECT_EQ(post.source.size(), 40u);
    EXPECT_EQ(post.texts[0].size(), 160u);

    EXPECT_EQ(read_oneliner_post("Source: S\rOneliner: x", charset::cp437, post), post_fault::no_author);
    // The author here is a lone escape byte. Cleaning leaves nothing of it, and an empty author
    // counts as a missing one.
    EXPECT_EQ(read_oneliner_post("Author: \x1B\rSource: S\rOneliner: x", charset::cp437, post), post_fault::no_author);
    EXPECT_EQ(read_oneliner_post("Author: A\rOneliner: x", charset::cp437, post), post_fault::no_source);
    EXPECT_EQ(read_oneliner_post("Author: A\rSource: S\r---\rOneliner: x", charset::cp437, post),
              post_fault::no_oneliner);

    // The split is made at the last " - ", so a dash inside the text stays there: "hi - there -
    // Alice " gives the text "hi - there" and the author "Alice" without the trailing blank.
    local_oneliner signed_line = split_signature("hi - there - Alice ", "Sysop A");
    EXPECT_EQ(signed_line.author, "Alice");
    EXPECT_EQ(signed_line.text, "hi - there");
    // Without a " - " there is no signature, and the name passed as the second argument stands in
    // as the author.
    local_oneliner unsigned_line = split_signature("|12just words", "Sysop A");
    EXPECT_EQ(unsigned_line.author, "Sysop A");
    packet_message m = oneliner_message(signed_line, "Board A", "IBBS1LINE", "IBBS_WALL");
    EXPECT_EQ(m.body, (std::vector<std::string>{"Author: Alice", "Source: Board A", "Oneliner: hi - there"}));
    EXPECT_EQ(m.from, "Alice");
    EXPECT_EQ(m.subject, "InterBBS Oneliner");
}

TEST(net_boards, a_board_in_fitted_as_duvbbs_fits_answers)
{
    board_post b;
    // The second "Name:" comes after json-begin and must not replace the first.
    const std::string body = "Name: Board C\rSysop: Carl Longname\rSoftware: Mysterious\rNumber: +1-555-123-4567\r"
                             "MinRate: 300\rMaxRate: 115200\rjson-begin\rName: other\r";
    ASSERT_EQ(read_board_post(body, charset::cp437, "Board C", b), board_fault::none);
    // Fields have fixed widths, padded with blanks or cut. The 7 bytes of "Board C" and 69 blanks
    // make a name of 76. The phone is cut to 13 bytes, the sysop to 12, the software to 8 and the
    // baud to 5, so "115200" comes out as "11520".
    EXPECT_EQ(b.name, "Board C" + std::string(69, ' '));
    EXPECT_EQ(b.phone, "+1-555-123-45");
    EXPECT_EQ(b.sysop, "Carl Longnam");
    EXPECT_EQ(b.software, "Mysterio");
    EXPECT_EQ(b.baud, "11520");

    ASSERT_EQ(read_board_post("Name: Telnet Town\rTelnet: telnet.town.example\rMinRate: 65535\rMaxRate: 2323\r",
                              charset::cp437, "Telnet Town", b),
              board_fault::none);
    EXPECT_EQ(b.phone, "telnet.town.e");
    // With a Telnet line and a MinRate of 65535 the MaxRate is not taken as a modem speed, so the
    // baud field stays blank at its full width of five.
    EXPECT_EQ(b.baud, "     ");

    // A packet's subject holds 71 bytes of a longer name.
    std::string long_name(76, 'n');
    // A name of 76 bytes cannot fit in the subject, so a subject equal to its first 71 bytes is a
    // match. One of 70 bytes is refused further down, since the packet limit does not explain the
    // missing byte.
    EXPECT_EQ(read_board_post("Name: " + long_name, charset::cp437, long_name.substr(0, 71), b), board_fault::none);
    EXPECT_EQ(b.name, long_name);
    EXPECT_EQ(read_board_post("Name: " + long_name, charset::cp437, long_name.substr(0, 70), b),
              board_fault::wrong_subject);
    EXPECT_EQ(read_board_post("Name: Board C", charset::cp437, "Board D", b), board_fault::wrong_subject);
    // A post without a name is reported as no_name, before its subject can be compared with
    // anything.
    EXPECT_EQ(read_board_post("Sysop: x\r", charset::cp437, "x", b), board_fault::no_name);

    packet_message m;
    // An entry with no phone or host has nothing to call, so no message is made and the result is
    // false.
    EXPECT_FALSE(board_message({"Quiet Board", "", "Sy", "Soft", ""}, "Sysop A", "SBL", "IBBS_LIST", m));
    ASSERT_TRUE(board_message({"Dial Up", "555-1234", "Sy", "Soft", "2400"}, "Sysop A", "SBL", "IBBS_LIST", m));
    EXPECT_EQ(m.body, (std::vector<std::string>{"Name: Dial Up", "Sysop: Sy", "Software: Soft", "Number: 555-1234",
                                                "MaxRate: 2400"}));
    // The same field of the entry goes out as "Number:" for the dial-up board and as "Telnet:"
    // here, where a host name stands in it and the baud is empty. The MinRate of 65535 is the mark
    // that the reading side looked for above.
    ASSERT_TRUE(board_message({"Net Board", "bbs.example", "Sy", "Soft", ""}, "Sysop A", "SBL", "IBBS_LIST", m));
    EXPECT_EQ(m.body[3], "Telnet: bbs.example");
    EXPECT_EQ(m.body[4], "MinRate: 65535");
    // What goes out comes back in as it was.
    ASSERT_EQ(read_board_post(m.body[0] + "\r" + m.body[1] + "\r" + m.body[2] + "\r" + m.body[3] + "\r" + m.body[4] +
                                  "\r" + m.body[5] + "\r",
                              charset::cp437, m.subject, b),
              board_fault::none);
    // The 11 bytes of the host name come back padded to the 13 of the phone field.
    EXPECT_EQ(b.phone, "bbs.example  ");
}

// ---- the JAM reader, on the in-memory platform ------------------------------

struct read_back {
    // Holds the messages delivered as whole, in the order the reader gave them. Damaged and too
    // large ones are just counted.
    std::vector<jam_message> messages;
    int damaged = 0, too_large = 0;
    // Empty when the read ran to its end; otherwise the text of the net_failure that stopped it.
    std::string failure;
    jam_base* base = nullptr;
};

// Opens and reads the base at /ftn/msg/wall with the given disk as the platform. The starting
// place is an index position, not a message number. A failure ends up in the result, so a caller
// has to check it before trusting an empty message list.
read_back read_in_memory(memory_platform& disk, std::uint32_t first = 0)
{
    read_back got;
    scoped_platform use(disk);
    got.failure = failure_of([&] {
        jam_base base;
        open_jam_base("/ftn/msg/wall", base);
        read_jam_messages(base, first, [&](jam_outcome outcome, const jam_message& m) {
            // Just whole messages are copied out. The two counters below add a comparison result,
            // 0 or 1, so an outcome of another kind would change nothing in the result.
            if (outcome == jam_outcome::message)
                got.messages.push_back(m);
            got.damaged += outcome == jam_outcome::damaged;
            got.too_large += outcome == jam_outcome::too_large;
        });
    });
    // Reached after a failure too, since failure_of has already caught it, and after jam_base has
    // gone out of scope. The same disk can then be read again, as the next test does.
    disk.forget_handles();
    return got;
}

// Puts the fixture's files under the path that read_in_memory opens. The .jlr is there but empty.
void lay_out_base(memory_platform& disk, const jam_fixture_files& files)
{
    disk.put_file("/ftn/msg/wall.jhr", files.jhr);
    disk.put_file("/ftn/msg/wall.jdt", files.jdt);
    disk.put_file("/ftn/msg/wall.jdx", files.jdx);
    disk.put_file("/ftn/msg/wall.jlr", "");
}

TEST(jam_reader, reads_each_message_by_its_subfields_from_a_place_on)
{
    std::vector<jam_fixture_message> in = {jam_oneliner("Bob", "Board B", "one", "21:1/102 00000001"),
                                           jam_oneliner("Eve", "Board C", "two", "21:1/103 00000001"),
                                           jam_oneliner("Ann", "Board D", "three", "")};
    in[1].chrs = "UTF-8 4";
    in[2].attribute |= 0x80000000u;  // deleted
    memory_platform disk;
    // The 7 is the base message number: the messages become 7, 8 and 9, and the deleted 9 is left
    // out of the result.
    lay_out_base(disk, make_jam_base(in, 7));
    read_back all = read_in_memory(disk);
    ASSERT_EQ(all.failure, "");
    ASSERT_EQ(all.messages.size(), 2u);
    EXPECT_EQ(all.messages[0].number, 7u);
    EXPECT_EQ(all.messages[0].from, "Bob");
    EXPECT_EQ(all.messages[0].to, "IBBS1LINE");
    EXPECT_EQ(all.messages[0].msgid, "21:1/102 00000001");
    // The reader hands over the CHRS text with its leading blank, although the fixture was given
    // "UTF-8 4" without one.
    EXPECT_EQ(all.messages[0].chrs, " CP437 2");
    EXPECT_EQ(all.messages[1].chrs, " UTF-8 4");
    EXPECT_EQ(all.messages[1].text, in[1].text);
    // Position 1 passes over the first index record, so the read starts with message 8.
    read_back later = read_in_memory(disk, 1);
    ASSERT_EQ(later.messages.size(), 1u);
    EXPECT_EQ(later.messages[0].number, 8u);
}

TEST(jam_reader, a_torn_or_hostile_message_is_skipped_and_the_rest_read)
{
    // One way to spoil the files and what must come of it: the number of damaged messages, the
    // number read, and the sender of the last one read.
    struct hostile {
        const char* what;
        std::function<void(jam_fixture_files&)> spoil;
        int damaged;
        std::size_t read;
        const char* last;
    };
    // The first message's header begins at 1024, right after the base header.
    auto first_header = [](jam_fixture_files& f, std::size_t at, char byte) { f.jhr[1024 + at] = byte; };
    // Offsets are those of the JAM message header, with numbers stored low byte first. Byte 63 is
    // the top byte of the text offset and 11 that of SubfieldLen, so 0x7F there points about 2 GB
    // ahead. Byte 66 adds 65536 to the text length. The subfields start at 76, with the data
    // length 4 bytes in. An index record is 8 bytes, the last 4 being the header offset: setting
    // bytes 4 and 5 to 8 and 0 turns 1024 into 8. A cut or empty index record is passed over
    // without counting as damaged.
    std::vector<hostile> cases = {
        {"a text offset past the end of .jdt", [&](jam_fixture_files& f) { first_header(f, 63, '\x7F'); }, 1, 1, "Eve"},
        {"a text length past the end of .jdt", [&](jam_fixture_files& f) { first_header(f, 66, '\x01'); }, 1, 1, "Eve"},
        {"a subfield length past its header", [&](jam_fixture_files& f) { first_header(f, 76 + 4, '\xF0'); }, 1, 1, "Eve"},
        {"a subfield header cut by SubfieldLen", [&](jam_fixture_files& f) { first_header(f, 8, '\x04'); }, 1, 1, "Eve"},
        {"subfields past the end of .jhr", [&](jam_fixture_files& f) { first_header(f, 11, '\x7F'); }, 1, 1, "Eve"},
        {"a header offset past .jhr", [](jam_fixture_files& f) { f.jdx[7] = '\x7F'; }, 1, 1, "Eve"},
        {"a header offset inside the base header", [](jam_fixture_files& f) { f.jdx[4] = 8; f.jdx[5] = 0; }, 1, 1, "Eve"},
        {"no signature on the message", [&](jam_fixture_files& f) { first_header(f, 0, 'X'); }, 1, 1, "Eve"},
        {"an index cut in a record", [](jam_fixture_files& f) { f.jdx.resize(f.jdx.size() - 3); }, 0, 1, "Bob"},
        {"an empty index record", [](jam_fixture_files& f) { f.jdx.replace(0, 8, std::string(8, '\xFF')); }, 0, 1, "Eve"},
    };
    for (const hostile& c : cases) {
        // Files and disk are made anew for each case, so one kind of damage does not carry over
        // into the next.
        jam_fixture_files f = make_jam_base({jam_oneliner("Bob", "B", "one", "21:1/102 1"),
                                             jam_oneliner("Eve", "C", "two", "21:1/103 1")});
        c.spoil(f);
        memory_platform disk;
        lay_out_base(disk, f);
        read_back got = read_in_memory(disk);
        EXPECT_EQ(got.failure, "") << c.what;
        EXPECT_EQ(got.damaged, c.damaged) << c.what;
        // This has to stop the test on a mismatch, because back() on an empty vector is undefined.
        ASSERT_EQ(got.messages.size(), c.read) << c.what;
        EXPECT_EQ(got.messages.back().from, c.last) << c.what;
    }
    // This message is intact but over the reader's size limit. It has its own outcome, apart from
    // damage, and the message behind it is still read.
    jam_fixture_message big = jam_oneliner("Big", "B", std::string(70000, 'x'), "21:1/102 2");
    memory_platform disk;
    lay_out_base(disk, make_jam_base({big, jam_oneliner("Eve", "C", "two", "21:1/103 1")}));
    read_back got = read_in_memory(disk);
    EXPECT_EQ(got.too_large, 1);
    EXPECT_EQ(got.messages.size(), 1u);
}

TEST(jam_reader, a_base_that_cannot_be_read_at_all_stops_with_its_name)
{
    // The cases below spoil a copy of this base on their own disk; the good bytes themselves stay
    // unchanged and are used again at the end.
    jam_fixture_files good = make_jam_base({jam_oneliner("Bob", "B", "one", "21:1/102 1")});
    struct {
        const char* what;
        std::function<void(memory_platform&)> spoil;
        const char* message;
    } cases[] = {
        {"no .jhr", [](memory_platform& d) { d.erase("/ftn/msg/wall.jhr"); },
         "message base /ftn/msg/wall: there is no .jhr file; nothing changed"},
        {"no directory", [](memory_platform& d) {
             // The files go first and then the directory. With the directory left in place, the
             // same lack of files would mean an empty base and no failure, as checked further
             // down.
             for (const char* part : {"jhr", "jdt", "jdx", "jlr"})
                 d.erase(std::string("/ftn/msg/wall.") + part);
             d.erase("/ftn/msg");
         },
         "message base /ftn/msg/wall: there is no .jhr file; nothing changed"},
        {"no .jdt", [](memory_platform& d) { d.erase("/ftn/msg/wall.jdt"); },
         "message base /ftn/msg/wall: there is no .jdt file; nothing changed"},
        {"cut header", [&](memory_platform& d) { d.put_file("/ftn/msg/wall.jhr", good.jhr.substr(0, 1000)); },
         "message base /ftn/msg/wall: its header is cut short; nothing changed"},
        {"not JAM", [&](memory_platform& d) { d.put_file("/ftn/msg/wall.jhr", "XXXX" + good.jhr.substr(4)); },
         "message base /ftn/msg/wall: it is no JAM base (no signature); nothing changed"},
        {"held by the tosser", [](memory_platform& d) { d.find("/ftn/msg/wall.jhr")->byte_0_held = true; },
         "message base /ftn/msg/wall: the tosser has held it for more than 10 seconds; try again when it has "
         "ended; nothing changed"},
    };
    for (const auto& c : cases) {
        memory_platform disk;
        lay_out_base(disk, good);
        c.spoil(disk);
        EXPECT_EQ(read_in_memory(disk).failure, c.message) << c.what;
    }
    // A base that the tosser has not made yet, in a directory that is there, has no messages.
    memory_platform none;
    // The directory is what tells a base not made yet from a wrong path, which is a failure in the
    // cases above.
    none.make_directory("/ftn/msg");
    read_back nothing = read_in_memory(none);
    EXPECT_EQ(nothing.failure, "");
    EXPECT_TRUE(nothing.messages.empty());
    // Upper-case names, as a DOS tosser leaves them, are found too.
    memory_platform disk;
    // No .jlr is laid out here in either case, and the base must be readable without it.
    disk.put_file("/ftn/msg/wall.JHR", good.jhr);
    disk.put_file("/ftn/msg/wall.JDT", good.jdt);
    disk.put_file("/ftn/msg/wall.JDX", good.jdx);
    EXPECT_EQ(read_in_memory(disk).messages.size(), 1u);
}

// ---- packets ----------------------------------------------------------------

std::uint16_t u16(const std::string& bytes, std::size_t at)
{
    // Packet numbers are stored low byte first. The casts to unsigned char matter where char is
    // signed: a byte such as 0xFE would otherwise become negative and set all the higher bits.
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      static_cast<unsigned char>(bytes[at + 1]) << 8);
}

TEST(net_packets, the_header_and_one_message_field_by_field)
{
    // No tosser is given, so the packet goes to 21:1/101, the address without its point. That is
    // why the origin point at offset 50 is 1 and the destination point at 52 is 0.
    net_settings s = parse_settings("board = Board A\naddress = 21:1/101.1\npassword = secret12\ninbound = /in\n"
                                    "wall = w\nwall_area = IBBS_WALL\n",
                                    "DUVNET.INI");
    packet_message m = oneliner_message({"Alice", "|12hello"}, "Board A", "IBBS1LINE", "IBBS_WALL");
    // A fixed serial makes the MSGID line predictable; it appears there as eight hex digits.
    m.serial = 0x2e86b900;
    std::string p = packet_bytes(s, {2026, 12, 24, 18, 5, 9}, {m});
    // Pairs of offset and 16-bit value in the 58-byte packet header. The month is stored from 0,
    // so December is 11. The 0x0100 at offset 40 is the 1 at offset 44 with its two bytes swapped.
    struct {
        std::size_t at;
        std::uint16_t value;
    } fields[] = {{0, 101}, {2, 101}, {4, 2026}, {6, 11}, {8, 24}, {10, 18}, {12, 5}, {14, 9}, {16, 0}, {18, 2},
                  {20, 1},  {22, 1},  {34, 21},  {36, 21}, {38, 0}, {40, 0x0100}, {44, 1}, {46, 21}, {48, 21},
                  {50, 1},  {52, 0}};
    for (const auto& f : fields)
        EXPECT_EQ(u16(p, f.at), f.value) << "offset " << f.at;
    EXPECT_EQ(p.substr(24, 2), "\xFE\x01");
    EXPECT_EQ(p.substr(26, 8), "secret12");
    EXPECT_EQ(p.substr(42, 2), std::string("\0\x07", 2));
    // The first message follows the 58-byte packet header directly. Its own fixed part is 14
    // bytes, which puts the date at 72; the date takes 20 bytes with its closing NUL, so the
    // strings begin at 92.
    EXPECT_EQ(u16(p, 58), 2);
    EXPECT_EQ(p.substr(72, 20), std::string("24 Dec 26  18:05:09\0", 20));
    std::string rest = p.substr(92);
    // The length of 34 must be given, since a std::string made from a bare literal ends at the
    // first NUL: 10 bytes for the addressee, 6 for the sender and 18 for the subject. The literal
    // before CHRS is split because a C directly after \x01 would be read as another hex digit. Of
    // the three closing NULs one ends the text and two end the packet.
    EXPECT_EQ(rest, std::string("IBBS1LINE\0Alice\0InterBBS Oneliner\0", 34) +
                        "AREA:IBBS_WALL\r\x01MSGID: 21:1/101.1 2e86b900\r\x01PID: duv " DUV_VERSION
                        "\r\x01" "CHRS: CP437 2\rAuthor: Alice\rSource: Board A\rOneliner: |12hello\r--- duv\r"
                        " * Origin: Board A (21:1/101.1)\r" +
                        std::string("\0\0\0", 3));
    EXPECT_EQ(rest.find("SEEN-BY"), std::string::npos);
    EXPECT_EQ(rest.find("PATH"), std::string::npos);

    // Header strings over 35/35/71 bytes make a tosser refuse the whole packet.
    s.origin = std::string(100, 'o');
    m.from = std::string(50, 'f');
    m.subject = std::string(80, 's');
    std::string cut = packet_bytes(s, {2026, 1, 1, 0, 0, 0}, {m});
    // The closing NUL shows that exactly 35 bytes of the name are followed by the end of the
    // string. The next check rules out a longer run anywhere in the packet.
    EXPECT_NE(cut.find(std::string(35, 'f') + '\0'), std::string::npos);
    EXPECT_EQ(cut.find(std::string(36, 'f')), std::string::npos);
    EXPECT_NE(cut.find(std::string(71, 's') + '\0'), std::string::npos);
    // The distance from the start of the origin line to its CR is the line's length, so the
    // 100-byte origin must be shortened until the whole line is 79 bytes.
    std::size_t origin = cut.find(" * Origin: ");
    EXPECT_EQ(cut.find('\r', origin) - origin, 79u);
}

TEST(net_packets, delivered_whole_under_a_free_name_never_over_another)
{
    memory_platform disk;
    disk.make_directory("/in");
    // Takes the name that serial 0x10 would give, as eight hex digits. The delivery must move on
    // to the next number and leave this file as it is.
    disk.put_file("/in/00000010.pkt", "the mailer's");
    std::string name;
    {
        scoped_platform use(disk);
        name = deliver_packet("/in", "PACKET", 0x10);
    }
    EXPECT_EQ(name, "00000011.pkt");
    EXPECT_EQ(disk.file("/in/00000010.pkt"), "the mailer's");
    EXPECT_EQ(disk.file("/in/00000011.pkt"), "PACKET");
    EXPECT_EQ(disk.files().size(), 2u);  // no temporary left

    // The steps of a delivery in order: make the file, write it, flush it, rename it. Each is
    // refused once and must give its own message.
    struct {
        memory_call call;
        failure kind;
        const char* message;
    } refused[] = {
        {memory_call::open, failure::access_denied,
         "inbound /in: a packet could not be made: permission denied; no packet left there"},
        {memory_call::write, failure::disk_full,
         "inbound /in: the packet could not be written: the disk is full; no packet left there"},
        {memory_call::sync, failure::io_error,
         "inbound /in: the packet could not be flushed: an input/output error; no packet left there"},
        {memory_call::rename_no_replace, failure::access_denied,
         "inbound /in: the packet could not be given its name: permission denied; no packet left there"},
    };
    for (const auto& r : refused) {
        memory_platform d;
        d.make_directory("/in");
        d.fail_call(r.call, r.kind);
        // Declared after the disk, so it is destroyed first and the disk outlives its use as the
        // platform.
        scoped_platform use(d);
        EXPECT_EQ(failure_of([] { deliver_packet("/in", "PACKET", 1); }), r.message);
        // Wherever the delivery stops, a half-made file must not stay in the inbound, not even
        // under a temporary name.
        EXPECT_TRUE(d.files().empty()) << r.message;
    }
    // A short write goes on with the rest.
    for (int pass = 0; pass < 2; ++pass) {
        // Static so that the value found in pass 0 is still there in pass 1. Zero means that no
        // write has been found yet.
        static long write_call = 0;
        memory_platform d;
        d.make_directory("/in");
        // Pass 0 runs without a fault and records the platform calls; pass 1 repeats the same
        // delivery and cuts short the write found there. This finds the right call without fixing
        // its number in the test.
        d.recording = pass == 0;
        if (pass == 1)
            d.fault = {memory_fault::short_write, write_call, failure::none};
        {
            scoped_platform use(d);
            deliver_packet("/in", "PACKET", 1);
        }
        // Finds the first write of the recorded run. The position k counts from 0 and write_call
        // from 1, hence the added one.
        for (std::size_t k = 0; pass == 0 && k < d.record.size(); ++k)
            if (d.record[k].call == memory_call::write && !write_call)
                write_call = static_cast<long>(k) + 1;
        // Checked in both passes: after the short write the file must hold all six bytes, neither
        // cut off nor with a part repeated.
        EXPECT_EQ(d.file("/in/00000001.pkt"), "PACKET");
    }
}

}  // namespace
