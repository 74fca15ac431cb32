// The Windows side's failure table and its waits, through a fake of the
// Win32 calls it makes: an open held by another process, a refused replace
// and its fall back to writing in place, a held lock, and Win32 errors as
// the run-time errors that the programs stop with. The fake's pause only
// counts, so the ten-second waits take no time. Also the Windows side's
// names (drives, the length limit), its interpreter, and a console that
// takes no ANSI, blanked through a fake console.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_platform.h"
#include "frame.h"
#include "line_file.h"
#include "program_run.h"
#include "windows/win32_calls.h"

namespace {

// What the fakes refuse, and how long the side paused between tries.
struct refusal {
    int left = 0;          // calls still to refuse; -1: every one
    DWORD error = 0;
    DWORD access = 0;      // create_file: only opens asking for this access (0: all)
    std::wstring name;     // create_file: only names ending so (empty: all)
    int skip = 0;          // create_file: let this many such opens through first
};
// Shared by the fakes and the tests as globals, because a plain Win32 function pointer has no room
// for a context argument. They outlive a test, so the fixture resets them before each one.
refusal open_refusal, move_refusal, lock_refusal, read_refusal, write_refusal;
DWORD slept_ms = 0;

// Fills the struct by position, so the arguments follow the order of its fields. refusing(3, e)
// refuses three calls and then lets the rest through; refusing(-1, e) refuses until the test
// assigns something else.
refusal refusing(int left, DWORD error, DWORD access = 0, std::wstring name = {}, int skip = 0)
{
    return {left, error, access, std::move(name), skip};
}

// Counts down only from a positive number, so -1 never reaches 0 and goes on refusing. With left
// at 2 the results are true, true, false, and the third call goes to Windows.
bool refuse(refusal& r)
{
    if (r.left == 0)
        return false;
    if (r.left > 0)
        --r.left;
    // The caller learns the reason from GetLastError, as with a real failed call, so this comes
    // last, with nothing after it to overwrite the value.
    SetLastError(r.error);
    return true;
}

// Adds up the time asked for and returns at once. A test can then compare the exact sum with the
// number of tries times the pause.
void WINAPI counted_sleep(DWORD ms) { slept_ms += ms; }

// Refuses only an open that matches both filters, name ending and access. Opens that don't match
// use up neither skip nor left, so a test can aim at one file while the others open as usual.
HANDLE WINAPI held_create_file(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                               DWORD disposition, DWORD flags, HANDLE model)
{
    std::wstring_view opened = name;
    bool named = open_refusal.name.empty() || opened.ends_with(open_refusal.name);
    // One bit in common with the filter is enough: an open for reading and writing matches a
    // filter of GENERIC_WRITE.
    if (named && (open_refusal.access == 0 || (access & open_refusal.access))) {
        // The skip is spent before any refusal. With skip 1 and left -1 the first matching open
        // succeeds, and the second and later ones fail.
        if (open_refusal.skip > 0)
            --open_refusal.skip;
        else if (refuse(open_refusal))
            return INVALID_HANDLE_VALUE;
    }
    // What is not refused is really opened, so the tests check true file contents and not a
    // simulation of them.
    return CreateFileW(name, access, share, security, disposition, flags, model);
}

// A refused move never reaches Windows, so both files stay exactly as they were, as when another
// process holds the target.
BOOL WINAPI held_move_file(LPCWSTR from, LPCWSTR to, DWORD flags)
{
    return refuse(move_refusal) ? FALSE : MoveFileExW(from, to, flags);
}

// The refusal comes before the real lock call, so a test needs no second process to hold the lock.
BOOL WINAPI held_lock_file(HANDLE file, DWORD flags, DWORD reserved, DWORD low, DWORD high, LPOVERLAPPED at)
{
    return refuse(lock_refusal) ? FALSE : LockFileEx(file, flags, reserved, low, high, at);
}

// Ignores the name and access filters: with a refusal set, the next read of any handle through the
// table fails.
BOOL WINAPI failing_read_file(HANDLE file, LPVOID buffer, DWORD count, LPDWORD got, LPOVERLAPPED at)
{
    return refuse(read_refusal) ? FALSE : ReadFile(file, buffer, count, got, at);
}

// Like the read above, this fails by count alone, whatever file the handle belongs to.
BOOL WINAPI failing_write_file(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD put, LPOVERLAPPED at)
{
    return refuse(write_refusal) ? FALSE : WriteFile(file, buffer, count, put, at);
}

// A scratch directory as the current one, with every fake in place and
// refusing nothing yet; the real calls come back at the end.
class windows_side : public testing::Test {
protected:
    windows_side()
    {
        // A test may end with a refusal of -1 still set. Without this reset it would reach into
        // the next test.
        open_refusal = move_refusal = lock_refusal = read_refusal = write_refusal = refusal{};
        slept_ms = 0;
        win32_calls& calls = win32();
        calls.sleep = counted_sleep;
        calls.create_file = held_create_file;
        calls.move_file = held_move_file;
        calls.lock_file = held_lock_file;
        calls.read_file = failing_read_file;
        calls.write_file = failing_write_file;
        // An EXPECT, since the ASSERT macros return from the function and so can't be used in a
        // constructor.
        EXPECT_EQ(side.current_directory(here), failure::none);
    }
    // This body runs before the members are destroyed, so the real calls are back in the table by
    // the time the scratch directory goes.
    ~windows_side() override { win32() = saved; }

