// duv on the programs' runtime: the platform that turns the runtime's stop
// into a failure of one step, and the few system calls duv makes itself.
#include "duv_platform.h"

#include <cerrno>
#include <cstring>

#include "frame.h"
#include "line_file.h"
#include "platform.h"

namespace {

// Puts a platform of duv's own under the runtime, then runs pieces of work on it. File, lock,
// directory and process calls go straight to the POSIX platform, while console output is dropped
// and an exit becomes a thrown runtime_stop, which run_step catches and turns into an error
// number. The file helpers below go through os() and report failure by their result, some with a
// reason in words. use_duv_platform has to come before run_step, since a stop can only be caught
// if this platform is the installed one.
struct runtime_stop {
    int number;
};

// The POSIX platform in all but the end of a run and the console.
struct duv_platform : platform_ops {
    platform_ops& real = posix_platform();

    int open(const std::string& path, open_how how, unsigned permissions, int& handle) override
    {
        return real.open(path, how, permissions, handle);
    }
    int read(int handle, char* buffer, std::size_t count, std::size_t& got) override
    {
        return real.read(handle, buffer, count, got);
    }
    int write(int handle, const char* buffer, std::size_t count, std::size_t& put) override
    {
        return real.write(handle, buffer, count, put);
    }
    int seek(int handle, std::int64_t offset, bool from_end, std::int64_t& position) override
    {
        return real.seek(handle, offset, from_end, position);
    }
    int truncate(int handle, std::int64_t size) override { return real.truncate(handle, size); }
    int sync(int handle) override { return real.sync(handle); }
    int close(int handle) override { return real.close(handle); }
    int set_permissions(int handle, unsigned permissions) override
    {
        return real.set_permissions(handle, permissions);
    }
    int lock(int handle, int timeout_ms) override { return real.lock(handle, timeout_ms); }
    int status(const std::string& path, bool follow_links, file_status& status) override
    {
        return real.status(path, follow_links, status);
    }
    int handle_status(int handle, file_status& status) override { return real.handle_status(handle, status); }
    int list_directory(const std::string& path, std::vector<std::string>& names) override
    {
        return real.list_directory(path, names);
    }
    int resolve_links(const std::string& path, std::string& resolved) override
    {
        return real.resolve_links(path, resolved);
    }
    int rename(const std::string& from, const std::string& to) override { return real.rename(from, to); }
    int remove(const std::string& path) override { return real.remove(path); }
    int sync_directory(const std::string& path) override { return real.sync_directory(path); }
    int current_directory(std::string& path) override { return real.current_directory(path); }
    int change_directory(const std::string& path) override { return real.change_directory(path); }
    bool environment(const char* name, std::string& value) override { return real.environment(name, value); }
    int run(const std::string& program, const std::vector<std::string>& arguments, int& exit_status) override
    {
        return real.run(program, arguments, exit_status);
    }

    // The run-time error report stays inside duv; duv says what happened itself.
    [[noreturn]] void exit_process(int status) override { throw runtime_stop{status}; }
    // These stubs leave the runtime no console: what it writes there is discarded, and wait_key
    // returns at once instead of holding up a step until a key is pressed.
    bool is_terminal(int) override { return false; }
    void write_standard_output(const std::string&) override {}
    bool has_screen() override { return false; }
    void write_screen(const std::string&) override {}
    int screen_rows() override { return 0; }
    void wait_key() override {}
};

// Takes an errno value; strerror's text is copied into the string at once, so a later strerror
// call can't change it.
std::string failure_text(int error) { return std::strerror(error); }

}  // namespace

void use_duv_platform()
{
    // Static because the runtime is handed its address and goes on using it after this function
    // returns.
    static duv_platform platform;
    install_platform(&platform);
}

// Gives 0 when the step returns normally, else the number of the stop. Only runtime_stop is caught
// here: any other exception passes on to the caller, after the clean-up below.
int run_step(const std::function<void()>& step)
{
    // Whatever ends the step, the runtime forgets it: a stop has closed its
    // channels already, and a failure of duv's own comes before any write.
    struct forget_run {
        // A destructor does this so that it happens on all three ways out: normal return, stop, or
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
        // A stop with status 0 can't be handed back as it is, because 0 tells the caller that the
        // step succeeded. So status 5 comes back as 5, but status 0 as
        // error_illegal_function_call.
        return stop.number == 0 ? error_illegal_function_call : stop.number;
    }
    return 0;
}

// Appends to bytes without clearing it first, unlike read_whole; after a failure, what was read
// before it is still there.
bool read_standard_input(std::string& bytes, std::string& why)
{
    std::string block(65536, '\0');
    for (;;) {
        std::size_t got = 0;
        if (int error = os().read(0, block.data(), block.size(), got)) {
            why = failure_text(error);
            return false;
        }
        if (got == 0)
            return true;
        // A read may fill only part of the block, so just the first got bytes count. With full
        // reads, 100000 bytes arrive as 65536, then 34464, then a read of 0 ends the loop.
        bytes.append(block.data(), got);
    }
}

bool read_whole(const std::string& path, std::string& bytes, std::string& why)
{
    int handle = -1;
    if (int error = os().open(path, open_how::read, 0, handle)) {
        why = failure_text(error);
        return false;
    }
    std::string block(65536, '\0');
    // Cleared only once the open has succeeded: a failed open leaves the caller's bytes as they
    // were, a failed read leaves the part read so far.
    bytes.clear();
    for (;;) {
        std::size_t got = 0;
        if (int error = os().read(handle, block.data(), block.size(), got)) {
            os().close(handle);
            why = failure_text(error);
            return false;
        }
        if (got == 0)
            break;
        bytes.append(block.data(), got);
    }
    os().close(handle);
    return true;
}

bool change_to_directory(const std::string& path, std::string& why)
{
    int error = os().change_directory(path);
    // Done after a failed change too; the error is already held in a local, so this call can't
    // disturb it.
    forget_current_directory();
    if (error != 0)
        why = failure_text(error);
    return error == 0;
}

bool is_directory(const std::string& path)
{
    file_status status;
    // Follows links, so a link to a directory counts as one; a path whose status can't be read
    // gives false.
    return os().status(path, true, status) == 0 && status.is_directory;
}

bool exists(const std::string& path)
{
    file_status status;
    // Doesn't follow links, so a link whose target is gone still counts as existing.
    return os().status(path, false, status) == 0;
}

bool directory_names(const std::string& path, std::vector<std::string>& names)
{
    return os().list_directory(path, names) == 0;
}

// Finds out by trying to take the lock without waiting, then closing the handle, which gives up a
// lock just gained. The answer holds for that moment only, and a file that can't be opened counts
// as free.
bool lock_is_free(const std::string& path)
{
    int handle = -1;
    if (os().open(path, open_how::read, 0, handle) != 0)
        return true;
    int error = os().lock(handle, 0);
    os().close(handle);
    // Only the two "would block" errors mean that someone else holds the lock; any other lock
    // error counts as free.
    return error == 0 || (error != EWOULDBLOCK && error != EAGAIN);
}
