// The door: the wall, the file requests and the BBS list for a host that
// starts add-ons as doors. The host writes a drop file and hands the door
// the caller's connection; the door shows the list, lets the caller add an
// entry, and writes it as the programs write a confirmed answer, under the
// same lock and through the same crash-safe writer.
//
// `duv door` fronts it: duv/ parses the command line and gives the door a
// way to run a step of the runtime that catches its stop.
#pragma once

#include <functional>
#include <string>

enum class door_list { wall, files, bbs };

struct door_settings {
    door_list list = door_list::wall;
    std::string drop_file;      // a DOOR32.SYS, a DOOR.SYS, or a directory holding one
    std::string misc = ".";     // the host's MISC directory, where the lists are
    int idle_seconds = 180;     // no key for this long ends the session
    bool utf8 = false;          // the caller's terminal speaks UTF-8, not code page 437
};

// Runs `step`, a piece of work through the runtime's files; gives 0, or the
// run-time error number that stopped it, with the runtime's channels and
// locks let go.
using step_runner = std::function<int(const std::function<void()>& step)>;

// Exit statuses of a session.
inline constexpr int door_done = 0;    // also when the caller hung up or ran out of time
inline constexpr int door_failed = 1;  // a bad drop file, an unusable connection, a list that cannot be read
inline constexpr int door_busy = 70;   // the list's lock could not be had within 10 seconds

// The drop file read as the door reads it, for duv doctor: true with what
// the door takes from it, or false with the problem, the file and the line.
bool check_drop_file(const std::string& given, std::string& found);

// One session of the door; gives its exit status.
int run_door(const door_settings& settings, const step_runner& run_step);
