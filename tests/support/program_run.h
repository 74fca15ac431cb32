// Running the built programs and the sysop's tools from outside, in a
// temporary host-BBS tree.
//
// A `bbs_tree` is a fresh directory with `MISC` and `MENU` beneath it,
// removed again at the end of the test. Every test that starts an
// executable goes through `run_program` or `run_tool`: a name without a
// path is one of the built executables (found through DUV_BIN), and in a
// cross build the emulator named by DUV_EMULATOR (its words separated by
// blanks) is put in front, since the machine cannot start a foreign
// executable itself. How a process is started is the platform's own:
// program_run_posix.cpp, beside which another platform puts its own side.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct bbs_tree {
    bbs_tree();   // makes root/MISC and root/MENU
    ~bbs_tree();  // removes the whole tree
    bbs_tree(const bbs_tree&) = delete;
    bbs_tree& operator=(const bbs_tree&) = delete;

    std::string root;
    std::string misc() const { return root + "/MISC"; }
    std::string menu() const { return root + "/MENU"; }
};

// A fresh, empty directory in the system's temporary directory.
std::string make_temporary_directory(const std::string& prefix);

struct program_result {
    int exit_status = -1;   // the exit code, or 128 + the signal
    std::string output;     // standard output, byte for byte
};

// The built executable `name` (DUVINER, DUVFILE, DUVBBS) run in `directory`
// with standard input from nothing and no terminal, `environment`
// ("NAME=value") added to the test's own.
program_result run_program(const std::string& name, const std::string& directory,
                           const std::vector<std::string>& environment = {});

// Runs of the built `name` in `directory`, `count` of them let go at the
// same moment so that they race for the program's lock, standard input
// from nothing and their output dropped: their exit statuses.
std::vector<int> run_at_once(const std::string& name, const std::string& directory, int count);

// Another node's exclusive lock on the lock file `path` (made when
// missing), as the programs take it, held until the object ends.
struct held_lock {
    explicit held_lock(std::intptr_t held) : handle(held) {}
    ~held_lock();
    std::intptr_t handle;  // the platform's own
    held_lock(const held_lock&) = delete;
    held_lock& operator=(const held_lock&) = delete;
};
held_lock hold_lock(const std::string& path);

struct tool_result {
    int exit_status = -1;  // the exit code, or 128 + the signal
    std::string out;
    std::string err;
};

struct tool_options {
    std::string directory;    // where the tool runs; empty: the test's own
    std::string stdin_path;   // standard input from this file; empty: from nothing
    std::string stdout_path;  // standard output to this file instead of being caught
    std::vector<std::string> environment;  // "NAME=value", added to the test's own
    int timeout_seconds = 60;  // then the tool and all it started are killed
};

inline tool_options in_directory(std::string directory)
{
    tool_options options;
    options.directory = std::move(directory);
    return options;
}

// `argv` run with standard input from nothing and its output caught.
tool_result run_tool(const std::vector<std::string>& argv, const tool_options& options = {});
// `command` as typed into the system's command interpreter (sh -c, cmd.exe
// /C), the built duv first on its PATH.
tool_result run_in_shell(const std::string& command, const tool_options& options = {});
// The separator in the paths that the built tools show: '/', or '\\' on Windows.
extern const char system_separator;
// `path` with every "/" as the system's separator.
std::string shown_path(std::string path);

// What each platform's run_tool shares: where the child's output goes (a
// scratch directory, unless the options name a file for standard output),
// and what it wrote once it has ended, the scratch directory removed.
struct tool_scratch {
    std::string directory;
    std::string out_path;
    std::string err_path;
};
tool_scratch make_tool_scratch(const tool_options& options);
tool_result finish_tool_result(const tool_scratch& scratch, const tool_options& options, int exit_status);

// The built executable's path, and whether it is there (with ".exe" on
// Windows). The sysop's tool is always this build's own, also where the
// programs are a DOS build's.
std::string program_path(const std::string& name);
bool is_built(const std::string& name);
// Whether the programs under test are a DOS build's, started under DOSBox
// (DUV_EMULATOR is cmake/dosbox-run): a case that needs what DOS or DOSBox
// lacks is left out with its reason.
bool dos_programs();
// The words that start `argv`: argv[0] resolved as above, behind the emulator
// of a cross build. For tests that start a process in a way of their own.
std::vector<std::string> program_command(const std::vector<std::string>& argv);

// Whole files as bytes; read_bytes gives "<missing>" for a file that is not there.
std::string read_bytes(const std::string& path);
void write_bytes(const std::string& path, const std::string& bytes);
bool file_exists(const std::string& path);
// A path as the file system of the current directory tells names apart:
// upper-cased where it ignores letter case (Windows), so that a stored
// "lines.dat" and the "LINES.DAT" that finds it compare equal there.
std::string as_told_apart(const std::string& path);
// Lines joined with CR LF after each.
std::string crlf_lines(const std::vector<std::string>& lines);
