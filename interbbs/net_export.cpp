// The export: the new local entries of both lists, as one packet into the
// tosser's inbound.
#include <algorithm>

#include "bbs_list.h"
#include "board_message.h"
#include "line_file.h"
#include "list_model.h"
#include "net_lists.h"
#include "net_run.h"
#include "oneliner_message.h"
#include "updater_values.h"

namespace {

// Gathers wall and BBS list entries that this board has not sent yet and posts them as one packet.
// net_export walks the configured lists, asks goes_out about an entry's hash and queues a planned
// message for what passes. The state lock is held from before the state is loaded until the
// return, and the lists' own locks are taken inside it. Serials are saved before the packet is
// delivered and the sent marks after it, so an interrupted run can be repeated under the same
// MSGIDs.
struct planned {
    net_list list;
    std::string hash;  // of the entry's bytes
    packet_message message;
};

// An entry is local when the network did not bring it and it was not sent:
// it goes out, or, at the list's first export (without --all), is only
// marked sent, so that a board joining the network does not flood it with
// its history.
struct export_run {
    net_state& state;
    bool all;
    net_counts counts;
    std::vector<planned> out;
    std::array<std::set<std::string>, 2> present;

    bool goes_out(net_list list, const std::string& hash)
    {
        // Recorded before any return, since the pruning in net_export forgets the sent hashes and
        // serials of whatever is not in here.
        present[list].insert(hash);
        if (state.sent[list].count(hash) || state.network[list].count(hash))
            return false;
        // net_export sets started only after it has walked the whole list, so a first export marks
        // the full list here and not just its first entry.
        if (!state.started[list] && !all) {
            state.sent[list].insert(hash);
            counts.first_export = true;
            ++counts.marked;
            return false;
        }
        return true;
    }
};

}  // namespace

std::string export_summary(const net_counts& c)
{
    std::string marked = counted(c.marked, "entry", "entries") + " marked as sent without posting (the first export";
    // The parenthesis opened in marked is closed where it is used: here after the --all hint,
    // below by a bare one when something was sent or refused as well.
    if (c.first_export && c.packet.empty() && c.not_sent.empty())
        return marked + "; --all posts them)";
    std::string text = counted(c.oneliners, "one-liner", "one-liners") + " and " + counted(c.boards, "board", "boards") +
                       " sent";
    int not_sent = 0;
    std::string reasons = by_reason(c.not_sent, not_sent);
    if (not_sent)
        text += "; " + std::to_string(not_sent) + " not sent: " + reasons;
    return c.first_export ? text + "; " + marked + ")" : text;
}

net_counts net_export(const net_settings& s, bool all, const net_clock& clock,
                      const net_progress& now_at)
{
    now_at(std::string(state_lock_file));
    take_lock(state_lock_file);
    now_at(std::string(state_file));
    net_state state = load_state(true);
    if (state.pending)
        finish_pending_import(state, now_at);
    // Copied after a pending import is finished, as that saves by itself; the comparison below
    // then sees just what this export changed.
    net_state before = state;
    export_run run{state, all, {}, {}, {}};

    if (!s.wall.empty()) {
        now_at(std::string(duviner_values.list_file));
        wall_contents wall = read_wall();
        // Oldest first: a peer's wall then shows the newest on top.
        for (auto entry = wall.entries.rbegin(); entry != wall.entries.rend(); ++entry) {
            if (is_empty_place(*entry))
                continue;
            std::string hash = hash_text(*entry);
            if (!run.goes_out(wall_list, hash))
                continue;
            local_oneliner line = split_signature(entry_text(*entry), s.sysop);
            run.out.push_back({wall_list, hash, oneliner_message(line, s.board, s.wall_to, s.wall_area)});
        }
        state.started[wall_list] = true;
    }
    if (!s.list.empty()) {
        now_at(std::string(bbs_list_file));
        for (const board_entry& e : read_boards().entries) {
            std::string hash = hash_text(e.bytes);
            // The creators test comes first, so a board that came from the network is neither sent
            // nor put in present.
            if (state.creators.count(name_key(e.name)) || !run.goes_out(board_list, hash))
                continue;
            packet_message m;
            local_board board{without_padding(e.name), without_padding(e.phone), without_padding(e.sysop),
                              without_padding(e.software), without_padding(e.baud)};
            if (!board_message(board, s.sysop, s.list_to, s.list_area, m)) {
                // The hash is not marked sent, so the next export tries this board again.
                ++run.counts.not_sent["no phone or telnet address"];
                continue;
            }
            run.out.push_back({board_list, hash, m});
        }
        state.started[board_list] = true;
    }
    // What a list no longer holds need not be remembered.
    for (net_list list : {wall_list, board_list}) {
        // A list that is not configured was not walked, so its present set is empty; pruning by it
        // would forget all its sent marks.
        if (list == wall_list ? s.wall.empty() : s.list.empty())
            continue;
        std::erase_if(state.sent[list], [&](const std::string& h) { return !run.present[list].count(h); });
        std::erase_if(state.reserved[list], [&](const auto& r) { return !run.present[list].count(r.first); });
    }

    // The MSGIDs first: a cut after this re-sends the same messages under them.
    for (planned& p : run.out) {
        auto reserved = state.reserved[p.list].find(p.hash);
        if (reserved == state.reserved[p.list].end()) {
            // The serial rises even when the clock stands still or goes back: from 1000 with the
            // clock at 900 it becomes 1001; with the clock at 5000 it becomes 5000, and the next
            // new message gets 5001.
            state.serial = std::max(state.serial + 1, clock.seconds);
            reserved = state.reserved[p.list].emplace(p.hash, state.serial).first;
        }
        p.message.serial = reserved->second;
    }
    bool changed = state.sent != before.sent || state.reserved != before.reserved ||
                   state.started != before.started || state.serial != before.serial;
    if (changed) {
        now_at(std::string(state_file));
        save_state(state);
    }
    if (run.out.empty()) {
        let_go_lock(state_lock_file);
        return run.counts;
    }
    std::vector<packet_message> messages;
    for (const planned& p : run.out)
        messages.push_back(p.message);
    now_at(s.inbound);
    run.counts.packet = deliver_packet(s.inbound, packet_bytes(s, clock.local, messages), run.out.front().message.serial);
    now_at.done("the packet " + run.counts.packet + " was left in the inbound (a later export sends the same "
                "messages again under their MSGIDs)");
    for (const planned& p : run.out) {
        // The hash moves from reserved to sent once the packet is delivered; until the save below,
        // the stored state still has the serial to repeat.
        state.sent[p.list].insert(p.hash);
        state.reserved[p.list].erase(p.hash);
        ++(p.list == wall_list ? run.counts.oneliners : run.counts.boards);
    }
    now_at(std::string(state_file));
    save_state(state);
    let_go_lock(state_lock_file);
    return run.counts;
}
