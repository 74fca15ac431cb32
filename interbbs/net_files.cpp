// Files by the path as given, through the seam.
#include "net_files.h"

// Reads files through the calls of os() and hands a failure back as a value, which failure_words
// turns into text for whoever reports it. The read functions loop until they have what was asked
// for, and seam_file closes the handle on whichever path read_file leaves by.
std::string failure_words(failure kind)
{
    switch (kind) {
    case failure::not_found: return "no such file or directory";
    case failure::path_not_found: return "a directory on its path is missing";
    case failure::access_denied: return "permission denied";
    case failure::sharing_violation: return "held by another program";
    case failure::disk_full: return "the disk is full";
    case failure::read_only: return "the disk is read-only";
    case failure::io_error: return "an input/output error";
    default: return std::string(failure_name(kind));
    }
}

failure size_of(int handle, std::int64_t& size)
{
    file_status status;
    if (failure kind = os().handle_status(handle, status); kind != failure::none)
        return kind;
    size = status.size;
    return failure::none;
}

// A read may give less than asked, so the loop goes on from done: 100 bytes may come as 60 and 40.
// After a failure bytes already has its full length but not its full contents.
failure read_at(int handle, std::int64_t offset, std::size_t count, std::string& bytes)
{
    std::int64_t at = 0;
    if (failure kind = os().seek(handle, offset, false, at); kind != failure::none)
        return kind;
    bytes.resize(count);
    std::size_t done = 0;
    while (done < count) {
        std::size_t got = 0;
        if (failure kind = os().read(handle, bytes.data() + done, count - done, got); kind != failure::none)
            return kind;
        if (got == 0)
            return failure::io_error;
        done += got;
    }
    return failure::none;
}

// Reads until a read gives 0 bytes, without asking for the size. When the open fails, bytes is
// left as it was.
failure read_file(const std::string& path, std::string& bytes)
{
    seam_file file;
    if (failure kind = os().open(path, open_how::read, 0, file.handle); kind != failure::none)
        return kind;
    bytes.clear();
    std::string block(65536, '\0');
    for (;;) {
        std::size_t got = 0;
        if (failure kind = os().read(file.handle, block.data(), block.size(), got); kind != failure::none)
            return kind;
        if (got == 0)
            return failure::none;
        bytes.append(block.data(), got);
    }
}

// Changes the case of the extension alone, never of the stem. A status call that fails for any
// reason counts as not there.
std::string with_extension(const std::string& stem, const std::string& lower_extension)
{
    file_status status;
    std::string lower = stem + lower_extension;
    if (os().status(lower, true, status) == failure::none)
        return lower;
    std::string upper = stem;
    for (char c : lower_extension)
        upper += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    if (os().status(upper, true, status) == failure::none)
        return upper;
    return {};
}
