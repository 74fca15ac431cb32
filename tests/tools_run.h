// Running the sysop's tools (and a browser) from outside, with arguments.
//
// `run_tool` starts an executable with standard input from /dev/null and
// standard output and error caught in files, kills its whole process group
// when it outlives the timeout, and gives back what it wrote. A name
// without "/" is taken from DUV_BIN, where the build puts every executable.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct tool_result {
    int exit_status = -1;  // the exit code, or 128 + the signal
    std::string out;
    std::string err;
};

struct tool_options {
    std::string directory;    // where the tool runs; empty: the test's own
    std::string stdout_path;  // standard output to this file instead of being caught
    int timeout_seconds = 60;
};

inline tool_options in_directory(std::string directory)
{
    tool_options options;
    options.directory = std::move(directory);
    return options;
}

tool_result run_tool(const std::vector<std::string>& argv, const tool_options& options = {});

// On a pseudo-terminal of its own (output processing off, so "\n" stays
// "\n"): all that the tool wrote to it, and its exit status.
tool_result run_on_terminal(const std::vector<std::string>& argv);

// The path of an executable found on PATH, or empty.
std::string find_on_path(const std::string& name);
