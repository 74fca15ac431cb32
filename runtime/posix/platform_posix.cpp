// The POSIX side of the platform seam: system calls and nothing else.
//
// Each operation does the one call it names, retries on EINTR, and turns
// errno into a failure kind in one table, failure_from_errno; what a kind
// means to the programs is decided in the runtime's portable table. The
// local screen is the controlling terminal, /dev/tty.
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "platform.h"

// POSIX leaves this declaration to the program. run hands it to posix_spawn, so a child starts
// with this process's environment.
extern char** environ;

// Takes the error as an argument instead of reading errno, because posix_spawn returns its error
// directly and sync_directory saves one before closing. Zero maps to none, so a saved "no error"
// can go through the same table. An unlisted code becomes other.
failure failure_from_errno(int error)
{
    switch (error) {
    case 0: return failure::none;
    case ENOENT: return failure::not_found;
    case ENOTDIR: return failure::path_not_found;
    case EEXIST: return failure::already_exists;
    case EACCES:
    case EPERM:
    case EISDIR: return failure::access_denied;
    case EBUSY:
    case ETXTBSY:
    // On platforms where the two names share one value, a second label would be a duplicate case
    // and fail to compile, hence the guard below. The same holds for EOPNOTSUPP.
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
        return failure::sharing_violation;
    case EROFS: return failure::read_only;
    case ENOSPC: return failure::disk_full;
    case EDQUOT: return failure::quota;
    case EFBIG: return failure::file_too_large;
    case EMFILE:
    case ENFILE: return failure::too_many_open_files;
    case EIO: return failure::io_error;
    case ENOMEM: return failure::out_of_memory;
    case ENOTSUP:
#if EOPNOTSUPP != ENOTSUP
    case EOPNOTSUPP:
#endif
    case ENOLCK: return failure::not_supported;
    default: return failure::other;
    }
}

namespace {

// Runs the whole call again whenever a signal interrupts it, so the callable must be fit to
// repeat. On any other failure errno is left as the call set it, for the caller to read straight
// afterwards.
template <typename Call>
long retry(Call call)
{
    long result;
    do
        result = call();
    while (result < 0 && errno == EINTR);
    return result;
}

// A call's result as a kind: a negative result is a failure with errno.
failure checked(long result)
{
    // errno is meaningful only after a negative result, and any library call in between could
    // change it, so pass the call's result in directly.
    return result < 0 ? failure_from_errno(errno) : failure::none;
}

void sleep_ms(int ms)
{
    // The split keeps the nanoseconds below one second, as nanosleep requires: 250 ms becomes 0 s
    // and 250,000,000 ns. On an interruption nanosleep writes the time left back into pause, so
    // the loop resumes the wait instead of starting it over.
    timespec pause{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&pause, &pause) < 0 && errno == EINTR) {
    }
}

void write_all(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A write may take only part of the bytes. If 4 of 10 go out, the next round starts at
        // offset 4 with 6 left. Stopping on zero as well as on an error keeps the loop from
        // spinning without progress.
        long put = retry([&] { return ::write(fd, bytes.data() + done, bytes.size() - done); });
        if (put <= 0)
            return;  // nowhere left to report to
        done += static_cast<std::size_t>(put);
    }
}

