// duv on the programs' runtime: the platform that turns the runtime's stop
// into a failure of one step, and the few system calls duv makes itself.
// What differs between systems (the command line's words, text on a
// console, the command interpreter that runs the doctor's mends) is in
// duv_platform_posix.cpp or duv_platform_windows.cpp, as CMake chooses.
//
// The runtime ends a run by writing its report to standard output and
// ending the process. Inside duv neither may happen: the installed
// platform keeps the report to itself, never waits for a key, and its
// exit_process throws, so that the step that failed comes back with the
// run-time error number and duv says in plain words what went wrong.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform.h"

// Installs duv's platform for the rest of the process.
void use_duv_platform();

// Runs `step`; gives 0, or the run-time error number that stopped it. The
// runtime's locks are let go and its channels forgotten either way.
int run_step(const std::function<void()>& step);

// The system calls duv makes beside the runtime's own. On a failure they
// give false and say why in `why` ("No such file or directory"); `kind`,
// where asked for, is the failure behind it.
bool read_whole(const std::string& path, std::string& bytes, std::string& why, failure* kind = nullptr);
bool read_standard_input(std::string& bytes, std::string& why);
bool change_to_directory(const std::string& path, std::string& why);
bool is_directory(const std::string& path);
bool exists(const std::string& path);
bool directory_names(const std::string& path, std::vector<std::string>& names);
// Whether the lock on an existing lock file can be had at this moment; it
// is let go at once. A missing lock file is free.
bool lock_is_free(const std::string& path);
// What a failure says to the sysop, in the words the system has for it.
std::string failure_text(failure kind);

// The words after the program's name, in UTF-8: on Windows from the wide
// command line, whatever the console's code page.
std::vector<std::string> command_words(int argc, char** argv);
// Whether standard output is a terminal or a console.
bool output_is_terminal();
// UTF-8 text to standard output (1) or standard error (2): to a Windows
// console as its characters (its colours through the console), else the
// bytes as they are. `put_bytes` writes bytes as they are everywhere.
bool put_text(int stream, std::string_view text, std::string& why);
bool put_bytes(int stream, std::string_view bytes, std::string& why);

// The doctor's mends, as the system's command interpreter (sh, cmd.exe)
// runs them when they are typed as printed.
char shown_separator();  // between the components of a path shown to the sysop
// `word` as one word of a command line; false where it cannot be quoted safely.
bool quoted_word(std::string_view word, std::string& quoted);
std::string make_directory_command(const std::string& path);
std::string move_command(const std::string& from, const std::string& to);
// Removes the file, and does nothing where it is already gone: a mend above
// may have taken it.
std::string remove_command(const std::string& path);
// Gives the sysop back the right to read and write the file.
std::string allow_access_command(const std::string& path);
// Gives the file's owner back the right to write it.
std::string allow_write_command(const std::string& path);

// Files' owners, where files have them (POSIX): an owner and a group as the
// sysop knows them ("bob:users", numbers where they have no plain name), and
// the command that gives a file that owner and group.
std::string owner_text(unsigned owner, unsigned group);
std::string give_owner_command(const std::string& path, unsigned owner, unsigned group);
