// A platform with no disk: a tree of directories and files in memory.
//
// Whole runs of the programs go through it in-process, in microseconds:
// the failure loop (which fails or cuts off the N-th platform call of a
// run) and the fuzz targets. It keeps enough of POSIX for the runtime, as
// failure kinds: not found, or path not found for a missing directory part,
// access denied for a directory opened for writing, already exists for a
// create, truncation for a replace, rename over an existing name (open
// handles keep the file they had), hard links, no symbolic links, advisory
// locks per file. There is no screen and no terminal; standard
// output is kept; the end of the process comes back as `process_exit`.
//
// Beside the tree that the program sees it keeps what is durable on the
// disk (memory_disk.h), so that a test can cut the power at any call and
// look at every state that the disk may then hold. The tree that a test
// lays out is durable from the start.
//
// With `dos` set it keeps DOS's ways instead where the runtime asks: a
// rename refuses an existing name, the new file beside a name is
// "LINES.$AT", and the directory flush is the flush of the disk's buffers,
// which makes the pending create, rename and remove of every directory
// durable (a file's bytes still need that file's flush).
//
//   memory_platform disk;
//   disk.put_file("/BBS/MISC/DUVINER.ASW", "...");
//   disk.current = "/BBS/MISC";
//   run_outcome ran = run_in_memory(disk, [] { ... });
//
// No GoogleTest here: the fuzz targets use it too.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "memory_disk.h"
#include "platform.h"
#include "support/process_exit.h"

// Thrown by a call that the test has chosen to cut the run off at, as a
// kill -9 would: nothing after it runs, nothing is closed.
struct memory_crash {};

enum class memory_call {
    open, read, write, seek, truncate, sync, close, set_permissions, lock, read_lock,
    status, handle_status, list_directory, resolve_links, rename, rename_no_replace, remove,
    sync_directory, current_directory, change_directory,
    environment, run, exit_process,
    is_terminal, write_standard_output, has_screen, write_screen, screen_rows, wait_key,
};
const char* call_name(memory_call call);

// One call as the run made it, for choosing what to fail.
struct call_record {
    memory_call call;
    std::string path;          // the path named, or the file of the handle
    open_how how{};            // for open, and for calls on a handle: how it was opened
    bool wrote = false;        // for close: whether anything was written through the handle
    failure result = failure::none;   // for open and status: the failure it gave
    bool changed = false;             // it changed the tree or what is durable
};

// What to do to one call, counted from 1 over every call of the platform.
struct memory_fault {
    enum kind_t { none, fail, short_write, crash } kind = none;
    long call = 0;
    failure error = failure::none;
};

struct memory_node {
    bool directory = false;
    std::string data;
    std::map<std::string, std::shared_ptr<memory_node>> entries;
    unsigned permissions = 0644;
    std::uint64_t inode = 0;
    std::uint64_t links = 0;   // the directory entries that name it
    int locked_by = -1;        // the handle that holds the lock, if any
    bool byte_0_held = false;  // another program (a tosser) holds byte 0 for writing
};

struct memory_platform : platform_ops {
    memory_platform();

    // The tree. Paths are absolute or relative to `current`; missing
    // directories on the way are made.
    void make_directory(const std::string& path, unsigned permissions = 0755);
    void put_file(const std::string& path, const std::string& bytes, unsigned permissions = 0644);
    // A second name for an existing file (a hard link).
    void link(const std::string& existing, const std::string& path);
    // A file's name taken out of the tree as laid out, durable at once.
    void erase(const std::string& path);
    bool has_file(const std::string& path) const;
    std::string file(const std::string& path) const;       // "" if missing
    std::map<std::string, std::string> files() const;      // every file by absolute path
    std::shared_ptr<memory_node> find(const std::string& path) const;

    std::string current = "/";
    unsigned umask = 022;
    std::map<std::string, std::string> variables;          // the environment
    std::string standard_output;
    bool locks_busy = false;    // every lock is held by another run
    bool dos = false;           // DOS's rename, new file names and buffer flush
    // Called as each call begins, before its fault: what another program
    // does meanwhile, such as the host writing a file.
    std::function<void(memory_call call, const std::string& path)> meanwhile;

    // Failure injection and the record of calls: `fault` names a call by its
    // place among all calls; fail_call names it by kind, as the fake does.
    memory_fault fault;
    void fail_call(memory_call call, failure kind, int nth = 1);
    long calls = 0;             // calls made so far
    bool recording = false;
    std::vector<call_record> record;
    int open_handles() const { return static_cast<int>(handles_.size()); }
    // The process is gone: every handle closed, every lock let go, nothing flushed.
    void forget_handles();

    // What is durable, and what is still pending; `changes` counts every
    // change to the tree or to what is durable.
    memory_disk on_disk;
    long changes = 0;
    // Every state that the disk may hold if the power goes now, as a disk
    // of its own (durable, nothing pending, no handles), each given to `visit`.
    void for_each_power_cut_disk(const std::function<void(memory_platform&)>& visit) const;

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
    // One tree, as on POSIX; a drive's directory is the current one.
    failure path_root(char drive, std::string& root) override;
    failure drive_directory(char drive, std::string& path) override;
    bool path_fits(const std::string& path) override;
    std::string new_file_base(const std::string& base) override;
    bool rename_replaces() override { return !dos; }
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
    struct open_handle {
        std::shared_ptr<memory_node> node;
        std::string path;
        open_how how;
        std::int64_t position = 0;
        bool wrote = false;
    };
    // Counts and records the call; the injected failure, or none. Throws memory_crash.
    failure enter(memory_call call, const std::string& path = {}, open_how how = {}, bool wrote = false);
    failure enter_handle(memory_call call, int handle);
    failure noted(failure result);   // the result of the call just recorded
    failure open_now(const std::string& path, open_how how, unsigned permissions, int& handle);
    failure rename_now(const std::string& from, const std::string& to);
    std::vector<std::string> parts_of(const std::string& path) const;
    // The directory holding the last part, or the failure (not found, path not found).
    failure parent_of(const std::vector<std::string>& parts, std::shared_ptr<memory_node>& parent) const;
    failure lookup(const std::string& path, std::shared_ptr<memory_node>& node) const;
    std::shared_ptr<memory_node> new_node(bool directory, unsigned permissions);
    std::shared_ptr<memory_node> ensure_directory(const std::vector<std::string>& parts);
    open_handle* handle_of(int handle);
    // A change to the tree: counted, marked in the record, and pending on the disk.
    void changed();
    void pend(pending_operation operation);

    std::map<memory_call, std::map<long, failure>> failures_;   // call -> n-th of its kind -> failure
    std::map<memory_call, long> counts_;
    std::shared_ptr<memory_node> root_;
    std::map<std::uint64_t, std::shared_ptr<memory_node>> nodes_;  // every node made, by inode
    std::map<int, open_handle> handles_;
    int next_handle_ = 3;
    std::uint64_t next_inode_ = 1;
};

// How a run in memory ended.
struct run_outcome {
    bool crashed = false;
    int status = -1;           // the exit status, when it did not crash
};

// Installs `disk` for the run, runs `body` (which must end the run), and
// resets the runtime afterwards; a crash also forgets the disk's handles.
run_outcome run_in_memory(memory_platform& disk, const std::function<void()>& body);
