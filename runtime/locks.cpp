// The run's locks: an exclusive lock on a lock file beside the file that a
// run guards (created when missing, never written, left in place), so that
// two nodes never update one list at once. A run waits up to 10 seconds for
// its lock, else it stops with error 70 and changes nothing; so does a lock
// file that another process holds open. Where no lock file can be made or
// opened at all, or the file system has no locks, it goes on unlocked.
#include "locks.h"

#include <string>
#include <utility>
#include <vector>

#include "failure_table.h"
#include "names.h"
#include "platform.h"
#include "run_time_error.h"

namespace {

constexpr unsigned lock_file_permissions = 0666;
constexpr int lock_wait_ms = 10000;

struct held_lock {
    std::string path;
    int handle;
};
std::vector<held_lock> locks;

}  // namespace

void take_lock(std::string_view name, where at)
{
    allocation_site site(error_out_of_memory, at);
    std::string path = complete_name(name, at);
    int handle = -1;
    failure opened = os().open(path, open_how::lock, lock_file_permissions, handle);
    if (opened != failure::none && opened != failure::sharing_violation)
        opened = os().open(path, open_how::read, 0, handle);
    // A lock file that another process holds open, sharing nothing (Windows),
    // is a lock held past the wait that the open made: a stop, nothing changed.
    if (opened == failure::sharing_violation)
        raise_error(error_for(opened, failure_site::lock, file_mode::output), at);
    if (opened != failure::none)
        return;  // no lock file can be had here: the run goes on unlocked
    failure kind = os().lock(handle, lock_wait_ms);
    if (kind != failure::none) {
        os().close(handle);
        // Held by another run: a stop; the file system has no locks: unlocked, as before.
        if (int number = error_for(kind, failure_site::lock, file_mode::output))
            raise_error(number, at);
        return;
    }
    locks.push_back({std::move(path), handle});
}

void let_go_lock(std::string_view name)
{
    completed_name completed = complete(name);
    for (auto lock = locks.begin(); lock != locks.end(); ++lock) {
        if (lock->path == completed.path) {
            os().close(lock->handle);
            locks.erase(lock);
            return;
        }
    }
}

void let_go_all_locks()
{
    for (const held_lock& lock : locks)
        os().close(lock.handle);
    locks.clear();
}

void forget_locks()
{
    locks.clear();
}
