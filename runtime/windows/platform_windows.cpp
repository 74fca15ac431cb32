// The Windows side of the platform seam: the wide Win32 API and nothing else.
//
// Paths cross the seam as UTF-8 with "/" between components, the drive as
// the first one ("/C:/BBS/MISC/LINES.DAT"); they become UTF-16 with "\" at
// the call. Handles are small numbers into a table of Win32 handles; 0, 1
// and 2 are the standard input, output and error, as on POSIX.
//
// This file holds the operations on files, names, directories and
// processes. What waits for a file that another process holds, and the
// Win32 failure table, are in windows_waits.cpp; the console and the local
// screen in windows_console.cpp.
#include <cstdint>
#include <string>
#include <vector>

#include "windows_side.h"

// ---- text: the seam's UTF-8 and Windows' UTF-16 ---------------------------------

bool to_wide(const std::string& text, std::wstring& wide)
{
    // Cleared first, so a false return for text that is not UTF-8 leaves an empty string and not
    // the caller's old one.
    wide.clear();
    // MultiByteToWideChar treats a length of 0 as an error, so empty text has to succeed here,
    // before the call.
    if (text.empty())
        return true;
    // The first pass only counts units. MB_ERR_INVALID_CHARS makes malformed UTF-8 fail instead of
    // turning into replacement characters, so a damaged name cannot come to mean some other file;
    // run relies on the same refusal to choose its fallback code page.
    int units = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                      static_cast<int>(text.size()), nullptr, 0);
    if (units <= 0)
        return false;
    // The length was passed explicitly, so the count has no terminating NUL in it: the three bytes
    // of "aé" give exactly 2 units.
    wide.resize(static_cast<std::size_t>(units));
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                          wide.data(), units);
    return true;
}

// Unlike to_wide this has no way to report failure: a failed conversion gives an empty string, and
// with flags of 0 an unpaired surrogate becomes U+FFFD, so a name that holds one does not convert
// back to the same name.
std::string to_utf8(const wchar_t* wide, std::size_t units)
{
    if (units == 0)
        return {};
    int bytes = ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(units), nullptr, 0, nullptr,
                                      nullptr);
    // The string must have its full size before the second call, which writes straight into its
    // storage and adds no NUL of its own because the length was given.
    std::string text(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(units), text.data(), bytes, nullptr,
                              nullptr);
    return text;
}

