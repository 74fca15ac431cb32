// The in-memory platform: the tree, handles and locks, and the call record
// and fault that let a test fail or cut off any one call of a run.
#include "memory_platform.h"

#include <cerrno>
#include <algorithm>
#include <cstdlib>

#include "frame.h"

namespace {

const char* const call_names[] = {
    "open", "read", "write", "seek", "truncate", "sync", "close", "set_permissions", "lock",
    "status", "handle_status", "list_directory", "resolve_links", "rename", "remove",
    "sync_directory", "current_directory", "change_directory",
    "environment", "run", "exit_process",
    "is_terminal", "write_standard_output", "has_screen", "write_screen", "screen_rows", "wait_key",
};

bool can_read(open_how how) { return how == open_how::read || how == open_how::read_write || how == open_how::lock; }
bool can_write(open_how how) { return how != open_how::read; }

}  // namespace

const char* call_name(memory_call call) { return call_names[static_cast<int>(call)]; }

memory_platform::memory_platform() : root_(new_node(true, 0755)) {}

std::shared_ptr<memory_node> memory_platform::new_node(bool directory, unsigned permissions)
{
    auto node = std::make_shared<memory_node>();
    node->directory = directory;
    node->permissions = permissions;
    node->inode = next_inode_++;
    return node;
}

// ---- the tree ---------------------------------------------------------------

std::vector<std::string> memory_platform::parts_of(const std::string& path) const
{
    std::string full = !path.empty() && path[0] == '/' ? path : current + "/" + path;
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= full.size()) {
        std::size_t end = full.find('/', start);
        if (end == std::string::npos)
            end = full.size();
        std::string part = full.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    return parts;
}

int memory_platform::parent_of(const std::vector<std::string>& parts,
                               std::shared_ptr<memory_node>& parent) const
{
    std::shared_ptr<memory_node> node = root_;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        auto found = node->entries.find(parts[i]);
        if (found == node->entries.end())
            return ENOENT;
        node = found->second;
        if (!node->directory)
            return ENOTDIR;
    }
    parent = node;
    return 0;
}

int memory_platform::lookup(const std::string& path, std::shared_ptr<memory_node>& node) const
{
    std::vector<std::string> parts = parts_of(path);
    if (parts.empty()) {
        node = root_;
        return 0;
    }
    std::shared_ptr<memory_node> parent;
    if (int error = parent_of(parts, parent))
        return error;
    auto found = parent->entries.find(parts.back());
    if (found == parent->entries.end())
        return ENOENT;
    node = found->second;
    return 0;
}

std::shared_ptr<memory_node> memory_platform::find(const std::string& path) const
{
    std::shared_ptr<memory_node> node;
    return lookup(path, node) == 0 ? node : nullptr;
}

std::shared_ptr<memory_node> memory_platform::ensure_directory(const std::vector<std::string>& parts)
{
    std::shared_ptr<memory_node> node = root_;
    for (const std::string& part : parts) {
        auto& entry = node->entries[part];
        if (!entry)
            entry = new_node(true, 0755);
        node = entry;
    }
    return node;
}

void memory_platform::make_directory(const std::string& path, unsigned permissions)
{
    ensure_directory(parts_of(path))->permissions = permissions;
}

void memory_platform::put_file(const std::string& path, const std::string& bytes, unsigned permissions)
{
    std::vector<std::string> parts = parts_of(path);
    std::string name = parts.back();
    parts.pop_back();
    auto& entry = ensure_directory(parts)->entries[name];
    entry = new_node(false, permissions);
    entry->data = bytes;
}

bool memory_platform::has_file(const std::string& path) const
{
    auto node = find(path);
    return node && !node->directory;
}

std::string memory_platform::file(const std::string& path) const
{
    auto node = find(path);
    return node && !node->directory ? node->data : std::string();
}

std::map<std::string, std::string> memory_platform::files() const
{
    std::map<std::string, std::string> all;
    std::function<void(const memory_node&, const std::string&)> walk = [&](const memory_node& node,
                                                                            const std::string& path) {
        for (const auto& [name, child] : node.entries) {
            std::string child_path = path + "/" + name;
            if (child->directory)
                walk(*child, child_path);
            else
                all[child_path] = child->data;
        }
    };
    walk(*root_, "");
    return all;
}

