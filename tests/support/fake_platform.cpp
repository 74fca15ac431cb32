// The fault-injecting platform of the unit tests, and their temporary directory.
#include "fake_platform.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>


#include "frame.h"
#include "program_run.h"

// Puts a counting layer between the code under test and the real platform, so that a chosen call
// can be made to fail. Tests plan failures by call name with fail_call(); most operations then ask
// count() first and return the planned failure, or else pass the call on to `real`. Screen
// operations are recorded for the test instead, unless native_screen sends them to the real
// screen. Ending the process becomes a process_exit exception, which run_stopping() turns back
// into a status.
void fake_platform::fail_call(const std::string& call, failure kind, int nth)
{
    // Counted from now, not from the start: after three opens, an nth of 2 fails the fifth.
    // Planning the same call number again replaces the earlier kind.
    failures_[call][counts_[call] + nth] = kind;
}

// Includes the calls that were made to fail. A name never counted gives 0, looked up with find
// because operator[] would insert and cannot be used in a const method.
int fake_platform::calls_of(const std::string& call) const
{
    auto found = counts_.find(call);
    return found == counts_.end() ? 0 : found->second;
}

// Raises the count before looking, so the first call is number 1. As numbers only rise, a planned
// failure strikes once and later calls go through.
failure fake_platform::count(const std::string& call)
{
    int n = ++counts_[call];
    auto failing = failures_.find(call);
    if (failing == failures_.end())
        return failure::none;
    auto kind = failing->second.find(n);
    return kind == failing->second.end() ? failure::none : kind->second;
}

// The pattern for most methods below: on a planned failure the real call is not made and the
// output arguments stay as the caller left them.
failure fake_platform::open(const std::string& path, open_how how, unsigned permissions, int& handle)
{
    if (failure kind = count("open"); kind != failure::none)
        return kind;
    return real.open(path, how, permissions, handle);
}

failure fake_platform::read(int handle, char* buffer, std::size_t n, std::size_t& got)
{
    if (failure kind = count("read"); kind != failure::none)
        return kind;
    return real.read(handle, buffer, n, got);
}

failure fake_platform::write(int handle, const char* buffer, std::size_t n, std::size_t& put)
{
    if (failure kind = count("write"); kind != failure::none)
        return kind;
    // count() has already numbered this call, so short_write_at is 1-based and 0 turns it off.
    // Half of the bytes are offered: of 11 only 5, with `put` telling the caller how many went
    // out. A failure planned for the same call wins.
    if (short_write_at != 0 && calls_of("write") == short_write_at)
        return real.write(handle, buffer, n / 2, put);
    return real.write(handle, buffer, n, put);
}

failure fake_platform::seek(int handle, std::int64_t offset, bool from_end, std::int64_t& position)
{
    if (failure kind = count("seek"); kind != failure::none)
        return kind;
    return real.seek(handle, offset, from_end, position);
}

failure fake_platform::truncate(int handle, std::int64_t size)
{
    if (failure kind = count("truncate"); kind != failure::none)
        return kind;
    return real.truncate(handle, size);
}

failure fake_platform::sync(int handle)
{
    if (failure kind = count("sync"); kind != failure::none)
        return kind;
    return real.sync(handle);
}

failure fake_platform::close(int handle)
{
    // The real descriptor is closed even when the call is made to fail.
    failure kind = count("close");
    // Without this a test that plans a close failure would leak the descriptor. The planned kind
    // then takes precedence over the real result.
    failure real_kind = real.close(handle);
    return kind != failure::none ? kind : real_kind;
}

failure fake_platform::set_permissions(int handle, unsigned permissions)
{
    if (failure kind = count("set_permissions"); kind != failure::none)
        return kind;
    return real.set_permissions(handle, permissions);
}

failure fake_platform::lock(int handle, int timeout_ms)
{
    if (failure kind = count("lock"); kind != failure::none)
        return kind;
    return real.lock(handle, timeout_ms);
}

failure fake_platform::read_lock_first_byte(int handle, int timeout_ms)
{
    if (failure kind = count("read_lock_first_byte"); kind != failure::none)
        return kind;
    return real.read_lock_first_byte(handle, timeout_ms);
}

failure fake_platform::status(const std::string& path, bool follow_links, file_status& st)
{
    if (failure kind = count("status"); kind != failure::none)
        return kind;
    return real.status(path, follow_links, st);
}

failure fake_platform::handle_status(int handle, file_status& st)
{
    if (failure kind = count("handle_status"); kind != failure::none)
        return kind;
    return real.handle_status(handle, st);
}

failure fake_platform::list_directory(const std::string& path, std::vector<std::string>& names)
{
    if (failure kind = count("list_directory"); kind != failure::none)
        return kind;
    return real.list_directory(path, names);
}

failure fake_platform::resolve_links(const std::string& path, std::string& resolved)
{
    if (failure kind = count("resolve_links"); kind != failure::none)
        return kind;
    return real.resolve_links(path, resolved);
}

failure fake_platform::rename(const std::string& from, const std::string& to)
{
    if (failure kind = count("rename"); kind != failure::none)
        return kind;
    return real.rename(from, to);
}

