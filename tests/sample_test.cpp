// The sample host-BBS tree from end to end: its answer files through the
// three programs, and the display files they leave through the viewer, as
// the README's first command shows them.
#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "program_run.h"

namespace {

namespace fs = std::filesystem;

std::string source(const std::string& path)
{
    return std::string(DUV_SOURCE_DIR) + "/" + path;
}

// The viewer's plain picture of a file.
std::string view(const std::string& path)
{
    tool_result result = run_tool({"duv", "view", "--color=never", path});
    EXPECT_EQ(result.exit_status, 0) << result.err;
    return result.out;
}

// A list file made of its first lines alone, shown by the viewer.
std::string view_of_lines(const std::string& path, int count, const std::string& scratch)
{
    std::string bytes = read_bytes(path), head;
    for (std::size_t at = 0; count > 0; --count) {
        std::size_t end = bytes.find("\r\n", at) + 2;
        head += bytes.substr(at, end - at);
        at = end;
    }
    write_bytes(scratch, head);
    return view(scratch);
}

TEST(sample_tree, what_callers_see_after_one_run_of_each_program)
{
    bbs_tree tree;
    for (const char* dir : {"MISC", "MENU"})
        fs::copy(source(std::string("sample/") + dir), tree.root + "/" + dir,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    ASSERT_EQ(run_tool({"duv", "init", tree.misc()}).exit_status, 0);
    std::string empty_wall = view(tree.misc() + "/LINES.DAT");
    std::string empty_requests = view(tree.misc() + "/FILES.DAT");
    for (const char* program : {"DUVINER", "DUVFILE", "DUVBBS"}) {
        SCOPED_TRACE(program);
        program_result result = run_program(program, tree.misc());
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.output, "");
    }

    // The BBS list: the board's box, 79 columns on every line.
    const std::string bar = "\xE2\x94\x82", line = "\xE2\x94\x80";
    std::string rule;
    for (int k = 0; k < 77; ++k)
        rule += line;
    EXPECT_EQ(view(tree.misc() + "/DUVBBS.ASC"),
              bar + " The Midnight Board - files, doors and one-liners                            " + bar +
                  "\n" + bar +
                  " Phone Num: +1-555-0142     SysOp: Jane Sysop   Soft: HostBBS    Baud: 28800 " + bar +
                  "\n" + bar + rule + bar + "\n");

    // The wall and the request list: the same header, the answer as the newest
    // entry, and the empty entries moved down by one, the last one gone.
    struct row {
        const char* file;
        const std::string& empty_view;
        int entries;
        std::string newest;
    };
    const row rows[] = {
        {"LINES.DAT", empty_wall, 15,
         "Greetings from the night shift, see you all at the meet! - Nightowl"},
        {"FILES.DAT", empty_requests, 10, "The complete sound card drivers disk, please (Nightowl)"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.file);
        std::string path = tree.misc() + "/" + r.file;
        std::string header = view_of_lines(path, 5, tree.root + "/head.txt");
        std::string expected = header + bar + r.newest + "\n";
        for (int k = 1; k < r.entries; ++k)
            expected += bar + "\n";
        EXPECT_EQ(view(path), expected);
        EXPECT_EQ(r.empty_view, header + [&] {
            std::string entries;
            for (int k = 0; k < r.entries; ++k)
                entries += bar + "\n";
            return entries;
        }());
    }
}

// The same runs, and the install road, in two copies of the tree: the
// programs under test in one, this build's own in the other. Under DOSBox
// the DOS build must leave the same bytes as the native one.
TEST(sample_tree, the_programs_leave_the_bytes_that_this_builds_own_leave)
{
    bbs_tree tested, native;
    for (bbs_tree* tree : {&tested, &native}) {
        for (const char* dir : {"MISC", "MENU"})
            fs::copy(source(std::string("sample/") + dir), tree->root + "/" + dir,
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        ASSERT_EQ(run_tool({"duv", "init", tree->misc()}).exit_status, 0);
    }
    const std::string own_bin = fs::path(program_path("duv")).parent_path().string();
    auto run_both = [&](const char* program) {
        SCOPED_TRACE(program);
        program_result result = run_program(program, tested.misc());
        tool_result own = run_tool({own_bin + "/" + program}, in_directory(native.misc()));
        EXPECT_EQ(result.exit_status, own.exit_status);
        EXPECT_EQ(result.output, own.out);
    };
    for (const char* program : {"DUVINER", "DUVFILE", "DUVBBS"})
        run_both(program);
    const std::string install = "install\r\n\r\n\r\n\r\nmenu [\xFE\xFE]\r\n\r\n";
    for (bbs_tree* tree : {&tested, &native})
        write_bytes(tree->misc() + "/DUVINER.ASW", read_bytes(tree->misc() + "/DUVINER.ASW") + install);
    run_both("DUVINER");
    auto files_of = [](const bbs_tree& tree) {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(tree.root))
            if (entry.is_regular_file())
                files[fs::relative(entry.path(), tree.root).string()] = read_bytes(entry.path().string());
        return files;
    };
    EXPECT_EQ(files_of(tested), files_of(native));
}

}  // namespace
