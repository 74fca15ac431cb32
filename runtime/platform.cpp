// The platform in force, and the names of the failure kinds. Only the
// pointer lives here; the implementations are in posix/,
// windows/ and whatever a test installs.
#include "platform.h"

static platform_ops* current_platform = nullptr;

platform_ops& os()
{
    return current_platform ? *current_platform : native_platform();
}

platform_ops* install_platform(platform_ops* replacement)
{
    platform_ops* previous = current_platform ? current_platform : &native_platform();
    current_platform = replacement;
    return previous;
}

std::string_view failure_name(failure kind)
{
    switch (kind) {
    case failure::none: return "none";
    case failure::not_found: return "not found";
    case failure::path_not_found: return "path not found";
    case failure::already_exists: return "already exists";
    case failure::access_denied: return "access denied";
    case failure::sharing_violation: return "sharing violation";
    case failure::read_only: return "read-only";
    case failure::disk_full: return "disk full";
    case failure::quota: return "quota";
    case failure::file_too_large: return "file too large";
    case failure::not_ready: return "not ready";
    case failure::media_error: return "media error";
    case failure::too_many_open_files: return "too many open files";
    case failure::io_error: return "I/O error";
    case failure::out_of_memory: return "out of memory";
    case failure::not_supported: return "not supported";
    case failure::other: return "other";
    }
    return "other";
}