    std::string seam(const std::string& name) const { return here + "/" + name; }
    // Lists the scratch directory through the standard library, past the table of fakes, so a
    // refusal set for an open can't disturb it. Being a set, the result doesn't depend on the
    // order of the listing. Tests use it to show that no temporary file stays behind.
    std::set<std::string> names() const
    {
        std::set<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(scratch.path))
            found.insert(entry.path().filename().string());
        return found;
    }

    temp_directory scratch;
    // Copied while the members are initialised, before the constructor's body puts in the fakes.
    // Taken any later, it would hold the fakes and the destructor would restore those.
    win32_calls saved = win32();
    platform_ops& side = native_platform();
    // The current directory in the platform's own form, with a slash before the drive letter, such
    // as /C:/dir.
    std::string here;
};

TEST(windows_failure_table, each_win32_error_as_its_kind)
{
    // Several Win32 errors share one kind, so the table only works in this direction: a kind
    // doesn't lead back to one error.
    const struct {
        DWORD error;
        failure kind;
    } cases[] = {
        {ERROR_SUCCESS, failure::none},
        {ERROR_FILE_NOT_FOUND, failure::not_found},
        {ERROR_PATH_NOT_FOUND, failure::path_not_found},
        {ERROR_INVALID_DRIVE, failure::path_not_found},
        {ERROR_FILE_EXISTS, failure::already_exists},
        {ERROR_ALREADY_EXISTS, failure::already_exists},
        {ERROR_ACCESS_DENIED, failure::access_denied},
        {ERROR_SHARING_VIOLATION, failure::sharing_violation},
        {ERROR_LOCK_VIOLATION, failure::sharing_violation},
        {ERROR_UNABLE_TO_REMOVE_REPLACED, failure::sharing_violation},
        {ERROR_WRITE_PROTECT, failure::read_only},
        {ERROR_DISK_FULL, failure::disk_full},
        {ERROR_HANDLE_DISK_FULL, failure::disk_full},
        {1295 /* ERROR_DISK_QUOTA_EXCEEDED */, failure::quota},
        {ERROR_FILE_TOO_LARGE, failure::file_too_large},
        {ERROR_NOT_READY, failure::not_ready},
        {ERROR_CRC, failure::media_error},
        {ERROR_SEEK, failure::media_error},
        {ERROR_SECTOR_NOT_FOUND, failure::media_error},
        {ERROR_TOO_MANY_OPEN_FILES, failure::too_many_open_files},
        {ERROR_GEN_FAILURE, failure::io_error},
        {ERROR_IO_DEVICE, failure::io_error},
        {ERROR_NOT_ENOUGH_MEMORY, failure::out_of_memory},
        {ERROR_OUTOFMEMORY, failure::out_of_memory},
        {ERROR_NOT_SUPPORTED, failure::not_supported},
        {ERROR_INVALID_PARAMETER, failure::other},
    };
    // Compares the names of the kinds, so a failure prints readable words; the error number is
    // added to tell apart rows of the same kind.
    for (const auto& c : cases)
        EXPECT_EQ(failure_name(failure_from_win32(c.error)), failure_name(c.kind)) << "Win32 error " << c.error;
}

// Five refusals must cost five pauses, with the sixth try succeeding. A pause after the success,
// or a try without a pause, would change the sum.
TEST_F(windows_side, an_open_held_by_another_is_tried_again_until_it_is_let_go)
{
    write_bytes("LINES.DAT", "old\r\n");
    for (DWORD held : {ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION}) {
        SCOPED_TRACE(held);
        // The sum runs on across the loop, so it is set to zero for each error before the pauses
        // are counted.
        slept_ms = 0;
        open_refusal = refusing(5, held);
        int handle = -1;
        ASSERT_EQ(side.open(seam("LINES.DAT"), open_how::write, 0, handle), failure::none);
        EXPECT_EQ(slept_ms, 5 * retry_pause_ms);
        side.close(handle);
    }
}

