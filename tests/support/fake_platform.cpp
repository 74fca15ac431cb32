// The fault-injecting platform of the unit tests, and their temporary directory.
#include "fake_platform.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include <unistd.h>

#include "frame.h"

void fake_platform::fail_call(const std::string& call, int error, int nth)
{
    failures_[call][counts_[call] + nth] = error;
}

int fake_platform::calls_of(const std::string& call) const
{
    auto found = counts_.find(call);
    return found == counts_.end() ? 0 : found->second;
}

int fake_platform::count(const std::string& call)
{
    int n = ++counts_[call];
    auto failing = failures_.find(call);
    if (failing == failures_.end())
        return 0;
    auto error = failing->second.find(n);
    return error == failing->second.end() ? 0 : error->second;
}

int fake_platform::open(const std::string& path, open_how how, unsigned permissions, int& handle)
{
    if (int error = count("open"))
        return error;
    return real.open(path, how, permissions, handle);
}

int fake_platform::read(int handle, char* buffer, std::size_t n, std::size_t& got)
{
    if (int error = count("read"))
        return error;
    return real.read(handle, buffer, n, got);
}

int fake_platform::write(int handle, const char* buffer, std::size_t n, std::size_t& put)
{
    if (int error = count("write"))
        return error;
    if (short_write_at != 0 && calls_of("write") == short_write_at)
        return real.write(handle, buffer, n / 2, put);
    return real.write(handle, buffer, n, put);
}

int fake_platform::seek(int handle, std::int64_t offset, bool from_end, std::int64_t& position)
{
    if (int error = count("seek"))
        return error;
    return real.seek(handle, offset, from_end, position);
}

int fake_platform::truncate(int handle, std::int64_t size)
{
    if (int error = count("truncate"))
        return error;
    return real.truncate(handle, size);
}

int fake_platform::sync(int handle)
{
    if (int error = count("sync"))
        return error;
    return real.sync(handle);
}

int fake_platform::close(int handle)
{
    // The real descriptor is closed even when the call is made to fail.
    int error = count("close");
    int real_error = real.close(handle);
    return error ? error : real_error;
}

int fake_platform::set_permissions(int handle, unsigned permissions)
{
    if (int error = count("set_permissions"))
        return error;
    return real.set_permissions(handle, permissions);
}

int fake_platform::lock(int handle, int timeout_ms)
{
    if (int error = count("lock"))
        return error;
    return real.lock(handle, timeout_ms);
}

int fake_platform::status(const std::string& path, bool follow_links, file_status& st)
{
    if (int error = count("status"))
        return error;
    return real.status(path, follow_links, st);
}

int fake_platform::handle_status(int handle, file_status& st)
{
    if (int error = count("handle_status"))
        return error;
    return real.handle_status(handle, st);
}

int fake_platform::list_directory(const std::string& path, std::vector<std::string>& names)
{
    if (int error = count("list_directory"))
        return error;
    return real.list_directory(path, names);
}

int fake_platform::resolve_links(const std::string& path, std::string& resolved)
{
    if (int error = count("resolve_links"))
        return error;
    return real.resolve_links(path, resolved);
}

int fake_platform::rename(const std::string& from, const std::string& to)
{
    if (int error = count("rename"))
        return error;
    return real.rename(from, to);
}

int fake_platform::remove(const std::string& path)
{
    if (int error = count("remove"))
        return error;
    return real.remove(path);
}

int fake_platform::sync_directory(const std::string& path)
{
    if (int error = count("sync_directory"))
        return error;
    return real.sync_directory(path);
}

int fake_platform::current_directory(std::string& path)
{
    if (int error = count("current_directory"))
        return error;
    return real.current_directory(path);
}

int fake_platform::change_directory(const std::string& path)
{
    if (int error = count("change_directory"))
        return error;
    return real.change_directory(path);
}

bool fake_platform::environment(const char* name, std::string& value)
{
    count("environment");
    return real.environment(name, value);
}

int fake_platform::run(const std::string& program, const std::vector<std::string>& arguments,
                       int& exit_status)
{
    if (int error = count("run"))
        return error;
    return real.run(program, arguments, exit_status);
}

void fake_platform::exit_process(int status)
{
    count("exit_process");
    throw process_exit{status};
}

bool fake_platform::is_terminal(int) { return terminal; }

void fake_platform::write_standard_output(const std::string& bytes) { standard_output += bytes; }

bool fake_platform::has_screen() { return screen; }

void fake_platform::write_screen(const std::string& bytes) { screen_bytes += bytes; }

int fake_platform::screen_rows() { return 25; }

void fake_platform::wait_key() { ++keys_waited; }

int run_stopping(const std::function<void()>& body)
{
    int status = -1;
    try {
        body();
        ADD_FAILURE() << "the run did not end";
    } catch (const process_exit& exit) {
        status = exit.status;
    }
    reset_runtime();
    return status;
}

temp_directory::temp_directory()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "duv-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("no temporary directory");
    path = pattern;
    previous = std::filesystem::current_path().string();
    std::filesystem::current_path(path);
}

temp_directory::~temp_directory()
{
    std::error_code ignored;
    std::filesystem::current_path(previous, ignored);
    std::filesystem::remove_all(path, ignored);
}