namespace {

// ---- names -------------------------------------------------------------------

bool is_drive(const std::string& path, std::size_t at)
{
    // Setting bit 0x20 folds A to Z onto a to z, so either case counts as a drive. When there is
    // no byte after the one at the position, c becomes 0, and the test below fails before it can
    // index past the end.
    char c = path.size() > at + 1 ? static_cast<char>(path[at] | 0x20) : 0;
    return c >= 'a' && c <= 'z' && path[at + 1] == ':';
}

// "/C:/BBS/MISC" as Windows writes it, "C:\BBS\MISC"; a rootless "/MISC" is
// on the current drive, as Windows takes it.
bool native_path(const std::string& path, std::wstring& wide)
{
    std::string native = path;
    // The slash goes only when a drive follows it, so "/C:/BBS" loses it while "/MISC" keeps it
    // and becomes "\MISC".
    if (native.size() >= 3 && native[0] == '/' && is_drive(native, 1)) {
        native.erase(0, 1);
        if (native.size() == 2)
            native += '/';  // "C:" alone would be the drive's current directory
    }
    for (char& c : native)
        if (c == '/')
            c = '\\';
    return to_wide(native, wide);
}

// A path from Windows in the seam's form.
std::string seam_path(const wchar_t* wide, std::size_t units)
{
    // The reverse of native_path. "c:\BBS\" becomes "c:/BBS/", then "/C:/BBS/", and at last
    // "/C:/BBS".
    std::string path = to_utf8(wide, units);
    for (char& c : path)
        if (c == '\\')
            c = '/';
    if (is_drive(path, 0)) {
        // Clearing bit 0x20 is sound only because is_drive has just shown that this byte is a
        // letter.
        path[0] = static_cast<char>(path[0] & ~0x20);  // one form of each drive, "C:"
        path.insert(0, "/");
    }
    // Trailing slashes go, except in "/" alone and in a drive's root: "/C:/" has 4 bytes with a
    // drive at 1 and keeps its slash. A share's "//SERVER/SHARE/" does lose it.
    while (path.size() > 1 && path.back() == '/' && !(path.size() == 4 && is_drive(path, 1)))
        path.pop_back();
    return path;
}

// A name as Windows completes it (a drive's current directory for "C:"), in the seam's form.
failure full_path(const wchar_t* name, std::string& path)
{
    // With no buffer the call returns the size needed, counting the NUL; with a large enough
    // buffer it returns the length without the NUL. So a correct second result is always smaller
    // than the buffer.
    DWORD units = ::GetFullPathNameW(name, 0, nullptr, nullptr);
    if (units == 0)
        return last_failure();
    std::wstring full(units, L'\0');
    units = ::GetFullPathNameW(name, units, full.data(), nullptr);
    // A result as large as the buffer means that the completed name grew between the two calls and
    // nothing usable was written.
    if (units == 0 || units >= full.size())
        return units == 0 ? last_failure() : failure::other;
    path = seam_path(full.data(), units);
    return failure::none;
}

// Capitals only, unlike is_drive: path_root and drive_directory answer path_not_found for 'c'.
bool is_drive_letter(char drive) { return drive >= 'A' && drive <= 'Z'; }

// The high half is widened before the shift, since shifting a 32-bit DWORD by 32 is undefined. A
// high of 1 and a low of 0 give 4,294,967,296.
std::uint64_t join(DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; }

// Shared by status and handle_status, so a file looked at by name and the same file looked at by
// handle are described in the same terms.
void fill_status(const BY_HANDLE_FILE_INFORMATION& info, file_status& status)
{
    status.is_directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // Any reparse point counts as a link, junctions as well as symbolic links. When status follows
    // links, the handle is the target's and so are these attributes.
    status.is_link = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    // Windows has one permission of its own: the read-only attribute.
    status.permissions = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    status.links = info.nNumberOfLinks;
    // The volume serial number and the file index stand in for POSIX's device and inode: compared
    // as a pair they tell whether two names lead to the same file.
    status.device = info.dwVolumeSerialNumber;
    status.inode = join(info.nFileIndexHigh, info.nFileIndexLow);
    status.size = static_cast<std::int64_t>(join(info.nFileSizeHigh, info.nFileSizeLow));
}

// Indexed by the seam's handle number, so the order must stay input, output, error.
constexpr DWORD standard_handles[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
constexpr int standard_count = 3;

// The methods that take a path convert it first and answer path_not_found, before any Win32 call,
// when it is not valid UTF-8. After a failing call the error is fetched before any clean-up call,
// since the thread's last error may be overwritten by the next one.
struct windows_ops final : platform_ops {
    // The standard slots are never given out; what they name is asked at each use.
    std::vector<HANDLE> handles = std::vector<HANDLE>(standard_count, nullptr);

    // Turns a seam handle into a Win32 one. A negative, too large or already closed number gives
    // INVALID_HANDLE_VALUE, so the file call that receives it fails and callers need no check of
    // their own.
    HANDLE native(int handle) const
    {
        if (handle >= 0 && handle < standard_count)
            return ::GetStdHandle(standard_handles[handle]);
        return handle >= 0 && static_cast<std::size_t>(handle) < handles.size() ? handles[handle]
                                                                                 : INVALID_HANDLE_VALUE;
    }

    // Gives out the lowest free slot, as POSIX does: with 3, 4 and 5 open, closing 4 makes the
    // next open return 4. A number kept after close may therefore name another file later.
    int keep(HANDLE handle)
    {
        for (std::size_t slot = 0; slot < handles.size(); ++slot) {
            // INVALID_HANDLE_VALUE marks a free slot. The three standard slots hold nullptr, which
            // is why this search passes over them.
            if (handles[slot] == INVALID_HANDLE_VALUE) {
                handles[slot] = handle;
                return static_cast<int>(slot);
            }
        }
        handles.push_back(handle);
        return static_cast<int>(handles.size() - 1);
    }

    failure open(const std::string& path, open_how how, unsigned permissions, int& handle) override
    {
        std::wstring wide;
        if (!native_path(path, wide))
            return failure::path_not_found;
        // These are the values for read_write; the other cases change only what differs.
        // OPEN_EXISTING means that read, write and read_write fail on a missing file.
        DWORD access = GENERIC_READ | GENERIC_WRITE, disposition = OPEN_EXISTING;
        // Only the owner's write bit counts: 0644 gives a normal file and 0444 a read-only one.
        // Permissions of 0 also give a normal file. The attribute matters only when the call
        // creates the file.
        DWORD flags = (permissions & 0200) || permissions == 0 ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
        switch (how) {
        case open_how::read: access = GENERIC_READ; break;
        case open_how::write: access = GENERIC_WRITE; break;
        case open_how::read_write: break;
        // CREATE_NEW fails when the name exists, and the check and the creation are one step, so
        // of two programs creating the same name just one succeeds.
        case open_how::create: access = GENERIC_WRITE; disposition = CREATE_NEW; break;
        // Never through a link planted at the new file's name.
        case open_how::replace:
            access = GENERIC_WRITE;
            disposition = CREATE_ALWAYS;
            flags |= FILE_FLAG_OPEN_REPARSE_POINT;
            break;
        // OPEN_ALWAYS creates a missing file but leaves the contents of an existing one alone,
        // where CREATE_ALWAYS would empty it.
        case open_how::lock: disposition = OPEN_ALWAYS; break;
        }
        HANDLE opened = open_waiting(wide, access, disposition, flags);
        if (opened == INVALID_HANDLE_VALUE)
            return last_failure();
        handle = keep(opened);
        return failure::none;
    }

    failure read(int handle, char* buffer, std::size_t count, std::size_t& got) override
    {
        DWORD n = 0;
        // ReadFile takes a 32-bit count, so one call asks for at most 268,435,456 bytes. A caller
        // that wants more has to call again.
        DWORD want = count > 0x10000000 ? 0x10000000 : static_cast<DWORD>(count);
        if (!win32().read_file(native(handle), buffer, want, &n, nullptr)) {
            DWORD error = ::GetLastError();
            // Both errors mean that no more data will come: the end of a file, or a pipe whose
            // writing end is closed. They are reported as success with 0 bytes got, as POSIX read
            // does.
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
        // The same cap as in read: a larger buffer gives a put below count without any error, and
        // the caller must allow for that.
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
        // The position that comes back is counted from the start of the file even when the offset
        // is from the end, so an offset of 0 from the end yields the file's size.
        if (!::SetFilePointerEx(native(handle), distance, &at, from_end ? FILE_END : FILE_BEGIN))
            return last_failure();
        position = at.QuadPart;
        return failure::none;
    }

    failure truncate(int handle, std::int64_t size) override
    {
        // The file position stays where it was, as with ftruncate.
        HANDLE file = native(handle);
        LARGE_INTEGER zero{}, here, length;
        length.QuadPart = size;
        // SetEndOfFile cuts or extends at the current position, so the old position is noted first
        // and the pointer is then moved to the wanted size.
        if (!::SetFilePointerEx(file, zero, &here, FILE_CURRENT) ||
            !::SetFilePointerEx(file, length, nullptr, FILE_BEGIN))
            return last_failure();
        // The outcome is taken before the pointer is put back, because that call may replace the
        // error being reported. The position is restored on failure too.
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
        HANDLE file = native(handle);
        // The standard handles are refused, since they belong to the process and not to this
        // table.
        if (file == INVALID_HANDLE_VALUE || handle < standard_count)
            return failure::other;
        // The slot is freed before CloseHandle and stays free even if that fails, so a second
        // close of the same number is refused until keep gives it out again.
        handles[handle] = INVALID_HANDLE_VALUE;
        return ::CloseHandle(file) ? failure::none : last_failure();
    }

    failure set_permissions(int handle, unsigned permissions) override
    {
        // The present values are read first because the set call writes the whole structure, file
        // times and attributes together; only the read-only attribute is meant to change.
        FILE_BASIC_INFO info{};
        HANDLE file = native(handle);
        if (!::GetFileInformationByHandleEx(file, FileBasicInfo, &info, sizeof info))
            return last_failure();
        // FILE_ATTRIBUTE_NORMAL is valid only on its own, so it is taken out before other
        // attributes may be added.
        DWORD attributes = info.FileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_NORMAL);
        if (!(permissions & 0200))
            attributes |= FILE_ATTRIBUTE_READONLY;
        // In this structure attributes of 0 mean "leave as they are". A file whose sole attribute
        // was read-only would stay read-only when made writable, so NORMAL is written instead.
        info.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
        return ::SetFileInformationByHandle(file, FileBasicInfo, &info, sizeof info) ? failure::none
                                                                                     : last_failure();
    }

    failure lock(int handle, int timeout_ms) override { return lock_waiting(native(handle), timeout_ms); }
    failure read_lock_first_byte(int handle, int timeout_ms) override
    {
        return first_byte_lock_waiting(native(handle), timeout_ms);
    }

    failure status(const std::string& path, bool follow_links, file_status& status) override
    {
        std::wstring wide;
        if (!native_path(path, wide))
            return failure::path_not_found;
        // Asking for no access at all: a file that another holds can still be looked at.
        DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
        // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a directory; without it status
        // would work on files alone.
        HANDLE file = win32().create_file(wide.c_str(), 0, share_all, nullptr, OPEN_EXISTING, flags, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return last_failure();
        BY_HANDLE_FILE_INFORMATION info;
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
        // The search needs a pattern and not a name: "C:\BBS" becomes "C:\BBS\*", while "C:\"
        // already ends in a backslash and becomes "C:\*".
        if (wide.empty() || wide.back() != L'\\')
            wide += L'\\';
        wide += L'*';
        WIN32_FIND_DATAW entry;
        HANDLE search = ::FindFirstFileW(wide.c_str(), &entry);
        if (search == INVALID_HANDLE_VALUE)
            return last_failure();
        // Cleared only once the search is open, so a directory that cannot be listed leaves the
        // caller's names untouched.
        names.clear();
        // FindFirstFileW has already filled in the first entry, hence the test at the end. The "."
        // and ".." entries that Windows lists are passed on, and the caller has to expect them.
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
        // Opened without FILE_FLAG_OPEN_REPARSE_POINT, so Windows itself follows the links and the
        // handle is the final target's. The path must therefore exist.
        HANDLE file = win32().create_file(wide.c_str(), 0, share_all, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return last_failure();
        std::wstring final_path(MAX_PATH, L'\0');
        DWORD units = ::GetFinalPathNameByHandleW(file, final_path.data(), static_cast<DWORD>(final_path.size()),
                                                  FILE_NAME_NORMALIZED);
        // A result that does not fit is the size needed, and one that fits is the length without
        // the NUL. The longer path gets one more call with a buffer of that size.
        if (units >= final_path.size()) {
            final_path.resize(units + 1);
            units = ::GetFinalPathNameByHandleW(file, final_path.data(), static_cast<DWORD>(final_path.size()),
                                                FILE_NAME_NORMALIZED);
        }
        failure result = units == 0 ? last_failure() : failure::none;
        ::CloseHandle(file);
        if (result != failure::none)
            return result;
        final_path.resize(units);
        if (final_path.rfind(L"\\\\?\\", 0) == 0)
            final_path.erase(0, 4);
        resolved = seam_path(final_path.data(), final_path.size());
        return failure::none;
    }

    failure rename(const std::string& from, const std::string& to) override
    {
        std::wstring wide_from, wide_to;
        // Both names are converted before anything moves, so a bad second name leaves the first
        // file where it was.
        if (!native_path(from, wide_from) || !native_path(to, wide_to))
            return failure::path_not_found;
        return replace_waiting(wide_from, wide_to);
    }

    // A move without MOVEFILE_REPLACE_EXISTING refuses a name that is there.
    failure rename_no_replace(const std::string& from, const std::string& to) override
    {
        std::wstring wide_from, wide_to;
        if (!native_path(from, wide_from) || !native_path(to, wide_to))
            return failure::path_not_found;
        // MOVEFILE_COPY_ALLOWED is left out, so a move to another volume fails instead of turning
        // into a copy and a delete, which would not be one step.
        if (win32().move_file(wide_from.c_str(), wide_to.c_str(), MOVEFILE_WRITE_THROUGH))
            return failure::none;
        return last_failure();
    }

    failure remove(const std::string& path) override
    {
        std::wstring wide;
        if (!native_path(path, wide))
            return failure::path_not_found;
        return remove_waiting(wide);
    }

    // The move is written through; there is no directory to flush apart from it.
    failure sync_directory(const std::string&) override { return failure::none; }
    // "LINES.DAT" gives ".LINES.DAT.new". The same base gives the same name each time.
    std::string new_file_base(const std::string& base) override { return "." + base + ".new"; }
    bool rename_replaces() override { return true; }

    failure current_directory(std::string& path) override
    {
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
        if (drive != 0) {
            if (!is_drive_letter(drive))
                return failure::path_not_found;
            // No slash at the end, so that a path starting with "/" can be put straight after it:
            // "/D:" and "/MISC" make "/D:/MISC".
            root = std::string("/") + drive + ":";
            return failure::none;
        }
        // The current drive's: "C:\", or a share's "\\SERVER\SHARE\".
        if (failure kind = full_path(L"\\", root); kind != failure::none)
            return kind;
        // Brings the result to the same form as a named drive's root: seam_path leaves "/C:/" with
        // its slash, and here it becomes "/C:".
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
        // A drive and colon with no backslash stand for that drive's current directory, which
        // full_path then fills in; "C:\" would give the root instead.
        const wchar_t name[] = {static_cast<wchar_t>(drive), L':', L'\0'};
        return full_path(name, path);
    }

    bool path_fits(const std::string& path) override
    {
        std::wstring wide;
        // The length is counted in UTF-16 units after conversion, not in the seam's bytes: "/C:/é"
        // is 6 bytes but "C:\é" is 4 units. A path that cannot be converted does not fit either.
        return native_path(path, wide) && wide.size() <= longest_path_units;
    }

    bool environment(const char* name, std::string& value) override
    {
        std::wstring wide_name;
        if (!to_wide(name, wide_name))
            return false;
        DWORD units = ::GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
        // The size counts the NUL, so a variable that is set but empty gives 1 here and comes back
        // as true with an empty value; 0 means that there is none to read.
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
        // A program "C:\X.EXE" with the arguments "/A" and "B C" gives "C:\X.EXE" in quotes, then
        // /A B C. The child cannot tell that "B C" was one argument, so a caller that needs quotes
        // must put them in itself.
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
        startup.cb = sizeof startup;
        PROCESS_INFORMATION child{};
        // With no application name given, Windows takes the program from the quoted first word of
        // the line. CreateProcessW may write into that line, so it needs the string's own storage
        // and not a constant. TRUE lets the child inherit the handles marked inheritable.
        if (!win32().create_process(nullptr, wide.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                                    &child))
            return last_failure();
        ::CloseHandle(child.hThread);
        DWORD status = 0;
        failure result = failure::none;
        // Blocks without limit until the child ends; its exit code is final only after that.
        if (::WaitForSingleObject(child.hProcess, INFINITE) == WAIT_FAILED ||
            !::GetExitCodeProcess(child.hProcess, &status))
            result = last_failure();
        ::CloseHandle(child.hProcess);
        // Set even when the wait fails, and then normally 0, so the returned failure has to be
        // looked at first. Codes above 2,147,483,647 come out negative: 0xC0000005 is -1073741819.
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
        // GetSystemDirectoryW returns 0 on failure and the size needed when the buffer is too
        // small, so only a result between the two is a path. It keeps its backslashes because run
        // puts the program on the command line without converting it.
        program = units > 0 && units < MAX_PATH ? to_utf8(system, units) + "\\cmd.exe" : "cmd.exe";
        // One argument holds the whole command, so run adds it after a single blank and the
        // command's own blanks and quotes reach the interpreter unchanged.
        arguments = {"/C " + command};
    }

    [[noreturn]] void exit_process(int status) override { ::ExitProcess(static_cast<UINT>(status)); }

    // Redirected is anything that is not a console: a file, a pipe, the NUL device.
    bool is_terminal(int fd) override { return console_is_terminal(fd); }
    void write_standard_output(const std::string& bytes) override { console_write_standard_output(bytes); }
    bool has_screen() override { return console_has_screen(); }
    bool screen_takes_ansi() override { return console_takes_ansi(); }
    void blank_screen(bool keep_bottom_row) override { console_blank_screen(keep_bottom_row); }
    void show_screen_cursor(bool shown) override { console_show_cursor(shown); }
    void write_screen(const std::string& bytes) override { console_write_screen(bytes); }
    int screen_rows() override { return console_screen_rows(); }
    void wait_key() override { console_wait_key(); }
};

}  // namespace

platform_ops& native_platform()
{
    // Built at the first call and shared by every caller, so all handle numbers come from one
    // table.
    static windows_ops ops;
    return ops;
}
