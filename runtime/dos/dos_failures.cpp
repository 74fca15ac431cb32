// The DOS side's failures: the one table from DOS's extended error codes to
// the seam's failure kinds, and the critical errors behind a failed call.
//
// A failed call's error comes from function 59h, since the codes that DOS
// 3 and later return in AX are cut down to those that DOS 2 knew (a sharing
// violation comes back as "access denied"). A disk that is write-protected,
// not ready or unreadable raises a critical error; the handler in start.S
// records it and answers Fail (the call then fails with 83, "fail on INT
// 24"), else Ignore or Retry where DOS allows no Fail. A call during which
// the handler ran fails whatever DOS returned, so that an ignored write is
// never a written one. What the disk's driver said is what the handler
// kept, and that decides the kind: a bad disk becomes a failure like any
// other, never a prompt.
#include "dos_side.h"

namespace {

constexpr unsigned fail_on_int_24 = 83;

// The critical error code that a device driver reports, as a kind.
failure failure_from_critical(unsigned code, unsigned extended)
{
    if (extended == 32 || extended == 33)
        return failure::sharing_violation;
    switch (code & 0xFF) {
    case 0x00: return failure::read_only;    // write-protected
    case 0x01:                               // unknown unit
    case 0x02: return failure::not_ready;    // drive not ready
    case 0x04:                               // data error (CRC)
    case 0x06:                               // seek error
    case 0x07:                               // unknown media
    case 0x08: return failure::media_error;  // sector not found
    default: return failure::io_error;       // write fault, read fault, general failure
    }
}

}  // namespace

dos_registers::dos_registers() : ds(dos_data_segment), es(dos_data_segment) {}

bool dos_call(dos_registers& registers)
{
    dos_critical_seen = 0;
    dos_critical_retries = 0;
    dos_int21(&registers);
    return !registers.carry && !dos_critical_seen;
}

failure failure_from_dos(unsigned error)
{
    switch (error) {
    case 0: return failure::none;
    case 1:   // invalid function: no SHARE for a lock, a call that this DOS lacks
    case 50:  // network request not supported
        return failure::not_supported;
    case 2:   // file not found
    case 18:  // no more files
        return failure::not_found;
    case 3:   // path not found
    case 15:  // invalid drive
        return failure::path_not_found;
    case 4: return failure::too_many_open_files;
    case 5:   // access denied: a read-only file, a directory
    case 12:  // invalid access code
    case 16:  // the current directory cannot be removed
    case 65:  // network access denied
    case 86:  // invalid password
        return failure::access_denied;
    case 8: return failure::out_of_memory;
    case 19: return failure::read_only;  // write-protected
    case 20:  // unknown unit
    case 21:  // drive not ready
    case 34:  // invalid disk change
        return failure::not_ready;
    case 23:  // CRC error
    case 25:  // seek error
    case 26:  // unknown media type
    case 27:  // sector not found
        return failure::media_error;
    case 22:  // unknown command
    case 24:  // bad request structure length
    case 28:  // printer out of paper
    case 29:  // write fault
    case 30:  // read fault
    case 31:  // general failure
    case fail_on_int_24:
        return failure::io_error;
    case 32:  // sharing violation
    case 33:  // lock violation
        return failure::sharing_violation;
    case 39:  // disk full
    case 82:  // no directory entry can be made
        return failure::disk_full;
    case 80: return failure::already_exists;
    default: return failure::other;
    }
}

failure dos_failure(const dos_registers& registers)
{
    if (dos_critical_seen)
        return failure_from_critical(dos_critical_code, dos_critical_extended);
    // A name or a file that is not there is told as it is; the extended
    // error says more of the rest (a sharing violation is access denied).
    if (unsigned code = registers.ax(); code == 2 || code == 3 || code == 18)
        return failure_from_dos(code);
    dos_registers extended;
    extended.eax = 0x5900;
    dos_int21(&extended);
    unsigned error = extended.ax();
    return failure_from_dos(error != 0 ? error : registers.ax());
}