// The first half refuses for ever and expects the waiting to add up to exactly the limit. The
// second shows that access denied on an open comes back after one try, although a replace does
// wait for that same error.
TEST_F(windows_side, an_open_held_past_the_wait_is_a_sharing_violation_and_other_refusals_are_not_waited_for)
{
    write_bytes("LINES.DAT", "old\r\n");
    int handle = -1;
    open_refusal = refusing(-1, ERROR_SHARING_VIOLATION);
    EXPECT_EQ(side.open(seam("LINES.DAT"), open_how::read, 0, handle), failure::sharing_violation);
    EXPECT_EQ(slept_ms, longest_wait_ms);

    slept_ms = 0;
    open_refusal = refusing(-1, ERROR_ACCESS_DENIED);
    EXPECT_EQ(side.open(seam("LINES.DAT"), open_how::read, 0, handle), failure::access_denied);
    EXPECT_EQ(slept_ms, 0u);
}

// For a move, access denied counts as a holder's doing and is tried again, unlike for an open.
// Each of the five errors is refused three times, and the fourth try replaces the file.
TEST_F(windows_side, a_refused_replace_is_tried_again_for_each_refusal_that_a_holder_causes)
{
    for (DWORD refused : {ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION,
                          ERROR_UNABLE_TO_REMOVE_REPLACED, ERROR_UNABLE_TO_MOVE_REPLACEMENT}) {
        SCOPED_TRACE(refused);
        // Both files are written anew in each round, because the rename of the round before has
        // used up the temporary one.
        write_bytes("LINES.DAT", "old contents\r\n");
        write_bytes(".LINES.DAT.new", "new\r\n");
        slept_ms = 0;
        move_refusal = refusing(3, refused);
        EXPECT_EQ(side.rename(seam(".LINES.DAT.new"), seam("LINES.DAT")), failure::none);
        EXPECT_EQ(slept_ms, 3 * retry_pause_ms);
        EXPECT_EQ(read_bytes("LINES.DAT"), "new\r\n");
        // Only the target may be left: the temporary name is gone once the move has succeeded.
        EXPECT_EQ(names(), std::set<std::string>{"LINES.DAT"});
    }
}

TEST_F(windows_side, a_replace_refused_to_the_end_writes_the_new_contents_in_place)
{
    // Longer than the new contents on purpose. If writing in place didn't cut the file to its new
    // length, the tail of the old text would show up in the comparison below.
    write_bytes("LINES.DAT", "the old contents, longer than the new\r\n");
    write_bytes(".LINES.DAT.new", "new\r\n");
    move_refusal = refusing(-1, ERROR_ACCESS_DENIED);
    EXPECT_EQ(side.rename(seam(".LINES.DAT.new"), seam("LINES.DAT")), failure::none);
    // The whole wait is spent on the move before the contents are written in place, so the
    // fallback is the last resort and not the first.
    EXPECT_EQ(slept_ms, longest_wait_ms);
    EXPECT_EQ(read_bytes("LINES.DAT"), "new\r\n");
    // After writing in place the temporary file has to be removed as a separate step, since no
    // move took it away.
    EXPECT_EQ(names(), std::set<std::string>{"LINES.DAT"});
}

TEST_F(windows_side, a_replace_refused_to_the_end_and_refused_in_place_too_leaves_the_name_as_it_was)
{
    write_bytes("LINES.DAT", "old\r\n");
    write_bytes(".LINES.DAT.new", "new\r\n");
    move_refusal = refusing(-1, ERROR_SHARING_VIOLATION);
    // Only opens for writing are refused, so the new contents can still be read; it is the open of
    // the target that stops the fallback.
    open_refusal = refusing(-1, ERROR_SHARING_VIOLATION, GENERIC_WRITE);
    EXPECT_EQ(side.rename(seam(".LINES.DAT.new"), seam("LINES.DAT")), failure::sharing_violation);
    // The old text is whole, so the target wasn't emptied before the open for writing was known to
    // have succeeded.
    EXPECT_EQ(read_bytes("LINES.DAT"), "old\r\n");

    // Another failure of the move is no holder's: not waited for, not written in place.
    slept_ms = 0;
    // With opens allowed again, writing in place would succeed if it were tried. The unchanged
    // contents below therefore prove that a full disk doesn't lead there.
    open_refusal = {};
    move_refusal = refusing(-1, ERROR_DISK_FULL);
    EXPECT_EQ(side.rename(seam(".LINES.DAT.new"), seam("LINES.DAT")), failure::disk_full);
    EXPECT_EQ(slept_ms, 0u);
    EXPECT_EQ(read_bytes("LINES.DAT"), "old\r\n");
}

