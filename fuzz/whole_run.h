// One whole run of a program on fuzzed files, in memory.
//
// The input is split at the separator "\xFF\xFFNEXT\xFF\xFF" into the answer
// file, the program's list file and the host's menu file. A part that is
// not there is a sound default (a full list, a short menu file); a part
// that is there but empty is a missing file. The board is
// /BBS/MISC, where the run starts, and /BBS/MENU.
//
// After the run, whatever it did, it must have ended through the end or
// the error stop with a known error number, its report on standard output
// (and none after a normal end), every handle closed, no new file of a
// rewrite left over, and every file either as it was or as the program
// may leave it: the answer file reset, the list rewritten under the
// program's header, the menu file with the record at its append position.
// A new entry holds none of a caller's control bytes: nothing below 0x20
// but its line ends, and no 0x7F.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "frame.h"
#include "memory_platform.h"

namespace whole_run {

inline constexpr std::string_view separator = "\xFF\xFFNEXT\xFF\xFF";
inline const std::string misc = "/BBS/MISC";
inline const std::string menu = "/BBS/MENU";

struct program {
    std::string answer_file;        // in MISC
    std::string list_file;          // in MISC
    std::string default_list;       // the list file when the input gives none
    std::string reset_record;       // what a reset leaves in the answer file
    std::function<void()> run;      // start_program and the flow
    // Whether `now` is a list file that `before` may become.
    std::function<bool(const std::string& before, const std::string& now)> list_may_become;
};

inline std::vector<std::string> split(std::string_view input)
{
    std::vector<std::string> parts;
    for (;;) {
        std::size_t at = input.find(separator);
        parts.emplace_back(input.substr(0, at));
        if (at == std::string_view::npos || parts.size() == 3)
            return parts;
        input.remove_prefix(at + separator.size());
    }
}

// Where an append writes: the first 0x1A of the last 128 bytes, else the end.
inline std::size_t append_position(const std::string& bytes)
{
    std::size_t start = bytes.size() > 128 ? bytes.size() - 128 : 0;
    std::size_t eof_byte = bytes.find('\x1A', start);
    return eof_byte == std::string::npos ? bytes.size() : eof_byte;
}

// `now` is `before` with `text` written at the append position.
inline bool appended(const std::string& before, const std::string& now, const std::string& text)
{
    std::size_t at = append_position(before);
    std::string expected = before.substr(0, at) + text;
    if (at + text.size() < before.size())
        expected += before.substr(at + text.size());
    return now == expected;
}

// Text that a caller's terminal shows and does not act on.
inline bool shown_bytes_only(std::string_view text)
{
    return std::none_of(text.begin(), text.end(), [](char c) {
        unsigned char byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

inline std::string crlf(std::initializer_list<std::string_view> lines)
{
    std::string bytes;
    for (std::string_view line : lines)
        bytes += std::string(line) + "\r\n";
    return bytes;
}

inline void check(bool holds)
{
    if (!holds)
        std::abort();
}

inline int run_one(const program& p, const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> parts = split({reinterpret_cast<const char*>(data), size});
    memory_platform disk;
    disk.make_directory(misc);
    disk.make_directory(menu);
    disk.current = misc;
    const std::string answer_path = misc + "/" + p.answer_file;
    const std::string list_path = misc + "/" + p.list_file;
    const std::string menu_path = menu + "/AUTO.MNU";
    disk.put_file(answer_path, parts[0]);
    std::string list = parts.size() > 1 ? parts[1] : p.default_list;
    if (!list.empty())
        disk.put_file(list_path, list);
    std::string menu_file = parts.size() > 2 ? parts[2] : crlf({"Menu of the board", "", "`", "S10"});
    if (!menu_file.empty())
        disk.put_file(menu_path, menu_file);
    const auto before = disk.files();

    run_outcome ran = run_in_memory(disk, p.run);
    check(!ran.crashed && ran.status >= 0 && ran.status <= 255);
    check(disk.open_handles() == 0);
    std::size_t report = disk.standard_output.find(" in module ");
    if (ran.status == 0) {
        check(report == std::string::npos);
    } else {
        check(error_message(ran.status) != "Unprintable error");
        std::size_t start = disk.standard_output.rfind("\r\n", report);
        check(report != std::string::npos && start != std::string::npos &&
              disk.standard_output.substr(start + 2, report - start - 2) == error_message(ran.status));
    }

    std::string record;
    for (std::string_view line : {"", "", "`", "S25", "*4", ""})
        record += std::string(line) + "\r\n";
    for (const auto& [path, bytes] : disk.files()) {
        std::string base = path.substr(path.rfind('/') + 1);
        check(base.empty() || base[0] != '.');  // no new file left behind
        if (base.size() > 4 && base.compare(base.size() - 4, 4, ".LCK") == 0) {
            check(bytes.empty());  // a lock file is never written
            continue;
        }
        auto old = before.find(path);
        const std::string old_bytes = old == before.end() ? std::string() : old->second;
        if (old != before.end() && old->second == bytes)
            continue;
        if (path == answer_path)
            check(bytes == p.reset_record);
        else if (path == list_path)
            check(p.list_may_become(old_bytes, bytes));
        else if (base == "AUTO.MNU")
            // The menu file, or one made where a directory change failed.
            check(appended(old_bytes, bytes, record));
        else
            check(false);  // nothing else is ever written
    }
    return 0;
}

}  // namespace whole_run
