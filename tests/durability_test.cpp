// What the lists survive, on the built programs in a temporary tree: a file
// that cannot be written whole, a symbolic link and permission bits, many
// nodes running one program at once, a leftover from a cut-off run and a
// lock that another node holds.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/inotify.h>
#endif

#include "durability_cases.h"
#include "program_run_posix.h"

namespace {

unsigned mode_of(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Starts `name` in `directory` with standard input from nothing and
// standard output to `output_file`, after `prepare` has run in the child.
template <typename Prepare>
pid_t start_child(const std::string& name, const std::string& directory, const std::string& output_file,
                  Prepare prepare)
{
    pid_t child = fork();
    if (child != 0)
        return child;
    setsid();
    int in = open("/dev/null", O_RDONLY);
    int out = open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || chdir(directory.c_str()) != 0)
        _exit(120);
    prepare();
    exec_program({name});
}

int exit_status_of(pid_t child)
{
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs of one program started together: every child waits on a pipe that
// the parent closes once all are forked.
std::vector<int> run_at_once(const std::string& name, const std::string& directory, int count)
{
    int gate[2];
    EXPECT_EQ(pipe(gate), 0);
    std::vector<pid_t> children;
    for (int k = 0; k < count; ++k) {
        std::string output = directory + "/../.stdout" + std::to_string(k);
        children.push_back(start_child(name, directory, output, [&] {
            close(gate[1]);
            char byte;
            while (read(gate[0], &byte, 1) > 0) {
            }
            close(gate[0]);
        }));
    }
    close(gate[0]);
    close(gate[1]);
    std::vector<int> statuses;
    for (pid_t child : children)
        statuses.push_back(exit_status_of(child));
    return statuses;
}

#ifdef __linux__
// Counts how often a name in a directory is given new contents: a file
// that is not written in place gets them by a rename onto its name.
struct rewrite_counter {
    int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    explicit rewrite_counter(const std::string& directory)
    {
        inotify_add_watch(fd, directory.c_str(), IN_MOVED_TO);
    }
    ~rewrite_counter() { close(fd); }
    std::map<std::string, int> counts()
    {
        std::map<std::string, int> found;
        alignas(inotify_event) char buffer[65536];
        ssize_t got;
        while ((got = read(fd, buffer, sizeof buffer)) > 0)
            for (char* at = buffer; at < buffer + got;) {
                auto* event = reinterpret_cast<inotify_event*>(at);
                if (event->len > 0)
                    ++found[event->name];
                at += sizeof(inotify_event) + event->len;
            }
        return found;
    }
};
#endif

using durability = durability_tree;

TEST_F(durability, a_list_that_cannot_be_written_whole_stays_as_it_was)
{
    // The new wall is longer than the 600 bytes the run may write to a file.
    ASSERT_GT(updated_list().size(), 600u);
    std::string output = tree.root + "/.stdout";
    pid_t child = start_child("DUVINER", tree.misc(), output, [] {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{600, 600};
        setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(exit_status_of(child), 61);
    EXPECT_NE(read_bytes(output).find("Disk full"), std::string::npos) << read_bytes(output);
    EXPECT_EQ(read_bytes(list), old_list());
    // The answer was consumed before the list was touched, as always.
    EXPECT_EQ(read_bytes(answer), duviner_reset());
    EXPECT_EQ(leftovers(tree.misc()), std::vector<std::string>{});
}

TEST_F(durability, a_linked_list_and_the_permission_bits_survive_an_update)
{
    fs::create_directory(tree.root + "/store");
    std::string real = tree.root + "/store/wall.dat";
    fs::rename(list, real);
    fs::create_symlink("../store/wall.dat", list);
    // Bits that a usual umask would cut from a new file.
    chmod(real.c_str(), 0640);
    chmod(answer.c_str(), 0666);

    program_result result = run_program("DUVINER", tree.misc());
    EXPECT_EQ(result.exit_status, 0) << result.output;
    ASSERT_TRUE(fs::is_symlink(list));
    EXPECT_EQ(fs::read_symlink(list), "../store/wall.dat");
    EXPECT_EQ(read_bytes(real), updated_list());
    EXPECT_EQ(mode_of(real), 0640u);
    EXPECT_EQ(read_bytes(answer), duviner_reset());
    EXPECT_EQ(mode_of(answer), 0666u);
    EXPECT_EQ(leftovers(tree.root + "/store"), std::vector<std::string>{});
    EXPECT_EQ(leftovers(tree.misc()), std::vector<std::string>{});
}

TEST_F(durability, eight_nodes_at_once_take_one_answer_once)
{
    for (int round = 1; round <= 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        write_bytes(answer, caller_record);
        write_bytes(list, old_list());
#ifdef __linux__
        rewrite_counter rewrites(tree.misc());
#endif
        for (int status : run_at_once("DUVINER", tree.misc(), 8))
            EXPECT_EQ(status, 0);
        EXPECT_EQ(read_bytes(list), updated_list());
        EXPECT_EQ(read_bytes(answer), duviner_reset());
#ifdef __linux__
        std::map<std::string, int> counts = rewrites.counts();
        EXPECT_EQ(counts["DUVINER.ASW"], 1);
        EXPECT_EQ(counts["LINES.DAT"], 1);
#endif
        EXPECT_EQ(leftovers(tree.misc()), std::vector<std::string>{});
    }
}

TEST_F(durability, a_leftover_from_a_cut_off_run_changes_nothing)
{
    // What a run cut off mid-write leaves: part of a new list, part of a reset.
    write_bytes(tree.misc() + "/.LINES.DAT.new", old_list().substr(0, 300));
    write_bytes(tree.misc() + "/.DUVINER.ASW.new", "DUVINERS V2.2\r\nby PI");
    chmod((tree.misc() + "/.LINES.DAT.new").c_str(), 0600);

    program_result result = run_program("DUVINER", tree.misc());
    EXPECT_EQ(result.exit_status, 0) << result.output;
    EXPECT_EQ(read_bytes(list), updated_list());
    EXPECT_EQ(read_bytes(answer), duviner_reset());
    EXPECT_EQ(leftovers(tree.misc()), std::vector<std::string>{});
}

TEST_F(durability, a_lock_held_by_another_node_stops_the_run_with_70_and_changes_nothing)
{
    int held = open((tree.misc() + "/DUVINER.LCK").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);

    auto started = std::chrono::steady_clock::now();
    program_result result = run_program("DUVINER", tree.misc());
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    close(held);

    EXPECT_EQ(result.exit_status, 70);
    EXPECT_NE(result.output.find("Permission denied"), std::string::npos) << result.output;
    EXPECT_GE(waited, 9.5);
    EXPECT_LE(waited, 15.0);
    EXPECT_EQ(read_bytes(answer), caller_record);
    EXPECT_EQ(read_bytes(list), old_list());
    EXPECT_EQ(read_bytes(tree.misc() + "/DUVINER.LCK"), "");
    EXPECT_EQ(leftovers(tree.misc()), std::vector<std::string>{});
}

TEST(durability_bbs, eight_nodes_at_once_append_one_entry)
{
    if (access(program_path("DUVBBS").c_str(), X_OK) != 0)
        GTEST_SKIP() << "DUVBBS is not built";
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
    for (int round = 1; round <= 5; ++round) {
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

}  // namespace
