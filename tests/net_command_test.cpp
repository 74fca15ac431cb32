// duv net and the doctor's InterBBS checks, the built duv run in a
// temporary board tree: the counts it prints, its failures, a tosser's
// lock on a base, and the findings with mends that work as printed.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "jam_fixture.h"
#include "program_run.h"
#include "updater_values.h"

namespace fs = std::filesystem;

namespace {

// An entry as the list file stores it, the prefix and then the text; wall() writes the prefix
// alone for an empty slot.
std::string entry(const std::string& text) { return std::string(entry_prefix) + text; }

// The whole LINES.DAT as bytes: the header lines, then 15 entry slots with CRLF line ends.
// Unfilled slots are padded, so one entry gives 14 blank slots after it; entries past the
// fifteenth would be dropped. Tests compare the file with this byte for byte, so the order of
// entries counts.
std::string wall(const std::vector<std::string>& entries)
{
    std::vector<std::string> lines(duviner_values.list_header.begin(), duviner_values.list_header.end());
    for (std::size_t k = 0; k < 15; ++k)
        lines.push_back(k < entries.size() ? entries[k] : std::string(entry_prefix));
    return crlf_lines(lines);
}

// A board with its own inbound and message base under one temporary root. The base and the inbound
// lie in ftn beside MISC, so the settings reach them with "../ftn".
struct net_board {
    bbs_tree tree;
    std::string ftn() const { return tree.root + "/ftn"; }
    std::string ini() const { return tree.misc() + "/DUVNET.INI"; }

    explicit net_board(const std::vector<jam_fixture_message>& posts = {})
    {
        fs::create_directories(ftn() + "/in");
        fs::create_directories(ftn() + "/msg");
        // init has to come first: it lays out the data files, and the next line then replaces its
        // LINES.DAT with a wall holding one caller's line.
        run_tool({"duv", "init", tree.misc()});
        write_bytes(tree.misc() + "/LINES.DAT", wall({entry("a caller's line - Ann")}));
        // The relative paths start from the directory of DUVNET.INI, not from where duv is
        // started. These are seven lines, and a test below counts on that.
        write_bytes(ini(), "board = Board A\naddress = 21:1/101.1\npassword = duvpwa\ninbound = ../ftn/in\n"
                           "sysop = Sysop A\nwall = ../ftn/msg/wall\nwall_area = IBBS_WALL\n");
        ::chmod(ini().c_str(), 0600);
        put_base(posts);
    }
    // Replaces the whole base with one holding just these posts. The four files are written
    // together because the index and headers must match the text file.
    void put_base(const std::vector<jam_fixture_message>& posts)
    {
        jam_fixture_files f = make_jam_base(posts);
        write_bytes(ftn() + "/msg/wall.jhr", f.jhr);
        write_bytes(ftn() + "/msg/wall.jdt", f.jdt);
        write_bytes(ftn() + "/msg/wall.jdx", f.jdx);
        write_bytes(ftn() + "/msg/wall.jlr", "");
    }
    // Runs duv from the root of the tree, so that "MISC" works as an argument and messages print
    // paths such as MISC/DUVNET.INI.
    tool_result duv(const std::vector<std::string>& words) const
    {
        std::vector<std::string> argv = {"duv"};
        argv.insert(argv.end(), words.begin(), words.end());
        return run_tool(argv, in_directory(tree.root));
    }
    // Every name in the inbound, whatever its extension, in no set order; so tests check the count
    // before they use the first.
    std::vector<std::string> packets() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(ftn() + "/in"))
            names.push_back(e.path().filename().string());
        return names;
    }
};

