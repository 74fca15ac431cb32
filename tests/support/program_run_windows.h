// What only Windows tests do with the programs: start one and go on while
// it runs (to let go of a held file, to start several at once), or start it
// on a pseudo console of the test's own.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "program_run.h"

struct start_options {
    std::string directory;                 // empty: the test's own
    std::vector<std::string> environment;  // "NAME=value", added to the test's own
    // Standard handles to hand down; without them the program gets the
    // attributes' pseudo console, or the test's own console.
    HANDLE input = nullptr, output = nullptr, error = nullptr;
    LPPROC_THREAD_ATTRIBUTE_LIST attributes = nullptr;
    bool suspended = false;  // started only by resume_program
};

struct started_program {
    HANDLE process = nullptr;
    HANDLE thread = nullptr;
};

// `argv` as program_command gives it, quoted word by word.
std::wstring command_line(const std::vector<std::string>& argv);
started_program launch_program(const std::vector<std::string>& argv, const start_options& options);
// The same with a command line of the test's own; `name` for messages.
started_program launch_command_line(std::wstring line, const std::string& name, const start_options& options);
void resume_program(started_program& program);
// Waits for the program (killing it after the timeout) and gives its exit code.
int finish_program(started_program& program, int timeout_seconds = 60);

// A file held open by another process (the test) with `share`, as the host
// holds a list that it shows to a caller: let go after `hold_ms`, or at the
// end of the scope when that is negative.
struct held_file {
    HANDLE handle;
    std::thread letting_go;

    held_file(const std::string& path, DWORD share, int hold_ms);
    ~held_file();
    void let_go();
};
