// The Windows side of the platform seam: the wide Win32 API and nothing else.
//
// Paths cross the seam as UTF-8 with "/" between components, the drive as
// the first one ("/C:/BBS/MISC/LINES.DAT"); they become UTF-16 with "\" at
// the call. Handles are small numbers into a table of Win32 handles.
//
// Another process may hold a file that a run needs (the host showing the
// list to a caller, a virus scanner): an open refused for sharing, and a
// refused replace, are tried again every 50 ms for up to 10 seconds.
#include <cstdint>
#include <string>
#include <vector>

#include "win32_calls.h"

#ifndef ERROR_DISK_QUOTA_EXCEEDED
// Stands in when the headers lack the name, because the switch in `failure_from_win32` needs a
// constant for its quota case.
#define ERROR_DISK_QUOTA_EXCEEDED 1295L  // not in every SDK's headers
#endif

namespace {

// Reads the thread's last error, which a later Win32 call may overwrite. Ask for it right after
// the call that failed, before closing a handle.
failure last_failure() { return failure_from_win32(::GetLastError()); }

// ---- text and names -------------------------------------------------------

bool to_wide(const std::string& text, std::wstring& wide)
{
    // Emptied first, so a refused text leaves `wide` empty. An empty text returns early because
    // MultiByteToWideChar treats a length of 0 as an error.
    wide.clear();
    if (text.empty())
        return true;
    // This call has no output buffer and just measures. MB_ERR_INVALID_CHARS makes malformed UTF-8
    // give 0 here, where it would otherwise be replaced by substitute characters.
    int units = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                      static_cast<int>(text.size()), nullptr, 0);
    if (units <= 0)
        return false;
    // The length was passed explicitly, so `units` counts no terminator and the string's size is
    // the text's exact length.
    wide.resize(static_cast<std::size_t>(units));
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                          wide.data(), units);
    return true;
}

// `units` is the length without a terminator. With flags 0 an unpaired surrogate becomes a
// replacement character instead of an error, so such a name does not convert back to itself.
std::string to_utf8(const wchar_t* wide, std::size_t units)
{
    if (units == 0)
        return {};
    int bytes = ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(units), nullptr, 0, nullptr,
                                      nullptr);
    std::string text(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(units), text.data(), bytes, nullptr,
                              nullptr);
    return text;
}

// `at` is the index of the letter. Setting bit 0x20 folds case: 'C' (0x43) becomes 'c' (0x63). A
// path too short for letter and colon gives 0, which fails the range test before `path[at + 1]` is
// read.
bool is_drive(const std::string& path, std::size_t at)
{
    char c = path.size() > at + 1 ? static_cast<char>(path[at] | 0x20) : 0;
    return c >= 'a' && c <= 'z' && path[at + 1] == ':';
}

// "/C:/BBS/MISC" as Windows writes it, "C:\BBS\MISC"; a rootless "/MISC" is
// on the current drive, as Windows takes it.
bool native_path(const std::string& path, std::wstring& wide)
{
    std::string native = path;
    // "/C:" with its three bytes is the shortest path with a drive. "/C:/BBS" loses its first
    // slash and becomes "C:/BBS"; "/C:" becomes "C:" and then "C:/".
    if (native.size() >= 3 && native[0] == '/' && is_drive(native, 1)) {
        native.erase(0, 1);
        if (native.size() == 2)
            native += '/';  // "C:" alone would be the drive's current directory
    }
    for (char& c : native)
        if (c == '/')
            c = '\\';
    // False here means that the path is not valid UTF-8; length is judged apart, in `path_fits`.
    return to_wide(native, wide);
}

// A path from Windows in the seam's form.
std::string seam_path(const wchar_t* wide, std::size_t units)
{
    // The steps depend on their order. "c:\BBS\" becomes "c:/BBS/", then "/C:/BBS/", and at last
    // "/C:/BBS".
    std::string path = to_utf8(wide, units);
    for (char& c : path)
        if (c == '\\')
            c = '/';
    if (is_drive(path, 0)) {
        path[0] = static_cast<char>(path[0] & ~0x20);  // one form of each drive, "C:"
        path.insert(0, "/");
    }
    // Final slashes go, except where the slash is the whole path ("/") or follows the drive
    // ("/C:/", four bytes). `path_root` strips that last one for itself.
    while (path.size() > 1 && path.back() == '/' && !(path.size() == 4 && is_drive(path, 1)))
        path.pop_back();
    return path;
}