// Four refusals give four pauses and then the lock. Refused for ever, the waiting adds up to the
// timeout passed in, and the result is a sharing violation.
TEST_F(windows_side, a_lock_held_by_another_is_waited_for_up_to_its_timeout)
{
    int handle = -1;
    ASSERT_EQ(side.open(seam("DUVINER.LCK"), open_how::lock, 0666, handle), failure::none);
    lock_refusal = refusing(4, ERROR_LOCK_VIOLATION);
    EXPECT_EQ(side.lock(handle, 10000), failure::none);
    EXPECT_EQ(slept_ms, 4 * retry_pause_ms);
    side.close(handle);

    // Opened afresh because the handle above, and its lock with it, has been closed.
    ASSERT_EQ(side.open(seam("DUVINER.LCK"), open_how::lock, 0666, handle), failure::none);
    slept_ms = 0;
    lock_refusal = refusing(-1, ERROR_LOCK_VIOLATION);
    EXPECT_EQ(side.lock(handle, 10000), failure::sharing_violation);
    EXPECT_EQ(slept_ms, 10000u);
    // A file system without locks: the run goes on unlocked.
    lock_refusal = refusing(-1, ERROR_NOT_SUPPORTED);
    // The error is passed on as its own kind, so the caller can tell a file system without locks
    // from a lock that somebody holds.
    EXPECT_EQ(side.lock(handle, 10000), failure::not_supported);
    side.close(handle);
}

// A message base's byte 0, which a tosser locks for writing while it tosses:
// shared with other readers, waited for while a writer holds it.
TEST_F(windows_side, a_message_bases_first_byte_is_read_locked_beside_other_readers)
{
    write_bytes(scratch.path + "/wall.jhr", "JAM");
    int reader = -1, other = -1;
    ASSERT_EQ(side.open(seam("wall.jhr"), open_how::read, 0, reader), failure::none);
    ASSERT_EQ(side.open(seam("wall.jhr"), open_how::read, 0, other), failure::none);
    EXPECT_EQ(side.read_lock_first_byte(reader, 10000), failure::none);
    // A timeout of 0 leaves no room for waiting, so this passes only if the lock is a shared one.
    // An exclusive lock on the first handle would refuse the second.
    EXPECT_EQ(side.read_lock_first_byte(other, 0), failure::none);
    side.close(other);
    lock_refusal = refusing(3, ERROR_LOCK_VIOLATION);
    // Set to zero before the reopening, so the sum below covers the three refused lock calls and
    // nothing earlier.
    slept_ms = 0;
    ASSERT_EQ(side.open(seam("wall.jhr"), open_how::read, 0, other), failure::none);
    EXPECT_EQ(side.read_lock_first_byte(other, 10000), failure::none);
    EXPECT_EQ(slept_ms, 3 * retry_pause_ms);
    lock_refusal = refusing(-1, ERROR_LOCK_VIOLATION);
    EXPECT_EQ(side.read_lock_first_byte(other, 10000), failure::sharing_violation);
    side.close(other);
    side.close(reader);
}

// The refused rename must leave both files alone: the target keeps its contents, and the source is
// still there for the second rename, to a free name.
TEST_F(windows_side, a_rename_that_never_replaces_refuses_a_name_that_is_there)
{
    write_bytes(scratch.path + "/duv00001.tmp", "packet");
    write_bytes(scratch.path + "/00000001.pkt", "the mailer's");
    EXPECT_EQ(side.rename_no_replace(seam("duv00001.tmp"), seam("00000001.pkt")), failure::already_exists);
    EXPECT_EQ(read_bytes(scratch.path + "/00000001.pkt"), "the mailer's");
    EXPECT_EQ(side.rename_no_replace(seam("duv00001.tmp"), seam("00000002.pkt")), failure::none);
    EXPECT_EQ(read_bytes(scratch.path + "/00000002.pkt"), "packet");
}

// ---- through the runtime: what a run stops with ----------------------------------

// Rewrites LINES.DAT with one line, as the list update does, under the fake
// platform's end of the run; gives the exit status.
int rewrite_list()
{
    // Everything from start to end runs inside run_stopping, so a failure in any step, the replace
    // at the close included, comes back as a status and doesn't end the test program.
    return run_stopping([] {
        start_program("DUVINER ");
        open_file("LINES.DAT", 1, file_mode::output);
        write_line(1, "new");
        close_file(1);
        end_program();
    });
}

