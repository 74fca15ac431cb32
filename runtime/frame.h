// The program frame: start, screen clearing, the normal end, the run-time
// error stop with its message table, and the command runner.
//
// A program's `main` calls `start_program` with its 8-byte name and then
// its flow; the flow ends in `end_program`, and every failure anywhere in
// the runtime ends in `raise_error`. Neither returns. The location in the
// report is the caller's own call point, captured by the default `at`
// argument: a module number made from the source file's name and the line.
#pragma once

#include <string>
#include <string_view>

#include "run_time_error.h"
#include "strings.h"
#include "where.h"

// The message of an error number, "Unprintable error" for one without a text.
std::string_view error_message(int number);

// `name` is the 8-byte, blank-padded name that the report shows.
void start_program(std::string_view name);
// Area -1 (no argument) or 0: the whole screen; 2: all but the bottom row; 1: nothing.
void clear_screen(int area = -1, where at = where::current());
[[noreturn]] void end_program(where at = where::current());

// Hands one command line to the command interpreter and waits for it. The
// interpreter's directory change ("CD MENU", "CD..") is carried out here, on
// the program's own current directory, since a child cannot change it.
void run_command(std::string_view command, where at = where::current());

// The report's "SSSS:OOOO" for a call point.
std::string report_location(where at);

// Forgets every channel, lock and frame state without touching a file, as
// if the process had just started: for tests and harnesses that catch the
// end of a run through the platform's exit_process.
void reset_runtime();
