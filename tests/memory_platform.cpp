// The in-memory platform: the tree, handles and locks, and the call record
// and fault that let a test fail or cut off any one call of a run.
#include "memory_platform.h"

#include <algorithm>
#include <cstdlib>

#include "frame.h"
#include "names.h"

namespace {

// Indexed by the numeric value of memory_call, so the names must stand in the enumerators' order.
// A call added in the middle of the enum needs its name at the same place here, or every later
// call is reported under a wrong name.
const char* const call_names[] = {
    "open", "read", "write", "seek", "truncate", "sync", "close", "set_permissions", "lock", "read_lock",
    "status", "handle_status", "list_directory", "resolve_links", "rename", "rename_no_replace", "remove",
    "sync_directory", "current_directory", "change_directory",
    "environment", "run", "exit_process",
    "is_terminal", "write_standard_output", "has_screen", "write_screen", "screen_rows", "wait_key",
};

// A handle opened with `lock` passes both tests. `create` and `replace` pass only can_write, so a
// read through such a handle gives failure::other.
bool can_read(open_how how) { return how == open_how::read || how == open_how::read_write || how == open_how::lock; }
bool can_write(open_how how) { return how != open_how::read; }

}  // namespace

const char* call_name(memory_call call) { return call_names[static_cast<int>(call)]; }

memory_platform::memory_platform()
{
    root_ = new_node(true, 0755);
    // No directory entry names the root, so its one link is counted by hand.
    root_->links = 1;
    // The subscript alone inserts an empty entry map. for_each_power_cut_disk tells a directory
    // from a file by whether its inode has such a map, so even an empty directory needs one.
    on_disk.durable.directories[root_->inode];
}

// Inode numbers only go up and are not reused. nodes_ shares ownership, so a node outlives its
// last name and handle; a power cut may bring a removed file back, and its permissions are then
// looked up there.
std::shared_ptr<memory_node> memory_platform::new_node(bool directory, unsigned permissions)
{
    auto node = std::make_shared<memory_node>();
    node->directory = directory;
    node->permissions = permissions;
    node->inode = next_inode_++;
    nodes_[node->inode] = node;
    return node;
}

// ---- the tree ---------------------------------------------------------------

std::vector<std::string> memory_platform::parts_of(const std::string& path) const
{
    // Works on the text alone, before any lookup. With `current` "/a/b", the path "../c//d"
    // becomes "/a/b/../c//d" and gives {a, c, d}: ".." drops b and the empty part is skipped. An
    // empty path gives the current directory, and ".." at the root stays at the root.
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
        // At the last part `end` is the full size, so this steps one past it and ends the loop,
        // which would otherwise run for ever on an empty tail.
        start = end + 1;
    }
    return parts;
}

// Walks all parts but the last, which is neither looked up nor required to exist; callers do that
// themselves. A missing directory on the way gives not_found, a file in a directory's place
// path_not_found, and `parent` is set only on success. One part, or none, gives the root.
failure memory_platform::parent_of(const std::vector<std::string>& parts,
                               std::shared_ptr<memory_node>& parent) const
{
    std::shared_ptr<memory_node> node = root_;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        auto found = node->entries.find(parts[i]);
        if (found == node->entries.end())
            return failure::not_found;
        node = found->second;
        if (!node->directory)
            return failure::path_not_found;
    }
    parent = node;
    return failure::none;
}

failure memory_platform::lookup(const std::string& path, std::shared_ptr<memory_node>& node) const
{
    std::vector<std::string> parts = parts_of(path);
    // The root has no name in any directory, so the search by last part below cannot find it.
    if (parts.empty()) {
        node = root_;
        return failure::none;
    }
    std::shared_ptr<memory_node> parent;
    if (failure kind = parent_of(parts, parent); kind != failure::none)
        return kind;
    auto found = parent->entries.find(parts.back());
    if (found == parent->entries.end())
        return failure::not_found;
    node = found->second;
    return failure::none;
}