void fill_status(const struct stat& st, file_status& status)
{
    status.is_directory = S_ISDIR(st.st_mode);
    status.is_link = S_ISLNK(st.st_mode);
    status.permissions = st.st_mode & 07777;
    status.links = st.st_nlink;
    status.device = st.st_dev;
    status.inode = st.st_ino;
    status.size = st.st_size;
    status.has_owner = true;
    status.owner = st.st_uid;
    status.group = st.st_gid;
    status.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

struct posix_ops final : platform_ops {
    int screen_fd = -2;  // -2: not looked for yet; -1: there is no screen

    // The permissions matter only when the call creates the file, and the umask still narrows
    // them. handle is set only on success.
    failure open(const std::string& path, open_how how, unsigned permissions, int& handle) override
    {
        // Close-on-exec keeps these descriptors out of the programs that run starts.
        int flags = O_CLOEXEC;
        switch (how) {
        case open_how::read: flags |= O_RDONLY; break;
        case open_how::write: flags |= O_WRONLY; break;
        case open_how::read_write: flags |= O_RDWR; break;
        // O_EXCL makes the existence check and the creation one step, so an existing name fails as
        // already_exists and its contents stay untouched.
        case open_how::create: flags |= O_WRONLY | O_CREAT | O_EXCL; break;
        // Never through a link planted at the new file's name.
        case open_how::replace: flags |= O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW; break;
        // Creates the lock file if it is missing, but without O_TRUNC, so an existing one keeps
        // its contents.
        case open_how::lock: flags |= O_RDWR | O_CREAT; break;
        }
        long fd = retry([&] { return ::open(path.c_str(), flags, static_cast<mode_t>(permissions)); });
        if (fd < 0)
            return failure_from_errno(errno);
        handle = static_cast<int>(fd);
        return failure::none;
    }

    failure read(int handle, char* buffer, std::size_t count, std::size_t& got) override
    {
        long n = retry([&] { return ::read(handle, buffer, count); });
        if (n < 0)
            return failure_from_errno(errno);
        // Zero with failure::none means end of file. A count below the one requested is not an
        // error.
        got = static_cast<std::size_t>(n);
        return failure::none;
    }

    failure write(int handle, const char* buffer, std::size_t count, std::size_t& put) override
    {
        // A short write is reported as such; the caller treats it as a full disk.
        long n = retry([&] { return ::write(handle, buffer, count); });
        if (n < 0)
            return failure_from_errno(errno);
        put = static_cast<std::size_t>(n);
        return failure::none;
    }

    // With from_end the offset counts from the end of the file: -10 in a 100-byte file gives
    // position 90. position always receives the resulting offset from the start.
    failure seek(int handle, std::int64_t offset, bool from_end, std::int64_t& position) override
    {
        off_t at = ::lseek(handle, static_cast<off_t>(offset), from_end ? SEEK_END : SEEK_SET);
        if (at < 0)
            return failure_from_errno(errno);
        position = at;
        return failure::none;
    }

    failure truncate(int handle, std::int64_t size) override
    {
        return checked(retry([&] { return ::ftruncate(handle, static_cast<off_t>(size)); }));
    }

    failure sync(int handle) override
    {
        return checked(retry([&] { return ::fsync(handle); }));
    }

    failure close(int handle) override
    {
        // Not retried on EINTR: the descriptor is gone either way.
        return ::close(handle) < 0 && errno != EINTR ? failure_from_errno(errno) : failure::none;
    }

    failure set_permissions(int handle, unsigned permissions) override
    {
        // Unlike the permissions given to open, these are not narrowed by the umask.
        return checked(::fchmod(handle, static_cast<mode_t>(permissions)));
    }

    failure set_owner(int handle, unsigned owner, unsigned group) override
    {
        return checked(::fchown(handle, static_cast<uid_t>(owner), static_cast<gid_t>(group)));
    }

    failure lock(int handle, int timeout_ms) override
    {
        // Polls with a non-blocking flock, since a blocking one has no timeout. waited counts only
        // the time slept: a timeout of 100 gives tries at 0, 50 and 100, while 0 gives a single
        // try. An interrupted try counts as a busy one.
        for (int waited = 0;; waited += 50) {
            if (::flock(handle, LOCK_EX | LOCK_NB) == 0)
                return failure::none;
            if (errno != EWOULDBLOCK && errno != EINTR)
                return failure_from_errno(errno);
            if (waited >= timeout_ms)
                return failure::sharing_violation;
            sleep_ms(50);
        }
    }

    failure read_lock_first_byte(int handle, int timeout_ms) override
    {
        for (int waited = 0;; waited += 50) {
            struct flock byte_0 {};
            byte_0.l_type = F_RDLCK;
            byte_0.l_whence = SEEK_SET;
            byte_0.l_start = 0;
            byte_0.l_len = 1;
            if (::fcntl(handle, F_SETLK, &byte_0) == 0)
                return failure::none;
            if (errno != EACCES && errno != EAGAIN && errno != EINTR)
                return failure_from_errno(errno);
            if (waited >= timeout_ms)
                return failure::sharing_violation;
            sleep_ms(50);
        }
    }

    failure status(const std::string& path, bool follow_links, file_status& status) override
    {
        struct stat st;
        // lstat describes a link itself, so a link whose target is missing still has a status;
        // with stat it yields not_found.
        int result = follow_links ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
        if (result < 0)
            return failure_from_errno(errno);
        fill_status(st, status);
        return failure::none;
    }

    failure handle_status(int handle, file_status& status) override
    {
        struct stat st;
        if (::fstat(handle, &st) < 0)
            return failure_from_errno(errno);
        fill_status(st, status);
        return failure::none;
    }

    failure list_directory(const std::string& path, std::vector<std::string>& names) override
    {
        // Closed however the listing ends: a name that finds no memory ends
        // the run through the error stop, which a harness may catch.
        std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.c_str()), ::closedir);
        if (!dir)
            return failure_from_errno(errno);
        names.clear();
        // The names come in the order the system gives them, unsorted, and include "." and ".."
        // where readdir returns them.
        while (dirent* entry = ::readdir(dir.get()))
            names.emplace_back(entry->d_name);
        return failure::none;
    }

    failure resolve_links(const std::string& path, std::string& resolved) override
    {
        // Given a null buffer, realpath allocates the result with malloc, so free must release it,
        // even if the copy below throws.
        std::unique_ptr<char, void (*)(void*)> real(::realpath(path.c_str(), nullptr), std::free);
        if (!real)
            return failure_from_errno(errno);
        resolved = real.get();
        return failure::none;
    }

    failure rename(const std::string& from, const std::string& to) override
    {
        // Replaces an existing target in one step, which is what rename_replaces promises.
        return checked(::rename(from.c_str(), to.c_str()));
    }

    failure rename_no_replace(const std::string& from, const std::string& to) override
    {
#ifdef RENAME_NOREPLACE
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
            return failure::none;
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
            return failure_from_errno(errno);
#endif
        // A file system without it: a second name, which link never takes
        // when it is there, and then the first name goes.
        if (::link(from.c_str(), to.c_str()) < 0)
            return failure_from_errno(errno);
        return checked(::unlink(from.c_str()));
    }

    failure remove(const std::string& path) override
    {
        return checked(::unlink(path.c_str()));
    }

    failure sync_directory(const std::string& path) override
    {
        long fd = retry([&] { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
        if (fd < 0)
            return failure_from_errno(errno);
        // The error is saved before close, which may overwrite errno.
        int result = ::fsync(static_cast<int>(fd)) < 0 ? errno : 0;
        ::close(static_cast<int>(fd));
        // Some file systems cannot flush a directory; the rename is still done.
        return result == EINVAL || result == EROFS ? failure::none : failure_from_errno(result);
    }

    failure current_directory(std::string& path) override
    {
        // Owned before the copy: a copy that finds no memory stops the run
        // past this frame, and the buffer goes with it.
        std::unique_ptr<char, void (*)(void*)> here(::getcwd(nullptr, 0), std::free);
        if (!here)
            return failure_from_errno(errno);
        path = here.get();
        return failure::none;
    }

    failure change_directory(const std::string& path) override
    {
        return checked(::chdir(path.c_str()));
    }

    // One tree: a drive is accepted and names no other.
    failure path_root(char, std::string& root) override
    {
        root.clear();
        return failure::none;
    }

    failure drive_directory(char, std::string& path) override { return current_directory(path); }

    // PATH_MAX counts the terminating null, so the longest path accepted is PATH_MAX - 1 bytes.
    bool path_fits(const std::string& path) override { return path.size() < PATH_MAX; }
    // Expects a bare file name: "a.txt" becomes ".a.txt.new". With a directory in front, the dot
    // would land on the directory's name.
    std::string new_file_base(const std::string& base) override { return "." + base + ".new"; }
    bool rename_replaces() override { return true; }

    bool environment(const char* name, std::string& value) override
    {
        const char* found = std::getenv(name);
        // A variable that is set but empty returns true with an empty value; only an unset one
        // returns false.
        if (!found)
            return false;
        value = found;
        return true;
    }

    failure run(const std::string& program, const std::vector<std::string>& arguments,
                int& exit_status) override
    {
        // The pointers borrow from program and arguments, which outlive the spawn. The casts only
        // satisfy posix_spawn's signature; it does not change the strings.
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        pid_t child;
        // Does not search PATH, so program must be a usable path. The error is the return value,
        // not errno.
        int error = ::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ);
        if (error != 0)
            return failure_from_errno(error);
        int status = 0;
        if (retry([&] { return ::waitpid(child, &status, 0); }) < 0)
            return failure_from_errno(errno);
        // posix_spawn may report a failed exec only as the child's status 127.
        exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return failure::none;
    }

    void default_interpreter(const std::string& command, std::string& program,
                             std::vector<std::string>& arguments) override
    {
        program = "/bin/sh";
        // The whole command is one argument, so the shell does the splitting and quoting. run adds
        // the program as argv[0].
        arguments = {"-c", command};
    }

    // Ends at once, without atexit handlers, static destructors or a flush of stdio buffers.
    [[noreturn]] void exit_process(int status) override { ::_exit(status); }

    bool is_terminal(int fd) override { return ::isatty(fd) == 1; }

    void write_standard_output(const std::string& bytes) override
    {
        // The report must not be killed by a closed pipe.
        std::signal(SIGPIPE, SIG_IGN);
        write_all(STDOUT_FILENO, bytes);
    }

    bool has_screen() override
    {
        // The terminal is looked for once and either outcome is kept. Other methods must call
        // has_screen before using screen_fd, which may still be -2.
        if (screen_fd == -2) {
            long fd = retry([] { return ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC); });
            screen_fd = fd < 0 ? -1 : static_cast<int>(fd);
        }
        return screen_fd >= 0;
    }

    // A terminal takes ANSI; the runtime writes its own sequences.
    bool screen_takes_ansi() override { return true; }
    void blank_screen(bool) override {}
    void show_screen_cursor(bool) override {}

    void write_screen(const std::string& bytes) override
    {
        if (has_screen())
            write_all(screen_fd, bytes);
    }

    int screen_rows() override
    {
        winsize size{};
        // Zero tells the caller that the height is unknown. The order matters: has_screen opens
        // the descriptor that ioctl uses.
        if (!has_screen() || ::ioctl(screen_fd, TIOCGWINSZ, &size) < 0)
            return 0;
        return size.ws_row;
    }

    void wait_key() override
    {
        // The pause stands for the counted idle rounds; then the type-ahead goes.
        sleep_ms(250);
        termios saved;
        // Fails when standard input is not a terminal; then the pause alone is the wait.
        if (::tcgetattr(STDIN_FILENO, &saved) < 0)
            return;
        termios raw = saved;
        // Without ICANON a key arrives without Enter, without ECHO it is not shown, and without
        // ISIG Ctrl-C is read as an ordinary key. VMIN 1 and VTIME 0 make the read block until one
        // byte is there.
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG));
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
        ::tcflush(STDIN_FILENO, TCIFLUSH);
        char key;
        retry([&] { return ::read(STDIN_FILENO, &key, 1); });
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    }
};

}  // namespace

platform_ops& native_platform()
{
    // Built on the first call and shared by every caller, so the cached screen_fd holds for the
    // whole process.
    static posix_ops ops;
    return ops;
}
