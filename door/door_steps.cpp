// What the door's flows do with the caller and the lists: text and lists
// shown through the display files' renderer, a question answered by one
// key, and a step of the runtime under a list's lock with its outcome told.
#include "display.h"
#include "door_session.h"
#include "frame.h"
#include "line_file.h"
#include "locks.h"
#include "platform.h"

bool show(session& s, std::string_view text)
{
    std::vector<piece> pieces = read_display(text);
    return send(*s.who, s.ansi ? draw_ansi(pieces) : draw_plain(pieces));
}

bool show_lines(session& s, const std::vector<std::string>& lines, std::size_t first, std::size_t count)
{
    // The lines are joined first, so a whole page goes through the renderer and out to the caller
    // in a single send.
    std::string text;
    // The end of the list stops the loop as well as the count: with 50 lines, a start of 46 and a
    // count of 23, the last 4 are shown.
    for (std::size_t i = first; i < lines.size() && i < first + count; ++i)
        text += lines[i] + "\r\n";
    return show(s, text);
}

bool ask_yes(session& s, std::string_view question)
{
    if (!show(s, question))
        return false;
    key k;
    if (!read_key(*s.who, k))
        return false;
    // Keys other than Y or y, special keys included, count as no.
    bool yes = k.kind == key_kind::byte && (k.byte == 'Y' || k.byte == 'y');
    // The answer is echoed either way. False can thus mean no or a failed send, and the flows look
    // at who->ended to tell which.
    return send(*s.who, yes ? "Y\r\n" : "N\r\n") && yes;
}

bool wait_to_leave(session& s)
{
    key k;
    return show(s, "\r\n|08Press any key to leave.|07 ") && read_key(*s.who, k);
}

void read_list_lines(std::string_view name, bool missing_is_empty, std::vector<std::string>& lines)
{
    // The flows pass the same vector again after adding an entry, so the old lines must go first.
    lines.clear();
    if (missing_is_empty) {
        std::string path = complete_name(name);
        file_status status;
        // Only a missing file ends here with no lines; after other failures the open below still
        // runs.
        if (os().status(path, true, status) == failure::not_found)
            return;
    }
    // append_board also writes through file number 1, and closes it before it calls this.
    open_file(name, 1, file_mode::input);
    std::string line;
    while (!at_end(1)) {
        read_line(1, line);
        lines.push_back(line);
    }
    close_all();
}

step_outcome run_locked(session& s, const list_files& files, const std::function<void()>& body, std::string& why)
{
    // A denied lock is a busy list; a denial once it is held is a failure.
    bool locked = false;
    // The step gives 0 or an error number; `locked` lives outside it so that it can still be read
    // afterwards.
    int number = (*s.run_step)([&] {
        take_lock(files.lock);
        locked = true;
        // Recovery comes after the lock, so that another node's rewrite is not disturbed, and
        // before the body, which must find a whole list.
        recover_file(files.answer);
        recover_file(files.list);
        body();
    });
    if (number == 0)
        return step_outcome::done;
    if (number == error_permission_denied && !locked) {
        why = std::string(files.list) + ": its lock was held by another node for 10 seconds";
        return step_outcome::busy;
    }
    why = std::string(files.list) + ": " + std::string(error_message(number)) + " (error " + std::to_string(number) + ")";
    if (number == error_file_not_found)
        why += "; duv init makes the first one";
    return step_outcome::failed;
}

int end_unavailable(session& s, step_outcome outcome, const std::string& why, bool writing)
{
    std::string_view what = s.settings->list == door_list::wall    ? "wall"
                            : s.settings->list == door_list::files ? "file request list"
                                                                   : "BBS list";
    std::string told = "\r\n|12The " + std::string(what) +
                       (outcome == step_outcome::busy ? " is busy: another node is writing it"
                        : writing                      ? " could not be written"
                                                       : " cannot be read just now") +
                       (writing ? ", so nothing was added." : ".") + " Please try again later.|07\r\n";
    // The result is not needed: the outcome is set and a failure reported even if the caller has
    // gone.
    show(s, told);
    s.outcome = std::string(writing ? "nothing added: " : "not shown: ") + why;
    // A busy list leaves only the session's own log line; a failure gets an error line as well.
    if (outcome == step_outcome::failed)
        report(s, why, !s.who->link->standard_error_is_caller());
    return outcome == step_outcome::busy ? door_busy : door_failed;
}
