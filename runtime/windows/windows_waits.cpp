// The Windows side's failures: the one table from Win32 errors to the seam's
// failure kinds, the table of Win32 calls that tests replace, and the waits
// for a file, a lock or a replace that another process holds, with the
// in-place write that ends a replace refused to the end of its wait.
#include <vector>

#include "windows_side.h"

#ifndef ERROR_DISK_QUOTA_EXCEEDED
#define ERROR_DISK_QUOTA_EXCEEDED 1295L  // not in every SDK's headers
#endif

namespace {

// Both codes mean that another handle stands in the way now and may be gone at the next try.
// Access denied is left out, so open_waiting and remove_waiting give up on it at once.
bool is_held(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }

bool is_refused_replace(DWORD error)
{
    // Windows also answers a move over an open file with access denied, so here that code counts
    // as held. It cannot be told from a real lack of rights, which therefore waits out the full
    // time too.
    return is_held(error) || error == ERROR_ACCESS_DENIED || error == ERROR_UNABLE_TO_REMOVE_REPLACED ||
           error == ERROR_UNABLE_TO_MOVE_REPLACEMENT;
}

// Calls `attempt` until it succeeds, fails for another reason than `waits_for`
// says, or the longest wait is over; the last error stays set.
template <typename Attempt, typename WaitsFor>
bool with_wait(Attempt attempt, WaitsFor waits_for)
{
    // Only the pauses are counted, not the time spent inside the attempts. With 50 ms and 10000 ms
    // that makes up to 201 attempts and 200 pauses.
    for (DWORD waited = 0;; waited += retry_pause_ms) {
        if (attempt())
            return true;
        DWORD error = ::GetLastError();
        if (!waits_for(error) || waited >= longest_wait_ms)
            return false;
        win32().sleep(retry_pause_ms);
        ::SetLastError(error);
    }
}

// The replace refused to the end of its wait: the new contents go into the
// name itself where it can be opened for writing, so that nothing already
// taken from a caller is lost. A sharing violation when that is refused too.
failure write_in_place(const std::wstring& from, const std::wstring& to)
{
    // OPEN_EXISTING keeps the old contents until they are written over, and a refused open leaves
    // the name untouched.
    HANDLE target = win32().create_file(to.c_str(), GENERIC_WRITE, share_all, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (target == INVALID_HANDLE_VALUE) {
        DWORD error = ::GetLastError();
        // Access denied becomes a sharing violation here, where the table alone would give
        // access_denied.
        return is_refused_replace(error) ? failure::sharing_violation : failure_from_win32(error);
    }
    HANDLE source = win32().create_file(from.c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    failure result = source == INVALID_HANDLE_VALUE ? last_failure() : failure::none;
    std::vector<char> block(65536);
    while (result == failure::none) {
        DWORD got = 0;
        if (!win32().read_file(source, block.data(), static_cast<DWORD>(block.size()), &got, nullptr)) {
            result = last_failure();
            break;
        }
        // A read that succeeds with no bytes is the end of the source.
        if (got == 0)
            break;
        if (!write_whole(target, block.data(), got))
            result = last_failure();
    }
    // The old file may have been longer, so its tail is cut at the write position. With 100000 old
    // bytes and 70000 new ones, blocks of 65536 and 4464 are written and the end is set at 70000.
    if (result == failure::none && (!win32().set_end_of_file(target) || !win32().flush_file(target)))
        result = last_failure();
    if (source != INVALID_HANDLE_VALUE)
        ::CloseHandle(source);
    // The close comes first in the condition so that it happens whatever the result; its own error
    // counts only when nothing failed before.
    if (!::CloseHandle(target) && result == failure::none)
        result = last_failure();
    // After a failure the source stays, since the target may be half written. A delete that fails
    // is ignored, because the contents are already in place.
    if (result == failure::none)
        win32().delete_file(from.c_str());
    return result;
}

}  // namespace

win32_calls& win32()
{
    // One table for the whole process, built at the first call with the real functions. Callers
    // get a reference, so a changed member takes effect at the next call through it.
    static win32_calls calls;
    return calls;
}

failure failure_from_win32(DWORD error)
{
    switch (error) {
    case ERROR_SUCCESS: return failure::none;
    case ERROR_FILE_NOT_FOUND: return failure::not_found;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_DIRECTORY:
        return failure::path_not_found;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return failure::already_exists;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
    case ERROR_CANT_ACCESS_FILE:
        return failure::access_denied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_UNABLE_TO_REMOVE_REPLACED:
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
        return failure::sharing_violation;
    case ERROR_WRITE_PROTECT: return failure::read_only;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return failure::disk_full;
    case ERROR_DISK_QUOTA_EXCEEDED: return failure::quota;
    case ERROR_FILE_TOO_LARGE: return failure::file_too_large;
    case ERROR_NOT_READY: return failure::not_ready;
    case ERROR_CRC:
    case ERROR_SEEK:
    case ERROR_SECTOR_NOT_FOUND:
        return failure::media_error;
    case ERROR_TOO_MANY_OPEN_FILES: return failure::too_many_open_files;
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
        return failure::io_error;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return failure::out_of_memory;
    case ERROR_NOT_SUPPORTED: return failure::not_supported;
    default: return failure::other;
    }
}

// Call this straight after the call that failed: any Win32 call between may change the error, and
// ERROR_SUCCESS would read as failure::none.
failure last_failure() { return failure_from_win32(::GetLastError()); }

HANDLE open_waiting(const std::wstring& path, DWORD access, DWORD disposition, DWORD flags)
{
    HANDLE handle = INVALID_HANDLE_VALUE;
    with_wait(
        [&] {
            handle = win32().create_file(path.c_str(), access, share_all, nullptr, disposition, flags, nullptr);
            return handle != INVALID_HANDLE_VALUE;
        },
        is_held);
    // INVALID_HANDLE_VALUE after a failure, with the last error still set for last_failure. The
    // caller closes a good handle.
    return handle;
}

failure remove_waiting(const std::wstring& path)
{
    return with_wait([&] { return win32().delete_file(path.c_str()) != 0; }, is_held) ? failure::none
                                                                                       : last_failure();
}

namespace {

// A lock on `count` bytes from 0, exclusive or shared, tried again every
// 50 ms while another holds it.
failure waiting_for_lock(HANDLE file, int timeout_ms, DWORD flags, DWORD count_low, DWORD count_high)
{
    for (int waited = 0;; waited += static_cast<int>(retry_pause_ms)) {
        OVERLAPPED from_0{};
        if (win32().lock_file(file, flags | LOCKFILE_FAIL_IMMEDIATELY, 0, count_low, count_high, &from_0))
            return failure::none;
        DWORD error = ::GetLastError();
        if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION)
            return failure::not_supported;
        if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING && error != ERROR_SHARING_VIOLATION)
            return failure_from_win32(error);
        if (waited >= timeout_ms)
            return failure::sharing_violation;
        win32().sleep(retry_pause_ms);
    }
}

}  // namespace

