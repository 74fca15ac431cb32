// The run-time errors: their numbers, and the one stop that raises them.
//
// Every failure anywhere in the runtime ends in `raise_error`, which the
// frame carries out: it writes the report with the error's message and the
// caller's call point, closes what is open and ends the process with the
// number as its exit status.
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
