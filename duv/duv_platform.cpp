// duv on the programs' runtime: the platform that turns the runtime's stop
// into a failure of one step, and the few system calls duv makes itself.
#include "duv_platform.h"

#include "frame.h"
#include "line_file.h"
#include "platform.h"

namespace {

// Lets duv use the programs' runtime without being ended by it. The platform here passes file,
// lock and path calls to the system's own, but throws where the runtime would end the process.
// run_step catches that throw, returns it as an error number and clears the runtime's locks and
// state for the next step. use_duv_platform puts the platform in place, and the helpers after
// run_step hand failures back as words or a plain no instead of stopping.
struct runtime_stop {
    int number;
};

// The system's own platform in all but the end of a run and the console.
struct duv_platform : platform_ops {
    // Held by reference and not owned, so the native platform must outlive this object.
    platform_ops& real = native_platform();

    // From here to default_interpreter the overrides only pass arguments and results on, so files,
    // locks and child programs behave as on the system's platform.
    failure open(const std::string& path, open_how how, unsigned permissions, int& handle) override
    {
        return real.open(path, how, permissions, handle);
    }
    failure read(int handle, char* buffer, std::size_t count, std::size_t& got) override
    {
        return real.read(handle, buffer, count, got);
    }
    failure write(int handle, const char* buffer, std::size_t count, std::size_t& put) override
    {
        return real.write(handle, buffer, count, put);
    }
    failure seek(int handle, std::int64_t offset, bool from_end, std::int64_t& position) override
    {
        return real.seek(handle, offset, from_end, position);
    }
    failure truncate(int handle, std::int64_t size) override { return real.truncate(handle, size); }
    failure sync(int handle) override { return real.sync(handle); }
    failure close(int handle) override { return real.close(handle); }
    failure set_permissions(int handle, unsigned permissions) override
    {
        return real.set_permissions(handle, permissions);
    }
    failure lock(int handle, int timeout_ms) override { return real.lock(handle, timeout_ms); }
    failure read_lock_first_byte(int handle, int timeout_ms) override
    {
        return real.read_lock_first_byte(handle, timeout_ms);
    }
    failure status(const std::string& path, bool follow_links, file_status& status) override
    {
        return real.status(path, follow_links, status);
    }
    failure handle_status(int handle, file_status& status) override
    {
        return real.handle_status(handle, status);
    }
    failure list_directory(const std::string& path, std::vector<std::string>& names) override
    {
        return real.list_directory(path, names);
    }
    failure resolve_links(const std::string& path, std::string& resolved) override
    {
        return real.resolve_links(path, resolved);
    }
    failure rename(const std::string& from, const std::string& to) override { return real.rename(from, to); }
    failure rename_no_replace(const std::string& from, const std::string& to) override
    {
        return real.rename_no_replace(from, to);
    }
    failure remove(const std::string& path) override { return real.remove(path); }
    failure sync_directory(const std::string& path) override { return real.sync_directory(path); }
    failure current_directory(std::string& path) override { return real.current_directory(path); }
    failure change_directory(const std::string& path) override { return real.change_directory(path); }
    failure path_root(char drive, std::string& root) override { return real.path_root(drive, root); }
    failure drive_directory(char drive, std::string& path) override { return real.drive_directory(drive, path); }
    bool path_fits(const std::string& path) override { return real.path_fits(path); }
    std::string new_file_base(const std::string& base) override { return real.new_file_base(base); }
    bool rename_replaces() override { return real.rename_replaces(); }
    bool environment(const char* name, std::string& value) override { return real.environment(name, value); }
    failure run(const std::string& program, const std::vector<std::string>& arguments,
                int& exit_status) override
    {
        return real.run(program, arguments, exit_status);
    }
    void default_interpreter(const std::string& command, std::string& program,
                             std::vector<std::string>& arguments) override
    {
        real.default_interpreter(command, program, arguments);
    }

    // The run-time error report stays inside duv; duv says what happened itself.
    [[noreturn]] void exit_process(int status) override { throw runtime_stop{status}; }
    // The console is cut off: there is no terminal and no screen, text handed to these calls is
    // dropped, and wait_key returns at once, so a step cannot hang on a key.
    bool is_terminal(int) override { return false; }
    void write_standard_output(const std::string&) override {}
    bool has_screen() override { return false; }
    bool screen_takes_ansi() override { return true; }
    void blank_screen(bool) override {}
    void show_screen_cursor(bool) override {}
    void write_screen(const std::string&) override {}
    int screen_rows() override { return 0; }
    void wait_key() override {}
};

}  // namespace

// What a failure says to the sysop, in the words the system has for the
// errors that stand for it.
std::string failure_text(failure kind)
{
    // The words are fixed here rather than asked of the system, so they read the same everywhere.
    // With no default case, a compiler can warn when a new kind of failure lacks its words.
    switch (kind) {
    case failure::none: return "Success";
    case failure::not_found: return "No such file or directory";
    case failure::path_not_found: return "Not a directory";
    case failure::already_exists: return "File exists";
    case failure::access_denied: return "Permission denied";
    case failure::sharing_violation: return "Device or resource busy";
    case failure::read_only: return "Read-only file system";
    case failure::disk_full: return "No space left on device";
    case failure::quota: return "Disk quota exceeded";
    case failure::file_too_large: return "File too large";
    case failure::not_ready: return "Drive not ready";
    case failure::media_error: return "Disk media error";
    case failure::too_many_open_files: return "Too many open files";
    case failure::io_error: return "Input/output error";
    case failure::out_of_memory: return "Cannot allocate memory";
    case failure::not_supported: return "Operation not supported";
    case failure::other: break;
    }
    return "Unexpected failure";
}

