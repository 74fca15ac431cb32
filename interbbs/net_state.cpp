// DUVNET.DAT.
#include "net_state.h"

#include "line_file.h"
#include "net_failure.h"
#include "net_text.h"

namespace {

// Keeps what duv net remembers between runs as a text file of lines, each a kind word followed by
// fields parted by single blanks. load_state reads it line by line through take_line, which undoes
// what save_state wrote, so the two must change together. The message keys come last in the file,
// which lets a load stop before them and load_keys fetch them later. add_key keeps the state's key
// list and the caller's key_set in step. Reading and writing both use file number 2.
constexpr std::string_view signature = "DUVNET.DAT 1";
// The order is that of net_list, wall_list 0 and board_list 1, because list_of turns a name into
// the index of the arrays in net_state.
constexpr std::array<std::string_view, 2> list_names = {"wall", "list"};

bool number_of(std::string_view hex, std::uint32_t& value)
{
    // At most eight digits, so the value fits 32 bits. Upper-case digits are refused below, as
    // hex8 writes none. For example "1f" gives 1 * 16 + 15 = 31.
    if (hex.empty() || hex.size() > 8)
        return false;
    value = 0;
    for (char c : hex) {
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0)
            return false;
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return true;
}

std::vector<std::string_view> words(std::string_view line)
{
    // The words are views into the line, valid only while the caller's line stays unchanged.
    std::vector<std::string_view> all;
    while (!line.empty()) {
        std::size_t blank = line.find(' ');
        all.push_back(line.substr(0, blank));
        line.remove_prefix(blank == std::string_view::npos ? line.size() : blank + 1);
    }
    return all;
}

int list_of(std::string_view name) { return name == list_names[0] ? 0 : name == list_names[1] ? 1 : -1; }

// One line into the state; false where it is not one that save_state writes.
bool take_line(net_state& state, std::string_view line)
{
    std::vector<std::string_view> w = words(line);
    if (w.empty())
        return false;
    // Each kind is matched together with its word count; a line that fits no such pair ends at the
    // false at the bottom.
    std::string_view kind = w[0];
    std::string a, b;
    if (kind == "serial" && w.size() == 2)
        return number_of(w[1], state.serial);
    if (kind == "place" && w.size() == 4) {
        base_place place;
        // The stem is held in hex so that a blank in it cannot split it into two words.
        if (!bytes_of_hex(w[1], place.stem) || !number_of(w[2], place.base_number) ||
            !number_of(w[3], place.next_number))
            return false;
        state.places.push_back(std::move(place));
        return true;
    }
    if (kind == "key" && w.size() == 2) {
        state.keys.emplace_back(w[1]);
        return true;
    }
    if (kind == "creator" && (w.size() == 3 || w.size() == 4)) {
        board_creator creator;
        if (!bytes_of_hex(w[1], a) || !bytes_of_hex(w[2], creator.from))
            return false;
        creator.address = w.size() == 4 ? std::string(w[3]) : "";
        state.creators[a] = creator;
        return true;
    }
    int list = w.size() >= 2 ? list_of(w[1]) : -1;
    if (list < 0)
        return false;
    std::size_t k = static_cast<std::size_t>(list);
    if (kind == "started" && w.size() == 2)
        return state.started[k] = true;
    if ((kind == "sent" || kind == "network") && w.size() == 3) {
        (kind == "sent" ? state.sent : state.network)[k].emplace(w[2]);
        return true;
    }
    if (kind == "reserved" && w.size() == 4) {
        std::uint32_t serial = 0;
        if (!number_of(w[3], serial))
            return false;
        state.reserved[k][std::string(w[2])] = serial;
        return true;
    }
    if (kind == "pending" && list == wall_list && w.size() == 3) {
        if (!bytes_of_hex(w[2], a))
            return false;
        state.pending = true;
        state.pending_wall.push_back(a);
        return true;
    }
    if (kind == "pending" && list == board_list && w.size() == 7) {
        pending_board board;
        board.replaces = w[2] == "replace";
        if ((!board.replaces && w[2] != "add") || !bytes_of_hex(w[3], board.name_key))
            return false;
        for (std::size_t n = 0; n < 3; ++n)
            if (!bytes_of_hex(w[4 + n], board.lines[n]))
                return false;
        state.pending = true;
        state.pending_boards.push_back(std::move(board));
        return true;
    }
    if (kind == "pending" && w.size() == 2) {
        state.pending = true;  // an import with nothing to add to this list
        return true;
    }
    return false;
}

}  // namespace

