// The DOS side's handles: opening a file, the transfers through a handle
// (3Fh, 40h), its position, its size, flushing it, closing it, its one
// permission and the lock on a lock file.
//
// Handles are DOS's own. Files are opened with sharing bits 0, as a host
// that opens its files the same way expects; only the lock files, which
// are the programs' own, deny nothing, so that every node can open one and
// lock it. Since DOS tells nothing of a handle's file, each open handle
// keeps what a status needs of it, found at the open.
#include <algorithm>
#include <vector>

#include "dos_side.h"

namespace {

// A lock covers the whole of a lock file (which stays empty).
constexpr std::uint32_t lock_length = 0x7FFFFFFF;
// How long a clock tick of the BIOS is, for the lock's wait.
constexpr int tick_ms = 55;

struct open_file_entry {
    int handle;
    bool locked;
    // Opened for reading, of a file with the read-only attribute (DOS opens
    // no read-only file for writing).
    bool read_only;
    // The path's drive and identity, as a status of the path gives them.
    std::uint64_t drive, identity;
    // Where the transfers and seeks through the handle left it; -1 once a
    // failed one left it unknown.
    std::int64_t position;
    // The path of a file that the open made, whose attribute a change of
    // its permissions sets; empty for the others, which need no copy.
    std::string made_path;
};
std::vector<open_file_entry> open_files;

open_file_entry* entry_of(int handle)
{
    for (open_file_entry& entry : open_files)
        if (entry.handle == handle)
            return &entry;
    return nullptr;
}

std::uint16_t low(std::uint32_t value) { return static_cast<std::uint16_t>(value & 0xFFFF); }

// Moves a file's position: 0, 1 or 2 from the start, here or the end.
bool move_position(int handle, unsigned method, std::int64_t offset, std::int64_t& position,
                   dos_registers& call)
{
    std::uint32_t distance = static_cast<std::uint32_t>(offset);
    call = dos_registers();
    call.eax = 0x4200 | method;
    call.ebx = static_cast<unsigned>(handle);
    call.ecx = distance >> 16;
    call.edx = low(distance);
    if (!dos_call(call))
        return false;
    position = static_cast<std::int64_t>(call.dx()) << 16 | call.ax();
    return true;
}

// A call on one handle, with nothing else in its registers.
bool handle_call(std::uint32_t function, int handle, dos_registers& call)
{
    call.eax = function;
    call.ebx = static_cast<unsigned>(handle);
    return dos_call(call);
}

}  // namespace

failure dos_open(const std::string& path, open_how how, int& handle)
{
    bool makes_file = how == open_how::create || how == open_how::replace;
    if (makes_file || how == open_how::lock)
        dos_forget_new_files();
    native_name native(path);
    if (!native.usable())
        return failure::path_not_found;
    auto call_with = [&](unsigned ax) {
        dos_registers call;
        call.eax = ax;
        call.ecx = 0;  // a new file's attributes: none
        call.edx = near(native.text);
        if (!dos_call(call)) {
            failure kind = dos_failure(call);
            if (!call.carry) {
                // Opened, but a critical error came with it: the handle goes.
                dos_registers closing;
                handle_call(0x3E00, static_cast<int>(call.ax()), closing);
            }
            return kind;
        }
        handle = static_cast<int>(call.ax());
        return failure::none;
    };
    failure kind = failure::none;
    switch (how) {
    case open_how::read: kind = call_with(0x3D00); break;
    case open_how::write: kind = call_with(0x3D01); break;
    case open_how::read_write: kind = call_with(0x3D02); break;
    case open_how::create: kind = call_with(0x5B00); break;
    case open_how::replace: kind = call_with(0x3C00); break;
    case open_how::lock:
        // Every node opens its lock file denying nothing, as DOS's locks
        // expect; a file that 5Bh makes is open in compatibility mode, so
        // it is opened anew.
        kind = call_with(0x3D42);
        if (kind == failure::not_found) {
            kind = call_with(0x5B00);
            if (kind == failure::none) {
                dos_registers made;
                handle_call(0x3E00, handle, made);
            }
            if (kind == failure::none || kind == failure::already_exists)  // or made by another node just now
                kind = call_with(0x3D42);
        }
        break;
    }
    if (kind == failure::none) {
        // A run holds a few files open at once: room for them at once.
        if (open_files.capacity() == 0)
            open_files.reserve(4);
        bool read_only = how == open_how::read && (dos_attributes(native) & read_only_attribute);
        open_files.push_back({handle, false, read_only, native.drive(), identity_of(path), 0,
                              makes_file ? path : std::string()});
    }
    return kind;
}