// The three parts follow the stages of a replace: let go after ten tries, refused to the end but
// writable in place, and refused both ways. Only the last changes the exit status, and it alone
// keeps the old list.
TEST_F(windows_side, a_held_list_is_replaced_when_let_go_else_written_in_place_else_the_run_stops_with_70)
{
    fake_platform fake;
    scoped_platform use(fake);

    write_bytes("LINES.DAT", "old\r\n");
    move_refusal = refusing(10, ERROR_SHARING_VIOLATION);
    EXPECT_EQ(rewrite_list(), 0);
    EXPECT_EQ(read_bytes("LINES.DAT"), "new\r\n");

    write_bytes("LINES.DAT", "old\r\n");
    move_refusal = refusing(-1, ERROR_ACCESS_DENIED);
    EXPECT_EQ(rewrite_list(), 0);
    EXPECT_EQ(read_bytes("LINES.DAT"), "new\r\n");

    // The name itself is held from after the run opened it until the end.
    write_bytes("LINES.DAT", "old\r\n");
    move_refusal = refusing(-1, ERROR_SHARING_VIOLATION);
    // The skip of 1 lets the run's own open for writing through, so the refusal first bites when
    // the replace tries to write in place. The leading backslash ties the match to the whole file
    // name and not just to its ending.
    open_refusal = refusing(-1, ERROR_SHARING_VIOLATION, GENERIC_WRITE, L"\\LINES.DAT", 1);
    EXPECT_EQ(rewrite_list(), 70);
    open_refusal = {};
    EXPECT_EQ(read_bytes("LINES.DAT"), "old\r\n");
    // Whatever it met, the replace left nothing beside the list.
    EXPECT_EQ(names(), (std::set<std::string>{"LINES.DAT"}));
}

// Each row makes one call fail once, through a pointer to that fake's refusal, and runs a whole
// program around it. The file exists throughout; "not found" comes from the fake alone.
TEST_F(windows_side, win32_errors_stop_the_run_with_the_errors_that_posix_gives_for_the_same_kind)
{
    fake_platform fake;
    scoped_platform use(fake);
    write_bytes("LINES.DAT", "old\r\n");
    const struct {
        refusal* call;
        DWORD error;
        file_mode mode;
        int stop;
    } cases[] = {
        {&open_refusal, ERROR_NOT_READY, file_mode::input, 71},
        {&open_refusal, ERROR_WRITE_PROTECT, file_mode::output, 70},
        {&open_refusal, ERROR_FILE_NOT_FOUND, file_mode::input, 53},
        {&read_refusal, ERROR_CRC, file_mode::input, 72},
        {&read_refusal, ERROR_SECTOR_NOT_FOUND, file_mode::input, 72},
        {&write_refusal, ERROR_DISK_FULL, file_mode::output, 61},
        {&write_refusal, ERROR_WRITE_PROTECT, file_mode::output, 70},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        // Only the open of the list itself, not a look at its name.
        *c.call = refusing(1, c.error, c.mode == file_mode::input ? GENERIC_READ : GENERIC_WRITE, L"\\LINES.DAT");
        // The failure may surface at the open, the read or write, or the close; the status is the
        // same to the test wherever the run stops.
        int status = run_stopping([&] {
            start_program("DUVINER ");
            open_file("LINES.DAT", 1, c.mode);
            if (c.mode == file_mode::input) {
                std::string line;
                read_line(1, line);
            } else {
                write_line(1, "new");
            }
            close_file(1);
            end_program();
        });
        EXPECT_EQ(status, c.stop);
        *c.call = {};
        // This holds for the output rows too: a run that fails before the replace has not touched
        // the list itself.
        EXPECT_EQ(read_bytes("LINES.DAT"), "old\r\n");
    }
}

// ---- names: drives and the length limit -------------------------------------