TEST(duv_net, a_mail_event_imports_then_exports_and_says_so_in_one_line)
{
    net_board board({jam_oneliner("Bob", "Board B", "|12hi", "21:1/102 00000001"),
                     jam_oneliner("Bob", "Board B", "no author", "21:1/102 00000002")});
    std::string base = board.ftn() + "/msg/wall.jdt";
    std::string text = read_bytes(base);
    // rfind picks the last message, Bob's second. "Author:" and "Writer:" are both 7 bytes, so the
    // text keeps its length and the offsets in the other base files still hold.
    write_bytes(base, text.replace(text.rfind("Author: Bob"), 7, "Writer:"));
    tool_result r = board.duv({"net", "MISC"});
    EXPECT_EQ(r.err, "");
    // The single marked entry is Ann's. Bob's line was taken in just before by the same run, and
    // it is not counted as one to send.
    EXPECT_EQ(r.out, "1 one-liner and 0 boards taken in; 1 skipped: no Author line; 1 entry marked as sent "
                     "without posting (the first export; --all posts them)\n");
    EXPECT_EQ(r.exit_status, 0);
    // An imported line goes in above the older ones, with its author and board added to the text.
    EXPECT_EQ(read_bytes(board.tree.misc() + "/LINES.DAT"),
              wall({entry("|12hi - Bob @ Board B"), entry("a caller's line - Ann")}));
    EXPECT_TRUE(board.packets().empty());

    // A caller's new one-liner goes out in a packet of its own name.
    write_bytes(board.tree.misc() + "/LINES.DAT",
                wall({entry("fresh - Zed"), entry("|12hi - Bob @ Board B"), entry("a caller's line - Ann")}));
    // Just Zed's line is left to send: Ann's was marked by the first export, and Bob's came from
    // the network.
    r = board.duv({"net", "export", "MISC"});
    EXPECT_EQ(r.out, "1 one-liner and 0 boards sent\n");
    ASSERT_EQ(board.packets().size(), 1u);
    std::string name = board.packets()[0];
    // Eight characters and ".pkt" make 12, the DOS form of a name.
    EXPECT_EQ(name.size(), 12u);
    EXPECT_TRUE(name.ends_with(".pkt"));
    std::string packet = read_bytes(board.ftn() + "/in/" + name);
    EXPECT_NE(packet.find("AREA:IBBS_WALL\r"), std::string::npos);
    EXPECT_NE(packet.find("Author: Zed\rSource: Board A\rOneliner: fresh\r--- duv\r"), std::string::npos);
    // The base is unchanged, so a second import finds message 00000001 already taken, and does not
    // report the skipped one again.
    EXPECT_EQ(board.duv({"net", "import", "MISC"}).out, "0 one-liners and 0 boards taken in\n");
}