void use_duv_platform()
{
    // Static because install_platform is given only a pointer: the object has to live on after
    // this function returns.
    static duv_platform platform;
    install_platform(&platform);
}

// Returns 0 when the step ran to its end, else the number the runtime stopped with. Other
// exceptions, such as the net_failure that run_net catches around its step, are not caught here
// and go on to the caller.
int run_step(const std::function<void()>& step)
{
    // Whatever ends the step, the runtime forgets it: a stop has closed its
    // channels already, and a failure of duv's own comes before any write.
    struct forget_run {
        // A destructor does this so that it happens on each way out: a normal end, a stop, or
        // another exception passing through.
        ~forget_run()
        {
            let_go_all_locks();
            reset_runtime();
        }
    } forget;
    try {
        step();
    } catch (const runtime_stop& stop) {
        // A stop with status 0 would look like success to the caller, so it is given an error
        // number; 0 thus means only that the step returned.
        return stop.number == 0 ? error_illegal_function_call : stop.number;
    }
    return 0;
}

// Adds to what `bytes` already holds, unlike read_whole, which empties it first. After a failure
// it keeps the blocks read so far.
bool read_standard_input(std::string& bytes, std::string& why)
{
    std::string block(65536, '\0');
    for (;;) {
        std::size_t got = 0;
        if (failure kind = os().read(0, block.data(), block.size(), got); kind != failure::none) {
            why = failure_text(kind);
            return false;
        }
        // A read that succeeds with no bytes is the end of the input; a short block is not, as a
        // pipe may give less than was asked.
        if (got == 0)
            return true;
        bytes.append(block.data(), got);
    }
}

// `kind_seen` may be null, for callers who need only the words. `bytes` is emptied only once the
// file is open and known not to be a directory, so an earlier failure leaves it as it was, while a
// failed read leaves the part read so far. The handle is closed on each way out after the open.
bool read_whole(const std::string& path, std::string& bytes, std::string& why, failure* kind_seen)
{
    failure ignored;
    failure& seen = kind_seen ? *kind_seen : ignored;
    seen = failure::none;
    int handle = -1;
    if (failure kind = os().open(path, open_how::read, 0, handle); kind != failure::none) {
        seen = kind;
        // Windows refuses to open a directory as a file at all.
        why = kind == failure::access_denied && is_directory(path) ? "Is a directory" : failure_text(kind);
        return false;
    }
    // A directory opens for reading on POSIX; only its first read would refuse it.
    file_status status;
    if (os().handle_status(handle, status) == failure::none && status.is_directory) {
        os().close(handle);
        // The same kind that a refused open gives for a directory on Windows, so callers need not
        // tell the systems apart.
        seen = failure::access_denied;
        why = "Is a directory";
        return false;
    }
    std::string block(65536, '\0');
    bytes.clear();
    for (;;) {
        std::size_t got = 0;
        if (failure kind = os().read(handle, block.data(), block.size(), got); kind != failure::none) {
            os().close(handle);
            seen = kind;
            why = failure_text(kind);
            return false;
        }
        if (got == 0)
            break;
        bytes.append(block.data(), got);
    }
    os().close(handle);
    return true;
}

// `why` is set only on failure. Relative paths used afterwards start from the new directory, which
// is why run_import reads its CSV before it enters the list's.
bool change_to_directory(const std::string& path, std::string& why)
{
    failure kind = os().change_directory(path);
    forget_current_directory();
    if (kind != failure::none)
        why = failure_text(kind);
    return kind == failure::none;
}

// Follows links, so a link to a directory counts as one. Any failure to look, denied access
// included, gives false.
bool is_directory(const std::string& path)
{
    file_status status;
    return os().status(path, true, status) == failure::none && status.is_directory;
}

// Does not follow links: a link whose target is gone exists here, though is_directory says no to
// it. A path that cannot be looked at counts as missing.
bool exists(const std::string& path)
{
    file_status status;
    return os().status(path, false, status) == failure::none;
}

bool directory_names(const std::string& path, std::vector<std::string>& names)
{
    return os().list_directory(path, names) == failure::none;
}

// Tries the lock without waiting and closes the file at once, so the answer holds only for that
// moment and reserves nothing. A file that cannot be opened counts as free.
bool lock_is_free(const std::string& path)
{
    int handle = -1;
    if (os().open(path, open_how::read, 0, handle) != failure::none)
        return true;
    failure kind = os().lock(handle, 0);
    os().close(handle);
    // Only another run's lock makes it busy; a file system without locks has none.
    return kind != failure::sharing_violation;
}

// duv's platform says no terminal to the runtime; duv asks the system's own.
bool output_is_terminal() { return native_platform().is_terminal(1); }

// A write may take only part of the bytes: if 4 of 10 go out, the loop goes on with the other 6.
// After a failure, some bytes may already be written.
bool put_bytes(int stream, std::string_view bytes, std::string& why)
{
    while (!bytes.empty()) {
        std::size_t put = 0;
        failure kind = os().write(stream, bytes.data(), bytes.size(), put);
        // A write that takes nothing yet reports no error would repeat for ever, so it is treated
        // as a full disk.
        if (kind == failure::none && put == 0)
            kind = failure::disk_full;
        if (kind != failure::none) {
            why = failure_text(kind);
            return false;
        }
        bytes.remove_prefix(put);
    }
    return true;
}