std::wstring wide_of(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// The scratch directory's drive is not the current one; its own current
// directory is the scratch one, as a command interpreter keeps it for a
// drive it has left ("=C:" in the environment).
TEST_F(windows_side, a_drive_letter_names_its_own_drive_and_that_drives_current_directory)
{
    fake_platform fake;
    scoped_platform use(fake);
    // Checks the shape first, because the next lines take the drive letter from index 1.
    ASSERT_TRUE(here.size() > 4 && here[0] == '/' && here[2] == ':') << here;
    // Any letter but the scratch directory's own will do: Z normally, or C if the scratch
    // directory is itself on Z.
    const char drive = here[1], other = drive == 'Z' ? 'C' : 'Z';
    const std::string drive_key = std::string("=") + drive + ":";
    ASSERT_TRUE(SetEnvironmentVariableW(wide_of(drive_key).c_str(), wide_of(scratch.path).c_str()));
    ASSERT_TRUE(SetCurrentDirectoryW(wide_of(std::string(1, other) + ":\\").c_str()));
    // Follows each change of directory made behind the runtime's back, here and at the end of the
    // test, so that names are completed from the new one.
    forget_current_directory();

    // Setting bit 0x20 turns an ASCII capital into its small letter: C is 0x43 and c is 0x63. The
    // small letter shows that drives are accepted in either case.
    const std::string lower(1, static_cast<char>(drive | 0x20));
    const std::string on_drive = std::string("/") + drive + ":", on_other = std::string("/") + other + ":";
    EXPECT_EQ(complete_name(lower + ":lines.dat"), here + "/LINES.DAT");
    EXPECT_EQ(complete_name(std::string(1, drive) + ":\\misc\\x.txt"), on_drive + "/MISC/X.TXT");
    EXPECT_EQ(complete_name(std::string(1, drive) + ":/"), on_drive + "/");
    // Without a drive letter, a rooted name and a bare one both go to the current drive. They
    // agree here because that drive's current directory is its root.
    EXPECT_EQ(complete_name("\\X.TXT"), on_other + "/X.TXT");
    EXPECT_EQ(complete_name("X.TXT"), on_other + "/X.TXT");
    // ".." climbs to the drive's root and no further.
    std::string up;
    for (int i = 0; i < 20; ++i)
        up += "..\\";
    // Twenty steps up are meant to be more than the scratch directory is deep, so the name would
    // pass the root, which stops the run with 64. A digit as the drive, below, gives 68 instead.
    EXPECT_EQ(run_stopping([&] { complete_name(lower + ":" + up + "X"); }), 64);
    EXPECT_EQ(run_stopping([] { complete_name("1:X.TXT"); }), 68);

    // What the runtime writes through the drive lands in that drive's directory.
    open_file(lower + ":lines.dat", 1, file_mode::output);
    write_line(1, "on the drive");
    close_file(1);
    EXPECT_EQ(read_bytes(scratch.path + "\\LINES.DAT"), "on the drive\r\n");

    // A null value removes the variable. The process then returns to the scratch directory, where
    // the fixture had it.
    SetEnvironmentVariableW(wide_of(drive_key).c_str(), nullptr);
    SetCurrentDirectoryW(wide_of(scratch.path).c_str());
    forget_current_directory();
}

// A name below the scratch directory whose full path is `units` UTF-16
// units long: `wide` components of four two-byte letters first, then ASCII.
std::string name_of_length(const std::string& here, std::size_t units, int wide)
{
    std::size_t length = here.size() - 1;  // "C:\..." has no leading "/"
    std::string name;
    for (int i = 0; i < wide; ++i, length += 5)
        name += "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\\";
    // The subtraction is unsigned, so here and the wide parts together must stay below units.
    // Stopping at 13 or less leaves 5 to 13 units, which gives the last part its 4 to 12.
    while (units - length > 13) {
        name += "ABCDEFGH\\";
        length += 9;
    }
    std::size_t last = units - length - 1;  // 4 to 12 bytes after the separator
    name += last <= 8 ? std::string(last, 'X') : std::string(last - 4, 'X') + ".XYZ";
    return name;
}

TEST_F(windows_side, a_full_path_over_259_utf16_units_or_one_not_in_utf8_is_error_64)
{
    fake_platform fake;
    scoped_platform use(fake);
    for (int wide : {0, 30}) {
        SCOPED_TRACE(wide);
        std::string longest = complete_name(name_of_length(here, 259, wide));
        // With no output buffer the call only returns the number of units needed. As the length is
        // passed in, no terminating null is counted.
        int units = MultiByteToWideChar(CP_UTF8, 0, longest.data(), static_cast<int>(longest.size()), nullptr, 0);
        EXPECT_EQ(units - 1, 259);  // the path as Windows takes it, without the leading "/"
        if (wide > 0) {
            // Each two-byte letter is one unit, so 30 parts of four add 120 bytes: 260 units with
            // the leading slash take about 380 bytes. A limit counted in bytes would refuse this
            // name.
            EXPECT_GT(longest.size(), 300u);  // units, not bytes
        }
        // One unit more than the longest name that passed, so the two checks pin the limit from
        // both sides.
        EXPECT_EQ(run_stopping([&] { complete_name(name_of_length(here, 260, wide)); }), 64);
        EXPECT_EQ(run_stopping([&] { open_file(name_of_length(here, 260, wide), 1, file_mode::output); }), 64);
    }
    // Code page 437 bytes are not UTF-8.
    EXPECT_EQ(run_stopping([] { complete_name("\xB3LINES.DAT"); }), 64);
    EXPECT_EQ(run_stopping([] { open_file("A\xFF.TXT", 1, file_mode::output); }), 64);
    // None of the refused opens may have created a file before the name was turned down.
    EXPECT_EQ(names(), std::set<std::string>{});
}

// ---- the command interpreter -------------------------------------------------

struct saved_comspec {
    // Unsets COMSPEC for as long as the object lives and puts it back at the end of the scope,
    // also when an assertion leaves the test early.
    saved_comspec()
    {
        wchar_t value[MAX_PATH];
        // The call returns the length without the null, or 0 if the variable isn't set.
        DWORD units = GetEnvironmentVariableW(L"COMSPEC", value, MAX_PATH);
        if (units > 0 && units < MAX_PATH)
            saved.assign(value, units);
        SetEnvironmentVariableW(L"COMSPEC", nullptr);
    }
    ~saved_comspec() { SetEnvironmentVariableW(L"COMSPEC", saved.empty() ? nullptr : saved.c_str()); }
    std::wstring saved;
};

std::wstring started_line;

// Copies the command line during the call, since the buffer belongs to the caller, and then fails,
// so nothing is started.
BOOL WINAPI refused_create_process(LPCWSTR, LPWSTR line, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL,
                                   DWORD, LPVOID, LPCWSTR, LPSTARTUPINFOW, LPPROCESS_INFORMATION)
{
    started_line = line;
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
}

TEST_F(windows_side, without_comspec_a_command_goes_to_the_systems_cmd_exe_on_a_literal_line)
{
    fake_platform fake;
    scoped_platform use(fake);
    saved_comspec unset;
    start_program("DUVINER ");
    run_command("echo ran> RAN.TXT");
    // This part really runs the interpreter, as the fixture leaves create_process alone. There is
    // no space before the ">" because echo would write it to the file.
    EXPECT_EQ(read_bytes("RAN.TXT"), "ran\r\n");

    wchar_t system[MAX_PATH];
    UINT units = GetSystemDirectoryW(system, MAX_PATH);
    // Needs no undoing here: the fixture's destructor restores the whole table, this entry
    // included.
    win32().create_process = refused_create_process;
    EXPECT_EQ(run_stopping([] { run_command("echo \"a  b\" ^& x"); }), 5);
    // The command follows /C unchanged: double spaces, quotes and caret all stay, with no further
    // quoting added around it.
    EXPECT_EQ(started_line, L"\"" + std::wstring(system, units) + L"\\cmd.exe\" /C echo \"a  b\" ^& x");
}

// ---- a console without virtual-terminal processing --------------------------------

HANDLE const fake_console = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(0x4C0));
bool console_there = true, console_takes_vt = true;
// Console calls and written bytes are logged apart, so a test can tell which of the two ways was
// used to blank the screen, and that the other was not.
std::vector<std::string> console_calls;
std::string console_bytes;

