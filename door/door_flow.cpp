// The door's flow for one session: the drop file, MISC, the connection,
// then the list's own flow, and one line in DUVDOOR.LOG at the end.
//
// Nothing reaches the caller before the drop file has been read and the
// connection opened; what goes wrong before then is the sysop's to read,
// in the log and on standard error where that is not the caller's.
#include <algorithm>
#include <memory>

#include "door_session.h"
#include "drop_file.h"
#include "frame.h"
#include "line_file.h"
#include "platform.h"
#include "strings.h"

namespace {

// A drop file is a few hundred bytes: anything this large is not one.
constexpr std::size_t drop_file_limit = 65536;

// The entry of `directory` equal to `name` ignoring letter case, first in byte order.
bool entry_named(const std::string& directory, std::string_view name, std::string& entry)
{
    std::vector<std::string> names;
    if (os().list_directory(directory, names) != failure::none)
        return false;
    std::sort(names.begin(), names.end());
    for (const std::string& stored : names)
        if (same_ignoring_case(stored, name)) {
            entry = stored;
            return true;
        }
    return false;
}

// The drop file itself, or the one in a directory: DOOR32.SYS first, then
// DOOR.SYS. Where the file system tells letter case apart, a file named in
// another case than it is stored is found too.
bool find_drop_file(const std::string& given, std::string& path, std::string& why)
{
    file_status status;
    path = given;
    if (failure kind = os().status(given, true, status); kind != failure::none) {
        std::size_t slash = given.find_last_of("/\\");
        std::string directory = slash == std::string::npos ? "." : given.substr(0, slash == 0 ? 1 : slash);
        std::string entry;
        if (kind != failure::not_found ||
            !entry_named(directory, given.substr(slash == std::string::npos ? 0 : slash + 1), entry)) {
            why = std::string(failure_name(kind));
            return false;
        }
        path = slash == std::string::npos ? entry : given.substr(0, slash + 1) + entry;
        return true;
    }
    if (!status.is_directory)
        return true;
    for (std::string_view wanted : {"DOOR32.SYS", "DOOR.SYS"}) {
        std::string entry;
        if (entry_named(given, wanted, entry)) {
            path = given + (given.ends_with('/') || given.ends_with('\\') ? "" : "/") + entry;
            return true;
        }
    }
    why = "holds no DOOR32.SYS and no DOOR.SYS";
    return false;
}

bool read_small_file(const std::string& path, std::string& bytes, std::string& why)
{
    int handle = -1;
    if (failure kind = os().open(path, open_how::read, 0, handle); kind != failure::none) {
        why = std::string(failure_name(kind));
        return false;
    }
    char block[4096];
    bool fine = true;
    for (;;) {
        std::size_t got = 0;
        if (failure kind = os().read(handle, block, sizeof block, got); kind != failure::none) {
            why = std::string(failure_name(kind));
            fine = false;
            break;
        }
        if (got == 0)
            break;
        bytes.append(block, got);
        if (bytes.size() > drop_file_limit) {
            why = "too large to be a drop file";
            fine = false;
            break;
        }
    }
    os().close(handle);
    return fine;
}

// The drop file found, read and checked; `why` names the file and the line.
bool load_drop_file(const std::string& given, drop_info& info, std::string& why, std::string* found = nullptr)
{
    std::string path, bytes;
    if (!find_drop_file(given, path, why) || !read_small_file(path, bytes, why)) {
        why = given + ": " + why;
        return false;
    }
    if (found)
        *found = path;
    drop_problem problem;
    if (!read_drop_file(bytes, drop_kind_of(path, bytes), info, problem)) {
        why = path + (problem.line > 0 ? ", line " + std::to_string(problem.line) : std::string()) + ": " +
              problem.what;
        return false;
    }
    return true;
}

}  // namespace

bool check_drop_file(const std::string& given, std::string& found)
{
    drop_info info;
    std::string path;
    if (!load_drop_file(given, info, found, &path))
        return false;
    found = path + ": " + std::string(drop_kind_name(info.kind)) + " for " + callers_text(info.alias) + ", " +
            std::to_string(info.minutes_left) + " minutes left, " + (info.ansi ? "ANSI" : "plain text") + "; " +
            (info.comm_type == 2 ? "the door talks over the socket " + std::to_string(info.handle) +
                                       ", which the host must leave open for it"
                                 : std::string("the door talks over standard input and output"));
    return true;
}

int run_door(const door_settings& settings, const step_runner& run_step)
{
    session s;
    s.settings = &settings;
    s.run_step = &run_step;
    drop_info info;
    std::string drop_why;
    // Read before the door moves to MISC: a relative path is the host's.
    bool drop_read = load_drop_file(settings.drop_file, info, drop_why);

    failure kind = os().change_directory(settings.misc);
    forget_current_directory();
    if (kind != failure::none) {
        if (!standard_error_reaches_standard_streams()) {
            to_standard_error(settings.misc + ": " + std::string(failure_name(kind)));
            if (!drop_read)
                to_standard_error(drop_why);
        }
        return door_failed;
    }
    s.log_path = complete_name_quietly(door_log_file);
    if (s.log_path.empty())
        s.log_path = std::string(door_log_file);
    if (!drop_read) {
        report(s, drop_why, !standard_error_reaches_standard_streams());
        return door_failed;
    }
    s.alias = callers_text(info.alias);
    s.ansi = info.ansi;

    link_request request;
    request.standard_streams = info.comm_type != 2;
    request.socket = info.handle;
    request.utf8 = settings.utf8;
    std::string link_why;
    std::unique_ptr<caller_link> link = open_caller_link(request, link_why);
    if (!link) {
        report(s, "the caller's connection: " + link_why, !standard_error_reaches_standard_streams());
        return door_failed;
    }
    caller who = make_caller(*link, settings.utf8, settings.idle_seconds, info.minutes_left);
    s.who = &who;
    int status = settings.list == door_list::bbs ? bbs_session(s) : rolling_session(s);
    if (who.ended != session_end::none && s.outcome.empty())
        s.outcome = "nothing added: " + end_reason(who);
    log_session(s);
    return status;
}
