// The operating-system seam of the runtime.
//
// Every call that the runtime makes to the operating system goes through
// one `platform_ops` object: files and directories, the local screen and
// keyboard, child processes, locks and the end of the process. The portable
// modules (line_file, strings, frame) include this header and never a
// system header; platform_posix.cpp is the one implementation for POSIX.
// Tests install a replacement for a scope to inject failures (a refused
// open, a short write, a failing close) or to run on an in-memory tree.
//
// Failures are reported as std::errc values (errno numbers on POSIX); the
// runtime maps them to its run-time error numbers in one table, in
// line_file.cpp. A call returns 0 on success.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class open_how {
    read,          // an existing file, for reading
    write,         // an existing file, for writing
    read_write,    // an existing file, for reading and writing
    create,        // a new file that must not exist yet, for writing
    replace,       // a file for writing, created or emptied (a new file beside a list)
    lock,          // a lock file, opened for reading and writing, created when missing
};

struct file_status {
    bool is_directory = false;
    bool is_link = false;      // only from a status call that does not follow links
    unsigned permissions = 0;  // the permission bits
    std::uint64_t links = 1;   // hard links to the file
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
};

struct platform_ops {
    virtual ~platform_ops() = default;

    // Files. `open` creates with `permissions` (less the umask) where `how` creates.
    virtual int open(const std::string& path, open_how how, unsigned permissions, int& handle) = 0;
    virtual int read(int handle, char* buffer, std::size_t count, std::size_t& got) = 0;
    virtual int write(int handle, const char* buffer, std::size_t count, std::size_t& put) = 0;
    virtual int seek(int handle, std::int64_t offset, bool from_end, std::int64_t& position) = 0;
    virtual int truncate(int handle, std::int64_t size) = 0;
    virtual int sync(int handle) = 0;
    virtual int close(int handle) = 0;
    virtual int set_permissions(int handle, unsigned permissions) = 0;
    // Waits up to `timeout_ms` for an exclusive advisory lock on an open file;
    // it goes with the handle's close.
    virtual int lock(int handle, int timeout_ms) = 0;

    // Names and directories.
    virtual int status(const std::string& path, bool follow_links, file_status& status) = 0;
    virtual int handle_status(int handle, file_status& status) = 0;
    virtual int list_directory(const std::string& path, std::vector<std::string>& names) = 0;
    virtual int resolve_links(const std::string& path, std::string& resolved) = 0;
    virtual int rename(const std::string& from, const std::string& to) = 0;
    virtual int remove(const std::string& path) = 0;
    virtual int sync_directory(const std::string& path) = 0;
    virtual int current_directory(std::string& path) = 0;
    virtual int change_directory(const std::string& path) = 0;

    // Processes and environment. `run` waits for the child; `exit_status` is its status.
    virtual bool environment(const char* name, std::string& value) = 0;
    virtual int run(const std::string& program, const std::vector<std::string>& arguments,
                    int& exit_status) = 0;
    [[noreturn]] virtual void exit_process(int status) = 0;

    // Console. The report goes to standard output; the screen is the local terminal.
    virtual bool is_terminal(int fd) = 0;
    virtual void write_standard_output(const std::string& bytes) = 0;
    virtual bool has_screen() = 0;
    virtual void write_screen(const std::string& bytes) = 0;
    virtual int screen_rows() = 0;          // 0 when unknown
    virtual void wait_key() = 0;            // pause, drop type-ahead, read one key
};

// The platform in force; the POSIX one unless a test has installed another.
platform_ops& os();
// Installs `replacement` and gives back the one it replaces.
platform_ops* install_platform(platform_ops* replacement);
platform_ops& posix_platform();

// Installs a platform for the life of a scope (tests).
struct scoped_platform {
    explicit scoped_platform(platform_ops& replacement) : previous(install_platform(&replacement)) {}
    ~scoped_platform() { install_platform(previous); }
    scoped_platform(const scoped_platform&) = delete;
    scoped_platform& operator=(const scoped_platform&) = delete;
    platform_ops* previous;
};