// A name as Windows completes it (a drive's current directory for "C:"), in the seam's form.
failure full_path(const wchar_t* name, std::string& path)
{
    // Called without a buffer, GetFullPathNameW gives the size needed with the terminator; called
    // with one that is large enough, it gives the length without it.
    DWORD units = ::GetFullPathNameW(name, 0, nullptr, nullptr);
    if (units == 0)
        return last_failure();
    std::wstring full(units, L'\0');
    units = ::GetFullPathNameW(name, units, full.data(), nullptr);
    // A length that does not fit below the buffer's size means that the answer grew between the
    // two calls, as when the current directory changed. That is reported, not tried again.
    if (units == 0 || units >= full.size())
        return units == 0 ? last_failure() : failure::other;
    path = seam_path(full.data(), units);
    return failure::none;
}

// Capitals only: `complete` upper-cases the letter before it asks. Another character before the
// colon, as in "1:", is refused by the callers as a missing path.
bool is_drive_letter(char drive) { return drive >= 'A' && drive <= 'Z'; }

// ---- waits ----------------------------------------------------------------

bool is_held(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }

// Windows also reports a move onto a file that is held open as access denied, so that error counts
// as a reason to wait. A denial that lasts therefore uses up the whole wait before `rename` goes
// on.
bool is_refused_replace(DWORD error)
{
    return is_held(error) || error == ERROR_ACCESS_DENIED || error == ERROR_UNABLE_TO_REMOVE_REPLACED ||
           error == ERROR_UNABLE_TO_MOVE_REPLACEMENT;
}

// Calls `attempt` until it succeeds, fails for another reason than `waits_for`
// says, or the longest wait is over; the last error stays set.
template <typename Attempt, typename WaitsFor>
bool with_wait(Attempt attempt, WaitsFor waits_for)
{
    // `waited` adds up the pauses, not the time spent in the attempts. The attempt comes before
    // the test, so it is made at least once and once more after the last pause: at 50 ms and 10
    // seconds, up to 201 times.
    for (DWORD waited = 0;; waited += retry_pause_ms) {
        if (attempt())
            return true;
        // Taken before the pause, since the sleep may change the thread's last error.
        DWORD error = ::GetLastError();
        if (!waits_for(error) || waited >= longest_wait_ms)
            return false;
        win32().sleep(retry_pause_ms);
        ::SetLastError(error);
    }
}

// Sharing is checked both ways: the mode must admit what earlier holders of the file are doing,
// and it lets others read, write, rename or delete the file while it is open here.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Gives INVALID_HANDLE_VALUE with the last error still set, so a caller can ask `last_failure` at
// once. A missing file or a denied access fails on the first attempt; sharing and lock violations
// are waited for.
HANDLE open_waiting(const std::wstring& path, DWORD access, DWORD disposition, DWORD flags)
{
    HANDLE handle = INVALID_HANDLE_VALUE;
    with_wait(
        [&] {
            handle = win32().create_file(path.c_str(), access, share_all, nullptr, disposition, flags, nullptr);
            return handle != INVALID_HANDLE_VALUE;
        },
        is_held);
    return handle;
}

// Writes all of `count` bytes; false with the error set.
bool write_whole(HANDLE handle, const char* bytes, std::size_t count)
{
    // A write may take fewer bytes than it was given, so the loop goes on from where it stopped. A
    // count of 0 succeeds without a call.
    while (count > 0) {
        // The call takes a 32-bit count while `count` may be 64 bits wide, so large writes are
        // split: 0x18000000 bytes go as 0x10000000 and then 0x8000000.
        DWORD chunk = count > 0x10000000 ? 0x10000000 : static_cast<DWORD>(count);
        DWORD put = 0;
        if (!win32().write_file(handle, bytes, chunk, &put, nullptr))
            return false;
        // A write that succeeds with nothing written would repeat this loop forever. It becomes an
        // error that `failure_from_win32` turns into `disk_full`.
        if (put == 0) {
            ::SetLastError(ERROR_DISK_FULL);
            return false;
        }
        bytes += put;
        count -= put;
    }
    return true;
}

// The replace refused to the end of its wait: the new contents go into the
// name itself where it can be opened for writing, so that nothing already
// taken from a caller is lost. A sharing violation when that is refused too.
failure write_in_place(const std::wstring& from, const std::wstring& to)
{
    // OPEN_EXISTING leaves the old contents and length alone until the copy overwrites them. There
    // is one attempt without a wait, because `rename` has already waited to the end.
    HANDLE target = win32().create_file(to.c_str(), GENERIC_WRITE, share_all, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (target == INVALID_HANDLE_VALUE) {
        // Access denied becomes a sharing violation here, unlike in `failure_from_win32`: the name
        // was refused all through the wait and is taken to be held.
        DWORD error = ::GetLastError();
        return is_refused_replace(error) ? failure::sharing_violation : failure_from_win32(error);
    }
    // Opened after the target, so that the early return above has no second handle to close.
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
        // A successful read of 0 bytes is the end of the file.
        if (got == 0)
            break;
        // `write_whole` leaves its error set, so it can be asked for here; the loop condition then
        // ends the copy.
        if (!write_whole(target, block.data(), got))
            result = last_failure();
    }
    // The file position is now just past the last byte copied, so setting the end there cuts off
    // what is left of a longer old file: 70 KB written over 100 KB leaves 70 KB. The flush must
    // come before the source is deleted below.
    if (result == failure::none && (!win32().set_end_of_file(target) || !win32().flush_file(target)))
        result = last_failure();
    if (source != INVALID_HANDLE_VALUE)
        ::CloseHandle(source);
    // The close is the first operand, so it happens whatever the result. Its own failure counts
    // only when nothing failed earlier, which keeps the first error.
    if (!::CloseHandle(target) && result == failure::none)
        result = last_failure();
    // The source goes only after the target is written, cut, flushed and closed. After a failure
    // it stays, since it may then be the one full copy of the new contents. A delete that fails is
    // not reported.
    if (result == failure::none)
        win32().delete_file(from.c_str());
    return result;
}

