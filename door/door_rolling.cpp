// The door's flow for the wall and the file requests: the list shown, a
// question, the caller's line, and the entry put in as a program puts in a
// confirmed answer, with the list read afresh under its lock.
#include <algorithm>

#include "door_session.h"
#include "line_editor.h"
#include "strings.h"
#include "updater.h"
#include "updater_values.h"

namespace {

// What differs between the two lists in the door.
struct rolling_door_values {
    const updater_values* values;
    std::string_view question;
    std::string_view ask;
    std::string_view thanks;
};

constexpr rolling_door_values wall_door = {
    &duviner_values,
    "\r\n|11Add a one-liner to the wall? |15(Y/N) ",
    "|11Your one-liner: |15",
    "|11Your one-liner is on the wall.",
};
constexpr rolling_door_values files_door = {
    &duvfile_values,
    "\r\n|11Request a file? |15(Y/N) ",
    "|11The file you want: |15",
    "|11Your request is on the list.",
};

constexpr std::size_t line_limit = 64;
// The box is 78 columns wide: its edge, the text, " - " and the alias.
constexpr std::size_t box_columns = 78;
constexpr std::string_view alias_separator = " - ";

list_files files_of(const updater_values& v) { return {v.list_file, v.lock_file, v.answer_file}; }

// The list read for showing, under its lock; the lock goes before the door
// waits for the caller.
step_outcome read_for_showing(session& s, const updater_values& v, std::vector<std::string>& lines,
                              std::string& why)
{
    return run_locked(s, files_of(v), [&] { read_list_lines(v.list_file, false, lines); }, why);
}

// The entry as DUVINER makes it of a confirmed answer whose line 1 holds the
// text after its first six bytes and whose line 5 is " - " and the alias:
// the list read afresh, then written whole through the crash-safe writer.
step_outcome add_entry(session& s, const updater_values& v, const std::string& text,
                       std::vector<std::string>& lines, std::string& why)
{
    return run_locked(
        s, files_of(v),
        [&] {
            update_list(std::string(6, ' ') + text, std::string(alias_separator) + s.alias, v);
            read_list_lines(v.list_file, false, lines);
        },
        why);
}

}  // namespace

int rolling_session(session& s)
{
    const rolling_door_values& d = s.settings->list == door_list::wall ? wall_door : files_door;
    const updater_values& v = *d.values;
    std::vector<std::string> lines;
    std::string why;
    if (step_outcome outcome = read_for_showing(s, v, lines, why); outcome != step_outcome::done)
        return end_unavailable(s, outcome, why, false);
    if (!show_lines(s, lines, 0, lines.size()))
        return door_done;
    if (!ask_yes(s, d.question)) {
        if (s.who->ended == session_end::none)
            s.outcome = "nothing added: the caller said no";
        return door_done;
    }

    std::size_t room = box_columns - 1 - alias_separator.size() - std::min(s.alias.size(), box_columns);
    std::string text;
    if (!show(s, d.ask) || !edit_line(*s.who, std::min(line_limit, room), text))
        return door_done;
    // What the list will hold: the caller's text without control bytes.
    if (callers_text(text).empty()) {
        s.outcome = "nothing added: an empty line";
        show(s, "|07Nothing added.\r\n");
        return door_done;
    }
    if (step_outcome outcome = add_entry(s, v, text, lines, why); outcome != step_outcome::done)
        return end_unavailable(s, outcome, why, true);
    s.outcome = "added \"" + callers_text(text) + "\"";
    if (show(s, "\r\n") && show_lines(s, lines, 0, lines.size()) && show(s, std::string(d.thanks) + "\r\n"))
        wait_to_leave(s);
    return door_done;
}
