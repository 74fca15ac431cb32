// The command runner: the interpreter's directory command carried out on the
// program's own directory, the longest command, and the install road coming
// back to MISC. Commands through a real POSIX interpreter are in
// command_posix_test.cpp.
#include <filesystem>

#include <gtest/gtest.h>

#include "command_fixture.h"
#include "fake_platform.h"
#include "frame.h"
#include "line_file.h"
#include "program_run.h"
#include "updater.h"

namespace {

namespace fs = std::filesystem;

TEST_F(command_test, directory_commands_change_the_programs_own_directory)
{
    // `after` is "" for the scratch root itself and "/" for the root of the file system.
    struct row {
        const char* command;
        std::string after;  // relative to root
        bool complaint;
    };
    // MISC and menu are siblings, so "CD menu" from MISC must fail while "CD ../MENU" succeeds
    // despite its capitals. After a complaint the directory stays where it was.
    const row rows[] = {
        {"CD..", "", false},
        {"cd ..\\menu", "/menu", false},
        {"CD ..", "", false},
        {"chdir ../MISC", "/MISC", false},
        {"CD\\", "/", false},
        {"CD ../MENU", "/menu", false},
        {"Cd..\\misc", "/MISC", false},
        {"CD NOWHERE", "/MISC", true},
        {"CD A+B", "/MISC", true},
        {"CD ..\\MISC\\", "/MISC", false},
        {"CD menu", "/MISC", true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.command);
        // Every row starts from MISC again, because the row before may have moved the process
        // elsewhere.
        fs::current_path(root + "/MISC");
        fake.standard_output.clear();
        run_command(r.command);
        // `root_path` gives the root in the form of the system at hand, with a drive where there
        // is one.
        std::string expected = r.after == "/" ? fs::path(root).root_path().string() : root + r.after;
        EXPECT_EQ(as_told_apart(fs::current_path().string()),
                  as_told_apart(fs::path(expected).make_preferred().string()));
        EXPECT_EQ(fake.standard_output, r.complaint ? "Invalid directory\r\n" : "");
    }
    // None of the rows may start the interpreter: a directory changed in a child process would not
    // change this program's own.
    EXPECT_EQ(fake.calls_of("run"), 0);
}

TEST_F(command_test, a_command_over_124_bytes_starts_nothing)
{
    // 125 bytes is one over the limit. The length is refused with error 5 before anything is run
    // or any directory changed.
    EXPECT_EQ(run_stopping([] { run_command(std::string(125, 'x')); }), 5);
    EXPECT_EQ(fake.calls_of("run"), 0);
    EXPECT_EQ(fake.calls_of("change_directory"), 0);
}

TEST_F(command_test, install_menu_command_comes_back_to_misc)
{
    install_menu_command();
    EXPECT_EQ(fs::current_path().string(), fs::path(root + "/MISC").make_preferred().string());
    EXPECT_EQ(read_bytes(root + "/menu/AUTO.MNU"), "\r\n\r\n`\r\nS25\r\n*4\r\n\r\n");
    // The menu file must be closed on return, or its channel would stay in use.
    EXPECT_FALSE(any_channel_open());
}

}  // namespace