failure fake_platform::rename_no_replace(const std::string& from, const std::string& to)
{
    if (failure kind = count("rename_no_replace"); kind != failure::none)
        return kind;
    return real.rename_no_replace(from, to);
}

failure fake_platform::remove(const std::string& path)
{
    if (failure kind = count("remove"); kind != failure::none)
        return kind;
    return real.remove(path);
}

failure fake_platform::sync_directory(const std::string& path)
{
    if (failure kind = count("sync_directory"); kind != failure::none)
        return kind;
    return real.sync_directory(path);
}

failure fake_platform::current_directory(std::string& path)
{
    if (failure kind = count("current_directory"); kind != failure::none)
        return kind;
    return real.current_directory(path);
}

failure fake_platform::change_directory(const std::string& path)
{
    if (failure kind = count("change_directory"); kind != failure::none)
        return kind;
    return real.change_directory(path);
}

failure fake_platform::path_root(char drive, std::string& root)
{
    if (failure kind = count("path_root"); kind != failure::none)
        return kind;
    // A root set by the test stands in for the real one, drive by drive; drives without an entry
    // still ask the real platform. A planned failure comes before both.
    if (auto own = drive_roots.find(drive); own != drive_roots.end()) {
        root = own->second;
        return failure::none;
    }
    return real.path_root(drive, root);
}

failure fake_platform::drive_directory(char drive, std::string& path)
{
    if (failure kind = count("drive_directory"); kind != failure::none)
        return kind;
    if (auto own = drive_directories.find(drive); own != drive_directories.end()) {
        path = own->second;
        return failure::none;
    }
    return real.drive_directory(drive, path);
}

bool fake_platform::path_fits(const std::string& path)
{
    // The answer is a plain bool, so a planned failure of whatever kind reads as "does not fit",
    // and the real check is then skipped.
    return count("path_fits") == failure::none && real.path_fits(path);
}

bool fake_platform::environment(const char* name, std::string& value)
{
    // Counted for calls_of() alone: the result is dropped, so planning a failure for this name has
    // no effect.
    count("environment");
    return real.environment(name, value);
}

failure fake_platform::run(const std::string& program, const std::vector<std::string>& arguments,
                           int& exit_status)
{
    if (failure kind = count("run"); kind != failure::none)
        return kind;
    return real.run(program, arguments, exit_status);
}

void fake_platform::default_interpreter(const std::string& command, std::string& program,
                                        std::vector<std::string>& arguments)
{
    real.default_interpreter(command, program, arguments);
}

void fake_platform::exit_process(int status)
{
    count("exit_process");
    // Must not return, as its callers expect the process to be gone. Unlike std::exit, the throw
    // unwinds the stack, so destructors of local objects run on the way to run_stopping().
    throw process_exit{status};
}

bool fake_platform::is_terminal(int) { return terminal; }

void fake_platform::write_standard_output(const std::string& bytes) { standard_output += bytes; }

bool fake_platform::has_screen() { return native_screen ? real.has_screen() : screen; }

bool fake_platform::screen_takes_ansi() { return native_screen ? real.screen_takes_ansi() : ansi; }

void fake_platform::blank_screen(bool keep_bottom_row)
{
    if (native_screen)
        return real.blank_screen(keep_bottom_row);
    // Kept as words in call order, so a test can compare the whole sequence of blanking and cursor
    // changes.
    console_calls.push_back(keep_bottom_row ? "blank but the bottom row" : "blank");
}

void fake_platform::show_screen_cursor(bool shown)
{
    if (native_screen)
        return real.show_screen_cursor(shown);
    console_calls.push_back(shown ? "cursor shown" : "cursor hidden");
}

void fake_platform::write_screen(const std::string& bytes)
{
    if (native_screen)
        return real.write_screen(bytes);
    // Gathered apart from console_calls, so the order between written bytes and those calls is not
    // recorded.
    screen_bytes += bytes;
}

int fake_platform::screen_rows() { return native_screen ? real.screen_rows() : 25; }

// Returns at once even with native_screen set, so no test hangs waiting for a key.
void fake_platform::wait_key() { ++keys_waited; }

// Runs the body up to its exit_process() call and returns that status. A body that returns
// normally is a test failure and yields -1, since ADD_FAILURE records the failure without leaving
// the function.
int run_stopping(const std::function<void()>& body)
{
    int status = -1;
    try {
        body();
        ADD_FAILURE() << "the run did not end";
    } catch (const process_exit& exit) {
        status = exit.status;
    }
    // Reached after a stop and after a body that returned. An exception of another type is not
    // caught and skips this.
    reset_runtime();
    return status;
}

temp_directory::temp_directory()
{
    path = make_temporary_directory("duv-test");
    // Saved before the change, as the destructor needs it to go back. The working directory
    // belongs to the whole process, so nested objects must end in reverse order.
    previous = std::filesystem::current_path().string();
    std::filesystem::current_path(path);
}

temp_directory::~temp_directory()
{
    // With an error code these calls report failure without throwing a filesystem error, which in
    // a destructor would end the test program.
    std::error_code ignored;
    // Leaves the directory before deleting it, because some systems refuse to remove a current
    // directory.
    std::filesystem::current_path(previous, ignored);
    std::filesystem::remove_all(path, ignored);
}