// Both values mean that there is no stream: GetStdHandle gives null when the process has none, and
// a failed open gives INVALID_HANDLE_VALUE.
void write_all(HANDLE handle, const std::string& bytes)
{
    // Nowhere left to report to when this fails.
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
        write_whole(handle, bytes.data(), bytes.size());
}

// Widened before the shift, because shifting a 32-bit value by 32 is undefined. High 1 and low 0
// give 4294967296.
std::uint64_t join(DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; }

void fill_status(const BY_HANDLE_FILE_INFORMATION& info, file_status& status)
{
    status.is_directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // Any reparse point counts, so a junction is a link here as well as a symbolic link. When the
    // open followed the link, the attributes are those of its target.
    status.is_link = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    // Windows has one permission of its own: the read-only attribute.
    status.permissions = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    status.links = info.nNumberOfLinks;
    // The volume's serial number and the file index together tell whether two names lead to the
    // same file; the index alone repeats between volumes.
    status.device = info.dwVolumeSerialNumber;
    status.inode = join(info.nFileIndexHigh, info.nFileIndexLow);
    status.size = static_cast<std::int64_t>(join(info.nFileSizeHigh, info.nFileSizeLow));
}

// Both tests are needed: the NUL device is a character device too, but GetConsoleMode fails on it.
bool is_console(HANDLE handle)
{
    DWORD mode;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) == FILE_TYPE_CHAR &&
           ::GetConsoleMode(handle, &mode);
}

// The Windows implementation, of which `windows_side` keeps one instance. Its state is the table
// behind the small handles and the screen handle, which is opened at first need. Paths come in the
// seam's form and pass through `native_path` before a Win32 call.
struct windows_ops final : platform_ops {
    // Indexed by the handle that `open` gives out; INVALID_HANDLE_VALUE marks a free slot. Slots
    // are not erased, because that would shift the numbers of files still open.
    std::vector<HANDLE> handles;
    // INVALID_HANDLE_VALUE means looked for and not there, and that answer is kept until
    // `forget_screen`.
    HANDLE screen = nullptr;  // nullptr: not looked for yet
    // Means something only after `has_screen` has run, which sets it.
    bool ansi = false;        // the console takes virtual-terminal sequences

    // A number that is negative, past the table or already closed gives INVALID_HANDLE_VALUE, so
    // the table is not read out of its bounds.
    HANDLE native(int handle) const
    {
        return handle >= 0 && static_cast<std::size_t>(handle) < handles.size() ? handles[handle]
                                                                                 : INVALID_HANDLE_VALUE;
    }

    // The lowest free slot is taken first. With 0, 1 and 2 open, closing 1 makes the next file 1
    // again, so a number kept after its close may come to mean another file.
    int keep(HANDLE handle)
    {
        for (std::size_t slot = 0; slot < handles.size(); ++slot) {
            if (handles[slot] == INVALID_HANDLE_VALUE) {
                handles[slot] = handle;
                return static_cast<int>(slot);
            }
        }
        handles.push_back(handle);
        return static_cast<int>(handles.size() - 1);
    }

    // `handle` is set only on success. A path that is not UTF-8 counts as one that does not exist.
    failure open(const std::string& path, open_how how, unsigned permissions, int& handle) override
    {
        std::wstring wide;
        if (!native_path(path, wide))
            return failure::path_not_found;
        // These starting values are those of `read_write`, whose case changes nothing; `lock`
        // changes the disposition alone.
        DWORD access = GENERIC_READ | GENERIC_WRITE, disposition = OPEN_EXISTING;
        // The attribute matters where the open creates a file. Permissions of 0 count as not given
        // and make an ordinary file; 0444 lacks the owner's write bit 0200 and makes a read-only
        // one, which this handle can still write.
        DWORD flags = (permissions & 0200) || permissions == 0 ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
        switch (how) {
        case open_how::read: access = GENERIC_READ; break;
        case open_how::write: access = GENERIC_WRITE; break;
        case open_how::read_write: break;
        // CREATE_NEW fails on a name that exists, and the error table reports that as
        // `already_exists`.
        case open_how::create: access = GENERIC_WRITE; disposition = CREATE_NEW; break;
        // Never through a link planted at the new file's name.
        case open_how::replace:
            access = GENERIC_WRITE;
            disposition = CREATE_ALWAYS;
            flags |= FILE_FLAG_OPEN_REPARSE_POINT;
            break;
        // Opens the lock file as it is or creates it empty; existing contents are not cut.
        case open_how::lock: disposition = OPEN_ALWAYS; break;
        }
        HANDLE opened = open_waiting(wide, access, disposition, flags);
        if (opened == INVALID_HANDLE_VALUE)
            return last_failure();
        handle = keep(opened);
        return failure::none;
    }

