// What Windows adds, on the built programs in a temporary tree: a list file
// that another process holds open, a list with two hard links, a stored
// lower-case name, a lock that another node holds, and eight nodes at once.
// The lists, the records and the cases of many nodes and a held lock are
// the POSIX durability tests' own.
#include <chrono>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "durability_cases.h"
#include "program_run_windows.h"

namespace {

using clock_type = std::chrono::steady_clock;

// Runs the built DUVINER program against a temporary tree and checks the exit status, the bytes of
// the list and the directory entries it leaves. The held-list test is driven by a table of cases,
// while the hard link, stored name and symbolic link tests each change the tree first and then run
// the program once. The tests of locks, many nodes and cut-off runs only pass their fixture or
// settings to shared case functions. Paths are widened for the Win32 calls that make links.
std::wstring wide(const std::string& path) { return fs::path(path).wstring(); }

using windows_durability = durability_tree;

struct held_case {
    const char* name;
    // What the holder lets others do meanwhile. No case grants FILE_SHARE_DELETE, so the list
    // cannot be renamed over while held; FILE_SHARE_WRITE still lets it be written in place.
    DWORD share;
    int hold_ms;             // -1: never let go during the run
    int status;
    bool list_updated;
};

class held_list : public windows_durability, public testing::WithParamInterface<held_case> {};

TEST_P(held_list, is_replaced_when_let_go_else_written_in_place_where_it_can_be_else_stops_with_70)
{
    const held_case& c = GetParam();
    program_result result;
    double waited;
    {
        // The inner block ends the holder's life before the list is read back below.
        held_file holder(list, c.share, c.hold_ms);
        auto started = clock_type::now();
        result = run_program("DUVINER", tree.misc());
        waited = std::chrono::duration<double>(clock_type::now() - started).count();
    }
    EXPECT_EQ(result.exit_status, c.status) << result.output;
    EXPECT_EQ(read_bytes(list), c.list_updated ? updated_list() : old_list());
    // The answer is taken before the list is touched: it is gone either way.
    EXPECT_EQ(read_bytes(answer), duviner_reset());
    // A hold of 1000 ms must give a wait from 1.0 to under 9.0 seconds, so the run resumes soon
    // after the release. With -1 both cases must wait at least 9.5 seconds, even the one that then
    // succeeds by writing in place.
    if (c.hold_ms >= 0) {
        EXPECT_GE(waited, c.hold_ms / 1000.0);
        EXPECT_LT(waited, 9.0);
    } else {
        EXPECT_GE(waited, 9.5);
    }
    if (c.status == 70) {
        EXPECT_NE(result.output.find("Permission denied"), std::string::npos) << result.output;
    }
    EXPECT_EQ(leftovers(tree.misc()), std::vector<std::string>{});
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    holders, held_list,
    testing::Values(held_case{"read_sharing_let_go", FILE_SHARE_READ, 1000, 0, true},
                    held_case{"read_write_sharing_let_go", FILE_SHARE_READ | FILE_SHARE_WRITE, 1000, 0, true},
                    held_case{"read_sharing_never_let_go", FILE_SHARE_READ, -1, 70, false},
                    held_case{"read_write_sharing_never_let_go", FILE_SHARE_READ | FILE_SHARE_WRITE, -1, 0, true}),
    [](const testing::TestParamInfo<held_case>& info) { return std::string(info.param.name); });

TEST_F(windows_durability, a_list_with_two_hard_links_is_written_in_place)
{
    std::string other = tree.misc() + "/WALL.DAT";
    ASSERT_TRUE(CreateHardLinkW(wide(other).c_str(), wide(list).c_str(), nullptr)) << GetLastError();
    program_result result = run_program("DUVINER", tree.misc());
    EXPECT_EQ(result.exit_status, 0) << result.output;
    EXPECT_EQ(read_bytes(list), updated_list());
    // Had the list been replaced by a rename, this second name would still show the old bytes.
    EXPECT_EQ(read_bytes(other), updated_list());
    EXPECT_EQ(leftovers(tree.misc()), std::vector<std::string>{});
}

TEST_F(windows_durability, a_stored_lower_case_list_keeps_its_name)
{
    // Windows keeps the stored spelling when an existing name is opened in another case, so the
    // upper-case entry must go first.
    fs::remove(list);
    write_bytes(tree.misc() + "/lines.dat", old_list());
    program_result result = run_program("DUVINER", tree.misc());
    EXPECT_EQ(result.exit_status, 0) << result.output;
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(tree.misc()))
        names.insert(entry.path().filename().string());
    // Opening ignores case and cannot show a changed spelling; listing the directory can. The
    // exact set also rules out stray temporary files.
    EXPECT_EQ(names, (std::set<std::string>{"DUVINER.ASW", "DUVINER.LCK", "lines.dat"}));
    EXPECT_EQ(read_bytes(tree.misc() + "/lines.dat"), updated_list());
}

TEST_F(windows_durability, a_symbolic_link_to_the_list_stays_a_link)
{
    std::string real = tree.root + "/WALL.DAT";
    fs::rename(list, real);
    // The target is relative to the link's own directory, so it climbs from the MISC directory to
    // the tree's root.
    if (!CreateSymbolicLinkW(wide(list).c_str(), L"..\\WALL.DAT", SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
        GTEST_SKIP() << "no symbolic link can be made here: error " << GetLastError();
    if (!fs::is_symlink(list))
        GTEST_SKIP() << "the symbolic link was not made (Wine 8 makes none)";
    program_result result = run_program("DUVINER", tree.misc());
    EXPECT_EQ(result.exit_status, 0) << result.output;
    // A rename onto the link's name would leave a plain file here and the old bytes in the target.
    EXPECT_TRUE(fs::is_symlink(list));
    EXPECT_EQ(read_bytes(real), updated_list());
}

TEST_F(windows_durability, a_lock_held_by_another_node_stops_the_run_with_70_and_changes_nothing)
{
    a_lock_held_by_another_node_stops_the_run(*this);
}

TEST_F(windows_durability, eight_nodes_at_once_take_one_answer_once)
{
    eight_nodes_take_one_answer_once(*this, 3);
}

TEST(windows_durability_bbs, a_run_cut_off_between_append_and_reset_appends_nothing_again)
{
    // The layout step is handed over for the shared case to use, not called here.
    a_run_cut_off_between_append_and_reset_appends_once(lay_out_the_append_alone);
}

TEST(windows_durability_bbs, eight_nodes_at_once_append_one_entry)
{
    eight_nodes_append_one_entry(3);
}

}  // namespace
