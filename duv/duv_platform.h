// duv on the programs' runtime: the platform that turns the runtime's stop
// into a failure of one step, and the few system calls duv makes itself.
//
// The runtime ends a run by writing its report to standard output and
// ending the process. Inside duv neither may happen: the installed
// platform keeps the report to itself, never waits for a key, and its
// exit_process throws, so that the step that failed comes back with the
// run-time error number and duv says in plain words what went wrong.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Installs duv's platform for the rest of the process.
void use_duv_platform();

// Runs `step`; gives 0, or the run-time error number that stopped it. The
// runtime's locks are let go and its channels forgotten either way.
int run_step(const std::function<void()>& step);

// The system calls duv makes beside the runtime's own. On a failure they
// give false and say why in `why` ("No such file or directory").
bool read_whole(const std::string& path, std::string& bytes, std::string& why);
bool read_standard_input(std::string& bytes, std::string& why);
bool change_to_directory(const std::string& path, std::string& why);
bool is_directory(const std::string& path);
bool exists(const std::string& path);
bool directory_names(const std::string& path, std::vector<std::string>& names);
// Whether the lock on an existing lock file can be had at this moment; it
// is let go at once. A missing lock file is free.
bool lock_is_free(const std::string& path);
