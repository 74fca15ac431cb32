// What only POSIX tests do with the programs: start one in a child of their
// own (after fork, forkpty, with a limit set first), on a pseudo-terminal, or
// look for a program on PATH.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "program_run.h"

// Starts the built `name` in `directory` in a child of its own, in a
// session of its own, with standard input from nothing and standard output
// to `output_file`, after `prepare` has run in the child.
pid_t start_child(const std::string& name, const std::string& directory, const std::string& output_file,
                  const std::function<void()>& prepare);
// Waits for a child, killing its process group after the timeout: its exit
// code, or 128 + the signal.
int wait_for(pid_t child, int timeout_seconds = 60);

// In a forked child: replaces it with `argv` as program_command gives it.
[[noreturn]] void exec_program(const std::vector<std::string>& argv);

// On a pseudo-terminal of its own (output processing off, so "\n" stays
// "\n"): all that the tool wrote to it, and its exit status.
tool_result run_on_terminal(const std::vector<std::string>& argv);

// The path of an executable found on PATH, or empty.
std::string find_on_path(const std::string& name);