HANDLE WINAPI console_create_file(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                  DWORD disposition, DWORD flags, HANDLE model)
{
    // Compares the text and not the pointers. Other names are really opened, so files still work
    // while the console is faked.
    if (std::wstring_view(name) == L"CONOUT$") {
        if (console_there)
            return fake_console;
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_HANDLE_VALUE;
    }
    return CreateFileW(name, access, share, security, disposition, flags, model);
}

BOOL WINAPI console_get_mode(HANDLE, LPDWORD mode)
{
    *mode = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;
    return TRUE;
}

// Refuses only a mode that includes virtual-terminal processing, and only when the test says so;
// all other modes are accepted.
BOOL WINAPI console_set_mode(HANDLE, DWORD mode)
{
    if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) && !console_takes_vt) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

// A window of 25 rows at row 100 of a buffer 80 columns wide.
BOOL WINAPI console_info(HANDLE, PCONSOLE_SCREEN_BUFFER_INFO info)
{
    *info = {};
    info->dwSize = {80, 300};
    // The edges are inclusive: rows 100 to 124 make 25 and columns 0 to 79 make 80, so the window
    // has 2000 cells. Starting at row 100 exposes code that blanks from the top of the buffer
    // instead.
    info->srWindow = {0, 100, 79, 124};
    return TRUE;
}

std::string at(COORD where) { return std::to_string(where.X) + "," + std::to_string(where.Y); }

BOOL WINAPI console_fill_characters(HANDLE, WCHAR c, DWORD cells, COORD from, LPDWORD done)
{
    // The character is logged as a number, so a space reads as 32 in the expected lists.
    console_calls.push_back("characters " + std::to_string(static_cast<int>(c)) + " x" + std::to_string(cells) +
                            " at " + at(from));
    *done = cells;
    return TRUE;
}

