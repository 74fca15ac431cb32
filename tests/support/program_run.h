// Running the built programs in a temporary host-BBS tree.
//
// A `bbs_tree` is a fresh directory with `MISC` and `MENU` beneath it,
// removed again at the end of the test. `run_program` starts one of the
// built executables (found through DUV_BIN) in a directory with standard
// input and output redirected, and gives back its exit status and what it
// wrote to standard output.
#pragma once

#include <string>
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

struct program_result {
    int exit_status = -1;   // the exit code, or 128 + the signal
    std::string output;     // standard output, byte for byte
};

// The built executable `name` (DUVINER, DUVFILE, DUVBBS) run in `directory`.
program_result run_program(const std::string& name, const std::string& directory,
                           const std::vector<std::string>& environment = {});
std::string program_path(const std::string& name);

// Whole files as bytes; read_bytes gives "<missing>" for a file that is not there.
std::string read_bytes(const std::string& path);
void write_bytes(const std::string& path, const std::string& bytes);
bool file_exists(const std::string& path);
// Lines joined with CR LF after each.
std::string crlf_lines(const std::vector<std::string>& lines);
