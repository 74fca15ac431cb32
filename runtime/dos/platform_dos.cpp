// The DOS side of the platform seam: interrupt 21h and nothing else.
//
// Paths cross the seam as on Windows, with "/" between components and the
// drive as the first one ("/C:/BBS/MISC/LINES.DAT"); they become
// "C:\BBS\MISC\LINES.DAT" at the call. Handles are DOS's own. Files are
// opened with sharing bits 0, as a host that opens its files the same way
// expects; only the lock files, which are the programs' own, deny nothing,
// so that every node can open one and lock it. DOS has no links and no
// inode numbers: a file is known by its full path, which DOS keeps in one
// letter case.
//
// This file holds the operations on files, names, directories and
// processes, and what the run takes over from the machine (the Ctrl-C and
// critical-error handlers, the break flag). The failure table is in
// dos_failures.cpp, the console and the screen in dos_console.cpp.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "dos_side.h"
#include "names.h"

namespace {

// DOS's limit on a full path, "C:\" included.
constexpr std::size_t longest_path = 129;
// A lock covers the whole of a lock file (which stays empty).
constexpr std::uint32_t lock_length = 0x7FFFFFFF;
// How long a clock tick of the BIOS is, for the lock's wait.
constexpr int tick_ms = 55;
constexpr unsigned file_attributes = 0x16;  // directories, hidden and system files too
constexpr unsigned read_only_attribute = 0x01;

struct open_file_entry {
    int handle;
    std::string path;
    bool locked;
};
std::vector<open_file_entry> open_files;

open_file_entry* entry_of(int handle)
{
    for (open_file_entry& entry : open_files)
        if (entry.handle == handle)
            return &entry;
    return nullptr;
}

// The disk transfer area of the listing and status calls: DOS writes a
// found entry here (its attribute at 15h, size at 1Ah, name at 1Eh).
std::array<unsigned char, 128> transfer_area;

struct machine_state {
    bool taken = false;
    unsigned break_flag = 0;
    std::uint16_t ctrl_c[2] = {0, 0};    // offset, segment
    std::uint16_t critical[2] = {0, 0};
};
machine_state machine;

bool is_letter(char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

// "/C:/BBS/MISC" as DOS writes it, "C:\BBS\MISC"; "/C:" is "C:\".
std::string native_path(const std::string& path)
{
    std::string native = path;
    if (native.size() >= 3 && native[0] == '/' && native[2] == ':' && is_letter(native[1]))
        native.erase(0, 1);
    if (native.size() == 2 && native[1] == ':')
        native += '/';
    for (char& c : native)
        if (c == '/')
            c = '\\';
    return native;
}

// A name DOS can take: within its length, with no byte that ends it early
// and no wildcard, which a find call would match.
bool usable(const std::string& native)
{
    return native.size() <= longest_path && native.find_first_of(std::string_view("*?\0", 3)) == std::string::npos;
}

std::uint16_t low(std::uint32_t value) { return static_cast<std::uint16_t>(value & 0xFFFF); }

unsigned current_drive()
{
    dos_registers call;
    call.eax = 0x1900;
    dos_call(call);
    return call.ax() & 0xFF;  // 0 for A
}

// A drive's current directory, without its drive and first backslash.
failure drive_current(unsigned drive_number, std::string& directory)
{
    char buffer[68] = {};
    dos_registers call;
    call.eax = 0x4700;
    call.edx = drive_number;  // 0: the current drive, 1: A
    call.esi = near(buffer);
    if (!dos_call(call))
        return dos_failure(call);
    directory = buffer;
    return failure::none;
}

std::string seam_directory(char drive, const std::string& directory)
{
    std::string path = std::string("/") + drive + ":";
    if (!directory.empty())
        path += "/" + directory;
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

// A file's identity: DOS has neither links nor inode numbers, and keeps
// every name in upper case, so the full path names one file.
std::uint64_t identity_of(const std::string& path)
{
    std::uint64_t hash = 14695981039346656037u;
    for (char c : path)
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211u;
    return hash;
}

std::uint64_t drive_of(const std::string& native)
{
    return native.size() >= 2 && native[1] == ':' ? static_cast<unsigned char>(native[0] & ~0x20) : 0;
}

void set_transfer_area()
{
    dos_registers call;
    call.eax = 0x1A00;
    call.edx = near(transfer_area.data());
    dos_call(call);
}

std::uint32_t transfer_word(std::size_t at) { return transfer_area[at] | transfer_area[at + 1] << 8; }

failure find_first(const std::string& native)
{
    set_transfer_area();
    dos_registers call;
    call.eax = 0x4E00;
    call.ecx = file_attributes;
    call.edx = near(native.c_str());
    return dos_call(call) ? failure::none : dos_failure(call);
}

// Moves a file's position: 0, 1 or 2 from the start, here or the end.
bool move_position(int handle, unsigned method, std::int64_t offset, std::int64_t& position,
                   dos_registers& call)
{
    std::uint32_t distance = static_cast<std::uint32_t>(offset);
    call = dos_registers();
    call.eax = 0x4200 | method;
    call.ebx = static_cast<unsigned>(handle);
    call.ecx = distance >> 16;
    call.edx = low(distance);
    if (!dos_call(call))
        return false;
    position = static_cast<std::int64_t>(call.dx()) << 16 | call.ax();
    return true;
}

void set_vector(unsigned vector, std::uint16_t segment, std::uint16_t offset)
{
    dos_registers call;
    call.eax = 0x2500 | vector;
    call.ds = segment;
    call.edx = offset;
    dos_int21(&call);
}

void get_vector(unsigned vector, std::uint16_t kept[2])
{
    dos_registers call;
    call.eax = 0x3500 | vector;
    dos_int21(&call);
    kept[0] = static_cast<std::uint16_t>(call.bx());
    kept[1] = call.es;
}

std::uint16_t code_offset(void (*routine)())
{
    return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(routine));
}

struct [[gnu::packed]] exec_parameters {
    std::uint16_t environment;  // 0: a copy of the program's own
    std::uint16_t tail_offset, tail_segment;
    std::uint16_t fcb_1_offset, fcb_1_segment;
    std::uint16_t fcb_2_offset, fcb_2_segment;
};

// The child's default file control block from the next word at `text`;
// gives where that word ended.
std::uint32_t parse_word(std::uint32_t text, unsigned char* block)
{
    dos_registers call;
    call.eax = 0x2901;  // leading separators skipped
    call.esi = text;
    call.edi = near(block);
    dos_int21(&call);
    return call.esi & 0xFFFF;
}

struct dos_ops final : platform_ops {
    failure open(const std::string& path, open_how how, unsigned, int& handle) override
    {
        std::string native = native_path(path);
        if (!usable(native))
            return failure::path_not_found;
        auto call_with = [&](unsigned ax) {
            dos_registers call;
            call.eax = ax;
            call.ecx = 0;  // a new file's attributes: none
            call.edx = near(native.c_str());
            if (!dos_call(call))
                return dos_failure(call);
            handle = static_cast<int>(call.ax());
            return failure::none;
        };
        failure kind = failure::none;
        switch (how) {
        case open_how::read: kind = call_with(0x3D00); break;
        case open_how::write: kind = call_with(0x3D01); break;
        case open_how::read_write: kind = call_with(0x3D02); break;
        case open_how::create: kind = call_with(0x5B00); break;
        case open_how::replace: kind = call_with(0x3C00); break;
        case open_how::lock:
            // Every node opens its lock file denying nothing, as DOS's locks
            // expect; a file that 5Bh makes is open in compatibility mode, so
            // it is opened anew.
            kind = call_with(0x3D42);
            if (kind == failure::not_found) {
                kind = call_with(0x5B00);
                if (kind == failure::none) {
                    dos_registers made;
                    made.eax = 0x3E00;
                    made.ebx = static_cast<unsigned>(handle);
                    dos_call(made);
                }
                if (kind == failure::none || kind == failure::already_exists)  // or made by another node just now
                    kind = call_with(0x3D42);
            }
            break;
        }
        if (kind == failure::none)
            open_files.push_back({handle, path, false});
        return kind;
    }

    // A read (3Fh) or write (40h) of at most 0FE00h bytes through a handle;
    // `moved` is the count that DOS gives back.
    static failure transfer(std::uint32_t function, int handle, const char* buffer, std::size_t count,
                            std::size_t& moved)
    {
        dos_registers call;
        call.eax = function;
        call.ebx = static_cast<unsigned>(handle);
        call.ecx = static_cast<std::uint32_t>(std::min<std::size_t>(count, 0xFE00));
        call.edx = near(buffer);
        if (!dos_call(call))
            return dos_failure(call);
        moved = call.ax();
        return failure::none;
    }

    failure read(int handle, char* buffer, std::size_t count, std::size_t& got) override
    {
        return transfer(0x3F00, handle, buffer, count, got);
    }

    failure write(int handle, const char* buffer, std::size_t count, std::size_t& put) override
    {
        // A write of 0 bytes would cut the file where it stands.
        put = 0;
        if (count == 0)
            return failure::none;
        // Fewer bytes than asked: the disk is full; the caller says so.
        return transfer(0x4000, handle, buffer, count, put);
    }

    failure seek(int handle, std::int64_t offset, bool from_end, std::int64_t& position) override
    {
        dos_registers call;
        if (offset < 0 || offset > 0x7FFFFFFF)
            return failure::other;
        return move_position(handle, from_end ? 2 : 0, offset, position, call) ? failure::none
                                                                              : dos_failure(call);
    }

    failure truncate(int handle, std::int64_t size) override
    {
        // A write of 0 bytes at the size cuts the file there; the position is put back.
        dos_registers call;
        std::int64_t here = 0, at = 0;
        if (!move_position(handle, 1, 0, here, call) || !move_position(handle, 0, size, at, call))
            return dos_failure(call);
        call = dos_registers();
        call.eax = 0x4000;
        call.ebx = static_cast<unsigned>(handle);
        call.ecx = 0;
        bool cut = dos_call(call);
        failure result = cut ? failure::none : dos_failure(call);
        move_position(handle, 0, here, at, call);
        return result;
    }

    failure sync(int handle) override
    {
        dos_registers call;
        call.eax = 0x6800;
        call.ebx = static_cast<unsigned>(handle);
        return dos_call(call) ? failure::none : dos_failure(call);
    }

    failure close(int handle) override
    {
        open_file_entry* entry = entry_of(handle);
        if (entry && entry->locked) {
            // SHARE wants a lock taken away before its file is closed.
            dos_registers unlock;
            unlock.eax = 0x5C01;
            unlock.ebx = static_cast<unsigned>(handle);
            unlock.esi = lock_length >> 16;
            unlock.edi = low(lock_length);
            dos_call(unlock);
        }
        if (entry)
            open_files.erase(open_files.begin() + (entry - open_files.data()));
        dos_registers call;
        call.eax = 0x3E00;
        call.ebx = static_cast<unsigned>(handle);
        return dos_call(call) ? failure::none : dos_failure(call);
    }

    // DOS's one permission is the read-only attribute; a file that may be
    // written keeps the attributes it was made with.
    failure set_permissions(int handle, unsigned permissions) override
    {
        open_file_entry* entry = entry_of(handle);
        if (!entry)
            return failure::other;
        if (permissions & 0200)
            return failure::none;
        std::string native = native_path(entry->path);
        dos_registers call;
        call.eax = 0x4301;
        call.ecx = read_only_attribute;
        call.edx = near(native.c_str());
        return dos_call(call) ? failure::none : dos_failure(call);
    }

    // Locks need SHARE; without it DOS says the function is unknown, and the
    // run goes on unlocked.
    failure lock(int handle, int timeout_ms) override
    {
        for (int waited = 0;; waited += tick_ms) {
            dos_registers call;
            call.eax = 0x5C00;
            call.ebx = static_cast<unsigned>(handle);
            call.esi = lock_length >> 16;
            call.edi = low(lock_length);
            if (dos_call(call)) {
                if (open_file_entry* entry = entry_of(handle))
                    entry->locked = true;
                return failure::none;
            }
            failure kind = dos_failure(call);
            if (kind != failure::sharing_violation)
                return kind;
            if (waited >= timeout_ms)
                return failure::sharing_violation;
            std::uint16_t tick = far_word(0x40, 0x6C);
            while (far_word(0x40, 0x6C) == tick) {
            }
        }
    }

    failure status(const std::string& path, bool, file_status& status) override
    {
        std::string native = native_path(path);
        if (!usable(native))
            return failure::path_not_found;
        file_status found;
        found.device = drive_of(native);
        found.inode = identity_of(path);
        if (native.size() == 3 && native[1] == ':' && native[2] == '\\') {
            // A drive's root has no entry of its own: it is there when the drive is.
            std::string directory;
            if (failure kind = drive_current(static_cast<unsigned>(found.device - 'A' + 1), directory);
                kind != failure::none)
                return kind == failure::other ? failure::path_not_found : kind;
            found.is_directory = true;
            found.permissions = 0777;
        } else {
            if (failure kind = find_first(native); kind != failure::none)
                return kind;
            unsigned attributes = transfer_area[0x15];
            found.is_directory = (attributes & 0x10) != 0;
            found.permissions = found.is_directory ? 0777 : (attributes & read_only_attribute) ? 0444 : 0666;
            found.size = static_cast<std::int64_t>(transfer_word(0x1A) | transfer_word(0x1C) << 16);
        }
        status = found;
        return failure::none;
    }

    failure handle_status(int handle, file_status& status) override
    {
        open_file_entry* entry = entry_of(handle);
        if (!entry)
            return failure::other;
        dos_registers call;
        std::int64_t here = 0, end = 0, back = 0;
        if (!move_position(handle, 1, 0, here, call) || !move_position(handle, 2, 0, end, call) ||
            !move_position(handle, 0, here, back, call))
            return dos_failure(call);
        std::string native = native_path(entry->path);
        call = dos_registers();
        call.eax = 0x4300;
        call.edx = near(native.c_str());
        unsigned attributes = dos_call(call) ? call.cx() : 0;
        file_status found;
        found.permissions = (attributes & read_only_attribute) ? 0444 : 0666;
        found.device = drive_of(native);
        found.inode = identity_of(entry->path);
        found.size = end;
        status = found;
        return failure::none;
    }

    failure list_directory(const std::string& path, std::vector<std::string>& names) override
    {
        std::string native = native_path(path);
        if (native.empty() || native.back() != '\\')
            native += '\\';
        native += "*.*";
        if (native.size() > longest_path)
            return failure::path_not_found;
        names.clear();
        if (failure kind = find_first(native); kind != failure::none)
            return kind == failure::not_found ? failure::none : kind;
        for (;;) {
            std::string name(reinterpret_cast<const char*>(transfer_area.data() + 0x1E));
            if (name != "." && name != "..")
                names.push_back(name);
            set_transfer_area();
            dos_registers next;
            next.eax = 0x4F00;
            if (!dos_call(next))
                return failure::none;
        }
    }

    // DOS has no links.
    failure resolve_links(const std::string& path, std::string& resolved) override
    {
        resolved = path;
        return failure::none;
    }

    // 56h refuses a name that exists: the replacement writer removes it first.
    failure rename(const std::string& from, const std::string& to) override
    {
        std::string native_from = native_path(from), native_to = native_path(to);
        if (!usable(native_from) || !usable(native_to))
            return failure::path_not_found;
        dos_registers call;
        call.eax = 0x5600;
        call.edx = near(native_from.c_str());
        call.edi = near(native_to.c_str());
        return dos_call(call) ? failure::none : dos_failure(call);
    }

    failure remove(const std::string& path) override
    {
        std::string native = native_path(path);
        if (!usable(native))
            return failure::path_not_found;
        dos_registers call;
        call.eax = 0x4100;
        call.edx = near(native.c_str());
        return dos_call(call) ? failure::none : dos_failure(call);
    }

    // DOS writes directory sectors from its buffers in any order; a disk
    // reset writes every buffer out, so that a step is on the disk before
    // the next one begins.
    failure sync_directory(const std::string&) override
    {
        dos_registers call;
        call.eax = 0x0D00;
        dos_call(call);
        return failure::none;
    }

    std::string new_file_base(const std::string& base) override { return dollar_name(base); }
    // The heap is a part of the one data segment: one sector at a time.
    std::size_t copy_block_size() override { return 512; }
    bool rename_replaces() override { return false; }

    failure current_directory(std::string& path) override
    {
        unsigned drive = current_drive();
        std::string directory;
        if (failure kind = drive_current(0, directory); kind != failure::none)
            return kind;
        path = seam_directory(static_cast<char>('A' + drive), directory);
        return failure::none;
    }

    // 3Bh changes the named drive's directory; the drive becomes the current one too.
    failure change_directory(const std::string& path) override
    {
        std::string native = native_path(path);
        if (!usable(native))
            return failure::path_not_found;
        dos_registers call;
        call.eax = 0x3B00;
        call.edx = near(native.c_str());
        if (!dos_call(call))
            return dos_failure(call);
        if (std::uint64_t drive = drive_of(native); drive != 0 && drive - 'A' != current_drive()) {
            dos_registers select;
            select.eax = 0x0E00;
            select.edx = static_cast<std::uint32_t>(drive - 'A');
            dos_call(select);
        }
        return failure::none;
    }

    // Each drive is a tree of its own, with its own current directory.
    failure path_root(char drive, std::string& root) override
    {
        if (drive == 0)
            drive = static_cast<char>('A' + current_drive());
        if (drive < 'A' || drive > 'Z')
            return failure::path_not_found;
        root = std::string("/") + drive + ":";
        return failure::none;
    }

    failure drive_directory(char drive, std::string& path) override
    {
        if (drive == 0)
            return current_directory(path);
        if (drive < 'A' || drive > 'Z')
            return failure::path_not_found;
        std::string directory;
        if (failure kind = drive_current(static_cast<unsigned>(drive - 'A' + 1), directory); kind != failure::none)
            return kind;
        path = seam_directory(drive, directory);
        return failure::none;
    }

    bool path_fits(const std::string& path) override { return native_path(path).size() <= longest_path; }

    // The environment block that the PSP names: "NAME=value" strings, each
    // ended by a 0 byte, and a 0 byte after the last. The name is compared
    // byte for byte: only the upper-case COMSPEC is COMSPEC.
    bool environment(const char* name, std::string& value) override
    {
        std::uint16_t block = far_word(dos_psp_segment, 0x2C);
        if (block == 0)
            return false;
        std::size_t name_length = std::strlen(name);
        for (std::uint16_t at = 0; at < 0x7FFF && far_byte(block, at) != 0;) {
            std::string variable;
            for (; at < 0x7FFF; ++at) {
                char c = static_cast<char>(far_byte(block, at));
                if (c == 0)
                    break;
                variable += c;
            }
            ++at;
            if (variable.size() > name_length && variable.compare(0, name_length, name) == 0 &&
                variable[name_length] == '=') {
                value = variable.substr(name_length + 1);
                return true;
            }
        }
        return false;
    }

    // 4B00h with a copy of the environment, the command tail (a length
    // byte, the arguments, CR) and the two file control blocks made from
    // the command's first two words; then 4Dh for the child's status. The
    // machine is handed back to the child and taken again afterwards.
    failure run(const std::string& program, const std::vector<std::string>& arguments,
                int& exit_status) override
    {
        std::string text;
        for (const std::string& argument : arguments)
            text += (text.empty() ? "" : " ") + argument;
        if (text.size() > 127 || program.size() > longest_path)
            return failure::other;
        std::array<char, 130> tail{};
        tail[0] = static_cast<char>(text.size());
        std::memcpy(tail.data() + 1, text.data(), text.size());
        tail[1 + text.size()] = '\r';
        std::array<unsigned char, 40> fcb_1{}, fcb_2{};
        std::uint32_t words = near(tail.data() + 1 + (text.starts_with("/C ") ? 3 : 0));
        parse_word(parse_word(words, fcb_1.data()), fcb_2.data());
        exec_parameters parameters = {0,
                                      low(near(tail.data())), dos_data_segment,
                                      low(near(fcb_1.data())), dos_data_segment,
                                      low(near(fcb_2.data())), dos_data_segment};
        std::string path = program;
        hand_back_machine();
        unsigned error = dos_execute(reinterpret_cast<const char*>(near(path.c_str())), &parameters);
        take_over_machine();
        if (error != 0)
            return failure_from_dos(error);
        dos_registers status;
        status.eax = 0x4D00;
        dos_call(status);
        exit_status = static_cast<int>(status.ax() & 0xFF);
        return failure::none;
    }

    // COMMAND.COM in the root of the boot drive (DOS 4 and later say which
    // it is), else in the root of the current drive.
    void default_interpreter(const std::string& command, std::string& program,
                             std::vector<std::string>& arguments) override
    {
        program = "\\COMMAND.COM";
        if (dos_version() >= 0x0400) {
            dos_registers boot;
            boot.eax = 0x3305;
            dos_call(boot);
            unsigned drive = boot.dx() & 0xFF;
            if (drive >= 1 && drive <= 26)
                program = std::string(1, static_cast<char>('A' + drive - 1)) + ":" + program;
        }
        arguments = {"/C " + command};
    }

    [[noreturn]] void exit_process(int status) override
    {
        hand_back_machine();
        dos_registers call;
        call.eax = 0x4C00 | (static_cast<unsigned>(status) & 0xFF);
        dos_int21(&call);
        __builtin_unreachable();
    }

    bool is_terminal(int fd) override { return console_is_terminal(fd); }
    void write_standard_output(const std::string& bytes) override { console_write_standard_output(bytes); }
    bool has_screen() override { return console_has_screen(); }
    // BIOS video takes no ANSI: the screen is blanked and its cursor set through it.
    bool screen_takes_ansi() override { return false; }
    void blank_screen(bool keep_bottom_row) override { console_blank_screen(keep_bottom_row); }
    void show_screen_cursor(bool shown) override { console_show_cursor(shown); }
    void write_screen(const std::string&) override {}
    int screen_rows() override { return console_screen_rows(); }
    void wait_key() override { console_wait_key(); }
};

}  // namespace

unsigned dos_version()
{
    dos_registers call;
    call.eax = 0x3000;
    dos_int21(&call);
    return (call.ax() & 0xFF) << 8 | call.ax() >> 8;  // 3.30 as 0x031E
}

void take_over_machine()
{
    if (machine.taken)
        return;
    machine.taken = true;
    dos_registers flag;
    flag.eax = 0x3300;
    dos_int21(&flag);
    machine.break_flag = flag.dx() & 0xFF;
    flag = dos_registers();
    flag.eax = 0x3301;
    flag.edx = 0;
    dos_int21(&flag);
    get_vector(0x23, machine.ctrl_c);
    get_vector(0x24, machine.critical);
    set_vector(0x23, code_segment(), code_offset(dos_ctrl_c_handler));
    set_vector(0x24, code_segment(), code_offset(dos_critical_handler));
}

void hand_back_machine()
{
    if (!machine.taken)
        return;
    machine.taken = false;
    set_vector(0x23, machine.ctrl_c[1], machine.ctrl_c[0]);
    set_vector(0x24, machine.critical[1], machine.critical[0]);
    dos_registers flag;
    flag.eax = 0x3301;
    flag.edx = machine.break_flag;
    dos_int21(&flag);
}

// Called by the start code before main.
extern "C" void dos_start()
{
    take_over_machine();
    remember_screen();
}

// Called by the start code when main returns.
extern "C" [[noreturn]] void dos_end(int status)
{
    native_platform().exit_process(status);
}

platform_ops& native_platform()
{
    static dos_ops ops;
    return ops;
}