    // Success with `got` 0 is the end of the file. One call may give less than was asked for, so a
    // caller that needs a full count has to loop.
    failure read(int handle, char* buffer, std::size_t count, std::size_t& got) override
    {
        DWORD n = 0;
        DWORD want = count > 0x10000000 ? 0x10000000 : static_cast<DWORD>(count);
        if (!win32().read_file(native(handle), buffer, want, &n, nullptr)) {
            // The end of a file, and a pipe whose writer has closed, are reported as 0 bytes read,
            // not as failures.
            DWORD error = ::GetLastError();
            if (error != ERROR_HANDLE_EOF && error != ERROR_BROKEN_PIPE)
                return failure_from_win32(error);
            n = 0;
        }
        got = n;
        return failure::none;
    }

    failure write(int handle, const char* buffer, std::size_t count, std::size_t& put) override
    {
        // A short write is reported as such; the caller treats it as a full disk.
        DWORD n = 0;
        DWORD want = count > 0x10000000 ? 0x10000000 : static_cast<DWORD>(count);
        if (!win32().write_file(native(handle), buffer, want, &n, nullptr))
            return last_failure();
        put = n;
        return failure::none;
    }

    failure seek(int handle, std::int64_t offset, bool from_end, std::int64_t& position) override
    {
        LARGE_INTEGER distance, at;
        distance.QuadPart = offset;
        // `offset` is signed and counts from the start or the end; 0 from the end gives the file's
        // size in `position`.
        if (!::SetFilePointerEx(native(handle), distance, &at, from_end ? FILE_END : FILE_BEGIN))
            return last_failure();
        position = at.QuadPart;
        return failure::none;
    }

    failure truncate(int handle, std::int64_t size) override
    {
        // The file position stays where it was, as with ftruncate.
        HANDLE file = native(handle);
        // Windows cuts at the file position, so the steps are: learn the position by moving 0
        // bytes, move to `size`, cut, move back. At position 500, a cut to 200 leaves the position
        // at 500, past the new end.
        LARGE_INTEGER zero{}, here, length;
        length.QuadPart = size;
        if (!::SetFilePointerEx(file, zero, &here, FILE_CURRENT) ||
            !::SetFilePointerEx(file, length, nullptr, FILE_BEGIN))
            return last_failure();
        // Turned into a kind before the position is put back, because that call may change the
        // last error.
        failure result = win32().set_end_of_file(file) ? failure::none : last_failure();
        ::SetFilePointerEx(file, here, nullptr, FILE_BEGIN);
        return result;
    }

    failure sync(int handle) override
    {
        return win32().flush_file(native(handle)) ? failure::none : last_failure();
    }

    failure close(int handle) override
    {
        // A number that is not open gives `other`, so closing twice does not reach Win32 the
        // second time.
        HANDLE file = native(handle);
        if (file == INVALID_HANDLE_VALUE)
            return failure::other;
        // The slot is freed before the close, so the number is given up even when CloseHandle
        // fails. The valid handle above also proves that the index is in range.
        handles[handle] = INVALID_HANDLE_VALUE;
        return ::CloseHandle(file) ? failure::none : last_failure();
    }