failure lock_waiting(HANDLE file, int timeout_ms)
{
    return waiting_for_lock(file, timeout_ms, LOCKFILE_EXCLUSIVE_LOCK, MAXDWORD, MAXDWORD);
}

failure first_byte_lock_waiting(HANDLE file, int timeout_ms) { return waiting_for_lock(file, timeout_ms, 0, 1, 0); }

failure replace_waiting(const std::wstring& from, const std::wstring& to)
{
    if (with_wait(
            [&] {
                return win32().move_file(from.c_str(), to.c_str(),
                                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
            },
            is_refused_replace))
        return failure::none;
    // with_wait also returns false at once for errors that are no refusal, such as a missing
    // source; only a refusal that lasted goes on to the in-place write.
    DWORD error = ::GetLastError();
    if (!is_refused_replace(error))
        return failure_from_win32(error);
    return write_in_place(from, to);
}

bool write_whole(HANDLE handle, const char* bytes, std::size_t count)
{
    while (count > 0) {
        // WriteFile takes a 32-bit count, so larger buffers go in chunks of at most 256 MiB: 600
        // MiB goes as 256, 256 and 88.
        DWORD chunk = count > 0x10000000 ? 0x10000000 : static_cast<DWORD>(count);
        DWORD put = 0;
        if (!win32().write_file(handle, bytes, chunk, &put, nullptr))
            return false;
        // A write that succeeds with no bytes would loop forever and sets no error of its own, so
        // one is set for last_failure to find.
        if (put == 0) {
            ::SetLastError(ERROR_DISK_FULL);
            return false;
        }
        // A short write is no failure; the next round goes on from the first byte not yet taken.
        bytes += put;
        count -= put;
    }
    return true;
}
