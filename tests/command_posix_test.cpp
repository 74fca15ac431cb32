// Commands through a real POSIX interpreter: /bin/sh when COMSPEC names
// none, a shell script as COMSPEC, and the cursor around a command.
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "command_fixture.h"
#include "fake_platform.h"
#include "frame.h"
#include "line_file.h"
#include "program_run.h"

namespace {

namespace fs = std::filesystem;

TEST_F(command_test, other_commands_go_to_the_interpreter_and_wait)
{
    unsetenv("COMSPEC");
    run_command("echo ran > " + root + "/ran.txt");
    EXPECT_EQ(read_bytes(root + "/ran.txt"), "ran\n");
    // 124 bytes is still a command.
    run_command("true" + std::string(120, ' '));
    EXPECT_EQ(fake.calls_of("run"), 2);
}

TEST_F(command_test, comspec_names_the_interpreter)
{
    // The interpreter is given one argument: "/C " and the command.
    std::string script = root + "/interp.sh";
    write_bytes(script, "#!/bin/sh\nprintf '%s' \"$1\" > " + root + "/args.txt\n");
    fs::permissions(script, fs::perms::owner_all);
    setenv("COMSPEC", script.c_str(), 1);
    run_command("DIR /W");
    EXPECT_EQ(read_bytes(root + "/args.txt"), "/C DIR /W");
    // An interpreter that cannot be started is error 5; lack of memory, error 7.
    // qemu-user runs the spawn's shared-memory child as a plain fork, so a
    // failed exec comes back as status 127 and not as an error there.
    if (!std::getenv("DUV_EMULATOR")) {
        setenv("COMSPEC", (root + "/missing.com").c_str(), 1);
        EXPECT_EQ(run_stopping([] { run_command("DIR"); }), 5);
    }
    unsetenv("COMSPEC");
    start_program("DUVINER ");
    fake.fail_call("run", failure::out_of_memory);
    EXPECT_EQ(run_stopping([] { run_command("DIR"); }), 7);
}

TEST_F(command_test, the_cursor_is_shown_while_a_command_runs)
{
    fake.screen = true;
    clear_screen();
    fake.screen_bytes.clear();
    unsetenv("COMSPEC");
    run_command("true");
    EXPECT_EQ(fake.screen_bytes, "\x1B[?25h\x1B[?25l");
}

}  // namespace
