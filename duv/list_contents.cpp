// A list file as duv's subcommands on lists take it in.
#include "list_contents.h"

#include "dos_new_files.h"
#include "frame.h"
#include "updater_values.h"

// Fills only one of `places` and `entries`, by whether the target is rolling; the other stays
// empty, and count_of makes the same choice.
list_contents parse_list(const target& t, std::string bytes)
{
    list_contents list;
    list.bytes = std::move(bytes);
    // Split from `list.bytes`, as `bytes` has been moved from by now.
    list.lines = split_lines(list.bytes);
    if (t.file->rolling)
        list.places = places_of(list.bytes, list.lines, t.file->rolling->entry_count);
    else
        list.entries = bbs_entries_of(list.bytes, list.lines);
    return list;
}

list_contents load(const target& t)
{
    enter(t);
    std::string bytes;
    guarded([&] {
        // Before the read, so that the bytes are those of a new file just put in place.
        roll_forward(t, false);
        bytes = read_list(t);
    });
    return parse_list(t, std::move(bytes));
}

std::size_t count_of(const target& t, const list_contents& list)
{
    return t.file->rolling ? list.places.size() : list.entries.size();
}

void check_number(const target& t, const list_contents& list, std::size_t number)
{
    std::size_t count = count_of(t, list);
    // With 5 entries, 6 fails and 5 passes; 0 passes too, so a caller that needs numbers from 1
    // must rule it out itself.
    if (number > count)
        fail(t.given + ": there is no entry " + std::to_string(number) + " (it has " + std::to_string(count) +
             (t.file->rolling ? " places" : " entries") + "); nothing changed");
}
