// duv net's import and export as whole flows on the in-memory platform: what
// they take in and send, what they skip and count, and that a cut at any
// call, with the power gone, loses and doubles nothing.
#include <gtest/gtest.h>

#include <set>

#include "frame.h"
#include "jam_fixture.h"
#include "memory_platform.h"
#include "bbs_list.h"
#include "net_failure.h"
#include "net_lists.h"
#include "net_run.h"
#include "list_model.h"
#include "updater_values.h"

namespace {

const std::string misc = "/BBS/MISC";
// Must stay the same path as the "inbound" line of settings_text, because packets_in looks for
// what an export sent only under this one.
const std::string inbound = "/BBS/FTN/IN";

// Several tests lean on these values: a post counts as our own by the address 21:1/101.1 in its
// MSGID or by the board name Board A in its Source, and the sysop's name signs entries that carry
// no name.
const std::string settings_text = "board = Board A\n"
                                  "address = 21:1/101.1\n"
                                  "password = duvpwa\n"
                                  "inbound = /BBS/FTN/IN\n"
                                  "sysop = Sysop A\n"
                                  "wall = /BBS/FTN/MSG/wall\n"
                                  "wall_area = IBBS_WALL\n"
                                  "list = /BBS/FTN/MSG/list\n"
                                  "list_area = IBBS_LIST\n";

// Pads a short list with bare prefixes up to entry_count, so the file has its full number of lines
// whatever a test passes; entries past entry_count are dropped.
std::string wall_file(const std::vector<std::string>& entries)
{
    std::string bytes;
    for (std::string_view line : duviner_values.list_header)
        bytes += std::string(line) + "\r\n";
    for (int k = 0; k < duviner_values.entry_count; ++k)
        bytes += (static_cast<std::size_t>(k) < entries.size() ? entries[static_cast<std::size_t>(k)]
                                                               : std::string(entry_prefix)) +
                 "\r\n";
    return bytes;
}

// Returns the lines below the header, top of the wall first, without their line ends but with the
// prefix still on, so tests compare against entry_prefix plus text. It relies on each line ending
// in CR LF, as wall_file writes them.
std::vector<std::string> wall_of(const memory_platform& d)
{
    std::vector<std::string> entries;
    std::string bytes = d.file(misc + "/LINES.DAT");
    std::size_t at = 0;
    for (int line = 0; at < bytes.size(); ++line) {
        std::size_t end = bytes.find("\r\n", at);
        if (line >= header_lines)
            entries.push_back(bytes.substr(at, end - at));
        at = end + 2;
    }
    return entries;
}

// Replaces the whole base when called again on the same stem, which is how tests play a base that
// has grown or been packed. base_number is the number the first message gets, so a packed base can
// start above 1.
void put_base(memory_platform& d, const std::string& stem, const std::vector<jam_fixture_message>& messages,
              std::uint32_t base_number = 1)
{
    jam_fixture_files f = make_jam_base(messages, base_number);
    d.put_file(stem + ".jhr", f.jhr);
    d.put_file(stem + ".jdt", f.jdt);
    d.put_file(stem + ".jdx", f.jdx);
    d.put_file(stem + ".jlr", "");
}

// Writes no DUVBBS.ASC: tests that need local boards add it themselves, and the others begin
// without a board list. The settings file gets mode 0600 because it holds a password.
void lay_out_board(memory_platform& d, const std::vector<std::string>& wall = {},
                   const std::vector<jam_fixture_message>& oneliners = {},
                   const std::vector<jam_fixture_message>& boards = {})
{
    d.put_file(misc + "/LINES.DAT", wall_file(wall));
    d.put_file(misc + "/DUVNET.INI", settings_text, 0600);
    d.make_directory(inbound);
    put_base(d, "/BBS/FTN/MSG/wall", oneliners);
    put_base(d, "/BBS/FTN/MSG/list", boards);
    d.current = misc;
}

// What one run came to. After a run that ended early, counts and summary keep their defaults, and
// one of failure, crashed or stop tells why; a stop of -1 means the process did not exit.
struct net_result {
    net_counts counts;
    std::string summary, failure;
    bool crashed = false;
    int stop = -1;
};

enum class step { import, export_new, export_all };

// Plays one start of the program. Failures, exits and crashes are turned into fields of the
// result, so a test can print or compare them; tests that expect success stream r.failure to show
// why a summary is empty.
net_result run_net(memory_platform& d, step what)
{
    net_result r;
    {
        scoped_platform use(d);
        try {
            net_settings s = read_settings();
            net_progress at;
            // The first number is the time in seconds, and the first MSGID serial of an export
            // comes from it: with 0x6b000000 the first two messages get 6b000000 and 6b000001. A
            // fixed clock is what lets tests name whole MSGIDs.
            net_clock clock{0x6b000000, {2027, 1, 4, 12, 0, 0}};
            if (what == step::import) {
                r.counts = net_import(s, at);
                r.summary = import_summary(r.counts);
            } else {
                r.counts = net_export(s, what == step::export_all, clock, at);
                r.summary = export_summary(r.counts);
            }
        } catch (const net_failure& failure) {
            r.failure = failure.message;
        } catch (const process_exit& exit) {
            r.stop = exit.status;
        } catch (const memory_crash&) {
            r.crashed = true;
        }
    }
    // Done after the platform's scope has closed and on every way out of the try block, a crash
    // included, so that open handles and runtime state do not leak into the next run and two runs
    // share only what is on the disk.
    d.forget_handles();
    reset_runtime();
    return r;
}

// The Origin line is the same in each message, so the tests tell senders apart by the address in
// msgid and by the from name, not by that line.
jam_fixture_message board_message(const std::string& name, const std::string& from, const std::string& msgid,
                                  const std::string& number = "555-0100")
{
    return {from, "SBL", name, msgid, "CP437 2",
            "Name: " + name + "\rSysop: " + from + "\rSoftware: Mystic\rNumber: " + number +
                "\rMaxRate: 33600\r--- x\r * Origin: x (21:1/199)\r"};
}

// Every packet in the inbound: each message's MSGID and its body lines.
struct sent_message {
    // The address and serial after "MSGID: ", without the line's CR.
    std::string msgid;
    // The message's whole text, control lines and AREA line included, so tests can also check
    // which area it went to.
    std::string text;
};
// Walks the packets in path order and the messages in the order they stand in each, so the index
// into the result is the order of sending within a packet.
std::vector<sent_message> packets_in(const memory_platform& d)
{
    std::vector<sent_message> all;
    for (const auto& [path, bytes] : d.files()) {
        if (!path.starts_with(inbound + "/") || !path.ends_with(".pkt"))
            continue;
        // A type 2 packet has a header of 58 bytes, and the first message starts right behind it.
        std::size_t at = 58;
        // A message starts with its type, 2; the packet ends with two zero bytes instead, where at
        // + 2 equals the size and the loop stops.
        while (at + 2 < bytes.size() && bytes[at] == 2) {
            // The fixed part of a packed message: 14 bytes of numbers, then the 20-byte date
            // field.
            at += 14 + 20;
            // Skips the to name, the from name and the subject, each ended by a zero byte and of
            // varying length.
            for (int strings = 0; strings < 3; ++strings)
                at = bytes.find('\0', at) + 1;
            std::size_t end = bytes.find('\0', at);
            std::string text = bytes.substr(at, end - at);
            std::size_t id = text.find("\x01MSGID: ");
            // 8 is the length of the search string: the control byte, "MSGID", the colon and the
            // space.
            all.push_back({text.substr(id + 8, text.find('\r', id) - id - 8), text});
            at = end + 1;
        }
    }
    return all;
}

TEST(net_import, one_liners_come_in_oldest_first_and_the_wall_keeps_its_15_newest)
{
    std::vector<jam_fixture_message> posts;
    // k stands at the end of each serial, so the twenty MSGIDs differ and none is skipped as taken
    // before.
    for (int k = 1; k <= 20; ++k)
        posts.push_back(jam_oneliner("Bob", "Board B", "line " + std::to_string(k), "21:1/102.1 0000000" +
                                                                                          std::to_string(k % 10) + std::to_string(k)));
    memory_platform d;
    lay_out_board(d, {std::string(entry_prefix) + "a caller's - Ann"}, posts);
    net_result r = run_net(d, step::import);
    EXPECT_EQ(r.summary, "20 one-liners and 0 boards taken in");
    std::vector<std::string> wall = wall_of(d);
    ASSERT_EQ(wall.size(), 15u);
    EXPECT_EQ(wall[0], std::string(entry_prefix) + "line 20 - Bob @ Board B");
    EXPECT_EQ(wall[14], std::string(entry_prefix) + "line 6 - Bob @ Board B");

    // Nothing new: the same counts, and no file written.
    std::map<std::string, std::string> before = d.files();
    EXPECT_EQ(run_net(d, step::import).summary, "0 one-liners and 0 boards taken in");
    EXPECT_EQ(d.files(), before);
}

// Of the eight posts two are taken and five counted as skipped. The eighth, addressed to "All",
// shows up in neither number, because it is no one-liner at all.
TEST(net_import, what_is_skipped_is_counted_by_its_reason)
{
    jam_fixture_message no_author = jam_oneliner("X", "Board B", "x", "21:1/102 00000009");
    no_author.text = "Source: Board B\rOneliner: x\r";
    jam_fixture_message to_another = jam_oneliner("X", "Board B", "x", "21:1/102 0000000a");
    to_another.to = "All";
    jam_fixture_message lower_case = jam_oneliner("Low", "Board L", "low", "21:1/104 00000001");
    // Still taken in, as the addressee is compared without regard to case.
    lower_case.to = "ibbs1line";
    std::vector<jam_fixture_message> posts = {
        jam_oneliner("Bob", "Board B", "hello", "21:1/102 00000001"),
        jam_oneliner("Bob", "Board B", "hello", "21:1/102 00000001"),      // the same post over a second link
        jam_oneliner("Sysop A", "Board C", "mine", "21:1/101.1 00000001"),  // ours by the MSGID
        jam_oneliner("Sysop A", " board a ", "mine", "21:1/999 00000001"),  // ours by the Source
        no_author, to_another, lower_case, jam_oneliner("Vic", "Board V", "torn", "21:1/107 00000001"),
    };
    memory_platform d;
    lay_out_board(d, {}, posts);
    jam_fixture_files f = make_jam_base(posts);
    // Each .jdx record is 8 bytes, a CRC and then the header's offset, both 4 bytes long. Record 7
    // starts at byte 56, so its offset is at 60; the bytes written there are 0x7FFFFFFF in
    // little-endian order. The run must count this message as damaged and keep the others.
    f.jdx.replace(7 * 8 + 4, 4, std::string("\xFF\xFF\xFF\x7F", 4));  // the last header far past .jhr
    d.put_file("/BBS/FTN/MSG/wall.jdx", f.jdx);
    net_result r = run_net(d, step::import);
    EXPECT_EQ(r.summary, "2 one-liners and 0 boards taken in; 5 skipped: 1 damaged, 1 no Author line, 2 our own, "
                         "1 taken before")
        << r.failure;
    EXPECT_EQ(wall_of(d)[0], std::string(entry_prefix) + "low - Low @ Board L");
}

// Message numbers cannot tell old from new once a base is packed. The post without an MSGID
// matters most here: it must be known again by something other than its number or its ID.
TEST(net_import, a_packed_base_is_read_again_without_taking_anything_twice)
{
    std::vector<jam_fixture_message> posts = {jam_oneliner("Bob", "Board B", "one", "21:1/102 00000001"),
                                              jam_oneliner("Bob", "Board B", "two", "21:1/102 00000002"),
                                              jam_oneliner("Eve", "Board C", "no id", "")};
    memory_platform d;
    lay_out_board(d, {}, posts);
    EXPECT_EQ(run_net(d, step::import).summary, "3 one-liners and 0 boards taken in");
    // Packed: the first message gone, the rest renumbered from 40, one new.
    posts.erase(posts.begin());
    posts.push_back(jam_oneliner("Ann", "Board D", "three", "21:1/105 00000001"));
    // Bob's second post, Eve's and Ann's now stand as numbers 40 to 42; only Ann's is new.
    put_base(d, "/BBS/FTN/MSG/wall", posts, 40);
    EXPECT_EQ(run_net(d, step::import).summary, "1 one-liner and 0 boards taken in");
    std::vector<std::string> wall = wall_of(d);
    EXPECT_EQ(wall[0], std::string(entry_prefix) + "three - Ann @ Board D");
    EXPECT_EQ(wall[1], std::string(entry_prefix) + "no id - Eve @ Board C");
    EXPECT_EQ(wall[4], std::string(entry_prefix));
}

// Compares exact numbers of platform calls, so even one extra call per old message would show as a
// difference of thousands between the two bases.
TEST(net_import, nothing_new_costs_the_same_on_a_large_base_as_on_a_small_one)
{
    auto calls_of_second_import = [](int messages) {
        std::vector<jam_fixture_message> posts;
        for (int k = 0; k < messages; ++k)
            posts.push_back(jam_oneliner("Bob", "Board B", "x" + std::to_string(k), "21:1/102 " + std::to_string(k)));
        memory_platform d;
        lay_out_board(d, {}, posts);
        run_net(d, step::import);
        // The counter runs on across runs, so the first import's share is taken off.
        long before = d.calls;
        run_net(d, step::import);
        return d.calls - before;
    };
    EXPECT_EQ(calls_of_second_import(20), calls_of_second_import(3000));
}

// The three taken in are Board C, its update from the same address and Board E, so an update
// counts like a new board. The three refused are the two from 21:1/666 and the one for Board L,
// which is a local entry. "board c " is matched to Board C despite its case and trailing space.
TEST(net_import, boards_come_in_and_only_their_first_sender_updates_them)
{
    std::vector<jam_fixture_message> messages = {
        board_message("Board C", "Carl", "21:1/103 00000001"),
        board_message("Board C", "Carl", "21:1/103 00000002", "555-0199"),  // an update in place
        board_message("board c ", "Mallory", "21:1/666 00000001"),          // forged: another sender
        board_message("Board C", "carl", "21:1/666 00000002"),              // forged: another address
        board_message("Board E", "Erin", "21:1/106 00000001"),
        board_message("Board L", "Lou", "21:1/108 00000001")};
    memory_platform d;
    lay_out_board(d, {}, {}, messages);
    // A local entry, which the network never overwrites.
    std::array<std::string, 3> local = board_lines(fit_to_width("Board L", 76), fit_to_width("555-0111", 13),
                                                   fit_to_width("Lou", 12), fit_to_width("Soft", 8),
                                                   fit_to_width("9600", 5));
    d.put_file(misc + "/DUVBBS.ASC", local[0] + "\r\n" + local[1] + "\r\n" + local[2] + "\r\n");
    net_result r = run_net(d, step::import);
    EXPECT_EQ(r.summary, "0 one-liners and 3 boards taken in; 3 skipped: forged update") << r.failure;
    std::string list = d.file(misc + "/DUVBBS.ASC");
    EXPECT_TRUE(list.starts_with(local[0] + "\r\n" + local[1] + "\r\n"));
    EXPECT_NE(list.find("Board C"), std::string::npos);
    EXPECT_NE(list.find("555-0199"), std::string::npos);
    EXPECT_EQ(list.find("555-0100      |08SysOp:|11 Carl"), std::string::npos);
    EXPECT_LT(list.find("Board C"), list.find("Board E"));

    // A later update by its creator is put in its place.
    messages.push_back(board_message("Board E", "Erin", "21:1/106 00000003", "555-0333"));
    messages.push_back(board_message("Board C", "Carl", "21:1/101.1 00000001"));  // our own, come back
    // The earlier messages are still in the base, yet the next summary counts only the two added
    // ones: refused messages are not judged and counted again.
    put_base(d, "/BBS/FTN/MSG/list", messages);
    r = run_net(d, step::import);
    EXPECT_EQ(r.summary, "0 one-liners and 1 board taken in; 1 skipped: our own");
    list = d.file(misc + "/DUVBBS.ASC");
    EXPECT_NE(list.find("555-0333"), std::string::npos);
    EXPECT_EQ(list.find("555-0100 "), list.find("555-0100 ", list.find("Board L")));
    EXPECT_LT(list.find("Board C"), list.find("Board E"));
}

// The addressee tells the two kinds of message apart, so neither may be counted as a skipped
// message of the other area.
TEST(net_import, one_base_may_carry_both_areas)
{
    memory_platform d;
    lay_out_board(d, {}, {jam_oneliner("Bob", "Board B", "hi", "21:1/102 00000001"),
                          board_message("Board C", "Carl", "21:1/103 00000001")});
    std::string both = settings_text;
    // Both paths are 17 characters long; afterwards the wall and list settings name the same base.
    both.replace(both.find("/BBS/FTN/MSG/list"), 17, "/BBS/FTN/MSG/wall");
    d.put_file(misc + "/DUVNET.INI", both, 0600);
    EXPECT_EQ(run_net(d, step::import).summary, "1 one-liner and 1 board taken in");
    EXPECT_EQ(run_net(d, step::import).summary, "0 one-liners and 0 boards taken in");
}

TEST(net_import, at_most_500_network_boards_stand_in_the_list)
{
    std::vector<jam_fixture_message> boards;
    // A different address for each board keeps them from being updates of one another: 500 are
    // listed and the last 2 refused.
    for (int k = 0; k < 502; ++k)
        boards.push_back(board_message("Board " + std::to_string(k), "S", "21:2/" + std::to_string(k) + " 00000001"));
    memory_platform d;
    lay_out_board(d, {}, {}, boards);
    EXPECT_EQ(run_net(d, step::import).summary,
              "0 one-liners and 500 boards taken in; 2 skipped: 500 network boards listed already");
}

TEST(net_export, the_first_export_marks_what_is_there_and_later_ones_post_what_is_new)
{
    memory_platform d;
    lay_out_board(d, {std::string(entry_prefix) + "old line - Ann", std::string(entry_prefix) + "older"});
    // The thirteen lines that are only a prefix are not entries, so the count is 2.
    EXPECT_EQ(run_net(d, step::export_new).summary,
              "2 entries marked as sent without posting (the first export; --all posts them)");
    EXPECT_TRUE(packets_in(d).empty());

    // A caller's new entry, and one that duv edit changed, go out; the network's never.
    d.put_file(misc + "/LINES.DAT",
               wall_file({std::string(entry_prefix) + "brand new - Zed", std::string(entry_prefix) + "old line, edited - Ann",
                          std::string(entry_prefix) + "older"}));
    net_result r = run_net(d, step::export_new);
    EXPECT_EQ(r.summary, "2 one-liners and 0 boards sent") << r.failure;
    std::vector<sent_message> sent = packets_in(d);
    ASSERT_EQ(sent.size(), 2u);
    // The entry lower on the wall is the older one and goes out first. The text is split at " - ":
    // "old line, edited - Ann" becomes author Ann and one-liner "old line, edited".
    EXPECT_NE(sent[0].text.find("Author: Ann\rSource: Board A\rOneliner: old line, edited\r"), std::string::npos);
    EXPECT_NE(sent[1].text.find("Author: Zed\r"), std::string::npos);
    EXPECT_EQ(sent[0].msgid, "21:1/101.1 6b000000");
    EXPECT_EQ(sent[1].msgid, "21:1/101.1 6b000001");
    EXPECT_EQ(run_net(d, step::export_new).summary, "0 one-liners and 0 boards sent");
}

// The import first puts Bob's line on the wall; --all must then pass it by and send only the local
// line, which has no name after a dash and so goes out under the sysop's name. The board without a
// number is held back and counted.
TEST(net_export, all_posts_every_local_entry_and_says_which_boards_peers_would_refuse)
{
    memory_platform d;
    lay_out_board(d, {std::string(entry_prefix) + "sysop's own words"}, {jam_oneliner("Bob", "Board B", "in", "21:1/102 1")});
    run_net(d, step::import);
    std::string boards;
    for (const auto& lines : {board_lines(fit_to_width("Dial Board", 76), fit_to_width("555-0101", 13),
                                          fit_to_width("Dee", 12), fit_to_width("Soft", 8), fit_to_width("2400", 5)),
                              board_lines(fit_to_width("Quiet Board", 76), fit_to_width("", 13),
                                          fit_to_width("Quin", 12), fit_to_width("Soft", 8), fit_to_width("", 5))})
        boards += lines[0] + "\r\n" + lines[1] + "\r\n" + lines[2] + "\r\n";
    d.put_file(misc + "/DUVBBS.ASC", boards);
    net_result r = run_net(d, step::export_all);
    EXPECT_EQ(r.summary, "1 one-liner and 1 board sent; 1 not sent: no phone or telnet address") << r.failure;
    std::vector<sent_message> sent = packets_in(d);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(sent[0].text.find("Author: Sysop A\rSource: Board A\rOneliner: sysop's own words\r"), std::string::npos);
    EXPECT_NE(sent[1].text.find("AREA:IBBS_LIST\r"), std::string::npos);
    EXPECT_NE(sent[1].text.find("Name: Dial Board\rSysop: Dee\rSoftware: Soft\rNumber: 555-0101\rMaxRate: 2400\r"),
              std::string::npos);
}

// The messages are compared whole, since they are what tells the user which file to mend. An
// export with an unreadable DUVNET.DAT must stop and not begin anew, as it would then have lost
// what was sent already.
TEST(net_flows, a_missing_or_damaged_file_of_ours_stops_with_its_name)
{
    memory_platform d;
    lay_out_board(d);
    d.erase(misc + "/DUVNET.INI");
    EXPECT_EQ(run_net(d, step::import).failure, "DUVNET.INI: no such file or directory; nothing read or written");
    // Puts back the DUVNET.INI erased above, so that the second stop can only come from
    // DUVNET.DAT.
    lay_out_board(d);
    d.put_file(misc + "/DUVNET.DAT", "DUVNET.DAT 1\r\nserial zz\r\n");
    EXPECT_EQ(run_net(d, step::export_new).failure,
              "DUVNET.DAT line 2: damaged; nothing changed (it is duv's own file: restore it from a backup)");
}

}  // namespace
