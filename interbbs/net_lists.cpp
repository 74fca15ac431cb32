// The wall and the BBS list under their programs' locks.
#include "net_lists.h"

#include <algorithm>

#include "bbs_list.h"
#include "line_file.h"
#include "list_model.h"
#include "net_files.h"
#include "net_text.h"
#include "strings.h"
#include "updater_values.h"

#include <functional>

namespace {

// Reads the wall and the BBS list and merges a pending import into them. The helpers ending in
// _locked expect the caller to hold the list's lock; read_wall and read_boards take it just for
// the read, while finish_wall and finish_boards keep it from the read to the write, so that no
// other program holding to the lock can change the list in between. finish_pending_import runs
// both merges and then saves the state without the queue. The merges skip what is already there,
// so they can be repeated after a cut.
void read_wall_locked(wall_contents& wall)
{
    recover_file(duviner_values.list_file);
    open_file(duviner_values.list_file, 1, file_mode::input);
    std::string line;
    for (int k = 0; k < header_lines; ++k)
        read_line(1, line);
    wall.entries.assign(static_cast<std::size_t>(duviner_values.entry_count), "");
    for (std::string& entry : wall.entries)
        read_line(1, entry);
    close_file(1);
}

void read_boards_locked(board_contents& list)
{
    recover_file(bbs_list_file);
    std::string path = complete_name(bbs_list_file);
    list.bytes.clear();
    failure kind = read_file(path, list.bytes);
    // A list that does not exist yet is an empty one, not a failure.
    if (kind == failure::not_found)
        return;
    if (kind != failure::none) {
        // The runtime's own words for it: the open as DUVBBS would make it.
        open_file(bbs_list_file, 1, file_mode::input);
        close_file(1);
    }
    std::vector<text_line> lines = split_lines(list.bytes);
    for (const bbs_entry& entry : bbs_entries_of(list.bytes, lines)) {
        board_entry board{entry.board_name, entry.phone, entry.sysop, entry.software, entry.baud, {}, entry.line};
        // The three lines are joined with CR LF whatever endings the file has, so the hash that
        // the export takes of them depends on their text alone.
        for (std::size_t k = 0; k < 3; ++k)
            board.bytes += line_text(list.bytes, lines[entry.line + k]) + "\r\n";
        list.entries.push_back(std::move(board));
    }
}

}  // namespace

bool is_empty_place(const std::string& entry) { return trimmed(entry_text(entry)).empty(); }

wall_contents read_wall()
{
    wall_contents wall;
    take_lock(duviner_values.lock_file);
    read_wall_locked(wall);
    let_go_lock(duviner_values.lock_file);
    return wall;
}

board_contents read_boards()
{
    board_contents list;
    take_lock(bbs_lock_file);
    read_boards_locked(list);
    let_go_lock(bbs_lock_file);
    return list;
}

std::array<std::string, 3> board_lines(const std::string& name, const std::string& phone, const std::string& sysop,
                                       const std::string& software, const std::string& baud)
{
    return {std::string(entry_left) + name + std::string(entry_right),
            std::string(phone_label) + phone + std::string(sysop_label) + sysop + std::string(soft_label) + software +
                std::string(baud_label) + baud + std::string(details_right),
            std::string(bottom_edge)};
}

