// The operating-system seam of the runtime.
//
// Every call that the runtime makes to the operating system goes through
// one `platform_ops` object: files and directories, the local screen and
// keyboard, child processes, locks and the end of the process. The portable
// files of the runtime include this header and never a system header;
// posix/ and windows/ hold its two implementations.
// Tests install a replacement for a scope to inject failures (a refused
// open, a short write, a failing close) or to run on an in-memory tree.
//
// Failures are reported as a `failure` kind, the same on every platform:
// each side turns its native error into a kind in one table of its own,
// and the runtime turns kind, call and mode into its run-time error in one
// portable table. A call gives `failure::none` on success.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What went wrong at a platform call, the same on every platform.
enum class failure : int {
    none = 0,             // success
    not_found,            // the file is not there (ENOENT on the last component; ERROR_FILE_NOT_FOUND)
    path_not_found,       // a directory part is missing or not a directory (ENOTDIR; ERROR_PATH_NOT_FOUND)
    already_exists,       // a create found the name taken (EEXIST; ERROR_FILE_EXISTS, ERROR_ALREADY_EXISTS)
    access_denied,        // EACCES, EPERM, EISDIR; ERROR_ACCESS_DENIED
    sharing_violation,    // held by another (EBUSY, ETXTBSY, EAGAIN, EWOULDBLOCK; ERROR_SHARING_VIOLATION,
                          // ERROR_LOCK_VIOLATION); also a lock still held by another after the wait
    read_only,            // EROFS; ERROR_WRITE_PROTECT
    disk_full,            // ENOSPC; ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL
    quota,                // EDQUOT; ERROR_DISK_QUOTA_EXCEEDED
    file_too_large,       // EFBIG; ERROR_FILE_TOO_LARGE
    not_ready,            // ERROR_NOT_READY (no POSIX errno maps here)
    media_error,          // ERROR_CRC, ERROR_SEEK, ERROR_SECTOR_NOT_FOUND
    too_many_open_files,  // EMFILE, ENFILE; ERROR_TOO_MANY_OPEN_FILES
    io_error,             // EIO; ERROR_GEN_FAILURE, ERROR_IO_DEVICE
    out_of_memory,        // ENOMEM; ERROR_NOT_ENOUGH_MEMORY, ERROR_OUTOFMEMORY
    not_supported,        // ENOTSUP, ENOLCK at a lock: the file system has no locks
    other,                // anything else
};

// "not found", "disk full", ...: for messages and test output.
std::string_view failure_name(failure kind);

enum class open_how {
    read,          // an existing file, for reading
    write,         // an existing file, for writing
    read_write,    // an existing file, for reading and writing
    create,        // a new file that must not exist yet, for writing
    replace,       // a file for writing, created or emptied (a new file beside a list)
    lock,          // a lock file, opened for reading and writing, created when missing
};

struct file_status {
    bool is_directory = false;
    bool is_link = false;      // only from a status call that does not follow links
    unsigned permissions = 0;  // the permission bits
    std::uint64_t links = 1;   // hard links to the file
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    bool has_owner = false;    // where files have an owner and a group (POSIX)
    unsigned owner = 0;        // the owning user's and group's numbers
    unsigned group = 0;
    // When the contents last changed, in the system's own units: only ever
    // compared with another value of the same name.
    std::int64_t modified = 0;
};

struct platform_ops {
    virtual ~platform_ops() = default;

    // Files. `open` creates with `permissions` (less the umask) where `how` creates.
    virtual failure open(const std::string& path, open_how how, unsigned permissions, int& handle) = 0;
    virtual failure read(int handle, char* buffer, std::size_t count, std::size_t& got) = 0;
    virtual failure write(int handle, const char* buffer, std::size_t count, std::size_t& put) = 0;
    virtual failure seek(int handle, std::int64_t offset, bool from_end, std::int64_t& position) = 0;
    virtual failure truncate(int handle, std::int64_t size) = 0;
    virtual failure sync(int handle) = 0;
    virtual failure close(int handle) = 0;
    virtual failure set_permissions(int handle, unsigned permissions) = 0;
    // Gives the file the owner and the group that a status gave another:
    // root may, and a file's owner may give it a group of its own. A side
    // whose files have neither (Windows, DOS) has nothing to do.
    virtual failure set_owner(int, unsigned, unsigned) { return failure::none; }
    // Waits up to `timeout_ms` for an exclusive advisory lock on an open file;
    // it goes with the handle's close. Gives sharing_violation when another
    // still holds it after the wait.
    virtual failure lock(int handle, int timeout_ms) = 0;
    // Waits up to `timeout_ms` for a shared record lock on byte 0 of an
    // open file: the lock under which a tosser changes a message base, so
    // that a base is never read while half written. It goes with the
    // handle's close (on POSIX with the close of any handle of the file).
    // A side without record locks gives not_supported.
    virtual failure read_lock_first_byte(int, int) { return failure::not_supported; }