TEST(duv_net, a_failure_names_the_file_and_line_and_changes_nothing)
{
    net_board board;
    write_bytes(board.ini(), read_bytes(board.ini()) + "colour = red\n");
    tool_result r = board.duv({"net", "MISC"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "duv: MISC/DUVNET.INI line 8: unknown key 'colour'\n");
    fs::remove(board.ini());
    r = board.duv({"net", "import", "MISC"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "duv: MISC/DUVNET.INI: no such file or directory; nothing read or written\n");
    EXPECT_FALSE(file_exists(board.tree.misc() + "/DUVNET.DAT"));
    // A wrong command line gives 2, apart from the 1 of a run that failed: --all does not go with
    // import, and one directory is the limit.
    EXPECT_EQ(board.duv({"net", "import", "--all", "MISC"}).exit_status, 2);
    EXPECT_EQ(board.duv({"net", "MISC", "MISC"}).exit_status, 2);
}

TEST(duv_net, an_import_stopped_by_a_list_is_finished_by_the_next_run)
{
    net_board board({jam_oneliner("Bob", "Board B", "hi", "21:1/102 00000001")});
    // With the list gone, the import can record what it took but has nowhere to put it.
    fs::remove(board.tree.misc() + "/LINES.DAT");
    tool_result r = board.duv({"net", "import", "MISC"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "duv: MISC/LINES.DAT: File not found (error 53); MISC/DUVNET.DAT holds the import begun, "
                     "which the next run finishes, nothing else changed\n");
    ASSERT_EQ(board.duv({"init", "MISC/LINES.DAT"}).exit_status, 0);
    r = board.duv({"net", "import", "MISC"});
    // The counts are zero because the message was taken by the stopped run; this run just finishes
    // it. The wall below shows that the line was not lost.
    EXPECT_EQ(r.out, "0 one-liners and 0 boards taken in\n") << r.err;
    EXPECT_EQ(read_bytes(board.tree.misc() + "/LINES.DAT"), wall({entry("hi - Bob @ Board B")}));
}

// The tosser's own lock: F_WRLCK on byte 0 of .jhr, from another process.
pid_t hold_base(const std::string& jhr, int seconds)
{
    // The pipe tells the parent when the child has got past its lock call, so duv cannot start
    // before it.
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    pid_t child = ::fork();
    // The lock must be taken in the child: fcntl locks belong to a process and are not inherited
    // over fork. It goes when the child ends, and _exit keeps the child from running the test
    // program's exit handlers.
    if (child == 0) {
        int fd = ::open(jhr.c_str(), O_RDWR);
        struct flock byte_0 {};
        byte_0.l_type = F_WRLCK;
        byte_0.l_whence = SEEK_SET;
        byte_0.l_len = 1;
        ::fcntl(fd, F_SETLK, &byte_0);
        (void)!::write(ready[1], "x", 1);
        ::sleep(static_cast<unsigned>(seconds));
        ::_exit(0);
    }
    // Blocks until the child's byte arrives. The caller gets the child's pid and has to wait for
    // it.
    char c;
    (void)!::read(ready[0], &c, 1);
    ::close(ready[0]);
    ::close(ready[1]);
    return child;
}

TEST(duv_net, an_import_waits_for_a_toss_in_progress)
{
    net_board board({jam_oneliner("Bob", "Board B", "hi", "21:1/102 00000001")});
    pid_t tosser = hold_base(board.ftn() + "/msg/wall.jhr", 1);
    auto started = std::chrono::steady_clock::now();
    tool_result r = board.duv({"net", "import", "MISC"});
    auto waited = std::chrono::steady_clock::now() - started;
    int status = 0;
    ::waitpid(tosser, &status, 0);
    EXPECT_EQ(r.out, "1 one-liner and 0 boards taken in\n") << r.err;
    // Less than the full second, since part of the hold has passed before the clock starts.
    EXPECT_GE(waited, std::chrono::milliseconds(800));
}

TEST(duv_net_doctor, the_settings_are_checked_with_mends_that_work_as_printed)
{
    net_board board;
    // The board starts with no findings, so each one below comes from what the test changes.
    ASSERT_EQ(board.duv({"doctor", "MISC"}).out, "MISC: all well\n");

    ::chmod(board.ini().c_str(), 0644);
    // A packet of ours that the tosser refused, and one of another board's.
    std::string header(58, '\0');
    // Low byte first: 101 is stored as 0x65, 0x00.
    auto put16 = [&](std::size_t at, unsigned v) {
        header[at] = static_cast<char>(v & 0xFF);
        header[at + 1] = static_cast<char>(v >> 8);
    };
    // The four numbers are the parts of the board's own address, 21:1/101.1: node 101, net 1, zone
    // 21, point 1.
    put16(0, 101), put16(20, 1), put16(46, 21), put16(50, 1);
    write_bytes(board.ftn() + "/in/6b000000.pkt.bad", header + std::string(2, '\0'));
    // Point 0 makes the sender 21:1/101, another system, so the doctor must not mention this
    // packet.
    put16(50, 0);
    write_bytes(board.ftn() + "/in/12345678.pkt.bad", header + std::string(2, '\0'));
    write_bytes(board.ftn() + "/in/duv6b000.tmp", header);
    tool_result r = board.duv({"doctor", "MISC"});
    // Findings that do not stop duv net leave the exit status at 0.
    EXPECT_EQ(r.exit_status, 0) << r.out;
    EXPECT_EQ(r.out,
              "MISC/DUVNET.INI: every user of the system can read it, and it holds the packet password; mend: "
              "chmod o-rwx MISC/DUVNET.INI\n"
              "MISC/../ftn/in/6b000000.pkt.bad: a packet of duv net's that the tosser refused (a wrong password, or an "
              "address its settings do not know); none of its messages went out. Set the tosser's link for "
              "21:1/101.1 and DUVNET.INI's password alike, then remove it; mend: rm MISC/../ftn/in/6b000000.pkt.bad\n"
              "MISC/../ftn/in/duv6b000.tmp: left over from a duv net export that was cut off; harmless: the tosser "
              "takes no such name, and the next export sends its messages; mend: rm MISC/../ftn/in/duv6b000.tmp\n");
    // Both mends, typed as printed where duv was started.
    EXPECT_EQ(run_in_shell("chmod o-rwx MISC/DUVNET.INI", in_directory(board.tree.root)).exit_status, 0);
    EXPECT_EQ(run_in_shell("rm MISC/../ftn/in/6b000000.pkt.bad", in_directory(board.tree.root)).exit_status, 0);
    EXPECT_EQ(run_in_shell("rm MISC/../ftn/in/duv6b000.tmp", in_directory(board.tree.root)).exit_status, 0);
    // 12345678.pkt.bad is still in the inbound here, which shows again that another board's packet
    // is no finding.
    EXPECT_EQ(board.duv({"doctor", "MISC"}).out, "MISC: all well\n");

    // What stops duv net stops the doctor with 1.
    fs::remove_all(board.ftn() + "/in");
    fs::remove(board.ftn() + "/msg/wall.jhr");
    r = board.duv({"doctor", "MISC"});
    EXPECT_EQ(r.exit_status, 1);
    // Looked for piece by piece, as both findings must come out of the same run: the missing
    // inbound does not keep the doctor from checking the base.
    EXPECT_NE(r.out.find("MISC/../ftn/in: the inbound that DUVNET.INI names is no directory: duv net export stops; mend: mkdir MISC/../ftn/in\n"),
              std::string::npos) << r.out;
    EXPECT_NE(r.out.find("MISC/../ftn/msg/wall: DUVNET.INI names this message base, which has no .jhr file yet: "
                         "duv net takes nothing from it; check the base's path"),
              std::string::npos) << r.out;
}

}  // namespace
