// The door's words for the sysop: one line per session in DUVDOOR.LOG,
// and errors there and on standard error where that is not the caller's.
#include "door_session.h"
#include "platform.h"

namespace {

std::string_view list_word(door_list list)
{
    return list == door_list::wall ? "wall" : list == door_list::files ? "files" : "bbs";
}

}  // namespace

void to_standard_error(std::string_view text)
{
    std::string line = "duv: door: " + std::string(text) + "\n";
    std::size_t put = 0;
    os().write(2, line.data(), line.size(), put);
}

// An error of the session: the log, and standard error where it may go.
void report(const session& s, const std::string& what, bool standard_error)
{
    std::string why;
    bool logged = !s.log_path.empty() &&
                  append_to_log(s.log_path, local_time_stamp() + " " + std::string(list_word(s.settings->list)) +
                                                (s.alias.empty() ? "" : " " + s.alias) + ": error: " + what,
                                why);
    if (standard_error) {
        to_standard_error(what);
        if (!logged && !s.log_path.empty())
            to_standard_error(s.log_path + ": " + why);
    }
}

void log_session(const session& s)
{
    std::string why;
    if (!append_to_log(s.log_path, local_time_stamp() + " " + std::string(list_word(s.settings->list)) + " " +
                                       s.alias + ": " + s.outcome,
                       why) &&
        !s.who->link->standard_error_is_caller())
        to_standard_error(s.log_path + ": " + why);
}