failure dos_transfer(std::uint32_t function, int handle, const char* buffer, std::size_t count, std::size_t& moved)
{
    dos_registers call;
    call.ecx = static_cast<std::uint32_t>(std::min<std::size_t>(count, 0xFE00));
    call.edx = near(buffer);
    open_file_entry* entry = entry_of(handle);
    if (!handle_call(function, handle, call)) {
        if (entry)
            entry->position = -1;
        return dos_failure(call);
    }
    moved = call.ax();
    if (entry && entry->position >= 0)
        entry->position += static_cast<std::int64_t>(moved);
    return failure::none;
}

failure dos_seek(int handle, std::int64_t offset, bool from_end, std::int64_t& position)
{
    dos_registers call;
    if (offset < 0 || offset > 0x7FFFFFFF)
        return failure::other;
    bool moved = move_position(handle, from_end ? 2 : 0, offset, position, call);
    if (open_file_entry* entry = entry_of(handle))
        entry->position = moved ? position : -1;
    return moved ? failure::none : dos_failure(call);
}

// A write of 0 bytes at the size cuts the file there; the position is put back.
failure dos_truncate(int handle, std::int64_t size)
{
    dos_registers call;
    std::int64_t here = 0, at = 0;
    if (!move_position(handle, 1, 0, here, call) || !move_position(handle, 0, size, at, call))
        return dos_failure(call);
    call = dos_registers();
    call.ecx = 0;
    bool cut = handle_call(0x4000, handle, call);
    failure result = cut ? failure::none : dos_failure(call);
    move_position(handle, 0, here, at, call);
    return result;
}

failure dos_sync(int handle)
{
    dos_registers call;
    return handle_call(0x6800, handle, call) ? failure::none : dos_failure(call);
}

failure dos_close(int handle)
{
    open_file_entry* entry = entry_of(handle);
    if (entry && entry->locked) {
        // SHARE wants a lock taken away before its file is closed.
        dos_registers unlock;
        unlock.esi = lock_length >> 16;
        unlock.edi = low(lock_length);
        handle_call(0x5C01, handle, unlock);
    }
    if (entry)
        open_files.erase(open_files.begin() + (entry - open_files.data()));
    dos_registers call;
    return handle_call(0x3E00, handle, call) ? failure::none : dos_failure(call);
}

// DOS's one permission is the read-only attribute; a file that may be
// written keeps the attributes it was made with.
failure dos_set_permissions(int handle, unsigned permissions)
{
    open_file_entry* entry = entry_of(handle);
    if (!entry)
        return failure::other;
    if (permissions & 0200)
        return failure::none;
    // Only a file that the run made is given DOS's one permission.
    return entry->made_path.empty() ? failure::not_supported : dos_make_read_only(entry->made_path);
}

// Locks need SHARE; without it DOS says the function is unknown, and the
// run goes on unlocked.
failure dos_lock(int handle, int timeout_ms)
{
    for (int waited = 0;; waited += tick_ms) {
        dos_registers call;
        call.esi = lock_length >> 16;
        call.edi = low(lock_length);
        if (handle_call(0x5C00, handle, call)) {
            dos_forget_new_files();  // what the lock guards may have changed until now
            if (open_file_entry* entry = entry_of(handle))
                entry->locked = true;
            return failure::none;
        }
        failure kind = dos_failure(call);
        if (kind != failure::sharing_violation)
            return kind;
        if (waited >= timeout_ms)
            return failure::sharing_violation;
        std::uint16_t tick = far_word(0x40, 0x6C);
        while (far_word(0x40, 0x6C) == tick) {
        }
    }
}

failure dos_handle_identity(int handle, file_status& status)
{
    open_file_entry* entry = entry_of(handle);
    if (!entry)
        return failure::other;
    file_status found;
    found.permissions = entry->read_only ? 0444 : 0666;
    found.device = entry->drive;
    found.inode = entry->identity;
    status = found;
    return failure::none;
}

// What the open found, and the size from the end's position.
failure dos_handle_status(int handle, file_status& status)
{
    if (failure kind = dos_handle_identity(handle, status); kind != failure::none)
        return kind;
    open_file_entry* entry = entry_of(handle);
    dos_registers call;
    std::int64_t here = entry->position, end = 0, back = 0;
    if ((here < 0 && !move_position(handle, 1, 0, here, call)) || !move_position(handle, 2, 0, end, call) ||
        !move_position(handle, 0, here, back, call))
        return dos_failure(call);
    entry->position = here;
    status.size = end;
    return failure::none;
}
