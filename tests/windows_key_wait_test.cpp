// The key wait on a console: DUVINER runs in a pseudo console of the test's
// own, as on a node's local screen, stops on its report and waits for a key
// there. A key typed ahead is dropped; the next one ends the wait.
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "program_run_windows.h"

namespace {

using namespace std::chrono_literals;

struct pseudo_console {
    HANDLE input_write = nullptr, input_read = nullptr, output_read = nullptr, output_write = nullptr;
    HPCON console = nullptr;
    std::vector<char> attribute_space;
    LPPROC_THREAD_ATTRIBUTE_LIST attributes = nullptr;
    std::mutex lock;
    std::string output;
    std::thread reader;
    HRESULT made = E_FAIL;

    pseudo_console()
    {
        CreatePipe(&input_read, &input_write, nullptr, 0);
        CreatePipe(&output_read, &output_write, nullptr, 0);
        made = CreatePseudoConsole({80, 25}, input_read, output_write, 0, &console);
        if (FAILED(made))
            return;
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        attribute_space.resize(size);
        attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attribute_space.data());
        InitializeProcThreadAttributeList(attributes, 1, 0, &size);
        UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE, console, sizeof console,
                                  nullptr, nullptr);
        reader = std::thread([this] {
            char block[512];
            DWORD got = 0;
            while (ReadFile(output_read, block, sizeof block, &got, nullptr) && got > 0) {
                std::lock_guard<std::mutex> hold(lock);
                output.append(block, got);
            }
        });
    }
    ~pseudo_console()
    {
        if (SUCCEEDED(made)) {
            ClosePseudoConsole(console);
            DeleteProcThreadAttributeList(attributes);
        }
        CloseHandle(output_write);
        CloseHandle(input_read);
        if (reader.joinable())
            reader.join();
        CloseHandle(output_read);
        CloseHandle(input_write);
    }
    std::string seen()
    {
        std::lock_guard<std::mutex> hold(lock);
        return output;
    }
    void type(char key)
    {
        DWORD put = 0;
        WriteFile(input_write, &key, 1, &put, nullptr);
    }
};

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
