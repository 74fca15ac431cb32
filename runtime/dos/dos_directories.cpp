// The DOS side's names and directories: the seam's paths as DOS writes
// them, a file's status and a directory's listing through the find calls
// (4Eh, 4Fh), which also give a stored name's letter case, the rename and
// removal of names, and each drive's current directory.
//
// Paths cross the seam as on Windows, with "/" between components and the
// drive as the first one ("/C:/BBS/MISC/LINES.DAT"); they become
// "C:\BBS\MISC\LINES.DAT" at the call. DOS has no links and no inode
// numbers: a file is known by its full path, which DOS keeps in one letter
// case.
#include <algorithm>
#include <array>
#include <cstring>

#include "dos_side.h"

namespace {

constexpr unsigned file_attributes = 0x16;  // directories, hidden and system files too

// The disk transfer area of the listing and status calls: DOS writes a
// found entry here (its attribute at 15h, time and date at 16h and 18h, size
// at 1Ah, name at 1Eh).
std::array<unsigned char, 128> transfer_area;

// The directory that dos_no_new_file_beside last looked at, as the seam
// writes it, up to its last "/", and whether it held no new file.
struct new_file_look {
    bool known = false;
    bool none = false;
    std::size_t size = 0;
    char directory[longest_path + 2];
};
new_file_look new_files;

bool is_letter(char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

// The current drive and the disk transfer area are the run's own: kept
// from the first call until the run changes the drive or runs a program.
struct kept_machine_state {
    bool drive_known = false;
    unsigned drive = 0;
    bool transfer_area_set = false;
};
kept_machine_state kept;

unsigned current_drive()
{
    if (!kept.drive_known) {
        dos_registers call;
        call.eax = 0x1900;
        dos_call(call);
        kept.drive = call.ax() & 0xFF;  // 0 for A
        kept.drive_known = true;
    }
    return kept.drive;
}

// A drive's current directory, without its drive and first backslash, into
// `directory` (64 bytes and the end).
failure drive_current(unsigned drive_number, char (&directory)[68])
{
    directory[0] = 0;
    dos_registers call;
    call.eax = 0x4700;
    call.edx = drive_number;  // 0: the current drive, 1: A
    call.esi = near(directory);
    if (!dos_call(call))
        return dos_failure(call);
    directory[67] = 0;
    return failure::none;
}

std::string seam_directory(char drive, const char* directory)
{
    std::size_t length = std::strlen(directory);
    std::string path(length > 0 ? length + 4 : 3, '/');
    path[1] = drive;
    path[2] = ':';
    // The separators found by a scan: the string instruction, one step a byte.
    char* text = path.data() + 4;
    std::memcpy(text, directory, length);
    for (char* at = text; (at = static_cast<char*>(std::memchr(at, '\\', length - (at - text)))); ++at)
        *at = '/';
    return path;
}

void set_transfer_area()
{
    if (kept.transfer_area_set)
        return;
    kept.transfer_area_set = true;
    dos_registers call;
    call.eax = 0x1A00;
    call.edx = near(transfer_area.data());
    dos_call(call);
}

std::uint32_t transfer_word(std::size_t at) { return transfer_area[at] | transfer_area[at + 1] << 8; }

failure find_first(const char* native)
{
    set_transfer_area();
    dos_registers call;
    call.eax = 0x4E00;
    call.ecx = file_attributes;
    call.edx = near(native);
    return dos_call(call) ? failure::none : dos_failure(call);
}

// A call on one name: DX holds it, and what DOS says is the failure.
failure name_call(std::uint32_t function, const native_name& native)
{
    dos_registers call;
    call.eax = function;
    call.edx = near(native.text);
    return dos_call(call) ? failure::none : dos_failure(call);
}

}  // namespace

native_name::native_name(const std::string& path)
{
    bool drive_first = path.size() >= 3 && path[0] == '/' && path[2] == ':' && is_letter(path[1]);
    std::size_t from = drive_first ? 1 : 0, length = path.size() - from;
    bool drive_alone = length == 2 && path[from + 1] == ':';  // "C:" is "C:\"
    size = length + (drive_alone ? 1 : 0);
    fits = size <= longest_path;
    if (!fits) {
        size = 0;
        text[0] = 0;
        return;
    }
    // One pass of string instructions turns the separators and notes a
    // byte that would end the name early or match as a wildcard: '/', '*',
    // '?' and 0 all lie at or below '?', nearly every byte of a name above
    // it, so most bytes take five instructions.
    const char* from_byte = path.data() + from;
    char* to_byte = text;
    std::size_t left = length;
    std::uint32_t clean = 1;
    if (left > 0)
        asm("1:\n\t"
            "lodsb\n\t"
            "cmpb $0x3F, %%al\n\t"
            "jbe 3f\n"
            "2:\n\t"
            "stosb\n\t"
            "loop 1b\n\t"
            "jmp 5f\n"
            "3:\n\t"
            "cmpb $0x2F, %%al\n\t"
            "jne 4f\n\t"
            "movb $0x5C, %%al\n\t"
            "jmp 2b\n"
            "4:\n\t"
            "cmpb $0x2A, %%al\n\t"
            "je 6f\n\t"
            "cmpb $0x3F, %%al\n\t"
            "je 6f\n\t"
            "testb %%al, %%al\n\t"
            "jne 2b\n"
            "6:\n\t"
            "xorl %3, %3\n\t"
            "jmp 2b\n"
            "5:"
            : "+S"(from_byte), "+D"(to_byte), "+c"(left), "+r"(clean)
            :
            : "eax", "memory", "cc");
    plain = clean != 0;
    if (drive_alone)
        text[length] = '\\';
    text[size] = 0;
}

bool native_name::usable() const { return fits && plain; }

std::size_t native_length(const std::string& path)
{
    bool drive_first = path.size() >= 3 && path[0] == '/' && path[2] == ':' && is_letter(path[1]);
    std::size_t size = path.size() - (drive_first ? 1 : 0);
    // "C:" alone becomes "C:\".
    char second = drive_first ? path[2] : path.size() >= 2 ? path[1] : 0;
    return size == 2 && second == ':' ? 3 : size;
}

std::uint64_t identity_of(const std::string& path)
{
    // A 32-bit hash beside the length, so that paths of two lengths never
    // meet: four bytes a step, each step a multiplication that a 386 does
    // in one instruction and a shift that carries its high bits down.
    std::uint32_t hash = 2166136261u;
    const char* at = path.data();
    std::size_t left = path.size();
    for (; left >= 4; left -= 4, at += 4) {
        std::uint32_t word;
        std::memcpy(&word, at, 4);
        hash = (hash ^ word) * 16777619u;
        hash ^= hash >> 15;
    }
    for (; left > 0; --left, ++at)
        hash = (hash ^ static_cast<unsigned char>(*at)) * 16777619u;
    return std::uint64_t{path.size()} << 32 | hash;
}

failure dos_status(const std::string& path, file_status& status)
{
    native_name native(path);
    if (!native.usable())
        return failure::path_not_found;
    file_status found;
    found.device = native.drive();
    if (native.size == 3 && native.text[1] == ':' && native.text[2] == '\\') {
        // A drive's root has no entry of its own: it is there when the drive is.
        char directory[68];
        if (failure kind = drive_current(static_cast<unsigned>(found.device - 'A' + 1), directory);
            kind != failure::none)
            return kind == failure::other ? failure::path_not_found : kind;
        found.is_directory = true;
        found.permissions = 0777;
    } else {
        if (failure kind = find_first(native.text); kind != failure::none)
            return kind;
        unsigned attributes = transfer_area[0x15];
        found.is_directory = (attributes & 0x10) != 0;
        found.permissions = found.is_directory ? 0777 : (attributes & read_only_attribute) ? 0444 : 0666;
        found.size = static_cast<std::int64_t>(transfer_word(0x1A) | transfer_word(0x1C) << 16);
        found.modified = static_cast<std::int64_t>(transfer_word(0x16) | transfer_word(0x18) << 16);
    }
    found.inode = identity_of(path);
    status = found;
    return failure::none;
}

failure dos_list_directory(const std::string& path, std::vector<std::string>& names)
{
    native_name native(path);
    if (!native.fits)
        return failure::path_not_found;
    if (native.size == 0 || native.text[native.size - 1] != '\\')
        native.text[native.size++] = '\\';
    constexpr char every_name[] = "*.*";
    std::copy_n(every_name, sizeof every_name, native.text + native.size);  // with its 0
    native.size += sizeof every_name - 1;
    if (native.size > longest_path)
        return failure::path_not_found;
    names.clear();
    if (failure kind = find_first(native.text); kind != failure::none)
        return kind == failure::not_found ? failure::none : kind;
    for (;;) {
        std::string name(reinterpret_cast<const char*>(transfer_area.data() + 0x1E));
        if (name != "." && name != "..")
            names.push_back(name);
        set_transfer_area();
        dos_registers next;
        next.eax = 0x4F00;
        // No more files ends the listing; a critical error meanwhile fails it.
        if (!dos_call(next)) {
            failure kind = dos_failure(next);
            return kind == failure::not_found ? failure::none : kind;
        }
    }
}

bool dos_no_new_file_beside(const std::string& path)
{
    std::size_t directory = path.rfind('/') + 1;  // 0 without one
    if (new_files.known && new_files.size == directory && std::memcmp(new_files.directory, path.data(), directory) == 0)
        return new_files.none;
    native_name native(path);
    if (directory == 0 || !native.usable())
        return false;
    std::size_t slash = native.size;
    while (native.text[slash - 1] != '\\')
        --slash;
    constexpr char new_file_pattern[] = "*.$*";
    std::copy_n(new_file_pattern, sizeof new_file_pattern, native.text + slash);  // with its 0
    failure kind = find_first(native.text);
    // Anything found, a directory too, or a failed look: each name is
    // looked at. A directory that is not there holds none.
    new_files.known = true;
    new_files.none = kind == failure::not_found || kind == failure::path_not_found;
    new_files.size = directory;
    std::memcpy(new_files.directory, path.data(), directory);
    return new_files.none;
}

void dos_forget_new_files() { new_files.known = false; }

void dos_forget_machine_state()
{
    kept = kept_machine_state();
    new_files.known = false;
}

failure dos_rename(const std::string& from, const std::string& to)
{
    dos_forget_new_files();
    native_name native_from(from), native_to(to);
    if (!native_from.usable() || !native_to.usable())
        return failure::path_not_found;
    dos_registers call;
    call.eax = 0x5600;
    call.edx = near(native_from.text);
    call.edi = near(native_to.text);
    return dos_call(call) ? failure::none : dos_failure(call);
}

failure dos_remove(const std::string& path)
{
    native_name native(path);
    if (!native.usable())
        return failure::path_not_found;
    return name_call(0x4100, native);
}

failure dos_make_read_only(const std::string& path)
{
    native_name native(path);
    if (!native.fits)
        return failure::path_not_found;
    dos_registers call;
    call.eax = 0x4301;
    call.ecx = read_only_attribute;
    call.edx = near(native.text);
    return dos_call(call) ? failure::none : dos_failure(call);
}

unsigned dos_attributes(const native_name& native)
{
    if (!native.fits)
        return 0;
    dos_registers call;
    call.eax = 0x4300;
    call.edx = near(native.text);
    return dos_call(call) ? call.cx() : 0;
}

failure dos_flush_buffers()
{
    dos_registers call;
    call.eax = 0x0D00;
    dos_call(call);
    return dos_critical_seen ? dos_failure(call) : failure::none;
}

failure dos_current_directory(std::string& path)
{
    unsigned drive = current_drive();
    char directory[68];
    if (failure kind = drive_current(0, directory); kind != failure::none)
        return kind;
    path = seam_directory(static_cast<char>('A' + drive), directory);
    return failure::none;
}

failure dos_change_directory(const std::string& path)
{
    native_name native(path);
    if (!native.usable())
        return failure::path_not_found;
    if (failure kind = name_call(0x3B00, native); kind != failure::none)
        return kind;
    if (std::uint64_t drive = native.drive(); drive != 0 && drive - 'A' != current_drive()) {
        dos_registers select;
        select.eax = 0x0E00;
        select.edx = static_cast<std::uint32_t>(drive - 'A');
        dos_call(select);
        kept.drive_known = false;
    }
    return failure::none;
}

failure dos_path_root(char drive, std::string& root)
{
    if (drive == 0)
        drive = static_cast<char>('A' + current_drive());
    if (drive < 'A' || drive > 'Z')
        return failure::path_not_found;
    root = {'/', drive, ':'};
    return failure::none;
}

failure dos_drive_directory(char drive, std::string& path)
{
    if (drive == 0)
        return dos_current_directory(path);
    if (drive < 'A' || drive > 'Z')
        return failure::path_not_found;
    char directory[68];
    if (failure kind = drive_current(static_cast<unsigned>(drive - 'A' + 1), directory); kind != failure::none)
        return kind;
    path = seam_directory(drive, directory);
    return failure::none;
}
