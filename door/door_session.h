// One session of the door, as its two flows share it: the rolling lists
// (the wall and the file requests) in door_rolling.cpp, the BBS list in
// door_bbs.cpp, the steps both take in door_steps.cpp, the log in
// door_log.cpp; door_flow.cpp opens the session and ends it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "caller.h"
#include "door.h"

struct session {
    const door_settings* settings = nullptr;
    const step_runner* run_step = nullptr;
    caller* who = nullptr;
    std::string alias;
    bool ansi = false;
    std::string log_path;
    std::string outcome;  // what the session's log line says: "added ...", "nothing added: ..."
};

// The wall and the file requests; the BBS list. Each gives the exit status.
int rolling_session(session& s);
int bbs_session(session& s);

// Display text with pipe colour codes sent to the caller as the list files
// are shown: under ANSI with the colours, else as plain text.
bool show(session& s, std::string_view text);
// The lines of a list file, each with its CR LF, as callers see them.
bool show_lines(session& s, const std::vector<std::string>& lines, std::size_t first, std::size_t count);
// `question`, then one key: true for Y or y. False also once the session has ended.
bool ask_yes(session& s, std::string_view question);
// Asks for any key to leave and waits for it; false when the session ended instead.
bool wait_to_leave(session& s);

// The list file's lines, read by the programs' line reader (inside a step);
// a missing file is no lines where `missing_is_empty`.
void read_list_lines(std::string_view name, bool missing_is_empty, std::vector<std::string>& lines);

// A list's file, its lock and the answer file of the program that writes it.
struct list_files {
    std::string_view list, lock, answer;
};
// How a step under a list's lock went, as the caller and the log are told.
enum class step_outcome { done, busy, failed };
// Runs `body` in a step under the list's lock, once what a stopped rewrite
// left of the answer file and the list has been made whole, as a program's
// run does. On a failure `why` is the log's words for it ("LINES.DAT: File
// not found (error 53)").
step_outcome run_locked(session& s, const list_files& files, const std::function<void()>& body, std::string& why);
// Tells the caller that the list could not be had and ends the session:
// the exit status.
int end_unavailable(session& s, step_outcome outcome, const std::string& why, bool writing);

inline constexpr std::string_view door_log_file = "DUVDOOR.LOG";

// A line on standard error: "duv: door: " and `text`.
void to_standard_error(std::string_view text);
// The session's end in the log: the time, the list, the alias, the outcome.
void log_session(const session& s);
// An error of the session in the log, and on standard error when asked.
void report(const session& s, const std::string& what, bool standard_error);