void finish_wall(net_state& state)
{
    take_lock(duviner_values.lock_file);
    wall_contents wall;
    read_wall_locked(wall);
    // Compared with the wall and with one another, so a text queued twice goes in once, and a
    // repeated run adds nothing.
    std::vector<std::string> added;
    for (const std::string& entry : state.pending_wall)
        if (std::find(wall.entries.begin(), wall.entries.end(), entry) == wall.entries.end() &&
            std::find(added.begin(), added.end(), entry) == added.end())
            added.push_back(entry);
    if (!added.empty()) {
        // Oldest first in, so the newest stands on top; the wall keeps its 15 newest.
        std::vector<std::string> entries(added.rbegin(), added.rend());
        entries.insert(entries.end(), wall.entries.begin(), wall.entries.end());
        // Cuts from the bottom: 3 new entries on 15 places make 18, and the 3 oldest fall off. The
        // size is that of the old wall, so this must come before the move below.
        entries.resize(wall.entries.size());
        open_file(duviner_values.list_file, 1, file_mode::output);
        for (std::string_view line : duviner_values.list_header)
            write_line(1, line);
        for (const std::string& entry : entries)
            write_line(1, entry);
        close_file(1);
        wall.entries = std::move(entries);
    }
    let_go_lock(duviner_values.lock_file);
    // What the wall took in is known by its bytes for as long as the wall holds it.
    std::set<std::string> taken_in;
    for (const std::string& entry : state.pending_wall)
        taken_in.insert(hash_text(entry));
    std::set<std::string> network;
    for (const std::string& entry : wall.entries)
        if (std::string hash = hash_text(entry); state.network[wall_list].count(hash) || taken_in.count(hash))
            network.insert(hash);
    state.network[wall_list] = std::move(network);
}

void finish_boards(net_state& state)
{
    take_lock(bbs_lock_file);
    board_contents list;
    read_boards_locked(list);
    // Replacements are made in this copy and new boards gathered in appended, so the file is
    // written once, after the loop.
    std::string bytes = list.bytes;
    std::string appended;
    bool changed = false;
    for (const pending_board& board : state.pending_boards) {
        std::string whole = board.lines[0] + "\r\n" + board.lines[1] + "\r\n" + board.lines[2] + "\r\n";
        auto same = std::find_if(list.entries.begin(), list.entries.end(),
                                 [&](const board_entry& e) { return name_key(e.name) == board.name_key; });
        if (same != list.entries.end()) {
            // A board queued as new that is on the list already was put in by an earlier, cut run.
            // An update whose lines are the same needs no write either.
            if (!board.replaces || same->bytes == whole)
                continue;
            // In its place, every other byte as it was.
            bytes = with_contents(bytes, split_lines(bytes), same->line,
                                  {board.lines[0], board.lines[1], board.lines[2]});
            same->bytes = whole;
        } else {
            // An update also comes here when its board has left the list since, and is then added
            // at the end.
            appended += whole;
            // The key stands in for the name, so that the creators kept below include this board;
            // name_key must therefore give a key back unchanged.
            list.entries.push_back({board.name_key, {}, {}, {}, {}, whole, 0});
        }
        changed = true;
    }
    if (changed) {
        // New entries go at the end of the data, before an end-of-file byte.
        std::size_t end = std::min(bytes.find('\x1A'), bytes.size());
        // A last line without a line end would otherwise run together with the first line of the
        // new entry.
        if (end > 0 && bytes[end - 1] != '\n' && bytes[end - 1] != '\r')
            appended.insert(0, "\r\n");
        bytes.insert(end, appended);
        open_file(bbs_list_file, 1, file_mode::output);
        write_text(1, bytes);
        end_statement();
        close_file(1);
    }
    let_go_lock(bbs_lock_file);
    // Creators are kept for the boards that the list still holds.
    std::set<std::string> listed;
    for (const board_entry& e : list.entries)
        listed.insert(name_key(e.name));
    // A board removed from the list loses its creator, so a later post of that name counts as new,
    // whoever sends it.
    std::erase_if(state.creators, [&](const auto& item) { return !listed.count(item.first); });
}

void finish_pending_import(net_state& state, const net_progress& now_at)
{
    if (!state.pending_wall.empty()) {
        now_at(std::string(duviner_values.list_file));
        finish_wall(state);
        now_at.done(std::string(duviner_values.list_file) + " took in the one-liners");
    }
    if (!state.pending_boards.empty()) {
        now_at(std::string(bbs_list_file));
        finish_boards(state);
        now_at.done(std::string(bbs_list_file) + " took in the boards");
    }
    // Cleared and saved only after both lists are written. A cut before this save leaves the
    // stored queue whole, and the next run goes through it again.
    state.pending = false;
    state.pending_wall.clear();
    state.pending_boards.clear();
    now_at(std::string(state_file));
    save_state(state);
}