BOOL WINAPI console_fill_attributes(HANDLE, WORD attribute, DWORD cells, COORD from, LPDWORD done)
{
    console_calls.push_back("attributes " + std::to_string(attribute) + " x" + std::to_string(cells) + " at " +
                            at(from));
    *done = cells;
    return TRUE;
}

BOOL WINAPI console_cursor_position(HANDLE, COORD where)
{
    console_calls.push_back("cursor at " + at(where));
    return TRUE;
}

BOOL WINAPI console_get_cursor(HANDLE, PCONSOLE_CURSOR_INFO cursor)
{
    *cursor = {25, TRUE};
    return TRUE;
}

// Logs only whether the cursor is visible; its size is not checked.
BOOL WINAPI console_set_cursor(HANDLE, const CONSOLE_CURSOR_INFO* cursor)
{
    console_calls.push_back(cursor->bVisible ? "cursor shown" : "cursor hidden");
    return TRUE;
}

// The fake handle must never reach Windows, so writes to it are collected here and all others go
// on to the real call.
BOOL WINAPI console_write_file(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD put, LPOVERLAPPED overlapped)
{
    if (file != fake_console)
        return WriteFile(file, buffer, count, put, overlapped);
    console_bytes.append(static_cast<const char*>(buffer), count);
    *put = count;
    return TRUE;
}

// The Windows side's screen with a fake console in place of CONOUT$, under
// the runtime's own clear_screen and end of the run.
class fake_console_screen : public testing::Test {
protected:
    fake_console_screen()
    {
        // Each test starts with a console that takes ANSI. A test that wants something else
        // changes a flag before its first clear_screen.
        console_there = console_takes_vt = true;
        console_calls.clear();
        console_bytes.clear();
        win32_calls& calls = win32();
        calls.create_file = console_create_file;
        calls.get_console_mode = console_get_mode;
        calls.set_console_mode = console_set_mode;
        calls.get_screen_info = console_info;
        calls.fill_characters = console_fill_characters;
        calls.fill_attributes = console_fill_attributes;
        calls.set_cursor_position = console_cursor_position;
        calls.get_cursor_info = console_get_cursor;
        calls.set_cursor_info = console_set_cursor;
        calls.write_file = console_write_file;
        // Comes after the fakes are in the table and before the program starts, so the screen is
        // looked for anew through the fakes.
        forget_screen();
        fake.native_screen = true;
        start_program("DUVINER ");
    }
    ~fake_console_screen() override
    {
        // The runtime and the screen are reset while the fakes are still in place, so whatever
        // they do to the console on the way out goes to the fake one.
        reset_runtime();
        forget_screen();
        win32() = saved;
    }
    win32_calls saved = win32();
    fake_platform fake;
    // Refers to the member above it, so it must stay declared after it: it is then built later and
    // destroyed first.
    scoped_platform use{fake};
};

TEST_F(fake_console_screen, a_console_that_refuses_virtual_terminal_processing_is_blanked_through_the_console_api)
{
    console_takes_vt = false;
    clear_screen();
    // The argument 2 keeps the bottom row: 24 rows of 80 are the 1920 cells expected below. The
    // cursor is hidden by the first call only, so the second adds three entries and not four.
    clear_screen(2);
    const std::vector<std::string> blanked = {
        "characters 32 x2000 at 0,100", "attributes 7 x2000 at 0,100", "cursor at 0,100", "cursor hidden",
        // All but the bottom row of the window.
        "characters 32 x1920 at 0,100", "attributes 7 x1920 at 0,100", "cursor at 0,100",
    };
    EXPECT_EQ(console_calls, blanked);
    EXPECT_EQ(console_bytes, "");
    // The end of the run shows the cursor again.
    console_calls.clear();
    EXPECT_EQ(run_stopping([] { end_program(); }), 0);
    EXPECT_EQ(console_calls, std::vector<std::string>{"cursor shown"});
}

TEST_F(fake_console_screen, a_console_that_takes_virtual_terminal_processing_gets_the_ansi_and_no_console_calls)
{
    clear_screen();
    // The sequences set white on black, blank the screen, move to the top left and hide the
    // cursor: the same effects as the console calls in the test above.
    EXPECT_EQ(console_bytes, "\x1B[0;37;40m\x1B[2J\x1B[H\x1B[?25l");
    EXPECT_EQ(console_calls, std::vector<std::string>{});
}

// Having no console is not an error: clear_screen returns as usual, and the run isn't stopped.
TEST_F(fake_console_screen, without_a_console_nothing_is_written_or_called)
{
    console_there = false;
    clear_screen();
    EXPECT_EQ(console_bytes, "");
    EXPECT_EQ(console_calls, std::vector<std::string>{});
}

}  // namespace
