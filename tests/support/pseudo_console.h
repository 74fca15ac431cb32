// A pseudo console of the test's own, as a node's local screen: what a
// program started on it writes, as the console renders it (UTF-8 with
// virtual-terminal sequences), and keys typed into it. Needs Windows 10's
// headers (_WIN32_WINNT 0x0A00); `made` says whether the system has one.
#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "program_run_windows.h"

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