    // Names and directories.
    virtual failure status(const std::string& path, bool follow_links, file_status& status) = 0;
    virtual failure handle_status(int handle, file_status& status) = 0;
    // What an open needs of the file it opened: handle_status without the
    // size, which a side whose size costs calls of its own (DOS's two
    // seeks) leaves at 0.
    virtual failure handle_identity(int handle, file_status& status) { return handle_status(handle, status); }
    virtual failure list_directory(const std::string& path, std::vector<std::string>& names) = 0;
    virtual failure resolve_links(const std::string& path, std::string& resolved) = 0;
    // Whether a name may be a symbolic link at all: a side without links
    // (DOS) spares the replacement writer its look at the name.
    virtual bool has_links() { return true; }
    virtual failure rename(const std::string& from, const std::string& to) = 0;
    // A rename that never replaces: already_exists when `to` is taken, as
    // in a directory that another program writes into at the same time.
    virtual failure rename_no_replace(const std::string&, const std::string&) { return failure::not_supported; }
    // A rename over a file that the run read and resets: `changed(context)`
    // is asked right before the rename and after every wait of it; once it
    // says so, nothing is renamed and the call gives none. A side whose
    // rename does not wait asks once.
    virtual failure rename_unless(const std::string& from, const std::string& to,
                                  bool (*changed)(void* context), void* context)
    {
        return changed(context) ? failure::none : rename(from, to);
    }
    virtual failure remove(const std::string& path) = 0;
    virtual failure sync_directory(const std::string& path) = 0;
    // The base name of the new file that the replacement writer makes beside
    // `base` in its directory: ".LINES.DAT.new" where names may be long, a
    // name that no channel can open.
    virtual std::string new_file_base(const std::string& base) = 0;
    // Whether `rename` puts a file over a name that exists in one step. Where
    // it refuses instead, the replacement writer removes the name first.
    virtual bool rename_replaces() = 0;
    // The block in which the replacement writer copies an appended file's
    // old contents, from the heap: 64 KB, as fast as larger ones where a
    // call costs a system call; a side whose heap shares one 64 KB segment
    // with the data and the stack (DOS) gives a small one.
    virtual std::size_t copy_block_size() { return 65536; }
    // Whether every name is stored in upper case and found in any case
    // (DOS's 8.3 names): a completed name's components are then what the
    // directory holds, and are not looked up.
    virtual bool names_stored_in_upper_case() { return false; }
    // Where `rename` cannot replace: true when the platform knows that no new
    // file of the replacement writer stands in the directory of `path`, so
    // that the name needs no look of its own (false: it cannot tell).
    virtual bool no_new_file_beside(const std::string&) { return false; }
    virtual failure current_directory(std::string& path) = 0;
    virtual failure change_directory(const std::string& path) = 0;
    // Drives. A name may begin with one ("C:"): `drive` is its letter in upper
    // case, 0 for a name without one. `path_root` is where a name that starts
    // at the root begins on that drive, without the final "/": "" where there
    // is one tree that every drive names, "/C:" on Windows. `drive_directory`
    // is the drive's current directory as a full path below that root.
    virtual failure path_root(char drive, std::string& root) = 0;
    virtual failure drive_directory(char drive, std::string& path) = 0;
    // Whether the system can take a full path at all: its length limit, and
    // on Windows its encoding (UTF-8). A name completing to another is error 64.
    virtual bool path_fits(const std::string& path) = 0;

    // Processes and environment. `run` waits for the child; `exit_status` is its status.
    virtual bool environment(const char* name, std::string& value) = 0;
    virtual failure run(const std::string& program, const std::vector<std::string>& arguments,
                    int& exit_status) = 0;
    // The interpreter of a command where COMSPEC names none, and what it is
    // given: /bin/sh -c on POSIX, the system's cmd.exe /C on Windows.
    virtual void default_interpreter(const std::string& command, std::string& program,
                                     std::vector<std::string>& arguments) = 0;
    [[noreturn]] virtual void exit_process(int status) = 0;

    // Console. The report goes to standard output; the screen is the local terminal.
    virtual bool is_terminal(int fd) = 0;
    virtual void write_standard_output(const std::string& bytes) = 0;
    virtual bool has_screen() = 0;
    // Whether the screen takes ANSI sequences, which the runtime then writes
    // itself; a console that takes none is blanked and has its cursor shown
    // or hidden through the two calls after.
    virtual bool screen_takes_ansi() = 0;
    // The screen's window blank in light grey on black (all but its bottom
    // row, if asked), the cursor at its top left.
    virtual void blank_screen(bool keep_bottom_row) = 0;
    virtual void show_screen_cursor(bool shown) = 0;
    virtual void write_screen(const std::string& bytes) = 0;
    virtual int screen_rows() = 0;          // 0 when unknown
    virtual void wait_key() = 0;            // pause, drop type-ahead, read one key
};

// The platform in force; the native one unless a test has installed another.
platform_ops& os();
// Installs `replacement` and gives back the one it replaces.
platform_ops* install_platform(platform_ops* replacement);
// The system's own side, from posix/ or windows/, as CMake chose.
platform_ops& native_platform();
// The POSIX side's one table from errno to a failure kind.
failure failure_from_errno(int error);

// Installs a platform for the life of a scope (tests).
struct scoped_platform {
    explicit scoped_platform(platform_ops& replacement) : previous(install_platform(&replacement)) {}
    ~scoped_platform() { install_platform(previous); }
    scoped_platform(const scoped_platform&) = delete;
    scoped_platform& operator=(const scoped_platform&) = delete;
    platform_ops* previous;
};
