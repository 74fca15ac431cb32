// The report into a pipe that nobody reads: POSIX ends a writer into a
// closed pipe with SIGPIPE unless it is ignored, so the program must still
// end with its error number.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "program_run_posix.h"

namespace {

TEST(rolling_report, a_closed_pipe_does_not_kill_the_report)
{
    bbs_tree tree;
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);  // nobody reads the report
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setsid();
        dup2(ends[1], 1);
        if (chdir(tree.misc().c_str()) != 0)
            _exit(120);
        exec_program({"DUVINER"});
    }
    close(ends[1]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 53);
}

}  // namespace