namespace {

// Reads the file's lines into the state: all of them, only those before
// the keys, or only the keys.
enum class part { all, before_keys, keys };

void read_state(net_state& state, part wanted)
{
    open_file(state_file, 2, file_mode::input);
    std::string line;
    for (long number = 1; !at_end(2); ++number) {
        read_line(2, line);
        // save_state writes the keys after everything else, so the first key line ends a reading
        // that does not want them.
        bool key = line.starts_with("key ");
        if (key && wanted == part::before_keys)
            break;
        // Lines passed over still count in `number`, so a failure names the true line of the file.
        if (wanted == part::keys && !key)
            continue;
        if (number == 1 ? line != signature : !take_line(state, line))
            net_fail(std::string(state_file) + " line " + std::to_string(number) +
                     ": damaged; nothing changed (it is duv's own file: restore it from a backup)");
    }
    close_file(2);
}

}  // namespace

net_state load_state(bool with_keys)
{
    net_state state;
    // Recovery comes first, so that the status below is that of the recovered file.
    recover_file(state_file);
    std::string path = complete_name(state_file);
    file_status status;
    // Without a file there are no keys left to read, so a new state counts as fully loaded and may
    // be saved.
    state.keys_loaded = true;
    if (os().status(path, true, status) == failure::not_found)
        return state;
    state.keys_loaded = with_keys;
    read_state(state, with_keys ? part::all : part::before_keys);
    return state;
}

void load_keys(net_state& state)
{
    if (state.keys_loaded)
        return;
    // The list is filled afresh from the file, so this has to run before add_key puts new keys
    // into the state.
    state.keys.clear();
    read_state(state, part::keys);
    state.keys_loaded = true;
}

void save_state(const net_state& state)
{
    // The whole file is written anew from the state. Keys still unread at this point would be gone
    // from it, which is why they must be loaded first.
    open_file(state_file, 2, file_mode::output);
    write_line(2, signature);
    write_line(2, "serial " + hex8(state.serial));
    for (const base_place& place : state.places)
        write_line(2, "place " + hex_of(place.stem) + " " + hex8(place.base_number) + " " + hex8(place.next_number));
    // Name and From go out in hex, but the address as it stands: it has to be a single word, since
    // take_line accepts three or four words here.
    for (const auto& [name, creator] : state.creators)
        write_line(2, "creator " + hex_of(name) + " " + hex_of(creator.from) +
                          (creator.address.empty() ? "" : " " + creator.address));
    for (std::size_t k = 0; k < 2; ++k) {
        std::string list(list_names[k]);
        if (state.started[k])
            write_line(2, "started " + list);
        for (const std::string& hash : state.sent[k])
            write_line(2, "sent " + list + " " + hash);
        for (const std::string& hash : state.network[k])
            write_line(2, "network " + list + " " + hash);
        for (const auto& [hash, serial] : state.reserved[k])
            write_line(2, "reserved " + list + " " + hash + " " + hex8(serial));
    }
    // These two bare lines record that an import is pending even when it has nothing to add to one
    // list or to both.
    if (state.pending) {
        write_line(2, "pending wall");
        write_line(2, "pending list");
    }
    for (const std::string& entry : state.pending_wall)
        write_line(2, "pending wall " + hex_of(entry));
    for (const pending_board& board : state.pending_boards)
        write_line(2, "pending list " + std::string(board.replaces ? "replace " : "add ") + hex_of(board.name_key) +
                          " " + hex_of(board.lines[0]) + " " + hex_of(board.lines[1]) + " " + hex_of(board.lines[2]));
    // Only the newest keys are written: with 10,003 in memory, first is 3 and the three oldest are
    // left out.
    std::size_t first = state.keys.size() > keys_kept ? state.keys.size() - keys_kept : 0;
    // A key is written as it stands and must hold no blank, or take_line would refuse its line at
    // the next load.
    for (std::size_t k = first; k < state.keys.size(); ++k)
        write_line(2, "key " + state.keys[k]);
    close_file(2);
}

base_place* place_of(net_state& state, const std::string& stem)
{
    // The pointer leads into the vector, so adding a place can make it invalid; null means the
    // stem has no place yet.
    for (base_place& place : state.places)
        if (place.stem == stem)
            return &place;
    return nullptr;
}

void add_key(net_state& state, key_set& set, const std::string& key)
{
    // A key already known is not moved to the newest end; it keeps its age.
    if (!set.known.insert(key).second)
        return;
    state.keys.push_back(key);
    // However many messages a run reads, it holds at most twice the keys kept.
    if (state.keys.size() >= 2 * keys_kept) {
        // At 20,000 keys the older 10,000 go, from the set first, since the list is what tells
        // which they are. Trimming in such blocks spares shifting the whole list for each new key.
        for (std::size_t k = 0; k < keys_kept; ++k)
            set.known.erase(state.keys[k]);
        state.keys.erase(state.keys.begin(), state.keys.begin() + static_cast<std::ptrdiff_t>(keys_kept));
    }
}
