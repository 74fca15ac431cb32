// Running the built programs on Windows: CreateProcessW with standard input
// from NUL, the output into files, no console, and a timeout.
#include "program_run_windows.h"

#include <chrono>
#include <map>
#include <stdexcept>
#include <utility>

#include <gtest/gtest.h>

namespace {

// UTF-8 to UTF-16 in two calls: the first only counts the units, the second fills a string of that
// size. Empty text is answered beforehand, because MultiByteToWideChar treats a length of 0 as an
// error.
std::wstring wide(const std::string& text)
{
    if (text.empty())
        return {};
    int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), units);
    return result;
}

// Opens a file whose handle a child can inherit, which CreateProcessW requires of the standard
// handles passed on here. The caller owns the handle and closes it; a failure throws, so
// INVALID_HANDLE_VALUE is never returned.
HANDLE inheritable(const std::string& path, DWORD access, DWORD disposition)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE handle = CreateFileW(wide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot open " + path);
    return handle;
}

// The test's own environment with `added` ("NAME=value") put over it, as
// CreateProcessW takes it: sorted, each entry ended by a 0, and one 0 more.
std::wstring environment_block(const std::vector<std::string>& added)
{
    std::map<std::wstring, std::wstring> variables;  // upper-case name -> entry
    auto put = [&](const std::wstring& entry) {
        // The search starts at 1 because Windows keeps entries whose name itself begins with "=",
        // such as "=C:=C:\work". There the sign at 3 is found and the name is "=C:"; a search from
        // 0 would give all of these an empty name and leave just one.
        std::size_t equals = entry.find(L'=', 1);
        std::wstring name = entry.substr(0, equals);
        // Windows ignores case in variable names, so an added "PATH=x" has to replace an inherited
        // "Path=y" instead of standing beside it. The entry keeps its own spelling; only the key
        // is folded.
        for (wchar_t& c : name)
            c = static_cast<wchar_t>(towupper(c));
        variables[name] = entry;
    };
    wchar_t* strings = GetEnvironmentStringsW();
    for (const wchar_t* entry = strings; *entry; entry += wcslen(entry) + 1)
        put(entry);
    FreeEnvironmentStringsW(strings);
    // Put in after the inherited ones, so that these win; among themselves the last of a name
    // wins.
    for (const std::string& entry : added)
        put(wide(entry));
    std::wstring block;
    for (const auto& [name, entry] : variables)
        block += entry + L'\0';
    block += L'\0';
    return block;
}

}  // namespace

std::wstring command_line(const std::vector<std::string>& argv)
{
    std::vector<std::string> command = program_command(argv);
    std::wstring line;
    for (std::size_t i = 0; i < command.size(); ++i) {
        std::wstring word = wide(command[i]);
        // Only the first word names the executable; a "/" in later words may be an option or data
        // and is left alone.
        if (i == 0)
            for (wchar_t& c : word)
                if (c == L'/')
                    c = L'\\';
        // As programs split their command line: backslashes before a quote
        // (the closing one too) doubled, a quote inside escaped.
        std::wstring quoted = L"\"";
        // Backslashes are held back until the next character shows whether they must be doubled.
        std::size_t backslashes = 0;
        for (wchar_t c : word) {
            if (c == L'\\') {
                ++backslashes;
                continue;
            }
            // For a\"b one backslash is pending at the quote, so 2 * 1 + 1 = 3 are written before
            // it, which reads back as one backslash and a literal quote. Before an ordinary
            // character they stay as they are.
            quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
            quoted += c;
            backslashes = 0;
        }
        quoted.append(2 * backslashes, L'\\');
        line += (i ? L" " : L"") + quoted + L"\"";
    }
    return line;
}

started_program launch_program(const std::vector<std::string>& argv, const start_options& options)
{
    return launch_command_line(command_line(argv), argv.at(0), options);
}

