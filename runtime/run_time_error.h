// The run-time errors: their numbers, and the one stop that raises them.
//
// Every failure anywhere in the runtime ends in `raise_error`. This unit is
// the bottom of the runtime and calls nothing else of it: it hands the stop
// to the one installed handler. The frame installs its own before `main`
// runs, and it stays in place across `reset_runtime`; that handler writes
// the report with the error's message and the caller's call point, closes
// what is open and ends the process with the number as its exit status.
// `duv` and tests may install another.
//
// A failed allocation ends the run through the same stop: an operation that
// allocates names, for its scope, the error and call point that such a
// failure raises (14 where a string grows, 7 elsewhere), and the allocator's
// failure path calls `raise_allocation_failure`. No exception is involved,
// so the same path serves a build without them.
#pragma once

#include "where.h"

// The run-time error numbers that these programs can raise.
enum run_time_error : int {
    error_illegal_function_call = 5,
    error_out_of_memory = 7,
    error_out_of_string_space = 14,
    error_device_timeout = 24,
    error_device_fault = 25,
    error_out_of_paper = 27,
    error_bad_file_name_or_number = 52,
    error_file_not_found = 53,
    error_bad_file_mode = 54,
    error_file_already_open = 55,
    error_device_io = 57,
    error_disk_full = 61,
    error_input_past_end = 62,
    error_bad_record_number = 63,
    error_bad_file_name = 64,
    error_too_many_files = 67,
    error_device_unavailable = 68,
    error_permission_denied = 70,
    error_disk_not_ready = 71,
    error_disk_media = 72,
    error_path_file_access = 75,
    error_path_not_found = 76,
};

[[noreturn]] void raise_error(int number, where at = where::current());

// The stop's handler reports error `number` at `at` and ends the run; it
// must not return (a handler that returns aborts the process).
using error_handler = void (*)(int number, where at);
// Installs `handler` and gives back the one it replaces.
error_handler install_error_handler(error_handler handler);

// For the scope of one runtime operation: what an allocation that fails
// within it raises. Scopes nest; outside every scope it is 7 (Out of
// memory), at the call point of the last operation that named one.
struct allocation_site {
    allocation_site(int number, where at) noexcept;
    ~allocation_site();
    allocation_site(const allocation_site&) = delete;
    allocation_site& operator=(const allocation_site&) = delete;
    int outer_number;
    where outer_at;
};
// The allocator's failure path: raises the error that the innermost
// allocation site names. A failure while that stop runs aborts.
[[noreturn]] void raise_allocation_failure();
