// What the durability tests on the built programs share between the POSIX
// and the Windows suites: the caller's answer, the wall before and after it,
// the reset record, a confirmed board, and what a run may leave behind.
#pragma once

#include <filesystem>

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "bbs_list.h"
#include "list_headers.h"
#include "program_run.h"
#include "updater.h"
#include "updater_values.h"

namespace {

namespace fs = std::filesystem;

// The caller's one-liner: line 1 loses its first six bytes, line 5 follows.
const std::string caller_record =
    crlf_lines({"123456Greetings to every node of the board", "two", "three", "four", " -- Caller", "YES"});
const std::string new_entry = std::string(entry_prefix) + "Greetings to every node of the board -- Caller";

std::string old_entry(int k)
{
    return std::string(entry_prefix) + "an older one-liner that is long enough to fill the wall, number " +
           std::to_string(k);
}

// LINES.DAT as a full wall: the header and fifteen entries.
std::string old_list()
{
    std::vector<std::string> lines(duviner_header.begin(), duviner_header.end());
    for (int k = 1; k <= 15; ++k)
        lines.push_back(old_entry(k));
    return crlf_lines(lines);
}

// The wall after the caller's answer: the new entry first, the oldest gone.
std::string updated_list()
{
    std::vector<std::string> lines(duviner_header.begin(), duviner_header.end());
    lines.push_back(new_entry);
    for (int k = 1; k <= 14; ++k)
        lines.push_back(old_entry(k));
    return crlf_lines(lines);
}

std::string duviner_reset()
{
    std::vector<std::string> lines = {std::string(duviner_values.reset_banner)};
    lines.insert(lines.end(), reset_tail.begin(), reset_tail.end());
    return crlf_lines(lines);
}

// The names in a directory that a run may have left beside the files.
std::vector<std::string> leftovers(const std::string& directory)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(directory))
        if (entry.path().filename().string().starts_with("."))
            found.push_back(entry.path().filename().string());
    return found;
}

// A confirmed DUVBBS answer of 24 lines, and the one box that the board's
// list holds before it.
std::string confirmed_board_record()
{
    std::vector<std::string> lines;
    for (int k = 1; k < record_lines; ++k)
        lines.push_back("answer line " + std::to_string(k));
    // The closing line is fitted to 40 bytes: the confirmation ends them.
    std::string closing = "Add this board?";
    closing.resize(37, ' ');
    lines.push_back(closing + "YES");
    return crlf_lines(lines);
}
const std::string old_boxes = crlf_lines({"an older box, line 1", "line 2", "line 3"});

// A tree with the caller's answer and a full wall in MISC.
struct durability_tree : testing::Test {
    bbs_tree tree;
    std::string answer = tree.misc() + "/DUVINER.ASW";
    std::string list = tree.misc() + "/LINES.DAT";

    void SetUp() override
    {
        write_bytes(answer, caller_record);
        write_bytes(list, old_list());
    }
};

}  // namespace
