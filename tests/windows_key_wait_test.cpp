// The key wait on a console: DUVINER runs in a pseudo console of the test's
// own, as on a node's local screen, stops on its report and waits for a key
// there. A key typed ahead is dropped; the next one ends the wait.
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "program_run_windows.h"
#include "pseudo_console.h"

namespace {

using namespace std::chrono_literals;

bool ended(const started_program& program) { return WaitForSingleObject(program.process, 0) == WAIT_OBJECT_0; }

TEST(windows_key_wait, the_report_waits_for_a_key_typed_after_the_prompt)
{
    bbs_tree tree;  // no answer file: "File not found"
    pseudo_console console;
    if (FAILED(console.made))
        GTEST_SKIP() << "no pseudo console here: " << console.made;
    start_options options;
    options.directory = tree.misc();
    options.attributes = console.attributes;
    started_program program = launch_program({"DUVINER"}, options);

    // Typed ahead, long before the prompt.
    console.type('x');
    const std::string prompt = "Hit any key to return to system";
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (console.seen().find(prompt) == std::string::npos && !ended(program) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    std::string output = console.seen();
    if (output.find(prompt) == std::string::npos && ended(program) && output.find("\x1B[2J") != std::string::npos)
        GTEST_SKIP() << "the pseudo console reached the program's screen (CONOUT$) but not its standard "
                        "handles, which were no console (as under Wine 8): "
                     << testing::PrintToString(output);
    ASSERT_NE(output.find(prompt), std::string::npos)
        << testing::PrintToString(output) << (ended(program) ? " ended with " + std::to_string(finish_program(program)) : "");
    EXPECT_NE(output.find("File not found in module DUVINER  at address "), std::string::npos)
        << testing::PrintToString(output);

    // Neither the time nor the key typed ahead ends the wait.
    std::this_thread::sleep_for(1s);
    ASSERT_FALSE(ended(program)) << "ended without a key";

    // A key now ends it; another if the machine was so slow that the first
    // came before the wait had dropped its type-ahead.
    int keys = 0;
    while (keys < 5 && !ended(program)) {
        console.type('k');
        ++keys;
        WaitForSingleObject(program.process, 2000);
    }
    ASSERT_TRUE(ended(program)) << "still waiting after " << keys << " keys";
    EXPECT_EQ(finish_program(program), 53);
}

}  // namespace