// ---- the record and the fault ---------------------------------------------

void memory_platform::fail_call(memory_call call, int error, int nth)
{
    failures_[call][counts_[call] + nth] = error;
}

int memory_platform::enter(memory_call call, const std::string& path, open_how how, bool wrote)
{
    ++calls;
    if (recording)
        record.push_back({call, path, how, wrote});
    if (!failures_.empty()) {
        long n = ++counts_[call];
        auto failing = failures_.find(call);
        if (failing != failures_.end()) {
            auto error = failing->second.find(n);
            if (error != failing->second.end())
                return error->second;
        }
    }
    if (fault.kind == memory_fault::none || fault.call != calls)
        return 0;
    if (fault.kind == memory_fault::crash)
        throw memory_crash{};
    return fault.kind == memory_fault::fail ? fault.error : 0;
}

int memory_platform::enter_handle(memory_call call, int handle)
{
    open_handle* file = handle_of(handle);
    return file ? enter(call, file->path, file->how, file->wrote) : enter(call);
}

memory_platform::open_handle* memory_platform::handle_of(int handle)
{
    auto found = handles_.find(handle);
    return found == handles_.end() ? nullptr : &found->second;
}

void memory_platform::forget_handles()
{
    for (auto& [handle, file] : handles_)
        if (file.node->locked_by == handle)
            file.node->locked_by = -1;
    handles_.clear();
}

// ---- files ------------------------------------------------------------------

int memory_platform::noted(int result)
{
    if (recording && !record.empty())
        record.back().result = result;
    return result;
}

int memory_platform::open(const std::string& path, open_how how, unsigned permissions, int& handle)
{
    if (int error = enter(memory_call::open, path, how))
        return error;
    return noted(open_now(path, how, permissions, handle));
}

int memory_platform::open_now(const std::string& path, open_how how, unsigned permissions, int& handle)
{
    std::vector<std::string> parts = parts_of(path);
    std::shared_ptr<memory_node> node;
    if (parts.empty()) {
        node = root_;
    } else {
        std::shared_ptr<memory_node> parent;
        if (int error = parent_of(parts, parent))
            return error;
        auto found = parent->entries.find(parts.back());
        bool creates = how == open_how::create || how == open_how::replace || how == open_how::lock;
        if (found == parent->entries.end()) {
            if (!creates)
                return ENOENT;
            if (!(parent->permissions & 0200))
                return EACCES;
            node = new_node(false, permissions & ~umask & 07777);
            parent->entries[parts.back()] = node;
        } else {
            if (how == open_how::create)
                return EEXIST;
            node = found->second;
        }
    }
    if (node->directory && can_write(how))
        return EISDIR;
    if ((can_read(how) && !(node->permissions & 0400)) || (can_write(how) && !(node->permissions & 0200)))
        return EACCES;
    if (how == open_how::replace)
        node->data.clear();
    handle = next_handle_++;
    handles_[handle] = open_handle{node, path, how};
    return 0;
}

int memory_platform::read(int handle, char* buffer, std::size_t count, std::size_t& got)
{
    if (int error = enter_handle(memory_call::read, handle))
        return error;
    open_handle* file = handle_of(handle);
    if (!file || !can_read(file->how))
        return EBADF;
    if (file->node->directory)
        return EISDIR;
    const std::string& data = file->node->data;
    std::size_t at = static_cast<std::size_t>(file->position);
    got = at >= data.size() ? 0 : std::min(count, data.size() - at);
    data.copy(buffer, got, at);
    file->position += static_cast<std::int64_t>(got);
    return 0;
}

int memory_platform::write(int handle, const char* buffer, std::size_t count, std::size_t& put)
{
    if (int error = enter_handle(memory_call::write, handle))
        return error;
    open_handle* file = handle_of(handle);
    if (!file || !can_write(file->how))
        return EBADF;
    if (fault.kind == memory_fault::short_write && fault.call == calls)
        count /= 2;
    std::string& data = file->node->data;
    std::size_t at = static_cast<std::size_t>(file->position);
    if (data.size() < at + count)
        data.resize(at + count);
    data.replace(at, count, buffer, count);
    file->position += static_cast<std::int64_t>(count);
    file->wrote = true;
    put = count;
    return 0;
}