// Starts the process without waiting; launch_program and run_line both end here. `line` is taken
// by value because CreateProcessW may write into the buffer it is given.
started_program launch_command_line(std::wstring line, const std::string& name, const start_options& options)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    DWORD flags = CREATE_UNICODE_ENVIRONMENT | (options.suspended ? CREATE_SUSPENDED : 0);
    // `input` alone decides whether handles are passed on, here and in the inherit argument below,
    // so a caller that sets it sets `output` and `error` as well.
    if (options.input != nullptr) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = options.input;
        startup.hStdOutput = options.output;
        startup.hStdError = options.error;
        flags |= DETACHED_PROCESS;  // no console: the program has no local screen
    }
    STARTUPINFOEXW extended{};
    if (options.attributes) {
        // No standard handles of the test's own: the pseudo console's are the program's.
        startup.dwFlags = STARTF_USESTDHANDLES;
        // Copied after the flags are set, and `cb` then gives the larger structure's size, which
        // goes with EXTENDED_STARTUPINFO_PRESENT.
        extended.StartupInfo = startup;
        extended.StartupInfo.cb = sizeof extended;
        extended.lpAttributeList = options.attributes;
        flags |= EXTENDED_STARTUPINFO_PRESENT;
    }
    std::wstring environment = environment_block(options.environment);
    std::wstring directory = wide(options.directory);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, options.input != nullptr, flags,
                        environment.data(), directory.empty() ? nullptr : directory.c_str(),
                        options.attributes ? &extended.StartupInfo : &startup, &process))
        throw std::runtime_error("cannot start " + name + ": error " + std::to_string(GetLastError()));
    // Both handles now belong to the caller, and finish_program closes them.
    return {process.hProcess, process.hThread};
}

void resume_program(started_program& program)
{
    ResumeThread(program.thread);
}

// Call it once for each started program: it closes both handles. One started suspended must be
// resumed first, or it just runs into the timeout.
int finish_program(started_program& program, int timeout_seconds)
{
    if (WaitForSingleObject(program.process, static_cast<DWORD>(timeout_seconds) * 1000) != WAIT_OBJECT_0) {
        // 137 is 128 + 9, the status that a killed child has on POSIX, so tests can check a
        // timeout alike on both. Termination is not immediate, hence the second wait before the
        // exit code is read.
        TerminateProcess(program.process, 137);
        WaitForSingleObject(program.process, INFINITE);
    }
    DWORD status = 0;
    GetExitCodeProcess(program.process, &status);
    CloseHandle(program.thread);
    program.thread = nullptr;
    CloseHandle(program.process);
    program.process = nullptr;
    // A crash code has its top bit set and comes out negative: 0xC0000005 becomes -1073741819.
    return static_cast<int>(status);
}

std::vector<int> run_at_once(const std::string& name, const std::string& directory, int count)
{
    // All are made suspended, then resumed together.
    HANDLE nothing = inheritable("NUL", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    start_options options;
    options.directory = directory;
    // One handle to NUL, opened for reading and writing, serves as all three standard handles of
    // every program.
    options.input = options.output = options.error = nothing;
    options.suspended = true;
    std::vector<started_program> programs;
    for (int k = 0; k < count; ++k)
        programs.push_back(launch_program({name}, options));
    for (started_program& program : programs)
        resume_program(program);
    std::vector<int> statuses;
    for (started_program& program : programs)
        statuses.push_back(finish_program(program));
    CloseHandle(nothing);
    return statuses;
}

held_lock hold_lock(const std::string& path)
{
    // The file is shared for reading and writing, so that other programs can still open it and
    // meet the lock itself rather than a sharing violation. Without security attributes the handle
    // is not inherited.
    HANDLE held = CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, 0, nullptr);
    OVERLAPPED whole{};
    if (held == INVALID_HANDLE_VALUE ||
        !LockFileEx(held, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole)) {
        // Saved before CloseHandle, which may change the last error.
        DWORD error = GetLastError();
        if (held != INVALID_HANDLE_VALUE)
            CloseHandle(held);
        throw std::runtime_error("cannot hold the lock " + path + ": error " + std::to_string(error));
    }
    return held_lock(reinterpret_cast<std::intptr_t>(held));
}

