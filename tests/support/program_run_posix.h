// What only POSIX tests do with the programs: start one in a child of their
// own (after fork, forkpty), on a pseudo-terminal, or look for a program on PATH.
#pragma once

#include <string>
#include <vector>

#include "program_run.h"

// In a forked child: replaces it with `argv` as program_command gives it.
[[noreturn]] void exec_program(const std::vector<std::string>& argv);

// On a pseudo-terminal of its own (output processing off, so "\n" stays
// "\n"): all that the tool wrote to it, and its exit status.
tool_result run_on_terminal(const std::vector<std::string>& argv);

// The path of an executable found on PATH, or empty.
std::string find_on_path(const std::string& name);
