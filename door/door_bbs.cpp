// The door's flow for the BBS list: the list shown page by page, the five
// fields of a board asked in turn, a confirmation, and the board appended
// as DUVBBS appends a confirmed answer.
#include <array>

#include "bbs_list.h"
#include "door_session.h"
#include "line_editor.h"
#include "line_file.h"
#include "strings.h"

namespace {

// A screen of 24 lines: 23 of the list and the prompt for the next page.
constexpr std::size_t page_lines = 23;

struct field_question {
    std::string_view ask;
    int width;  // the field's width in DUVBBS.ASC
};
// In the order asked; they go into the entry as board name, phone, sysop,
// software and baud.
constexpr std::array<field_question, 5> questions = {{
    {"|11Board name: |15", 76},
    {"|11Phone: |15", 13},
    {"|11SysOp: |15", 12},
    {"|11Software: |15", 8},
    {"|11Baud: |15", 5},
}};

constexpr std::string_view more = "|08-- More: any key, Q to stop --|07";
constexpr std::string_view question = "\r\n|11Add your board to the BBS list? |15(Y/N) ";
constexpr std::string_view confirm = "\r\n|11Add this board? |15(Y/N) ";

std::string screen_start(const session& s) { return s.ansi ? "\x1B[2J\x1B[H" : "\r\n"; }

// The list a page at a time; false once the session has ended.
bool show_pages(session& s, const std::vector<std::string>& lines)
{
    if (lines.empty())
        return show(s, "|11The BBS list has no boards yet.|07\r\n");
    for (std::size_t first = 0; first < lines.size(); first += page_lines) {
        if (!send(*s.who, screen_start(s)) || !show_lines(s, lines, first, page_lines))
            return false;
        if (first + page_lines >= lines.size())
            return true;
        key k;
        if (!show(s, more) || !read_key(*s.who, k))
            return false;
        // The prompt goes before the next page or the question.
        if (!send(*s.who, s.ansi ? "\r\x1B[K" : "\r\n"))
            return false;
        if (k.kind == key_kind::byte && (k.byte == 'Q' || k.byte == 'q'))
            return true;
    }
    return true;
}

constexpr list_files bbs_files = {bbs_list_file, bbs_lock_file, bbs_answer_file};

step_outcome read_for_showing(session& s, std::vector<std::string>& lines, std::string& why)
{
    return run_locked(s, bbs_files, [&] { read_list_lines(bbs_list_file, true, lines); }, why);
}

// The board as DUVBBS appends a confirmed answer: each field without the
// caller's control bytes, fitted to its width, in the entry's three lines.
step_outcome append_board(session& s, const std::array<std::string, 5>& typed, std::vector<std::string>& lines,
                          std::string& why)
{
    return run_locked(
        s, bbs_files,
        [&] {
            std::array<std::string, 5> fitted;
            for (std::size_t i = 0; i < typed.size(); ++i)
                fitted[i] = fit_to_width(callers_text(typed[i]), questions[i].width);
            open_file(bbs_list_file, 1, file_mode::append);
            write_entry(1, {fitted[0], fitted[1], fitted[2], fitted[3], fitted[4]});
            close_all();
            read_list_lines(bbs_list_file, true, lines);
        },
        why);
}

}  // namespace

int bbs_session(session& s)
{
    std::vector<std::string> lines;
    std::string why;
    if (step_outcome outcome = read_for_showing(s, lines, why); outcome != step_outcome::done)
        return end_unavailable(s, outcome, why, false);
    if (!show_pages(s, lines))
        return door_done;
    if (!ask_yes(s, question)) {
        if (s.who->ended == session_end::none)
            s.outcome = "nothing added: the caller said no";
        return door_done;
    }
    std::array<std::string, 5> typed;
    for (std::size_t i = 0; i < questions.size(); ++i) {
        if (!show(s, questions[i].ask) ||
            !edit_line(*s.who, static_cast<std::size_t>(questions[i].width), typed[i]))
            return door_done;
        if (i == 0 && callers_text(typed[0]).empty()) {
            s.outcome = "nothing added: no board name";
            show(s, "|07Nothing added.\r\n");
            return door_done;
        }
    }
    if (!ask_yes(s, confirm)) {
        if (s.who->ended == session_end::none)
            s.outcome = "nothing added: the caller did not confirm";
        return door_done;
    }
    if (step_outcome outcome = append_board(s, typed, lines, why); outcome != step_outcome::done)
        return end_unavailable(s, outcome, why, true);
    s.outcome = "added board \"" + callers_text(typed[0]) + "\"";
    std::size_t first = lines.size() > page_lines ? lines.size() - page_lines : 0;
    if (send(*s.who, screen_start(s)) && show_lines(s, lines, first, page_lines) &&
        show(s, "|11Your board is on the list.\r\n"))
        wait_to_leave(s);
    return door_done;
}
