// A platform for unit tests: every call goes to the native platform
// unless the test has asked for it to fail, and the end of the process
// comes back to the test as an exception.
//
//   fake_platform fake;
//   scoped_platform use(fake);
//   fake.fail_call("write", failure::disk_full);   // the next write fails
//   fake.short_write_at = 1;                      // or stores half of the 1st write
//   int status = run_stopping([] { open_file(...); });   // the exit status
//
// The counters let a test fail the N-th call of any kind.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform.h"
#include "process_exit.h"

struct fake_platform : platform_ops {
    platform_ops& real = native_platform();

    // Fail the `nth` (1-based) future call named `call` ("open", "read",
    // "write", "seek", "truncate", "sync", "close", "rename", "lock", ...)
    // with `kind`; failure::none keeps the call real.
    void fail_call(const std::string& call, failure kind, int nth = 1);
    int short_write_at = 0;   // the n-th write stores half its bytes (rounded down)
    int calls_of(const std::string& call) const;

    std::string standard_output;   // what the report wrote
    bool terminal = false;         // what is_terminal answers for 0 and 1
    bool screen = false;           // whether there is a local screen
    bool native_screen = false;    // the screen calls go to the native platform instead
    bool ansi = true;              // whether it takes ANSI; else the calls below go to
    std::vector<std::string> console_calls;   // "blank", "blank but the bottom row", "cursor shown", ...
    // Drives of their own, by upper-case letter: the root as a path prefix
    // and the current directory; any other drive is the native platform's.
    std::map<char, std::string> drive_roots, drive_directories;
    std::string screen_bytes;      // what went to it
    int keys_waited = 0;

    failure open(const std::string& path, open_how how, unsigned permissions, int& handle) override;
    failure read(int handle, char* buffer, std::size_t count, std::size_t& got) override;
    failure write(int handle, const char* buffer, std::size_t count, std::size_t& put) override;
    failure seek(int handle, std::int64_t offset, bool from_end, std::int64_t& position) override;
    failure truncate(int handle, std::int64_t size) override;
    failure sync(int handle) override;
    failure close(int handle) override;
    failure set_permissions(int handle, unsigned permissions) override;
    failure lock(int handle, int timeout_ms) override;
    failure read_lock_first_byte(int handle, int timeout_ms) override;
    failure status(const std::string& path, bool follow_links, file_status& status) override;
    failure handle_status(int handle, file_status& status) override;
    failure list_directory(const std::string& path, std::vector<std::string>& names) override;
    failure resolve_links(const std::string& path, std::string& resolved) override;
    failure rename(const std::string& from, const std::string& to) override;
    failure rename_no_replace(const std::string& from, const std::string& to) override;
    failure remove(const std::string& path) override;
    failure sync_directory(const std::string& path) override;
    failure current_directory(std::string& path) override;
    failure change_directory(const std::string& path) override;
    failure path_root(char drive, std::string& root) override;
    failure drive_directory(char drive, std::string& path) override;
    bool path_fits(const std::string& path) override;   // a failed "path_fits" refuses
    std::string new_file_base(const std::string& base) override { return real.new_file_base(base); }
    bool rename_replaces() override { return real.rename_replaces(); }
    bool environment(const char* name, std::string& value) override;
    failure run(const std::string& program, const std::vector<std::string>& arguments,
                int& exit_status) override;
    void default_interpreter(const std::string& command, std::string& program,
                             std::vector<std::string>& arguments) override;
    [[noreturn]] void exit_process(int status) override;
    bool is_terminal(int fd) override;
    void write_standard_output(const std::string& bytes) override;
    bool has_screen() override;
    bool screen_takes_ansi() override;
    void blank_screen(bool keep_bottom_row) override;
    void show_screen_cursor(bool shown) override;
    void write_screen(const std::string& bytes) override;
    int screen_rows() override;
    void wait_key() override;

private:
    failure count(const std::string& call);   // counts the call; its injected failure or none
    std::map<std::string, int> counts_;
    std::map<std::string, std::map<int, failure>> failures_;   // call -> nth -> failure
};

// Runs `body`, which must end the run; gives the exit status it ended with.
// Also resets the runtime's channels and locks so the next test starts clean.
int run_stopping(const std::function<void()>& body);

// A temporary directory for a unit test, removed at its end; the test runs
// with it as the current directory.
struct temp_directory {
    temp_directory();
    ~temp_directory();
    std::string path;
    std::string previous;
};