held_lock::~held_lock() { CloseHandle(reinterpret_cast<HANDLE>(handle)); }

namespace {

// The common part of run_tool and run_in_shell, which differ only in how the command line is made.
tool_result run_line(const std::wstring& line, const std::string& name, const tool_options& options)
{
    tool_scratch scratch = make_tool_scratch(options);
    HANDLE in = inheritable(options.stdin_path.empty() ? "NUL" : options.stdin_path, GENERIC_READ, OPEN_EXISTING);
    HANDLE out = inheritable(scratch.out_path, GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE err = inheritable(scratch.err_path, GENERIC_WRITE, CREATE_ALWAYS);
    start_options start;
    start.directory = options.directory;
    start.environment = options.environment;
    start.input = in;
    start.output = out;
    start.error = err;
    int exit_status = -1;
    try {
        started_program program = launch_command_line(line, name, start);
        exit_status = finish_program(program, options.timeout_seconds);
    } catch (...) {
        CloseHandle(in);
        CloseHandle(out);
        CloseHandle(err);
        throw;
    }
    // Closed before the results are collected: these handles do not share deletion, so an open one
    // would keep the scratch directory from being removed.
    CloseHandle(in);
    CloseHandle(out);
    CloseHandle(err);
    return finish_tool_result(scratch, options, exit_status);
}

}  // namespace

tool_result run_tool(const std::vector<std::string>& argv, const tool_options& options)
{
    return run_line(command_line(argv), argv.at(0), options);
}

const char system_separator = '\\';

tool_result run_in_shell(const std::string& command, const tool_options& options)
{
    // The system's cmd.exe, given the command literally as a sysop types it.
    wchar_t system[MAX_PATH];
    UINT units = GetSystemDirectoryW(system, MAX_PATH);
    // The command is appended unquoted, not through command_line, whose backslash escapes cmd.exe
    // does not follow. Only cmd.exe's own path is quoted.
    std::wstring line = L"\"" + std::wstring(system, units) + L"\\cmd.exe\" /C " + wide(command);
    tool_options in_shell = options;
    std::string bin = shown_path(program_path(""));
    bin.pop_back();
    std::string path;
    // Without a buffer the call counts the closing 0, with one it does not: for "C:\bin" the
    // string is sized to 7, then cut to 6. An unset PATH gives 0 and leaves `path` empty.
    DWORD length = GetEnvironmentVariableA("PATH", nullptr, 0);
    if (length > 0) {
        path.resize(length);
        path.resize(GetEnvironmentVariableA("PATH", path.data(), length));
    }
    // Pushed last, so it replaces a PATH from the caller's options; what follows the built
    // directory is the test's own PATH.
    in_shell.environment.push_back("PATH=" + bin + ";" + path);
    return run_line(line, "cmd.exe", in_shell);
}

held_file::held_file(const std::string& path, DWORD share, int hold_ms)
    : handle(CreateFileW(wide(path).c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr))
{
    // A failed open is recorded as a test failure, but the test goes on, and let_go then finds
    // nothing to close.
    EXPECT_NE(handle, INVALID_HANDLE_VALUE) << "error " << GetLastError();
    if (hold_ms >= 0)
        letting_go = std::thread([this, hold_ms] {
            std::this_thread::sleep_for(std::chrono::milliseconds(hold_ms));
            let_go();
        });
}

held_file::~held_file()
{
    if (letting_go.joinable())
        letting_go.join();
    let_go();
}

void held_file::let_go()
{
    // The exchange leaves INVALID_HANDLE_VALUE behind, so the destructor's call after the thread's
    // does not close the handle twice.
    HANDLE held = std::exchange(handle, INVALID_HANDLE_VALUE);
    if (held != INVALID_HANDLE_VALUE)
        CloseHandle(held);
}
