// What duv's subcommands share: their table, the way they parse their
// arguments and complain, and how a list file is named, read and written.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "list_model.h"

using arguments = std::vector<std::string>;

struct subcommand {
    std::string_view name;
    std::string_view synopsis;  // after "duv NAME "
    std::string_view summary;   // one line for `duv help`
    std::string_view details;   // the rest of `duv NAME --help`
    int (*run)(const arguments& args);
};
const std::vector<subcommand>& subcommands();

int run_init(const arguments& args);
int run_repair(const arguments& args);
int run_list(const arguments& args);
int run_remove(const arguments& args);
int run_edit(const arguments& args);
int run_export(const arguments& args);
int run_import(const arguments& args);
int run_reset(const arguments& args);
int run_doctor(const arguments& args);
int run_view(const arguments& args);
int run_net(const arguments& args);

// Exit statuses.
inline constexpr int exit_done = 0;
inline constexpr int exit_failed = 1;
inline constexpr int exit_usage = 2;

// Thrown by a subcommand to end duv: a usage error (2) or a failure (1).
struct duv_exit {
    int status;
    std::vector<std::string> messages;  // one line each, without "duv: " and the line end
    std::string usage;                  // a usage error's synopsis line, or ""
};
[[noreturn]] void usage_error(std::string_view command, const std::string& message);
[[noreturn]] void fail(const std::string& message);
// Several findings that end duv together, each on a line of its own.
[[noreturn]] void fail(const std::vector<std::string>& messages);

// The subcommand's options and operands. `--help` anywhere before "--"
// throws the help text out (status 0); an unknown option is a usage error.
struct parsed {
    std::vector<std::string> options;   // as given, "--format=csv"
    std::vector<std::string> operands;
};
parsed parse(std::string_view command, const arguments& args, const std::vector<std::string_view>& known);
// The value of "--name=value", or "" when `option` is not one.
std::string option_value(std::string_view option, std::string_view name);

// A FILE operand: the directory duv changes to, and the last component,
// which must name one of the files the command works on.
struct target {
    std::string given;            // as on the command line, for messages
    std::string given_directory;  // its directory part, as given ("." for none)
    std::string directory;
    std::string name;       // the last component as given
    const known_file* file = nullptr;
};
// The last component of a full path as its directory stores it: Windows
// finds a stored "lines.dat" by "LINES.DAT" and gives back the latter.
std::string stored_name(const std::string& path);

// Any path: its directory and last component, `file` left unset.
target path_target(const std::string& operand);
// A list file (LINES.DAT, FILES.DAT, DUVBBS.ASC) or an answer file; any
// other name is a usage error.
target file_target(std::string_view command, const std::string& operand, bool answer_file = false);
// Changes to the target's directory; a failure ends duv.
void enter(const target& t);
// "N" as an entry number from 1.
std::size_t entry_number(std::string_view command, const std::string& operand);

// Work through the runtime. A stop of the runtime inside `body` ends duv
// with "duv: FILE: what happened; nothing changed", FILE being what the
// last call of `now_at` named; a stop while taking a lock names the lock
// and the program that holds it.
void guarded(const std::function<void()>& body);
void now_at(const std::string& shown);
void now_at_lock(const std::string& shown, std::string_view program);
// Inside `guarded`: a step that has changed a file says so, and a later stop
// reports "WHAT, nothing else changed" in place of "nothing changed".
void now_done(const std::string& what);

// Inside `guarded`, in the target's directory: takes the program's lock
// (held to the end of the step), and reads or writes the whole file by the
// programs' own name rules.
void take_program_lock(const target& t);
std::string read_list(const target& t);
void write_list(const target& t, const std::string& bytes);

// UTF-8 text to standard output, or bytes as they are; a failure ends duv.
void print(std::string_view text);
void print_bytes(std::string_view bytes);
// A message on standard error.
void say(std::string_view text);
