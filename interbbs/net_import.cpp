// The import: what the two areas' bases hold since the last import, into
// the wall and the BBS list.
#include <algorithm>

#include "bbs_list.h"
#include "board_message.h"
#include "jam_reader.h"
#include "line_file.h"
#include "net_failure.h"
#include "net_files.h"
#include "net_lists.h"
#include "net_run.h"
#include "oneliner_message.h"
#include "strings.h"
#include "updater_values.h"

namespace {

// Turns new messages of the configured JAM bases into changes to the wall and the BBS list.
// net_import works under the state lock: it first finishes an import left pending, then has
// import_run read the bases, where posts that pass the checks are queued in the state and not yet
// written to the lists. The state with that queue, the read marks and the message keys is saved
// next, and finish_pending_import then applies the queue. That order lets the next run complete
// one that was cut.
constexpr int network_board_limit = 500;

// A message is known by its MSGID; one without by its From, Subject and
// text (not its date, which a tosser has been seen to rewrite).
std::string message_key(const jam_message& m)
{
    std::string_view msgid = trimmed(m.msgid);
    if (!msgid.empty())
        return hash_text("M" + std::string(msgid));
    // The leading M or T keeps the two kinds of key apart, and the zero bytes keep the fields
    // apart: From "ab" with Subject "c" differs from "a" with "bc".
    return hash_text("T" + m.from + '\0' + m.subject + '\0' + m.text);
}

// The MSGID's address as it compares: "21:1/101.1", "" without one.
std::string msgid_address(const std::string& msgid)
{
    std::string_view text = trimmed(msgid);
    ftn_address address;
    // The address ends at the first space, or is the whole text without one. An unparsable address
    // gives "", which take_board refuses for an update.
    if (!parse_address(text.substr(0, text.find(' ')), address))
        return {};
    return address_text(address);
}

// One run serves both bases, so the keys, the listed boards and the counts carry over from the
// first to the second. It works on net_import's state by reference.
struct import_run {
    const net_settings& s;
    net_state& state;
    const net_progress& now_at;
    key_set keys;
    bool keys_read = false;
    net_counts counts;
    // The boards on the list by name key, read at the first board message.
    bool listed_read = false;
    std::vector<std::string> listed;
    int network_boards = 0;

    void read_listed()
    {
        if (listed_read)
            return;
        listed_read = true;
        now_at(std::string(bbs_list_file));
        for (const board_entry& entry : read_boards().entries) {
            listed.push_back(name_key(entry.name));
            // A listed board with a known creator came from the network; the others are local and
            // do not count towards the limit.
            network_boards += state.creators.count(name_key(entry.name)) ? 1 : 0;
        }
    }

    // The message keys, from DUVNET.DAT once a base has anything to read.
    void read_keys()
    {
        if (keys_read)
            return;
        keys_read = true;
        now_at(std::string(state_file));
        load_keys(state);
        // From here on keys answers whether a message was taken before, while add_key is given
        // both it and the state, which is what gets saved.
        keys.known.insert(state.keys.begin(), state.keys.end());
    }

    void skip(const std::string& reason) { ++counts.skipped[reason]; }

    void take_oneliner(const jam_message& m)
    {
        oneliner_post post;
        switch (read_oneliner_post(m.text, charset_of(m.chrs), post)) {
        case post_fault::no_author: return skip("no Author line");
        case post_fault::no_source: return skip("no Source line");
        case post_fault::no_oneliner: return skip("no Oneliner line");
        case post_fault::none: break;
        }
        // Catches our own posts by board name, besides the test of the MSGID's address in
        // read_base.
        if (same_name(post.source, s.board))
            return skip("our own");
        for (const std::string& text : post.texts) {
            state.pending_wall.push_back(oneliner_entry(post, text));
            ++counts.oneliners;
        }
        // Only the wall's newest entries can stand on it: the rest need not be held.
        std::size_t wall_size = static_cast<std::size_t>(duviner_values.entry_count);
        // The queue is oldest first, so the front is dropped. With 15 places nothing happens up to
        // 30 entries; the 31st drops the first 16 and leaves the newest 15.
        if (state.pending_wall.size() > 2 * wall_size)
            state.pending_wall.erase(state.pending_wall.begin(),
                                     state.pending_wall.end() - static_cast<std::ptrdiff_t>(wall_size));
    }

    void take_board(const jam_message& m)
    {
        board_post post;
        switch (read_board_post(m.text, charset_of(m.chrs), m.subject, post)) {
        case board_fault::no_name: return skip("no Name line");
        case board_fault::wrong_subject: return skip("Subject not the board's name");
        case board_fault::none: break;
        }
        read_listed();
        std::string key = name_key(post.name);
        std::string from(trimmed(m.from)), address = msgid_address(m.msgid);
        std::array<std::string, 3> lines = board_lines(post.name, post.phone, post.sysop, post.software, post.baud);
        // listed is not extended during the run, so a board queued by an earlier message is found
        // here instead.
        auto pending = std::find_if(state.pending_boards.begin(), state.pending_boards.end(),
                                    [&](const pending_board& b) { return b.name_key == key; });
        bool on_list = std::find(listed.begin(), listed.end(), key) != listed.end() ||
                       pending != state.pending_boards.end();
        if (on_list) {
            // Only the one who first sent it may change it; a local board never.
            auto creator = state.creators.find(key);
            // A board without a creator is a local one and is refused. Otherwise both the address
            // and the From name must match those of the first post.
            if (creator == state.creators.end() || address.empty() || creator->second.address != address ||
                !same_ignoring_case(creator->second.from, from))
                return skip("forged update");
            // A board already queued gets the newer lines but keeps its replaces flag, so one new
            // in this run is still added and not treated as a replacement.
            if (pending != state.pending_boards.end())
                pending->lines = lines;
            else
                state.pending_boards.push_back({key, lines, true});
            ++counts.boards;
            return;
        }
        // Only boards new to the list meet this limit; updates have returned above. The count
        // covers network boards on the list and those queued in this run.
        if (network_boards >= network_board_limit)
            return skip(std::to_string(network_board_limit) + " network boards listed already");
        state.pending_boards.push_back({key, lines, false});
        // Set at once, so that a later message in the same run is already checked against this
        // sender.
        state.creators[key] = {from, address};
        ++network_boards;
        ++counts.boards;
    }

