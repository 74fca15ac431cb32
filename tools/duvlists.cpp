// duvlists: makes the first "LINES.DAT" and "FILES.DAT" in a MISC directory.
//
// DUVINER and DUVFILE only ever rewrite a list file that already holds its
// five header lines and all its entry lines. This tool writes those first
// files from the programs' own constants: the program's header, then one
// entry line per place holding nothing but the entry prefix, so the box's
// left edge runs down the screen with no text yet.
//
// An existing list file is found the way the programs find it (the exact
// upper-case name first, else the first name equal to it ignoring letter
// case), so "lines.dat" counts as the list file too; without --force the
// tool then changes nothing at all. Each file is written beside its final
// name, flushed to the disk and renamed over it, so a reader sees either
// the old file or the whole new one. While it looks and writes, the tool
// holds each program's run lock, so it never crosses a run of the program.
#include "updater_values.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tool_output.h"

namespace {

// As long as a program waits for its own lock before it gives up.
constexpr int lock_wait_ms = 10000;
constexpr std::string_view usage = "usage: duvlists [--force] MISC-DIRECTORY\n";
constexpr std::array<const updater_values*, 2> programs = {&duviner_values, &duvfile_values};

void complain(const std::string& what, int error)
{
    ::complain("duvlists", what, error);
}

// Header lines, then entry_count bare entry prefixes, every line ending CR LF.
std::string list_contents(const updater_values& values)
{
    std::string bytes;
    for (std::string_view line : values.list_header)
        bytes.append(line).append("\r\n");
    for (int entry = 0; entry < values.entry_count; ++entry)
        bytes.append(entry_prefix).append("\r\n");
    return bytes;
}

bool equal_ignoring_case(std::string_view a, std::string_view b)
{
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// The directory entry that the programs would open for `name`, if any.
std::optional<std::string> existing_entry(const std::string& directory, std::string_view name, int& error)
{
    error = 0;
    DIR* listing = opendir(directory.c_str());
    if (!listing) {
        error = errno;
        return std::nullopt;
    }
    std::optional<std::string> found;
    while (dirent* entry = readdir(listing)) {
        std::string_view entry_name = entry->d_name;
        if (entry_name == name) {
            found = std::string(entry_name);
            break;
        }
        if (equal_ignoring_case(entry_name, name) && (!found || entry_name < *found))
            found = std::string(entry_name);
    }
    closedir(listing);
    return found;
}

// The program's lock, held until the tool ends; false when a run holds it
// for longer than a program would wait. A program makes its lock file as it
// starts, so where there is none, no run is going on and nothing is made.
bool take_lock(const std::string& path)
{
    int handle = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (handle < 0)
        return true;
    for (int waited = 0;; waited += 50) {
        if (flock(handle, LOCK_EX | LOCK_NB) == 0)
            return true;  // the handle stays open: the lock lasts to the end
        if (errno != EWOULDBLOCK && errno != EINTR) {
            close(handle);
            return true;
        }
        if (waited >= lock_wait_ms) {
            close(handle);
            return false;
        }
        usleep(50 * 1000);
    }
}

// Written beside, flushed and renamed, so the file is old or new, never torn.
bool replace_file(const std::string& directory, const std::string& path, std::string_view bytes)
{
    std::size_t slash = path.rfind('/');
    std::string temporary = path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".XXXXXX";
    int handle = mkstemp(temporary.data());
    if (handle < 0) {
        complain(path, errno);
        return false;
    }
    // mkstemp makes the file private; a list file is for the host to read.
    mode_t mask = umask(0);
    umask(mask);
    bool written = fchmod(handle, 0666 & ~mask) == 0 && write_all(handle, bytes) && fsync(handle) == 0;
    int error = errno;
    if (close(handle) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written && rename(temporary.c_str(), path.c_str()) != 0) {
        written = false;
        error = errno;
    }
    if (!written) {
        unlink(temporary.c_str());
        complain(path, error);
        return false;
    }
    // The rename itself reaches the disk with the directory.
    if (int dir = open(directory.c_str(), O_RDONLY | O_DIRECTORY); dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    bool force = false;
    std::vector<std::string> operands;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (!options_done && arg == "--") {
            options_done = true;
        } else if (!options_done && arg == "--force") {
            force = true;
        } else if (!options_done && arg == "--help") {
            std::fputs(usage.data(), stdout);
            return 0;
        } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
            say("duvlists: unknown option '" + std::string(arg) + "'\n");
            say(usage);
            return 2;
        } else {
            operands.emplace_back(arg);
        }
    }
    if (operands.size() != 1) {
        say(usage);
        return 2;
    }

    const std::string& directory = operands[0];
    struct stat info {};
    if (stat(directory.c_str(), &info) != 0) {
        complain(directory, errno);
        return 1;
    }
    if (!S_ISDIR(info.st_mode)) {
        complain(directory, ENOTDIR);
        return 1;
    }
    std::string prefix = directory.ends_with('/') ? directory : directory + "/";

    // Look at both names before writing either: a refusal changes nothing.
    std::array<std::string, programs.size()> targets;
    bool refused = false;
    for (std::size_t i = 0; i < programs.size(); ++i) {
        int error = 0;
        std::string_view lock_name = programs[i]->lock_file;
        std::string lock = prefix + existing_entry(directory, lock_name, error).value_or(std::string(lock_name));
        if (error == 0 && !take_lock(lock)) {
            say("duvlists: " + lock + ": a run of the program holds it; try again later\n");
            return 1;
        }
        std::string_view name = programs[i]->list_file;
        std::optional<std::string> existing = existing_entry(directory, name, error);
        if (error != 0) {
            complain(directory, error);
            return 1;
        }
        targets[i] = prefix + existing.value_or(std::string(name));
        if (existing && !force) {
            say("duvlists: " + targets[i] + " already exists; give --force to replace it\n");
            refused = true;
        }
    }
    if (refused)
        return 1;

    for (std::size_t i = 0; i < programs.size(); ++i)
        if (!replace_file(directory, targets[i], list_contents(*programs[i])))
            return 1;
    return 0;
}
