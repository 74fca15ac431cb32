// What duv doctor finds on a board: each finding, the board it gathers
// them on, and the helpers that the checks share to read a file and to
// write a mend.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dos_new_files.h"
#include "duv_command.h"
#include "duv_platform.h"
#include "frame.h"
#include "names.h"
#include "run_time_error.h"

struct finding {
    std::string file;
    std::string what;    // what the programs will do about it, and what the mend costs
    std::string mend;    // a command to type as printed; empty where none mends it
    std::string advice;  // what to do where no command does
    bool spoils_runs;
};

// A path in a mend: one word of the command line. Only cmd.exe refuses one
// (for a %, which cmd.exe expands only around a variable's name it has):
// quoted all the same, as the system's own commands' paths are.
inline std::string word(const std::string& path)
{
    std::string quoted;
    return quoted_word(path, quoted) ? quoted : "\"" + path + "\"";
}

// A shown directory and a name in it; no separator after a root ("/",
// "C:\\") or a drive alone ("C:", that drive's current directory).
inline std::string joined(const std::string& directory, std::string_view name)
{
    bool ends = !directory.empty() && (directory.back() == shown_separator() || directory.back() == ':');
    return directory + (ends ? "" : std::string(1, shown_separator())) + std::string(name);
}

struct board {
    std::string shown;  // MISC as given, with the system's separator, for the paths in messages
    std::vector<finding> findings;

    std::string join(std::string_view name) const { return joined(shown, name); }
    // The name as it is stored where the programs find it.
    std::string stored(std::string_view name) const
    {
        std::string path = complete_name_quietly(name);
        return path.empty() ? std::string(name) : stored_name(path);
    }
    std::string path_of(std::string_view name) const { return join(stored(name)); }
    void add(std::string_view name, std::string what, std::string mend, bool spoils)
    {
        findings.push_back({path_of(name), std::move(what), std::move(mend), {}, spoils});
    }
    void advise(std::string_view name, std::string what, std::string advice, bool spoils)
    {
        findings.push_back({path_of(name), std::move(what), {}, std::move(advice), spoils});
    }
};

enum class looked { missing, unreadable, read };

// The file by the programs' name rules; where it is missing beside the new
// file of a DOS run, that file, which the next run puts in its place. A file
// that is there but cannot be read says why in `why`, and what failed in `kind`.
inline looked read_named(std::string_view name, std::string& bytes, std::string& why, failure& kind)
{
    std::string path = complete_name_quietly(name);
    if (!path.empty() && !exists(path))
        path = dos_new_file(name);
    if (path.empty())
        return looked::missing;
    return read_whole(path, bytes, why, &kind) ? looked::read : looked::unreadable;
}

// "error 62 (Input past end of file)"
inline std::string error_text(int number)
{
    return "error " + std::to_string(number) + " (" + std::string(error_message(number)) + ")";
}

// The checks of who may write the files, in the order their mends must run
// (before any mend that writes them), and of lines too long for the
// programs: doctor_owners_and_lines.cpp.
void check_access(board& b);
void check_line_lengths(board& b);