    void read_base(const std::string& stem)
    {
        now_at(stem);
        jam_base base;
        open_jam_base(stem, base);
        // The read mark is left untouched, as there is nothing to measure it against.
        if (base.missing)
            return;
        base_place* place = place_of(state, stem);
        std::uint32_t first = 0;
        bool rereading = false;
        // A packed base (renumbered, or shorter than the mark) is read
        // whole once more: the message keys tell what was taken already.
        if (place && place->base_number == base.base_number && place->next_number >= base.base_number &&
            place->next_number - base.base_number <= base.records)
            first = place->next_number - base.base_number;
        else
            rereading = place != nullptr;
        if (first < base.records)
            read_keys();
        read_jam_messages(base, first, [&](jam_outcome outcome, const jam_message& m) {
            if (outcome == jam_outcome::damaged)
                return skip("damaged");
            if (outcome == jam_outcome::too_large)
                return skip("over 64 KB");
            // The stem and the To name together choose the list, so one base can serve both areas.
            // Where both match, the message goes to the wall.
            bool for_wall = stem == s.wall && same_ignoring_case(trimmed(m.to), s.wall_to);
            bool for_list = stem == s.list && same_ignoring_case(trimmed(m.to), s.list_to);
            // Mail to anyone else is neither counted nor remembered by key.
            if (!for_wall && !for_list)
                return;
            std::string key = message_key(m);
            if (keys.seen(key)) {
                // While rereading, known messages are expected and pass silently; otherwise one is
                // reported as a repeat.
                if (!rereading)
                    skip("taken before");
                return;
            }
            // Stored before the checks that follow, so a message refused by them is not judged
            // again in a later run.
            add_key(state, keys, key);
            if (msgid_is_from(m.msgid, s.address))
                return skip("our own");
            if (for_wall)
                take_oneliner(m);
            else
                take_board(m);
        });
        // The mark is the number after the last record counted when the base was opened.
        base_place now{stem, base.base_number, base.base_number + base.records};
        if (place = place_of(state, stem); place)
            *place = now;
        else
            state.places.push_back(now);
    }
};

}  // namespace

net_settings read_settings()
{
    std::string path = complete_name_quietly(settings_file);
    std::string bytes;
    // An empty path from complete_name_quietly is reported as a missing file, without trying to
    // read it.
    failure kind = path.empty() ? failure::not_found : read_file(path, bytes);
    if (kind != failure::none)
        net_fail(std::string(settings_file) + ": " + failure_words(kind) + "; nothing read or written");
    return parse_settings(bytes, std::string(settings_file));
}

std::string import_summary(const net_counts& c)
{
    std::string text = counted(c.oneliners, "one-liner", "one-liners") + " and " + counted(c.boards, "board", "boards") +
                       " taken in";
    int skipped = 0;
    std::string reasons = by_reason(c.skipped, skipped);
    return skipped ? text + "; " + std::to_string(skipped) + " skipped: " + reasons : text;
}

net_counts net_import(const net_settings& s, const net_progress& now_at)
{
    now_at(std::string(state_lock_file));
    take_lock(state_lock_file);
    now_at(std::string(state_file));
    net_state state = load_state(false);
    if (state.pending) {
        // finish_pending_import saves the state, so the message keys are loaded first to go into
        // that save.
        load_keys(state);
        finish_pending_import(state, now_at);
    }
    // The values follow the order of import_run's fields, so a field added there needs its place
    // here too.
    import_run run{s, state, now_at, {}, false, {}, false, {}, 0};
    std::vector<base_place> places_before = state.places;
    std::size_t keys_before = state.keys.size();
    if (!s.wall.empty())
        run.read_base(s.wall);
    // With one base for both areas, the first read has already sorted its messages by their To
    // names.
    if (!s.list.empty() && s.list != s.wall)
        run.read_base(s.list);
    if (!state.pending_wall.empty() || !state.pending_boards.empty()) {
        state.pending = true;
        now_at(std::string(state_file));
        // Saved before either list is touched: a cut after this leaves the queue in the file, and
        // the marks already past those messages do no harm.
        save_state(state);
        now_at.done(std::string(state_file) + " holds the import begun, which the next run finishes");
        finish_pending_import(state, now_at);
    } else {
        bool moved = state.keys.size() != keys_before || state.places.size() != places_before.size();
        // Places can be compared by index, since read_base changes one where it stands or adds it
        // at the end.
        for (std::size_t k = 0; !moved && k < state.places.size(); ++k)
            moved = state.places[k].base_number != places_before[k].base_number ||
                    state.places[k].next_number != places_before[k].next_number;
        if (moved) {
            // The keys may not have been read if no base had anything new; they are needed in the
            // state before it is written.
            run.read_keys();
            now_at(std::string(state_file));
            save_state(state);
        }
    }
    let_go_lock(state_lock_file);
    return run.counts;
}
