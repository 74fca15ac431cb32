// What the durability tests on the built programs share between the POSIX
// and the Windows suites: the caller's answer, the wall before and after it,
// the reset record, a confirmed board, what a run may leave behind, and the
// cases that both suites run: many nodes at once and a lock that another
// node holds.
#pragma once

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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

// Eight nodes run DUVINER on one answer at once, `rounds` times over: the
// answer goes into the wall once and is reset once. `watch`, when given, is
// called before each round's runs and gives a check to make after them.
void eight_nodes_take_one_answer_once(const durability_tree& t, int rounds,
                                      const std::function<std::function<void()>()>& watch = {})
{
    for (int round = 1; round <= rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        write_bytes(t.answer, caller_record);
        write_bytes(t.list, old_list());
        std::function<void()> check = watch ? watch() : nullptr;
        for (int status : run_at_once("DUVINER", t.tree.misc(), 8))
            EXPECT_EQ(status, 0);
        EXPECT_EQ(read_bytes(t.list), updated_list());
        EXPECT_EQ(read_bytes(t.answer), duviner_reset());
        if (check)
            check();
        EXPECT_EQ(leftovers(t.tree.misc()), std::vector<std::string>{});
    }
}

// Another node holds DUVINER's lock all through the run: the run waits its
// 10 seconds, stops with error 70 and leaves every file as it was.
void a_lock_held_by_another_node_stops_the_run(const durability_tree& t)
{
    program_result result;
    double waited;
    {
        held_lock held = hold_lock(t.tree.misc() + "/DUVINER.LCK");
        auto started = std::chrono::steady_clock::now();
        result = run_program("DUVINER", t.tree.misc());
        waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
    EXPECT_EQ(result.exit_status, 70);
    EXPECT_NE(result.output.find("Permission denied"), std::string::npos) << result.output;
    EXPECT_GE(waited, 9.5);
    EXPECT_LE(waited, 15.0);
    EXPECT_EQ(read_bytes(t.answer), caller_record);
    EXPECT_EQ(read_bytes(t.list), old_list());
    EXPECT_EQ(read_bytes(t.tree.misc() + "/DUVINER.LCK"), "");
    EXPECT_EQ(leftovers(t.tree.misc()), std::vector<std::string>{});
}

// Eight nodes run DUVBBS on one confirmed board at once, `rounds` times
// over: the list gets the one entry that a run alone appends.
void eight_nodes_append_one_entry(int rounds)
{
    const std::string record = confirmed_board_record();

    // What one run alone makes of it.
    bbs_tree alone;
    write_bytes(alone.misc() + "/DUVBBS.ASW", record);
    write_bytes(alone.misc() + "/DUVBBS.ASC", old_boxes);
    ASSERT_EQ(run_program("DUVBBS", alone.misc()).exit_status, 0);
    std::string one_entry = read_bytes(alone.misc() + "/DUVBBS.ASC");
    std::string reset = read_bytes(alone.misc() + "/DUVBBS.ASW");
    ASSERT_TRUE(one_entry.starts_with(old_boxes));
    ASSERT_EQ(std::count(one_entry.begin(), one_entry.end(), '\n'), 6);

    bbs_tree tree;
    for (int round = 1; round <= rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        write_bytes(tree.misc() + "/DUVBBS.ASW", record);
        write_bytes(tree.misc() + "/DUVBBS.ASC", old_boxes);
        for (int status : run_at_once("DUVBBS", tree.misc(), 8))
            EXPECT_EQ(status, 0);
        EXPECT_EQ(read_bytes(tree.misc() + "/DUVBBS.ASC"), one_entry);
        EXPECT_EQ(read_bytes(tree.misc() + "/DUVBBS.ASW"), reset);
        EXPECT_EQ(leftovers(tree.misc()), std::vector<std::string>{});
    }
}

// DUVBBS cut off between its append and its reset: the list holds the new
// entry and the answer file still the confirmed record. `cut_off` leaves
// that state in `misc` (by killing a run, or by laying it out); the next
// run finds the entry last, appends nothing and resets the answer file.
void a_run_cut_off_between_append_and_reset_appends_once(const std::function<void(const std::string&)>& cut_off)
{
    const std::string record = confirmed_board_record();
    bbs_tree alone;
    write_bytes(alone.misc() + "/DUVBBS.ASW", record);
    write_bytes(alone.misc() + "/DUVBBS.ASC", old_boxes + "\x1A");
    ASSERT_EQ(run_program("DUVBBS", alone.misc()).exit_status, 0);
    const std::string one_entry = read_bytes(alone.misc() + "/DUVBBS.ASC");
    const std::string reset = read_bytes(alone.misc() + "/DUVBBS.ASW");

    bbs_tree tree;
    write_bytes(tree.misc() + "/DUVBBS.ASW", record);
    write_bytes(tree.misc() + "/DUVBBS.ASC", old_boxes + "\x1A");
    cut_off(tree.misc());
    EXPECT_EQ(read_bytes(tree.misc() + "/DUVBBS.ASC"), one_entry);
    EXPECT_EQ(read_bytes(tree.misc() + "/DUVBBS.ASW"), record);
    program_result next = run_program("DUVBBS", tree.misc());
    EXPECT_EQ(next.exit_status, 0) << next.output;
    EXPECT_EQ(read_bytes(tree.misc() + "/DUVBBS.ASC"), one_entry);
    EXPECT_EQ(read_bytes(tree.misc() + "/DUVBBS.ASW"), reset);
    EXPECT_EQ(leftovers(tree.misc()), std::vector<std::string>{});
}

// The state such a cut leaves, laid out: the list as the append made it.
void lay_out_the_append_alone(const std::string& misc)
{
    bbs_tree alone;
    write_bytes(alone.misc() + "/DUVBBS.ASW", confirmed_board_record());
    write_bytes(alone.misc() + "/DUVBBS.ASC", read_bytes(misc + "/DUVBBS.ASC"));
    ASSERT_EQ(run_program("DUVBBS", alone.misc()).exit_status, 0);
    write_bytes(misc + "/DUVBBS.ASC", read_bytes(alone.misc() + "/DUVBBS.ASC"));
}

}  // namespace
