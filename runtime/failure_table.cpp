// The mapping of platform failures to run-time errors: one table, the same
// on every platform, by failure kind, the site of the call and the mode of
// the channel. An open follows the open-failure table by mode. A missing
// file or directory part is "path not found" while opening or creating, and
// an access error later (the name went away under the run); a full disk
// while creating is "too many files" (no directory entry can be made); a
// create that finds the name taken is an access error; any failed seek is
// "bad record number".
#include "failure_table.h"

#include "run_time_error.h"

// The open-failure table's "any other failure" row.
static int any_other_failure(file_mode mode)
{
    return mode == file_mode::input    ? error_file_not_found
           : mode == file_mode::output ? error_too_many_files
                                       : error_path_file_access;
}

int error_for(failure kind, failure_site site, file_mode mode)
{
    if (kind == failure::none)
        return 0;
    switch (site) {
    case failure_site::seek:
        return error_bad_record_number;
    case failure_site::lock:
        // Only another run's lock stops this one; no lock at all leaves it unlocked.
        return kind == failure::sharing_violation ? error_permission_denied : 0;
    case failure_site::run:
        return kind == failure::out_of_memory ? error_out_of_memory : error_illegal_function_call;
    default:
        break;
    }
    bool opening = site == failure_site::open || site == failure_site::create;
    switch (kind) {
    case failure::not_found:
    case failure::path_not_found:
        return opening ? error_path_not_found : error_path_file_access;
    case failure::already_exists:
        // A create that finds the name taken, in a race with another run.
        if (site == failure_site::create)
            return error_path_file_access;
        break;
    case failure::access_denied:
        return error_path_file_access;
    case failure::read_only:
    case failure::sharing_violation:
        return error_permission_denied;
    case failure::io_error:
        return error_device_io;
    case failure::not_ready:
        return error_disk_not_ready;
    case failure::media_error:
        return error_disk_media;
    case failure::disk_full:
    case failure::quota:
    case failure::file_too_large:
        // Creating in a full directory is "no directory entry can be made".
        return site == failure_site::create ? error_too_many_files : error_disk_full;
    case failure::too_many_open_files:
        // No free handle, creating or not.
        return any_other_failure(mode);
    case failure::none:
    case failure::out_of_memory:
    case failure::not_supported:
    case failure::other:
        break;
    }
    return site == failure_site::open ? any_other_failure(mode) : error_path_file_access;
}
