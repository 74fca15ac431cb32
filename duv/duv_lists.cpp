// The subcommands that show and change entries where they stand: list,
// remove and edit; and reset, which writes an answer file's reset record.
#include <algorithm>

#include "bbs_list.h"
#include "cp437.h"
#include "duv_command.h"
#include "dos_new_files.h"
#include "duv_platform.h"
#include "frame.h"
#include "line_file.h"
#include "list_contents.h"
#include "strings.h"
#include "updater_values.h"

namespace {

// Shows the entries of a list, changes them by number, and resets answer files. The changing
// commands check their words first, then enter the directory, take the program lock and roll
// forward. Remove and edit next read the list, build the changed bytes in memory and parse them
// again, and write only if the result is what was meant. Entry numbers count from 1, and a list is
// shown with them padded to three columns.
std::string number_column(std::size_t number)
{
    std::string text = std::to_string(number);
    // The size is tested before subtracting because it is unsigned: for 1000, 3 - 4 would wrap to
    // a huge count of spaces.
    return std::string(text.size() < 3 ? 3 - text.size() : 0, ' ') + text + "  ";
}

}  // namespace

int run_list(const arguments& args)
{
    parsed p = parse("list", args, {});
    if (p.operands.size() != 1)
        usage_error("list", "give one FILE");
    target t = file_target("list", p.operands[0]);
    list_contents list = load(t);
    std::string out;
    for (std::size_t i = 0; i < list.places.size(); ++i) {
        const place& at = list.places[i];
        // Empty places are shown too, so each number is the place's own position, the one that
        // edit and remove take.
        out += number_column(i + 1) +
               (at.empty ? "(empty)" : visible_utf8(without_pipe_codes(entry_text(at.text)))) + "\n";
    }
    for (std::size_t i = 0; i < list.entries.size(); ++i) {
        const bbs_entry& entry = list.entries[i];
        auto shown = [](const std::string& field) { return visible_utf8(without_pipe_codes(without_padding(field))); };
        out += number_column(i + 1) + shown(entry.board_name) + "  (phone " + shown(entry.phone) + ", sysop " +
               shown(entry.sysop) + ", software " + shown(entry.software) + ", baud " + shown(entry.baud) + ")\n";
    }
    print(out);
    return exit_done;
}

// The numbers all mean the list as it stood before the command: removing 2 and 3 takes out the old
// second and third entries, not the old second and fourth.
int run_remove(const arguments& args)
{
    parsed p = parse("remove", args, {});
    if (p.operands.size() < 2)
        usage_error("remove", "give a FILE and at least one entry number");
    target t = file_target("remove", p.operands[0]);
    std::vector<std::size_t> numbers;
    for (std::size_t i = 1; i < p.operands.size(); ++i)
        numbers.push_back(entry_number("remove", p.operands[i]));
    // Sorting and dropping repeats turns 3 1 3 into 1 3. The binary search needs the order, the
    // check of the last number covers the largest, and the count taken afterwards relies on each
    // entry being named once.
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());

    enter(t);
    guarded([&] {
        // The lock comes before the read: otherwise another run could write in between, and
        // writing back the older contents would lose its change.
        take_program_lock(t);
        roll_forward(t, true);
        list_contents list = parse_list(t, read_list(t));
        check_number(t, list, numbers.back());
        auto removed = [&](std::size_t index) { return std::binary_search(numbers.begin(), numbers.end(), index + 1); };
        std::string changed;
        if (t.file->rolling) {
            // The kept entries move up, each line keeping its line end where it stands.
            std::vector<std::string> contents;
            for (std::size_t i = 0; i < list.places.size(); ++i)
                if (!removed(i)) {
                    const text_line& line = list.lines[list.places[i].line];
                    contents.push_back(list.bytes.substr(line.start, line.end - line.start));
                }
            // A rolling list keeps its number of places: with A to E in five places, removing 2
            // leaves A, C, D, E and a bare prefix in the fifth.
            contents.resize(list.places.size(), std::string(entry_prefix));
            changed = with_contents(list.bytes, list.lines, list.places.front().line, contents);
        } else {
            std::vector<std::size_t> lines;
            for (std::size_t i = 0; i < list.entries.size(); ++i)
                if (removed(i))
                    for (std::size_t k = 0; k < 3; ++k)
                        lines.push_back(list.entries[i].line + k);
            changed = with_lines_removed(list.bytes, list.lines, lines);
        }
        list_contents after = parse_list(t, changed);
        // A rolling list must count the same as before, while a BBS list of ten less two numbers
        // must count eight. Anything else ends here, before the write.
        if (count_of(t, after) != count_of(t, list) - (t.file->rolling ? 0 : numbers.size()))
            fail(t.given + ": the entries could not be taken out cleanly; nothing changed");
        write_list(t, changed);
    });
    return exit_done;
}

// Replaces a place's whole line, prefix included. The text is converted before the directory is
// entered, so a character that cannot be held fails before a lock is taken.
int run_edit(const arguments& args)
{
    parsed p = parse("edit", args, {});
    if (p.operands.size() != 3)
        usage_error("edit", "give a FILE, an entry number and the TEXT");
    target t = file_target("edit", p.operands[0]);
    if (!t.file->rolling)
        usage_error("edit", "only the places of a LINES.DAT or FILES.DAT can be edited");
    std::size_t number = entry_number("edit", p.operands[1]);
    std::string cp437;
    cp437_failure bad;
    if (!utf8_to_cp437(p.operands[2], cp437, bad))
        fail(t.given + ": the text holds " + describe_character(bad.character) +
             ", which code page 437 lacks; nothing changed");

    enter(t);
    guarded([&] {
        // The callers' rule keeps control bytes out of the sysop's text too.
        std::string entry = std::string(entry_prefix) + callers_text(cp437);
        // The programs would stop at every later answer on a longer line.
        if (entry.size() > longest_line)
            fail(t.given + ": the entry would be a line of " + std::to_string(entry.size()) +
                 " bytes, longer than the 32,766 that the programs read; nothing changed");
        take_program_lock(t);
        roll_forward(t, true);
        list_contents list = parse_list(t, read_list(t));
        // Must come before number - 1 is used as an index into the places.
        check_number(t, list, number);
        std::string changed = with_contents(list.bytes, list.lines, list.places[number - 1].line, {entry});
        list_contents after = parse_list(t, changed);
        // The changed bytes must parse to as many lines as before, with exactly this entry in its
        // place; a text read as two lines would shift all that follows.
        if (after.lines.size() != list.lines.size() || after.places[number - 1].text != entry)
            fail(t.given + ": the text would not stay one line; nothing changed");
        write_list(t, changed);
    });
    return exit_done;
}

int run_reset(const arguments& args)
{
    parsed p = parse("reset", args, {});
    if (p.operands.size() != 1)
        usage_error("reset", "give one answer FILE");
    target t = file_target("reset", p.operands[0], true);
    enter(t);
    guarded([&] {
        take_program_lock(t);
        roll_forward(t, true);
        now_at(t.given);
        // A rolling list brings its own values for the reset; a null here means the BBS list,
        // whose reset needs none.
        if (t.file->rolling)
            reset_answer_file(*t.file->rolling);
        else
            reset_bbs_answer_file();
    });
    return exit_done;
}