int memory_platform::seek(int handle, std::int64_t offset, bool from_end, std::int64_t& position)
{
    if (int error = enter_handle(memory_call::seek, handle))
        return error;
    open_handle* file = handle_of(handle);
    if (!file)
        return EBADF;
    std::int64_t at = from_end ? static_cast<std::int64_t>(file->node->data.size()) + offset : offset;
    if (at < 0)
        return EINVAL;
    file->position = position = at;
    return 0;
}

int memory_platform::truncate(int handle, std::int64_t size)
{
    if (int error = enter_handle(memory_call::truncate, handle))
        return error;
    open_handle* file = handle_of(handle);
    if (!file || !can_write(file->how))
        return EBADF;
    if (size < 0)
        return EINVAL;
    file->node->data.resize(static_cast<std::size_t>(size));
    file->wrote = true;
    return 0;
}

int memory_platform::sync(int handle)
{
    if (int error = enter_handle(memory_call::sync, handle))
        return error;
    return handle_of(handle) ? 0 : EBADF;
}

int memory_platform::close(int handle)
{
    // The handle is gone even when the close reports a failure, as on POSIX.
    int error = enter_handle(memory_call::close, handle);
    open_handle* file = handle_of(handle);
    if (!file)
        return error ? error : EBADF;
    if (file->node->locked_by == handle)
        file->node->locked_by = -1;
    handles_.erase(handle);
    return error;
}

int memory_platform::set_permissions(int handle, unsigned permissions)
{
    if (int error = enter_handle(memory_call::set_permissions, handle))
        return error;
    open_handle* file = handle_of(handle);
    if (!file)
        return EBADF;
    file->node->permissions = permissions & 07777;
    return 0;
}

int memory_platform::lock(int handle, int)
{
    if (int error = enter_handle(memory_call::lock, handle))
        return error;
    open_handle* file = handle_of(handle);
    if (!file)
        return EBADF;
    // One thread: a lock held elsewhere is never let go while this one waits.
    if (locks_busy || (file->node->locked_by >= 0 && file->node->locked_by != handle))
        return EWOULDBLOCK;
    file->node->locked_by = handle;
    return 0;
}

// ---- names and directories ----------------------------------------------

int memory_platform::status(const std::string& path, bool, file_status& status)
{
    if (int error = enter(memory_call::status, path))
        return error;
    std::shared_ptr<memory_node> node;
    if (int error = lookup(path, node))
        return noted(error);
    status = file_status{};
    status.is_directory = node->directory;
    status.permissions = node->permissions;
    status.device = 1;
    status.inode = node->inode;
    status.size = static_cast<std::int64_t>(node->data.size());
    return 0;
}

int memory_platform::handle_status(int handle, file_status& status)
{
    if (int error = enter_handle(memory_call::handle_status, handle))
        return error;
    open_handle* file = handle_of(handle);
    if (!file)
        return EBADF;
    status = file_status{};
    status.is_directory = file->node->directory;
    status.permissions = file->node->permissions;
    status.device = 1;
    status.inode = file->node->inode;
    status.size = static_cast<std::int64_t>(file->node->data.size());
    return 0;
}

int memory_platform::list_directory(const std::string& path, std::vector<std::string>& names)
{
    if (int error = enter(memory_call::list_directory, path))
        return error;
    std::shared_ptr<memory_node> node;
    if (int error = lookup(path, node))
        return error;
    if (!node->directory)
        return ENOTDIR;
    if (!(node->permissions & 0400))
        return EACCES;
    names = {".", ".."};
    for (const auto& entry : node->entries)
        names.push_back(entry.first);
    return 0;
}

int memory_platform::resolve_links(const std::string& path, std::string& resolved)
{
    if (int error = enter(memory_call::resolve_links, path))
        return error;
    std::shared_ptr<memory_node> node;
    if (int error = lookup(path, node))
        return error;
    resolved.clear();
    for (const std::string& part : parts_of(path))
        resolved += "/" + part;
    if (resolved.empty())
        resolved = "/";
    return 0;
}