    failure set_permissions(int handle, unsigned permissions) override
    {
        // Read first because the set call below writes the whole structure: the file's times and
        // other attributes go back as they were found.
        FILE_BASIC_INFO info{};
        HANDLE file = native(handle);
        if (!::GetFileInformationByHandleEx(file, FileBasicInfo, &info, sizeof info))
            return last_failure();
        // FILE_ATTRIBUTE_NORMAL is valid only by itself, so it is taken out before other bits are
        // combined. Of the permissions only the owner's write bit counts: 0644 clears read-only,
        // 0444 sets it.
        DWORD attributes = info.FileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_NORMAL);
        if (!(permissions & 0200))
            attributes |= FILE_ATTRIBUTE_READONLY;
        // An attribute value of 0 tells Windows to leave the attributes alone. A file whose one
        // attribute was read-only would then stay read-only, so NORMAL is written in its place.
        info.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
        return ::SetFileInformationByHandle(file, FileBasicInfo, &info, sizeof info) ? failure::none
                                                                                     : last_failure();
    }

    failure lock(int handle, int timeout_ms) override
    {
        HANDLE file = native(handle);
        // The lock is asked for without blocking and tried again after a pause, which is how the
        // time limit is kept. A timeout of 120 with pauses of 50 gives attempts at 0, 50, 100 and
        // 150 ms; a timeout of 0 gives one.
        for (int waited = 0;; waited += static_cast<int>(retry_pause_ms)) {
            // Zeroed, so the range starts at offset 0. With the largest length it reaches past the
            // end of the file, and even an empty lock file can be locked.
            OVERLAPPED whole{};
            if (win32().lock_file(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                                  MAXDWORD, &whole))
                return failure::none;
            DWORD error = ::GetLastError();
            // Told apart from a held lock because waiting cannot help here. ERROR_INVALID_FUNCTION
            // has to be caught at this point, since the general table would make it `other`.
            if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION)
                return failure::not_supported;
            // The three errors named here mean that another holds the lock; a different one ends
            // the wait at once.
            if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING && error != ERROR_SHARING_VIOLATION)
                return failure_from_win32(error);
            if (waited >= timeout_ms)
                return failure::sharing_violation;
            win32().sleep(retry_pause_ms);
        }
    }

    failure status(const std::string& path, bool follow_links, file_status& status) override
    {
        std::wstring wide;
        if (!native_path(path, wide))
            return failure::path_not_found;
        // Asking for no access at all: a file that another holds can still be looked at.
        DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
        // Without FILE_FLAG_BACKUP_SEMANTICS, CreateFile refuses to open a directory. There is no
        // wait here: a refusal is reported at once.
        HANDLE file = win32().create_file(wide.c_str(), 0, share_all, nullptr, OPEN_EXISTING, flags, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return last_failure();
        BY_HANDLE_FILE_INFORMATION info;
        // The error is taken before CloseHandle can change it, and `status` is filled only on
        // success.
        failure result = ::GetFileInformationByHandle(file, &info) ? failure::none : last_failure();
        ::CloseHandle(file);
        if (result == failure::none)
            fill_status(info, status);
        return result;
    }

    failure handle_status(int handle, file_status& status) override
    {
        BY_HANDLE_FILE_INFORMATION info;
        if (!::GetFileInformationByHandle(native(handle), &info))
            return last_failure();
        fill_status(info, status);
        return failure::none;
    }

    failure list_directory(const std::string& path, std::vector<std::string>& names) override
    {
        std::wstring wide;
        if (!native_path(path, wide))
            return failure::path_not_found;
        // The search wants a pattern, "C:\BBS\*". A drive's root already ends in a backslash after
        // `native_path` and gets no second one.
        if (wide.empty() || wide.back() != L'\\')
            wide += L'\\';
        wide += L'*';
        WIN32_FIND_DATAW entry;
        HANDLE search = ::FindFirstFileW(wide.c_str(), &entry);
        if (search == INVALID_HANDLE_VALUE)
            return last_failure();
        // Cleared only once the search has begun, so `names` keeps its old contents when the
        // directory cannot be read.
        names.clear();
        // The names come in the file system's own order and include "." and ".." where Windows
        // lists them; `stored_entry` sorts them before it chooses.
        do
            names.push_back(to_utf8(entry.cFileName, wcslen(entry.cFileName)));
        while (::FindNextFileW(search, &entry));
        ::FindClose(search);
        return failure::none;
    }

    failure resolve_links(const std::string& path, std::string& resolved) override
    {
        std::wstring wide;
        if (!native_path(path, wide))
            return failure::path_not_found;
        // Opened without FILE_FLAG_OPEN_REPARSE_POINT, so the handle is on the file at the end of
        // the links. The path has to exist.
        HANDLE file = win32().create_file(wide.c_str(), 0, share_all, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return last_failure();
        std::wstring final_path(MAX_PATH, L'\0');
        DWORD units = ::GetFinalPathNameByHandleW(file, final_path.data(), static_cast<DWORD>(final_path.size()),
                                                  FILE_NAME_NORMALIZED);
        // When the buffer is too small the call gives the size it needs, and otherwise the length
        // without the terminator, so a value not below the buffer's size asks for a second call.
        if (units >= final_path.size()) {
            final_path.resize(units + 1);
            units = ::GetFinalPathNameByHandleW(file, final_path.data(), static_cast<DWORD>(final_path.size()),
                                                FILE_NAME_NORMALIZED);
        }
        failure result = units == 0 ? last_failure() : failure::none;
        ::CloseHandle(file);
        if (result != failure::none)
            return result;
        // Cut to the real length, or the unused rest of the buffer would end up in the path as
        // null characters.
        final_path.resize(units);
        // "\\?\C:\BBS" must become "C:\BBS" first, because `seam_path` looks for the drive letter
        // at the very start.
        if (final_path.rfind(L"\\\\?\\", 0) == 0)
            final_path.erase(0, 4);
        resolved = seam_path(final_path.data(), final_path.size());
        return failure::none;
    }

    // The crash-safe replace: a move over the name, written through, tried
    // again while the name is held; written in place when it stays held.
    failure rename(const std::string& from, const std::string& to) override
    {
        std::wstring wide_from, wide_to;
        if (!native_path(from, wide_from) || !native_path(to, wide_to))
            return failure::path_not_found;
        if (with_wait(
                [&] {
                    // MOVEFILE_COPY_ALLOWED is left out, so a move to another volume fails instead
                    // of turning into a copy, which would not be one step.
                    return win32().move_file(wide_from.c_str(), wide_to.c_str(),
                                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
                },
                is_refused_replace))
            return failure::none;
        // Still the error of the last attempt, as `with_wait` leaves it. Errors other than a
        // refused replace are reported without touching the target.
        DWORD error = ::GetLastError();
        if (!is_refused_replace(error))
            return failure_from_win32(error);
        return write_in_place(wide_from, wide_to);
    }

    failure remove(const std::string& path) override
    {
        std::wstring wide;
        if (!native_path(path, wide))
            return failure::path_not_found;
        // Sharing and lock violations are waited for. Access denied, as for a read-only file,
        // fails at once, unlike in `rename`.
        return with_wait([&] { return win32().delete_file(wide.c_str()) != 0; }, is_held) ? failure::none
                                                                                          : last_failure();
    }

    // The move is written through; there is no directory to flush apart from it.
    failure sync_directory(const std::string&) override { return failure::none; }

    failure current_directory(std::string& path) override
    {
        // Without a buffer the call gives the size with the terminator, and with one the length
        // without it; the second value is the one passed on to `seam_path`.
        DWORD units = ::GetCurrentDirectoryW(0, nullptr);
        if (units == 0)
            return last_failure();
        std::wstring here(units, L'\0');
        units = ::GetCurrentDirectoryW(units, here.data());
        if (units == 0)
            return last_failure();
        path = seam_path(here.data(), units);
        return failure::none;
    }

    // This changes the directory of the whole process. `complete` works from a kept copy, so
    // whoever calls this must also call `forget_current_directory`.
    failure change_directory(const std::string& path) override
    {
        std::wstring wide;
        if (!native_path(path, wide))
            return failure::path_not_found;
        return ::SetCurrentDirectoryW(wide.c_str()) ? failure::none : last_failure();
    }

    // Each drive is a tree of its own, with its own current directory.
    failure path_root(char drive, std::string& root) override
    {
        // Built from the letter alone, without asking whether the drive exists; 'C' gives "/C:".
        if (drive != 0) {
            if (!is_drive_letter(drive))
                return failure::path_not_found;
            root = std::string("/") + drive + ":";
            return failure::none;
        }
        // The current drive's: "C:\", or a share's "\\SERVER\SHARE\".
        if (failure kind = full_path(L"\\", root); kind != failure::none)
            return kind;
        // `seam_path` leaves "/C:/" for a drive's root. The slash has to go, because
        // `starting_point` compares with root + "/" and `complete` puts a "/" before each
        // component.
        while (!root.empty() && root.back() == '/')
            root.pop_back();
        return failure::none;
    }

    failure drive_directory(char drive, std::string& path) override
    {
        if (drive == 0)
            return current_directory(path);
        if (!is_drive_letter(drive))
            return failure::path_not_found;
        // Without a backslash after it, "D:" is completed to that drive's own current directory,
        // such as "/D:/WORK". With "D:\" the answer would be the root.
        const wchar_t name[] = {static_cast<wchar_t>(drive), L':', L'\0'};
        return full_path(name, path);
    }

    // Measured in UTF-16 units of the native form, after the slash before the drive is gone.
    // False, also for a path that is not UTF-8, makes `complete` report a bad file name.
    bool path_fits(const std::string& path) override
    {
        std::wstring wide;
        return native_path(path, wide) && wide.size() <= longest_path_units;
    }

    bool environment(const char* name, std::string& value) override
    {
        std::wstring wide_name;
        if (!to_wide(name, wide_name))
            return false;
        // The size includes the terminator, so a variable that is set but empty still needs 1 unit
        // and gives true with an empty value; 0 means that it is not set.
        DWORD units = ::GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
        if (units == 0)
            return false;
        std::wstring wide(units, L'\0');
        units = ::GetEnvironmentVariableW(wide_name.c_str(), wide.data(), units);
        value = to_utf8(wide.data(), units);
        return true;
    }

    // The command line is built literally, `"<program>" <arguments>`, with no
    // further quoting: the interpreter takes the rest of its line as it is.
    failure run(const std::string& program, const std::vector<std::string>& arguments,
                int& exit_status) override
    {
        // Program `C:\TOOLS\X.EXE` with the argument `/A B` gives `"C:\TOOLS\X.EXE" /A B`. An
        // argument that needs quotes must bring its own.
        std::string line = "\"" + program + "\"";
        for (const std::string& argument : arguments)
            line += " " + argument;
        std::wstring wide;
        if (!to_wide(line, wide)) {
            // Not UTF-8: the bytes are taken in the console's own code page.
            int units = ::MultiByteToWideChar(CP_OEMCP, 0, line.data(), static_cast<int>(line.size()), nullptr, 0);
            wide.resize(static_cast<std::size_t>(units));
            ::MultiByteToWideChar(CP_OEMCP, 0, line.data(), static_cast<int>(line.size()), wide.data(), units);
        }
        STARTUPINFOW startup{};
        // CreateProcess reads the structure's size from here, so it has to be set.
        startup.cb = sizeof startup;
        PROCESS_INFORMATION child{};
        // With no application name, the program is taken from the quoted start of the line.
        // CreateProcessW may write into the line, so it gets the string's own buffer. TRUE passes
        // inheritable handles on; files from `open` have no security attributes and are not among
        // them.
        if (!win32().create_process(nullptr, wide.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                                    &child))
            return last_failure();
        ::CloseHandle(child.hThread);
        DWORD status = 0;
        failure result = failure::none;
        // Waits without a limit. The error of either call is taken before the process handle is
        // closed.
        if (::WaitForSingleObject(child.hProcess, INFINITE) == WAIT_FAILED ||
            !::GetExitCodeProcess(child.hProcess, &status))
            result = last_failure();
        ::CloseHandle(child.hProcess);
        // Windows exit codes are unsigned, so 0xFFFFFFFF arrives as -1. After a failed wait the
        // value is 0 and means nothing; the result tells the two apart.
        exit_status = static_cast<int>(status);
        return result;
    }

    // The system's own cmd.exe: a bare "cmd.exe" would be looked for in the
    // current directory before the system's.
    void default_interpreter(const std::string& command, std::string& program,
                             std::vector<std::string>& arguments) override
    {
        wchar_t system[MAX_PATH];
        UINT units = ::GetSystemDirectoryW(system, MAX_PATH);
        // GetSystemDirectoryW gives 0 on failure and the size it needs when the buffer is too
        // small, so both ends are tested before the buffer is used.
        program = units > 0 && units < MAX_PATH ? to_utf8(system, units) + "\\cmd.exe" : "cmd.exe";
        // One argument holds the switch and the whole command, which `run` then puts on the line
        // unchanged, spaces and quotes included.
        arguments = {"/C " + command};
    }

    // Ends the process without unwinding the stack, so destructors of objects in the calling
    // functions do not run.
    [[noreturn]] void exit_process(int status) override { ::ExitProcess(static_cast<UINT>(status)); }

    // Redirected is anything that is not a console: a file, a pipe, the NUL device.
    bool is_terminal(int fd) override
    {
        // Only standard input and output are known here; another number, 2 included, is not a
        // terminal.
        if (fd != 0 && fd != 1)
            return false;
        return is_console(::GetStdHandle(fd == 0 ? STD_INPUT_HANDLE : STD_OUTPUT_HANDLE));
    }

    void write_standard_output(const std::string& bytes) override
    {
        // The handle is asked for at each write, so a standard output that has been set anew is
        // followed.
        write_all(::GetStdHandle(STD_OUTPUT_HANDLE), bytes);
    }

    bool has_screen() override
    {
        if (screen == nullptr) {
            // CONOUT$ is the console itself, so the screen is found even when standard output goes
            // to a file or a pipe.
            screen = win32().create_file(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
            DWORD mode;
            // The operands run in order: `mode` is read only after the second has filled it. The
            // new bits are added to the console's present mode, and its accepting them is the test
            // for ANSI.
            ansi = screen != INVALID_HANDLE_VALUE && win32().get_console_mode(screen, &mode) &&
                   win32().set_console_mode(screen, mode | ENABLE_PROCESSED_OUTPUT |
                                                        ENABLE_VIRTUAL_TERMINAL_PROCESSING);
        }
        return screen != INVALID_HANDLE_VALUE;
    }

    // A console older than virtual-terminal processing refuses the mode.
    bool screen_takes_ansi() override { return has_screen() && ansi; }

    void blank_screen(bool keep_bottom_row) override
    {
        CONSOLE_SCREEN_BUFFER_INFO info;
        if (!has_screen() || !win32().get_screen_info(screen, &info))
            return;
        const SMALL_RECT& window = info.srWindow;
        // Both edges belong to the window: Top 0 and Bottom 24 make 25 rows, or 24 when the bottom
        // one is kept.
        int rows = window.Bottom - window.Top + 1 - (keep_bottom_row ? 1 : 0);
        if (rows > 0) {
            // Whole rows of the buffer, as an erase does.
            DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(rows), done = 0;
            // Starts at column 0 and counts in full buffer widths, since a fill runs on from one
            // row to the next. With a buffer 80 wide, 24 rows are 1920 cells.
            COORD first = {0, window.Top};
            win32().fill_characters(screen, L' ', cells, first, &done);
            // Characters and colours are stored apart, so the spaces need this second fill. Three
            // colours without the intensity bit make light grey, and no background bit makes
            // black.
            win32().fill_attributes(screen, FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE, cells, first,
                                    &done);
        }
        // Positions count from the start of the buffer, not of the window, so a scrolled window's
        // own corner is used.
        win32().set_cursor_position(screen, COORD{window.Left, window.Top});
    }

    void show_screen_cursor(bool shown) override
    {
        CONSOLE_CURSOR_INFO cursor;
        // Read before it is written, because the set call takes the cursor's size along with its
        // visibility and the size must stay as it was.
        if (!has_screen() || !win32().get_cursor_info(screen, &cursor))
            return;
        cursor.bVisible = shown;
        win32().set_cursor_info(screen, &cursor);
    }

    void write_screen(const std::string& bytes) override
    {
        // Virtual-terminal sequences on a console that takes none would show as text.
        if (has_screen() && ansi)
            write_all(screen, bytes);
    }

    int screen_rows() override
    {
        CONSOLE_SCREEN_BUFFER_INFO info;
        if (!has_screen() || !win32().get_screen_info(screen, &info))
            return 0;
        // The rows that can be seen, not those of the scroll-back buffer, which may be far more.
        return info.srWindow.Bottom - info.srWindow.Top + 1;
    }

    void wait_key() override
    {
        // The pause stands for the counted idle rounds; then the type-ahead goes.
        win32().sleep(250);
        // CONIN$ is the console's keyboard even when standard input is redirected. Write access is
        // needed to flush its buffer.
        HANDLE keyboard = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
        // Without a console there is no key to wait for, and the call ends after the pause.
        if (keyboard == INVALID_HANDLE_VALUE)
            return;
        DWORD saved = 0;
        // Remembers whether the mode could be read, so that the end does not put back a value that
        // was never filled in.
        bool moded = ::GetConsoleMode(keyboard, &saved);
        // Ctrl+C is a key here like any other.
        if (moded)
            ::SetConsoleMode(keyboard, 0);
        ::FlushConsoleInputBuffer(keyboard);
        for (;;) {
            INPUT_RECORD record;
            DWORD got = 0;
            // A read that fails ends the wait; going round again could loop forever.
            if (!::ReadConsoleInputW(keyboard, &record, 1, &got) || got == 0)
                break;
            // Mouse, focus and window events are passed over, and so is the release of a key
            // pressed before the flush. A shift key pressed alone counts as a key.
            if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown)
                break;
        }
        if (moded)
            ::SetConsoleMode(keyboard, saved);
        ::CloseHandle(keyboard);
    }
};

windows_ops& windows_side()
{
    // Built at the first call, so it is ready even for code that runs while other static objects
    // are being set up.
    static windows_ops ops;
    return ops;
}

}  // namespace

// Gives the one shared object by reference, so a change made to it holds for the later calls in
// this file too.
win32_calls& win32()
{
    static win32_calls calls;
    return calls;
}

failure failure_from_win32(DWORD error)
{
    switch (error) {
    // An error of 0 turns into success, so `last_failure` may be asked only after a call that sets
    // an error when it fails.
    case ERROR_SUCCESS: return failure::none;
    case ERROR_FILE_NOT_FOUND: return failure::not_found;
    case ERROR_PATH_NOT_FOUND:
    // A drive or network share that is not there counts as a missing directory, not as a missing
    // file.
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
    // `is_refused_replace` names these two as well, so `rename` waits on them; elsewhere they are
    // reported as a file held by another.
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
    // Errors without a case of their own end up here, among them the invalid handle that Win32
    // reports for a closed number.
    default: return failure::other;
    }
}

// The same object that `forget_screen` resets, so both work on one handle table and one screen.
platform_ops& native_platform() { return windows_side(); }

void forget_screen()
{
    windows_ops& side = windows_side();
    // Neither value is an open handle: nullptr is a screen not yet looked for,
    // INVALID_HANDLE_VALUE one that was not found.
    if (side.screen != nullptr && side.screen != INVALID_HANDLE_VALUE)
        ::CloseHandle(side.screen);
    // Back to the state before the first look, so the next `has_screen` opens the console and
    // tests for ANSI again.
    side.screen = nullptr;
    side.ansi = false;
}