// Reads the tree without enter, so the lookup is neither counted, recorded nor failed.
std::shared_ptr<memory_node> memory_platform::find(const std::string& path) const
{
    std::shared_ptr<memory_node> node;
    return lookup(path, node) == failure::none ? node : nullptr;
}

// Makes the missing directories for a test's setup. They go straight into the durable state with
// nothing pending, so every power cut state already has them.
std::shared_ptr<memory_node> memory_platform::ensure_directory(const std::vector<std::string>& parts)
{
    std::shared_ptr<memory_node> node = root_;
    for (const std::string& part : parts) {
        // The subscript inserts a null pointer for a missing name, and the block below fills it at
        // once through the reference.
        auto& entry = node->entries[part];
        if (!entry) {
            entry = new_node(true, 0755);
            entry->links = 1;
            on_disk.durable.directories[entry->inode];
            on_disk.durable.directories[node->inode][part] = entry->inode;
        }
        node = entry;
    }
    return node;
}

void memory_platform::make_directory(const std::string& path, unsigned permissions)
{
    // Only the last directory gets these permissions, even if it was there before; the ones made
    // on the way get 0755. The umask plays no part.
    ensure_directory(parts_of(path))->permissions = permissions;
}

// Puts a file in place as if it had long been on the disk: durable at once, nothing pending, no
// call recorded. The path must name something below the root, since the last part is taken
// unchecked.
void memory_platform::put_file(const std::string& path, const std::string& bytes, unsigned permissions)
{
    std::vector<std::string> parts = parts_of(path);
    std::string name = parts.back();
    parts.pop_back();
    std::shared_ptr<memory_node> directory = ensure_directory(parts);
    auto& entry = directory->entries[name];
    if (entry)
        --entry->links;
    // A new node is made even where the name exists, so open handles and other hard links of the
    // old file keep the old bytes.
    entry = new_node(false, permissions);
    entry->data = bytes;
    entry->links = 1;
    on_disk.durable.directories[directory->inode][name] = entry->inode;
    on_disk.durable.files[entry->inode] = bytes;
}

// Gives one node a second name, so bytes written through either name show under both and `links`
// goes from 1 to 2. `existing` must be there, as its node is used without a check.
void memory_platform::link(const std::string& existing, const std::string& path)
{
    std::shared_ptr<memory_node> node = find(existing);
    std::vector<std::string> parts = parts_of(path);
    std::string name = parts.back();
    parts.pop_back();
    std::shared_ptr<memory_node> directory = ensure_directory(parts);
    directory->entries[name] = node;
    ++node->links;
    on_disk.durable.directories[directory->inode][name] = node->inode;
}