int memory_platform::rename(const std::string& from, const std::string& to)
{
    if (int error = enter(memory_call::rename, from))
        return error;
    std::vector<std::string> from_parts = parts_of(from), to_parts = parts_of(to);
    std::shared_ptr<memory_node> from_parent, to_parent;
    if (from_parts.empty() || to_parts.empty())
        return EBUSY;
    if (int error = parent_of(from_parts, from_parent))
        return error;
    if (int error = parent_of(to_parts, to_parent))
        return error;
    auto moving = from_parent->entries.find(from_parts.back());
    if (moving == from_parent->entries.end())
        return ENOENT;
    if (!(from_parent->permissions & 0200) || !(to_parent->permissions & 0200))
        return EACCES;
    std::shared_ptr<memory_node> node = moving->second;
    auto replaced = to_parent->entries.find(to_parts.back());
    if (replaced != to_parent->entries.end()) {
        if (replaced->second == node)
            return 0;
        if (replaced->second->directory && !node->directory)
            return EISDIR;
        if (!replaced->second->directory && node->directory)
            return ENOTDIR;
        if (replaced->second->directory && !replaced->second->entries.empty())
            return ENOTEMPTY;
    }
    from_parent->entries.erase(moving);
    to_parent->entries[to_parts.back()] = node;
    return 0;
}

int memory_platform::remove(const std::string& path)
{
    if (int error = enter(memory_call::remove, path))
        return error;
    std::vector<std::string> parts = parts_of(path);
    std::shared_ptr<memory_node> parent;
    if (parts.empty())
        return EISDIR;
    if (int error = parent_of(parts, parent))
        return error;
    auto found = parent->entries.find(parts.back());
    if (found == parent->entries.end())
        return ENOENT;
    if (found->second->directory)
        return EISDIR;
    if (!(parent->permissions & 0200))
        return EACCES;
    parent->entries.erase(found);
    return 0;
}

int memory_platform::sync_directory(const std::string& path)
{
    if (int error = enter(memory_call::sync_directory, path))
        return error;
    std::shared_ptr<memory_node> node;
    if (int error = lookup(path, node))
        return error;
    return node->directory ? 0 : ENOTDIR;
}

int memory_platform::current_directory(std::string& path)
{
    if (int error = enter(memory_call::current_directory))
        return error;
    path = current;
    return 0;
}

int memory_platform::change_directory(const std::string& path)
{
    if (int error = enter(memory_call::change_directory, path))
        return error;
    std::shared_ptr<memory_node> node;
    if (int error = lookup(path, node))
        return error;
    if (!node->directory)
        return ENOTDIR;
    std::string joined;
    for (const std::string& part : parts_of(path))
        joined += "/" + part;
    current = joined.empty() ? "/" : joined;
    return 0;
}

// ---- processes and the console ------------------------------------------

bool memory_platform::environment(const char* name, std::string& value)
{
    enter(memory_call::environment);
    auto found = variables.find(name);
    if (found == variables.end())
        return false;
    value = found->second;
    return true;
}

int memory_platform::run(const std::string&, const std::vector<std::string>&, int&)
{
    if (int error = enter(memory_call::run))
        return error;
    return ENOENT;  // no programs to start in memory
}

void memory_platform::exit_process(int status)
{
    enter(memory_call::exit_process);
    throw process_exit{status};
}

bool memory_platform::is_terminal(int)
{
    enter(memory_call::is_terminal);
    return false;
}

void memory_platform::write_standard_output(const std::string& bytes)
{
    enter(memory_call::write_standard_output);
    standard_output += bytes;
}

bool memory_platform::has_screen()
{
    enter(memory_call::has_screen);
    return false;
}

void memory_platform::write_screen(const std::string&) { enter(memory_call::write_screen); }

int memory_platform::screen_rows()
{
    enter(memory_call::screen_rows);
    return 0;
}

void memory_platform::wait_key() { enter(memory_call::wait_key); }

// ---- running ------------------------------------------------------------

run_outcome run_in_memory(memory_platform& disk, const std::function<void()>& body)
{
    run_outcome outcome;
    {
        scoped_platform use(disk);
        try {
            body();
            std::abort();  // a run always ends through the platform
        } catch (const process_exit& exit) {
            outcome.status = exit.status;
        } catch (const memory_crash&) {
            outcome.crashed = true;
            disk.forget_handles();
        }
    }
    reset_runtime();
    return outcome;
}
