// duv net cut off at every call of an import and of an export, with the
// power gone at that moment: whatever the disk then holds, the next run
// leaves each list with every entry once, and every entry sent goes out
// under one MSGID, in packets that are whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>

#include "bbs_list.h"
#include "frame.h"
#include "jam_fixture.h"
#include "memory_platform.h"
#include "net_failure.h"
#include "net_lists.h"
#include "net_run.h"
#include "updater_values.h"

namespace {

using tree = std::map<std::string, std::string>;

const std::string misc = "/BBS/MISC";
const std::string inbound = "/BBS/FTN/IN";

std::string entry(const std::string& text) { return std::string(entry_prefix) + text; }

std::string wall_file(const std::vector<std::string>& entries)
{
    std::string bytes;
    for (std::string_view line : duviner_values.list_header)
        bytes += std::string(line) + "\r\n";
    for (std::size_t k = 0; k < 15; ++k)
        bytes += (k < entries.size() ? entries[k] : std::string(entry_prefix)) + "\r\n";
    return bytes;
}

// The entries differ only in their names, so in the packets a board's body is told from another's
// by its Name line.
std::string board_file(const std::vector<std::string>& names)
{
    std::string bytes;
    for (const std::string& name : names) {
        auto lines = board_lines(fit_to_width(name, 76), fit_to_width("555-0101", 13), fit_to_width("Sy", 12),
                                 fit_to_width("Soft", 8), fit_to_width("2400", 5));
        bytes += lines[0] + "\r\n" + lines[1] + "\r\n" + lines[2] + "\r\n";
    }
    return bytes;
}

void put_base(memory_platform& d, const std::string& stem, const std::vector<jam_fixture_message>& messages)
{
    jam_fixture_files f = make_jam_base(messages);
    d.put_file(stem + ".jhr", f.jhr);
    d.put_file(stem + ".jdt", f.jdt);
    d.put_file(stem + ".jdx", f.jdx);
}

jam_fixture_message board_post(const std::string& name, const std::string& msgid)
{
    return {"Carl", "SBL", name, msgid, "CP437 2", "Name: " + name + "\rSysop: Carl\rNumber: 555-0100\r--- x\r"};
}

// A tree holds only paths and bytes, so what it cannot carry is set here: the inbound directory,
// which starts empty, the mode of the settings file and the current directory.
void lay_out(memory_platform& d, const tree& files)
{
    d.make_directory(inbound);
    for (const auto& [path, bytes] : files)
        d.put_file(path, bytes, path.ends_with("DUVNET.INI") ? 0600 : 0644);
    d.current = misc;
}

// The starting disk as plain data, so that each cut begins from exactly the same bytes. The third
// one-liner repeats the first with the same MSGID; a whole import therefore puts "one" on the wall
// once.
tree board()
{
    tree t;
    t[misc + "/DUVNET.INI"] = "board = Board A\naddress = 21:1/101.1\ninbound = /BBS/FTN/IN\nsysop = Sysop A\n"
                              "wall = /BBS/FTN/MSG/wall\nwall_area = IBBS_WALL\n"
                              "list = /BBS/FTN/MSG/list\nlist_area = IBBS_LIST\n";
    t[misc + "/LINES.DAT"] = wall_file({entry("a caller's - Ann")});
    t[misc + "/DUVBBS.ASC"] = board_file({"Local Board"});
    // Only a scratch disk for building the two message bases; their files are copied into the tree
    // below.
    memory_platform d;
    put_base(d, "/BBS/FTN/MSG/wall",
             {jam_oneliner("Bob", "Board B", "one", "21:1/102 00000001"),
              jam_oneliner("Eve", "Board C", "two", "21:1/103 00000001"),
              jam_oneliner("Bob", "Board B", "one", "21:1/102 00000001")});
    put_base(d, "/BBS/FTN/MSG/list",
             {board_post("Board C", "21:1/103 00000002"), board_post("Board D", "21:1/104 00000001")});
    for (const auto& [path, bytes] : d.files())
        t[path] = bytes;
    return t;
}

enum class step { import, export_new };

// One run; false where it was cut off.
bool run(memory_platform& d, step what, std::uint32_t seconds = 0x6b000000)
{
    bool whole = true;
    {
        scoped_platform use(d);
        try {
            net_settings s = read_settings();
            net_progress at;
            if (what == step::import)
                net_import(s, at);
            else
                net_export(s, false, {seconds, {2027, 1, 4, 12, 0, 0}}, at);
        } catch (const memory_crash&) {
            whole = false;
        } catch (const net_failure& failure) {
            ADD_FAILURE() << failure.message;
        } catch (const process_exit& exit) {
            ADD_FAILURE() << "stopped with " << exit.status << ": " << d.standard_output;
        }
    }
    // After a cut the handles of the dead run must not live on; the next run sees only the disk.
    d.forget_handles();
    reset_runtime();
    return whole;
}

// The size in front of the bytes keeps the key unambiguous, because the contents may hold zero
// bytes and text that looks like a path. The tree is sorted, so equal disks give equal keys.
std::string flattened(const tree& files)
{
    std::string key;
    for (const auto& [path, bytes] : files)
        key += path + '\0' + std::to_string(bytes.size()) + '\0' + bytes;
    return key;
}

// Cuts the run at every call that follows a change (and before the first
// and after the last), and gives every disk state the power cut may leave
// to `check`, once each.
struct cut_counts {
    // calls is the length of the uncut run, cuts the number of runs made, the uncut last one
    // included, and states the number of different disks handed to the check.
    long calls = 0, cuts = 0, states = 0;
};
// First records one whole run, then repeats it from the same disk for each cut. This needs the run
// to make the same calls each time, which the fixed files and clock provide.
cut_counts cut_everywhere(const tree& laid_out, step what, const std::function<void(memory_platform&)>& check)
{
    memory_platform clean;
    lay_out(clean, laid_out);
    clean.recording = true;
    run(clean, what);
    std::vector<call_record> calls = clean.record;
    cut_counts counts;
    counts.calls = static_cast<long>(calls.size());
    // Calls count from 1. If calls[3], the fourth, changed something, the cut comes at call 5, the
    // first after the change. Cutting between calls that change nothing would only give the same
    // disks again.
    std::vector<long> cuts = {1};
    for (std::size_t k = 0; k + 1 < calls.size(); ++k)
        if (calls[k].changed)
            cuts.push_back(static_cast<long>(k) + 2);
    // One past the last call: no fault is set for it, so the run ends normally and the power goes
    // afterwards, when some writes may still not have reached the disk.
    cuts.push_back(static_cast<long>(calls.size()) + 1);
    std::set<std::string> seen;
    for (long n : cuts) {
        memory_platform disk;
        lay_out(disk, laid_out);
        if (n <= static_cast<long>(calls.size()))
            disk.fault = {memory_fault::crash, n, failure::none};
        run(disk, what);
        ++counts.cuts;
        // One cut can leave several disks, depending on which changes had been made lasting, and
        // different cuts often leave the same one; each is checked once.
        disk.for_each_power_cut_disk([&](memory_platform& state) {
            if (!seen.insert(flattened(state.files())).second)
                return;
            ++counts.states;
            state.current = misc;
            check(state);
        });
    }
    return counts;
}

// Takes the lists after one undisturbed import as the measure and wants the same bytes after a cut
// and two more imports. The first of those finishes the work; the second would show an entry taken
// in again.
TEST(net_power_cuts, an_import_cut_anywhere_is_finished_by_the_next_without_a_loss_or_a_double)
{
    const tree laid_out = board();
    memory_platform once;
    lay_out(once, laid_out);
    ASSERT_TRUE(run(once, step::import));
    const std::string wall = once.file(misc + "/LINES.DAT"), list = once.file(misc + "/DUVBBS.ASC");
    ASSERT_EQ(wall, wall_file({entry("two - Eve @ Board C"), entry("one - Bob @ Board B"), entry("a caller's - Ann")}));
    int findings = 0;
    cut_counts counts = cut_everywhere(laid_out, step::import, [&](memory_platform& state) {
        run(state, step::import);
        run(state, step::import);
        // Three reports are enough, as one mistake would usually show in a great many disk states.
        if (findings < 3 && (state.file(misc + "/LINES.DAT") != wall || state.file(misc + "/DUVBBS.ASC") != list)) {
            ++findings;
            ADD_FAILURE() << "after a cut the lists are not as one whole import leaves them:\n"
                          << state.file(misc + "/LINES.DAT") << "\n" << state.file(misc + "/DUVBBS.ASC");
        }
    });
    std::printf("import: %ld calls, %ld cuts, %ld disk states\n", counts.calls, counts.cuts, counts.states);
}

// The packets in the inbound, each message's MSGID by its body; a torn
// packet is a finding.
void read_packets(const memory_platform& d, std::map<std::string, std::set<std::string>>& msgids_by_body,
                  std::vector<std::string>& torn)
{
    for (const auto& [path, bytes] : d.files()) {
        if (!path.starts_with(inbound + "/") || !path.ends_with(".pkt"))
            continue;
        std::size_t at = 58;
        while (at + 2 <= bytes.size() && bytes[at] == 2 && bytes[at + 1] == 0) {
            at += 14 + 20;
            // When no zero byte is found, npos + 1 wraps to 0, and that ends the loop; the check
            // below then leaves the packet as torn.
            for (int k = 0; k < 3 && at != std::string::npos + 1; ++k)
                at = bytes.find('\0', at) + 1;
            std::size_t end = bytes.find('\0', at);
            if (at == 0 || end == std::string::npos)
                break;
            std::string text = bytes.substr(at, end - at);
            std::size_t id = text.find("\x01MSGID: ");
            // The body starts at the Author or Name line. The lines before it, MSGID among them,
            // are left out of the key, so that one entry sent under two MSGIDs lands in the same
            // place.
            std::size_t body = text.find("\rAuthor: ") != std::string::npos ? text.find("\rAuthor: ") : text.find("\rName: ");
            msgids_by_body[text.substr(body)].insert(text.substr(id + 8, text.find('\r', id) - id - 8));
            at = end + 1;
        }
        // A whole packet has exactly its two closing zero bytes left here. Missing bytes, extra
        // bytes or a message broken off all fail this, as does a file shorter than the header.
        if (at + 2 != bytes.size() || bytes.substr(at) != std::string(2, '\0'))
            torn.push_back(path);
    }
}

TEST(net_power_cuts, an_export_cut_anywhere_sends_each_entry_under_one_msgid)
{
    // The first export has marked the board's history; then there are news.
    memory_platform first;
    lay_out(first, board());
    ASSERT_TRUE(run(first, step::export_new));
    // Three things are new against the first export: two one-liners and New Board. Ann's line and
    // Local Board are marked already and must stay home.
    first.put_file(misc + "/LINES.DAT", wall_file({entry("newest - Zed"), entry("newer - Yan"), entry("a caller's - Ann")}));
    first.put_file(misc + "/DUVBBS.ASC", board_file({"Local Board", "New Board"}));
    const tree laid_out = first.files();

    int findings = 0;
    auto find = [&](const std::string& what) {
        if (findings++ < 3)
            ADD_FAILURE() << what;
    };
    // The cut run used 0x6b000000 and this one a later time, so serials made afresh from the clock
    // would differ from those already in a packet and show up as a second MSGID for the same body.
    cut_counts counts = cut_everywhere(laid_out, step::export_new, [&](memory_platform& state) {
        // A later run, at a later time: it must not make new MSGIDs for what may have gone out.
        run(state, step::export_new, 0x6b001000);
        std::map<std::string, std::set<std::string>> sent;
        std::vector<std::string> torn;
        read_packets(state, sent, torn);
        if (!torn.empty())
            find("a torn packet: " + torn[0]);
        if (sent.size() != 3)
            find("not every new entry went out: " + std::to_string(sent.size()) + " of 3");
        for (const auto& [body, msgids] : sent)
            if (msgids.size() != 1)
                find("an entry went out under " + std::to_string(msgids.size()) + " MSGIDs:" + body);
        // Once the next run is through, nothing more goes out.
        std::size_t before = state.files().size();
        run(state, step::export_new, 0x6b002000);
        if (state.files().size() != before)
            find("a third export sent again");
    });
    std::printf("export: %ld calls, %ld cuts, %ld disk states\n", counts.calls, counts.cuts, counts.states);
}

}  // namespace