// Takes a name away behind the program's back: no call, nothing pending, gone from the durable
// state too. A path that is not there is ignored.
void memory_platform::erase(const std::string& path)
{
    std::vector<std::string> parts = parts_of(path);
    std::shared_ptr<memory_node> parent;
    if (parts.empty() || parent_of(parts, parent) != failure::none)
        return;
    auto found = parent->entries.find(parts.back());
    if (found == parent->entries.end())
        return;
    --found->second->links;
    parent->entries.erase(found);
    // The name comes from `parts` because the entry that `found` pointed to no longer exists.
    on_disk.durable.directories[parent->inode].erase(parts.back());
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

// Full paths to bytes. A file with two names appears under both, and an empty directory leaves no
// trace.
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

void memory_platform::fail_call(memory_call call, failure kind, int nth)
{
    // `nth` counts from now, with 1 as the next call of this kind. If three writes have been
    // counted, fail_call with 2 stores the failure under 5, and the write after next gets it.
    // Several failures may be set for one kind.
    failures_[call][counts_[call] + nth] = kind;
}

// The gate that platform calls pass before they touch the tree, so a call that fails or crashes
// here has had no effect. The call is counted and recorded first, which leaves a failed or crashed
// one in the record too.
failure memory_platform::enter(memory_call call, const std::string& path, open_how how, bool wrote)
{
    ++calls;
    if (recording)
        record.push_back({call, path, how, wrote});
    // The hook runs before the caller looks at the tree, so what it changes there is seen by this
    // very call, as if another process had got in first.
    if (meanwhile)
        meanwhile(call, path);
    if (!failures_.empty()) {
        // Counted only while some failure is set. That is enough because fail_call stores its
        // numbers relative to this count. A failure found here returns before `fault` is
        // considered, so it wins when both fall on one call.
        long n = ++counts_[call];
        auto failing = failures_.find(call);
        if (failing != failures_.end()) {
            auto kind = failing->second.find(n);
            if (kind != failing->second.end())
                return kind->second;
        }
    }
    // `fault.call` is compared with the number of the call among all kinds, starting at 1.
    if (fault.kind == memory_fault::none || fault.call != calls)
        return failure::none;
    // Unwinds through the program under test up to run_in_memory, which catches it.
    if (fault.kind == memory_fault::crash)
        throw memory_crash{};
    // A short write passes as a success here; write itself then halves its count.
    return fault.kind == memory_fault::fail ? fault.error : failure::none;
}

failure memory_platform::enter_handle(memory_call call, int handle)
{
    open_handle* file = handle_of(handle);
    // A handle that is not open still counts as a call, recorded without a path. The calling
    // method then finds no handle and reports failure::other.
    return file ? enter(call, file->path, file->how, file->wrote) : enter(call);
}

memory_platform::open_handle* memory_platform::handle_of(int handle)
{
    auto found = handles_.find(handle);
    return found == handles_.end() ? nullptr : &found->second;
}

// What the end of a process does to its handles: locks they hold are let go and the handles
// vanish, while the bytes already written stay in the tree.
void memory_platform::forget_handles()
{
    for (auto& [handle, file] : handles_)
        if (file.node->locked_by == handle)
            file.node->locked_by = -1;
    handles_.clear();
}

// ---- files ------------------------------------------------------------------

void memory_platform::changed()
{
    // `changes` counts what alters the tree or the set of states a power cut may leave. The last
    // record is the call in progress, because enter put it there, so this must run after enter.
    ++changes;
    if (recording && !record.empty())
        record.back().changed = true;
}

// Queues a change for the disk. The callers have already made it in the tree, so the program sees
// it at once while a power cut may still lose it.
void memory_platform::pend(pending_operation operation)
{
    on_disk.pending.push_back(std::move(operation));
    changed();
}

// Hands its argument back so that it can wrap a return value. Used by open and status, whose own
// results then show in the record.
failure memory_platform::noted(failure result)
{
    if (recording && !record.empty())
        record.back().result = result;
    return result;
}

failure memory_platform::open(const std::string& path, open_how how, unsigned permissions, int& handle)
{
    if (failure kind = enter(memory_call::open, path, how); kind != failure::none)
        return kind;
    return noted(open_now(path, how, permissions, handle));
}

// The open itself, after enter has let the call through. `handle` is set only on success.
failure memory_platform::open_now(const std::string& path, open_how how, unsigned permissions, int& handle)
{
    std::vector<std::string> parts = parts_of(path);
    std::shared_ptr<memory_node> node;
    if (parts.empty()) {
        node = root_;
    } else {
        std::shared_ptr<memory_node> parent;
        if (failure kind = parent_of(parts, parent); kind != failure::none)
            return kind;
        auto found = parent->entries.find(parts.back());
        // `read` and `read_write` need a file that is there. `create` refuses one, `replace`
        // empties it, and `lock` opens it with its bytes kept, or makes it.
        bool creates = how == open_how::create || how == open_how::replace || how == open_how::lock;
        if (found == parent->entries.end()) {
            if (!creates)
                return failure::not_found;
            // Only a new name needs write permission on the directory; opening an existing file
            // does not look at it.
            if (!(parent->permissions & 0200))
                return failure::access_denied;
            // For example, 0666 with a umask of 022 gives 0644.
            node = new_node(false, permissions & ~umask & 07777);
            node->links = 1;
            parent->entries[parts.back()] = node;
            // The new name waits for the sync of the directory, not of the file, so a file that
            // was synced can still lose its name in a power cut.
            pend(created(parent->inode, parts.back(), node->inode));
        } else {
            if (how == open_how::create)
                return failure::already_exists;
            node = found->second;
        }
    }
    // A directory can be opened for reading only. Such a handle serves sync and handle_status,
    // while read refuses it.
    if (node->directory && can_write(how))
        return failure::access_denied;
    // Only the owner's bits are looked at.
    if ((can_read(how) && !(node->permissions & 0400)) || (can_write(how) && !(node->permissions & 0200)))
        return failure::access_denied;
    // Comes after the permission checks, so a refused open leaves the bytes alone. A file that is
    // already empty has nothing to change and leaves nothing pending.
    if (how == open_how::replace && !node->data.empty()) {
        node->data.clear();
        pend(truncated(node->inode, 0));
    }
    // Numbers are not reused, so a closed handle is not mistaken for a later one.
    handle = next_handle_++;
    handles_[handle] = open_handle{node, path, how};
    return failure::none;
}

failure memory_platform::read(int handle, char* buffer, std::size_t count, std::size_t& got)
{
    if (failure kind = enter_handle(memory_call::read, handle); kind != failure::none)
        return kind;
    open_handle* file = handle_of(handle);
    if (!file || !can_read(file->how))
        return failure::other;
    if (file->node->directory)
        return failure::access_denied;
    const std::string& data = file->node->data;
    std::size_t at = static_cast<std::size_t>(file->position);
    // With 10 bytes, position 7 and count 8, this gives min(8, 3) = 3 and the position moves to
    // 10. The next read gets 0 with failure::none, which is the end of the file; so does a
    // position past the end, and there the subtraction is not reached.
    got = at >= data.size() ? 0 : std::min(count, data.size() - at);
    data.copy(buffer, got, at);
    file->position += static_cast<std::int64_t>(got);
    return failure::none;
}

failure memory_platform::write(int handle, const char* buffer, std::size_t count, std::size_t& put)
{
    if (failure kind = enter_handle(memory_call::write, handle); kind != failure::none)
        return kind;
    open_handle* file = handle_of(handle);
    if (!file || !can_write(file->how))
        return failure::other;
    // Half of the bytes, rounded down, are written and reported through `put` as a success: 7
    // becomes 3, and 1 becomes 0. The caller has to compare `put` with what it asked for.
    if (fault.kind == memory_fault::short_write && fault.call == calls)
        count /= 2;
    std::string& data = file->node->data;
    std::size_t at = static_cast<std::size_t>(file->position);
    // A seek past the end leaves a gap that is filled with zero bytes. With 4 bytes, position 6
    // and count 3 the file grows to 9, and bytes 4 and 5 are zero.
    if (data.size() < at + count)
        data.resize(at + count);
    // Both lengths are `count`, so bytes are overwritten in place and those behind them do not
    // shift.
    data.replace(at, count, buffer, count);
    // Must come before the position moves on, as the pending write needs the offset where it
    // began.
    if (count > 0)
        pend(written(file->node->inode, file->position, std::string(buffer, count)));
    file->position += static_cast<std::int64_t>(count);
    // enter_handle passes this on, so the record of a later call, such as the close, tells whether
    // the handle had written.
    file->wrote = true;
    put = count;
    return failure::none;
}

failure memory_platform::seek(int handle, std::int64_t offset, bool from_end, std::int64_t& position)
{
    if (failure kind = enter_handle(memory_call::seek, handle); kind != failure::none)
        return kind;
    open_handle* file = handle_of(handle);
    if (!file)
        return failure::other;
    // With 10 bytes, an offset of -4 from the end gives 6. A result past the end is allowed and
    // does not grow the file until something is written there; a negative one fails and leaves the
    // position as it was.
    std::int64_t at = from_end ? static_cast<std::int64_t>(file->node->data.size()) + offset : offset;
    if (at < 0)
        return failure::other;
    file->position = position = at;
    return failure::none;
}

failure memory_platform::truncate(int handle, std::int64_t size)
{
    if (failure kind = enter_handle(memory_call::truncate, handle); kind != failure::none)
        return kind;
    open_handle* file = handle_of(handle);
    if (!file || !can_write(file->how))
        return failure::other;
    if (size < 0)
        return failure::other;
    // Also grows a file, with zero bytes. The position stays, so it may lie past the new end.
    file->node->data.resize(static_cast<std::size_t>(size));
    pend(truncated(file->node->inode, size));
    file->wrote = true;
    return failure::none;
}

failure memory_platform::sync(int handle)
{
    if (failure kind = enter_handle(memory_call::sync, handle); kind != failure::none)
        return kind;
    open_handle* file = handle_of(handle);
    if (!file)
        return failure::other;
    // The tree does not change, but a power cut can now leave fewer states, so it counts as a
    // change. A sync with nothing pending does not.
    if (on_disk.sync(file->node->inode))
        changed();
    return failure::none;
}

failure memory_platform::close(int handle)
{
    // The handle is gone even when the close reports a failure, as on POSIX.
    failure kind = enter_handle(memory_call::close, handle);
    open_handle* file = handle_of(handle);
    if (!file)
        return kind != failure::none ? kind : failure::other;
    // Only the handle that took the lock frees it; closing another handle of the same file leaves
    // the lock held.
    if (file->node->locked_by == handle)
        file->node->locked_by = -1;
    handles_.erase(handle);
    return kind;
}

failure memory_platform::set_permissions(int handle, unsigned permissions)
{
    if (failure kind = enter_handle(memory_call::set_permissions, handle); kind != failure::none)
        return kind;
    open_handle* file = handle_of(handle);
    if (!file)
        return failure::other;
    // A file's bits are checked when it is opened, so handles already open go on working. The
    // umask is not applied.
    file->node->permissions = permissions & 07777;
    changed();
    return failure::none;
}

failure memory_platform::lock(int handle, int)
{
    if (failure kind = enter_handle(memory_call::lock, handle); kind != failure::none)
        return kind;
    open_handle* file = handle_of(handle);
    if (!file)
        return failure::other;
    // One thread: a lock held elsewhere is never let go while this one waits.
    if (locks_busy || (file->node->locked_by >= 0 && file->node->locked_by != handle))
        return failure::sharing_violation;
    // -1 means free. A handle that already holds the lock gets it again without failing.
    file->node->locked_by = handle;
    return failure::none;
}

// ---- names and directories ----------------------------------------------

failure memory_platform::status(const std::string& path, bool, file_status& status)
{
    if (failure kind = enter(memory_call::status, path); kind != failure::none)
        return kind;
    std::shared_ptr<memory_node> node;
    // A failed lookup is noted in the record, which lets a test tell a probe for a missing name
    // from a hit.
    if (failure kind = lookup(path, node); kind != failure::none)
        return noted(kind);
    // Clears what the caller's structure held before, so fields not set below have their defaults.
    status = file_status{};
    status.is_directory = node->directory;
    status.permissions = node->permissions;
    // The whole tree is one device, so two paths are the same file exactly when their inodes
    // match.
    status.device = 1;
    status.inode = node->inode;
    status.links = node->links;
    status.size = static_cast<std::int64_t>(node->data.size());
    return failure::none;
}

// Goes by the node and not by the path, so it still works after the file was renamed, replaced or
// removed. With its last name gone, `links` is 0.
failure memory_platform::handle_status(int handle, file_status& status)
{
    if (failure kind = enter_handle(memory_call::handle_status, handle); kind != failure::none)
        return kind;
    open_handle* file = handle_of(handle);
    if (!file)
        return failure::other;
    status = file_status{};
    status.is_directory = file->node->directory;
    status.permissions = file->node->permissions;
    status.device = 1;
    status.inode = file->node->inode;
    status.links = file->node->links;
    status.size = static_cast<std::int64_t>(file->node->data.size());
    return failure::none;
}

failure memory_platform::list_directory(const std::string& path, std::vector<std::string>& names)
{
    if (failure kind = enter(memory_call::list_directory, path); kind != failure::none)
        return kind;
    std::shared_ptr<memory_node> node;
    if (failure kind = lookup(path, node); kind != failure::none)
        return kind;
    if (!node->directory)
        return failure::path_not_found;
    if (!(node->permissions & 0400))
        return failure::access_denied;
    // The tree does not store these two, but callers get them as from a real directory and have to
    // skip them. The assignment also drops what `names` held.
    names = {".", ".."};
    for (const auto& entry : node->entries)
        names.push_back(entry.first);
    return failure::none;
}

failure memory_platform::resolve_links(const std::string& path, std::string& resolved)
{
    if (failure kind = enter(memory_call::resolve_links, path); kind != failure::none)
        return kind;
    std::shared_ptr<memory_node> node;
    if (failure kind = lookup(path, node); kind != failure::none)
        return kind;
    resolved.clear();
    // The tree has no symbolic links, so once the path is known to exist, resolving it is only
    // tidying its text. From "/w", the path "../a/./b" gives "/a/b".
    for (const std::string& part : parts_of(path))
        resolved += "/" + part;
    if (resolved.empty())
        resolved = "/";
    return failure::none;
}

failure memory_platform::read_lock_first_byte(int handle, int)
{
    if (failure kind = enter_handle(memory_call::read_lock, handle); kind != failure::none)
        return kind;
    open_handle* file = handle_of(handle);
    if (!file)
        return failure::other;
    // Only asks whether the byte is held. Nothing is marked on the node, so close has nothing to
    // undo, and `locked_by` is not involved.
    return file->node->byte_0_held ? failure::sharing_violation : failure::none;
}

failure memory_platform::rename_no_replace(const std::string& from, const std::string& to)
{
    if (failure kind = enter(memory_call::rename_no_replace, from); kind != failure::none)
        return kind;
    // Check and rename are one call, so the `meanwhile` hook cannot make the name in between. The
    // check also comes before any look at `from`: a taken `to` gives already_exists even when
    // `from` is missing.
    if (find(to))
        return failure::already_exists;
    return rename_now(from, to);
}

failure memory_platform::rename(const std::string& from, const std::string& to)
{
    if (failure kind = enter(memory_call::rename, from); kind != failure::none)
        return kind;
    return rename_now(from, to);
}

// All checks come before the first change, so a refused rename leaves both directories as they
// were.
failure memory_platform::rename_now(const std::string& from, const std::string& to)
{
    std::vector<std::string> from_parts = parts_of(from), to_parts = parts_of(to);
    std::shared_ptr<memory_node> from_parent, to_parent;
    if (from_parts.empty() || to_parts.empty())
        return failure::sharing_violation;
    if (failure kind = parent_of(from_parts, from_parent); kind != failure::none)
        return kind;
    if (failure kind = parent_of(to_parts, to_parent); kind != failure::none)
        return kind;
    auto moving = from_parent->entries.find(from_parts.back());
    if (moving == from_parent->entries.end())
        return failure::not_found;
    if (!(from_parent->permissions & 0200) || !(to_parent->permissions & 0200))
        return failure::access_denied;
    // Keeps the node in hand, since its entry is erased before the new one is made.
    std::shared_ptr<memory_node> node = moving->second;
    auto replaced = to_parent->entries.find(to_parts.back());
    // DOS's rename refuses a name that is there (error 5).
    if (dos && replaced != to_parent->entries.end())
        return failure::access_denied;
    if (replaced != to_parent->entries.end()) {
        // Both names already lead to one file, so nothing is done and both stay, as POSIX has it.
        // Going on with a name renamed to itself would lower `links` for a name that is still
        // there.
        if (replaced->second == node)
            return failure::none;
        if (replaced->second->directory && !node->directory)
            return failure::access_denied;
        if (!replaced->second->directory && node->directory)
            return failure::path_not_found;
        // A directory can take the place of another only if that one is empty.
        if (replaced->second->directory && !replaced->second->entries.empty())
            return failure::other;
    }
    // The replaced file loses one name but not its bytes: handles open on it can still read them.
    if (replaced != to_parent->entries.end())
        --replaced->second->links;
    from_parent->entries.erase(moving);
    to_parent->entries[to_parts.back()] = node;
    // Taking the old name away and making the new one is a single pending operation, so no power
    // cut leaves it half done.
    pend(renamed(from_parent->inode, from_parts.back(), to_parent->inode, to_parts.back()));
    return failure::none;
}

// Removes files only. It is the directory's write permission that counts, not the file's own, and
// handles open on the file go on working.
failure memory_platform::remove(const std::string& path)
{
    if (failure kind = enter(memory_call::remove, path); kind != failure::none)
        return kind;
    std::vector<std::string> parts = parts_of(path);
    std::shared_ptr<memory_node> parent;
    if (parts.empty())
        return failure::access_denied;
    if (failure kind = parent_of(parts, parent); kind != failure::none)
        return kind;
    auto found = parent->entries.find(parts.back());
    if (found == parent->entries.end())
        return failure::not_found;
    if (found->second->directory)
        return failure::access_denied;
    if (!(parent->permissions & 0200))
        return failure::access_denied;
    --found->second->links;
    parent->entries.erase(found);
    pend(removed(parent->inode, parts.back()));
    return failure::none;
}

failure memory_platform::sync_directory(const std::string& path)
{
    if (failure kind = enter(memory_call::sync_directory, path); kind != failure::none)
        return kind;
    std::shared_ptr<memory_node> node;
    if (failure kind = lookup(path, node); kind != failure::none)
        return kind;
    if (!node->directory)
        return failure::path_not_found;
    // On DOS the path must still name a directory, but the pending names of all directories become
    // durable. Elsewhere only this directory's do, so a rename needs the sync of the directory it
    // went into.
    if (dos ? on_disk.sync_directories() : on_disk.sync(node->inode))
        changed();
    return failure::none;
}

std::string memory_platform::new_file_base(const std::string& base)
{
    // Other than on DOS, "notes" gives ".notes.new". This only makes up a name: no call is
    // recorded and nothing is looked up.
    return dos ? dollar_name(base) : "." + base + ".new";
}

failure memory_platform::current_directory(std::string& path)
{
    if (failure kind = enter(memory_call::current_directory); kind != failure::none)
        return kind;
    path = current;
    return failure::none;
}

failure memory_platform::change_directory(const std::string& path)
{
    if (failure kind = enter(memory_call::change_directory, path); kind != failure::none)
        return kind;
    std::shared_ptr<memory_node> node;
    if (failure kind = lookup(path, node); kind != failure::none)
        return kind;
    if (!node->directory)
        return failure::path_not_found;
    // Built in full before `current` is set, because parts_of reads `current` for a relative path.
    // The result starts with "/" and has no "." or "..", which keeps later relative paths simple
    // to join.
    std::string joined;
    for (const std::string& part : parts_of(path))
        joined += "/" + part;
    current = joined.empty() ? "/" : joined;
    return failure::none;
}

// The root and the length limit are no calls on the disk: neither is
// recorded or failed. A drive's directory is the current one, recorded as such.
failure memory_platform::path_root(char, std::string& root)
{
    root.clear();
    return failure::none;
}

failure memory_platform::drive_directory(char, std::string& path) { return current_directory(path); }

// The longest path that fits has 4095 bytes.
bool memory_platform::path_fits(const std::string& path) { return path.size() < 4096; }

// ---- power cuts -----------------------------------------------------------

void memory_platform::for_each_power_cut_disk(const std::function<void(memory_platform&)>& visit) const
{
    on_disk.for_each_power_cut_state([&](const durable_state& state) {
        memory_platform disk;
        disk.current = current;
        disk.umask = umask;
        disk.dos = dos;
        disk.variables = variables;
        // The constructor has already made a root. Left in nodes_, it could be taken by `build`
        // for a node it had made itself, which would count a second link and return the empty
        // root.
        disk.nodes_.clear();
        // Files made after the restart then get inodes that no file of the old disk had.
        disk.next_inode_ = next_inode_;
        std::function<std::shared_ptr<memory_node>(std::uint64_t)> build = [&](std::uint64_t inode) {
            auto& made = disk.nodes_[inode];
            if (made) {
                ++made->links;  // a further hard link
                return made;
            }
            auto node = std::make_shared<memory_node>();
            // Stored before the entries are built, so that a second name for this inode finds the
            // node and shares it.
            made = node;
            node->inode = inode;
            node->links = 1;
            auto known = nodes_.find(inode);
            // The state holds no permissions, so they come from the running platform's nodes,
            // which include removed ones.
            node->permissions = known != nodes_.end() ? known->second->permissions : 0644;
            auto directory = state.directories.find(inode);
            if (directory != state.directories.end()) {
                node->directory = true;
                for (const auto& [name, child] : directory->second)
                    node->entries[name] = build(child);
            } else if (auto data = state.files.find(inode); data != state.files.end()) {
                // An inode found in neither map stays an empty file: its name is on the disk, but
                // no bytes for it are.
                node->data = data->second;
            }
            return node;
        };
        // Starts from the root and follows names, so files that no name leads to in this state are
        // left out.
        disk.root_ = build(root_->inode);
        // Nothing is pending on the new disk: its tree and its durable state agree.
        disk.on_disk.durable = state;
        visit(disk);
    });
}

// ---- processes and the console ------------------------------------------

bool memory_platform::environment(const char* name, std::string& value)
{
    // This call has no failure to report, so the result of enter is dropped and only a crash can
    // cut it short. The same holds for the console calls below.
    enter(memory_call::environment);
    auto found = variables.find(name);
    if (found == variables.end())
        return false;
    value = found->second;
    return true;
}

failure memory_platform::run(const std::string&, const std::vector<std::string>&, int&)
{
    if (failure kind = enter(memory_call::run); kind != failure::none)
        return kind;
    return failure::not_found;  // no programs to start in memory
}

// Only fills in names: no call is recorded, and the shell need not be in the tree.
void memory_platform::default_interpreter(const std::string& command, std::string& program,
                                          std::vector<std::string>& arguments)
{
    program = "/bin/sh";
    arguments = {"-c", command};
}

void memory_platform::exit_process(int status)
{
    // Entered before the throw, so a crash set on this call ends the run as crashed and not with a
    // status.
    enter(memory_call::exit_process);
    // Unwinds the program's stack up to run_in_memory, so destructors run. A catch-all handler on
    // the way that does not rethrow would swallow the exit.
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

// There is no screen, so these are never asked for.
bool memory_platform::screen_takes_ansi() { return true; }
void memory_platform::blank_screen(bool) {}
void memory_platform::show_screen_cursor(bool) {}

// The text is dropped; only the call is recorded.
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
            // A plain return of `body` lands here and stops the whole test program, because abort
            // is no exception and the handlers below do not see it.
            std::abort();  // a run always ends through the platform
        } catch (const process_exit& exit) {
            outcome.status = exit.status;
        } catch (const memory_crash&) {
            outcome.crashed = true;
            // A killed process loses its locks, and without this a second run on the same disk
            // would find them held. After an exit the handles stay as the program left them.
            disk.forget_handles();
        }
    }
    // Reached after an exit and after a crash alike, once `use` has gone out of scope, so the next
    // run does not start with this one's runtime state.
    reset_runtime();
    return outcome;
}
