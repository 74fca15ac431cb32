// What the files of the DOS side share: the interrupt calls, the segments
// that the start code found, and the side's own state.
//
// platform_dos.cpp gathers the seam's operations; dos_files.cpp holds the
// handles and transfers; dos_directories.cpp the names and directories;
// dos_process.cpp the environment and child processes; dos_machine.cpp the
// vectors, the break flag and the version; dos_failures.cpp the one table
// from DOS errors to failure kinds and the critical errors that stand
// behind a failed call; dos_console.cpp the standard handles, the report,
// the key wait and the screen through BIOS video; start.S the start code
// and what must be written in machine instructions; c_library.cpp and
// heap.cpp the small C and C++ library that the compiler and the standard
// headers expect.
//
// The program runs in the small model: every pointer is an offset in the
// one data segment (DS = SS = ES), which is what DOS is given in DS:DX and
// ES:DI. Only the environment and the BIOS's data lie outside it, and are
// read through FS.
//
// Private to the DOS side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform.h"

// The registers of an interrupt call, in the order that start.S reads them.
struct dos_registers {
    std::uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0, esi = 0, edi = 0;
    std::uint16_t ds, es;
    std::uint8_t carry = 0;
    dos_registers();

    unsigned ax() const { return eax & 0xFFFF; }
    unsigned bx() const { return ebx & 0xFFFF; }
    unsigned cx() const { return ecx & 0xFFFF; }
    unsigned dx() const { return edx & 0xFFFF; }
};

// The start code's: the PSP and the data segment. The handlers' record of
// the last critical error, which dos_failures.cpp reads.
extern "C" {
extern std::uint16_t dos_psp_segment, dos_data_segment;
extern std::uint16_t dos_critical_flags, dos_critical_code, dos_critical_attribute, dos_critical_extended;
extern std::uint8_t dos_critical_seen, dos_critical_retries, dos_critical_retry_limit;

void dos_int21(dos_registers* registers);
void dos_int10(dos_registers* registers);
// Runs a program through 4B00h, all registers kept: 0 or DOS's error.
unsigned dos_execute(const char* program, void* parameters);
void dos_ctrl_c_handler();
void dos_critical_handler();
}

// An offset in the data segment, as DOS takes it in DX, SI or DI.
inline std::uint32_t near(const void* pointer)
{
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer)) & 0xFFFF;
}

// Interrupt 21h with AX and the rest as given; false with the error in AX
// when DOS sets the carry flag, and false too when the critical-error
// handler ran during the call, whatever DOS returned (an Ignore answer
// makes a failed write look done): dos_failure then gives the device's
// error. The record of a critical error is cleared first, so that what the
// call met is all it holds afterwards.
bool dos_call(dos_registers& registers);
// The failure kind of the call that `dos_call` just reported failed.
failure dos_failure(const dos_registers& registers);
// The one table from DOS's extended error codes to failure kinds.
failure failure_from_dos(unsigned error);

inline std::uint8_t far_byte(std::uint16_t segment, std::uint16_t offset)
{
    std::uint8_t value;
    asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0"
                 : "=q"(value)
                 : "r"(static_cast<std::uint32_t>(segment)), "r"(static_cast<std::uint32_t>(offset)));
    return value;
}

inline std::uint16_t far_word(std::uint16_t segment, std::uint16_t offset)
{
    return static_cast<std::uint16_t>(far_byte(segment, offset) | far_byte(segment, offset + 1) << 8);
}

inline std::uint16_t code_segment()
{
    std::uint16_t segment;
    asm("movw %%cs, %0" : "=r"(segment));
    return segment;
}

// The DOS version as 0x0330 for 3.30.
unsigned dos_version();

// Hands back what the run took over, for a child and for the end: the
// Ctrl-C and critical-error handlers and the break flag; `take_over` takes
// them again (the start does it first).
void take_over_machine();
void hand_back_machine();

// The cursor shape found at start, kept for when the cursor is shown.
void remember_screen();
// The console side of the seam's operations of the same names.
bool console_is_terminal(int fd);
void console_write_standard_output(const std::string& bytes);
bool console_has_screen();
void console_blank_screen(bool keep_bottom_row);
void console_show_cursor(bool shown);
int console_screen_rows();
void console_wait_key();

// Names (dos_directories.cpp). DOS's limit on a full path, "C:\" included.
constexpr std::size_t longest_path = 129;
constexpr unsigned read_only_attribute = 0x01;
// "/C:/BBS/MISC/LINES.DAT" as DOS writes it, "C:\BBS\MISC\LINES.DAT" ("/C:"
// is "C:\"), ended by a 0 and made on the stack, so that a call on a name
// takes no memory. A path past DOS's limit is not made.
struct native_name {
    char text[longest_path + 5];  // room for a listing's "\*.*" too
    std::size_t size = 0;
    bool fits = false;
    bool plain = false;  // no byte that ends the name early, no wildcard
    explicit native_name(const std::string& path);
    // A name DOS can take: within its length, with no byte that ends it
    // early and no wildcard, which a find call would match.
    bool usable() const;
    // The drive's letter, or 0.
    std::uint64_t drive() const
    {
        return size >= 2 && text[1] == ':' ? static_cast<unsigned char>(text[0] & ~0x20) : 0;
    }
};
// The length of a path's native name, without making it.
std::size_t native_length(const std::string& path);
// A file's identity: DOS has neither links nor inode numbers, and keeps
// every name in upper case, so the full path names one file.
std::uint64_t identity_of(const std::string& path);
failure dos_status(const std::string& path, file_status& status);
// True when no "*.$*" entry stands in the directory of `path`, the new files
// that the replacement writer makes (dollar_name). The answer of the last
// directory looked at is kept until the run takes a lock, makes or renames
// a file, or runs a program: until then no other process changes what the
// run's locks guard, and the run made no new file itself.
bool dos_no_new_file_beside(const std::string& path);
void dos_forget_new_files();
// Forgets that and the current drive and the disk transfer area as last
// set: a program that the run starts may change all three.
void dos_forget_machine_state();
failure dos_list_directory(const std::string& path, std::vector<std::string>& names);
failure dos_rename(const std::string& from, const std::string& to);
failure dos_remove(const std::string& path);
failure dos_make_read_only(const std::string& path);
// A file's attributes (4300h), 0 when DOS cannot tell them.
unsigned dos_attributes(const native_name& native);
// A disk reset (0Dh): every buffer written out; the device's error where a
// critical error came with it (0Dh itself reports none).
failure dos_flush_buffers();
failure dos_current_directory(std::string& path);
failure dos_change_directory(const std::string& path);
failure dos_path_root(char drive, std::string& root);
failure dos_drive_directory(char drive, std::string& path);

// Handles (dos_files.cpp).
failure dos_open(const std::string& path, open_how how, int& handle);
// A read (3Fh) or write (40h) of at most 0FE00h bytes through a handle;
// `moved` is the count that DOS gives back.
failure dos_transfer(std::uint32_t function, int handle, const char* buffer, std::size_t count, std::size_t& moved);
failure dos_seek(int handle, std::int64_t offset, bool from_end, std::int64_t& position);
failure dos_truncate(int handle, std::int64_t size);
failure dos_sync(int handle);
failure dos_close(int handle);
failure dos_set_permissions(int handle, unsigned permissions);
failure dos_lock(int handle, int timeout_ms);
failure dos_handle_status(int handle, file_status& status);
// The same without the size, which takes no seek.
failure dos_handle_identity(int handle, file_status& status);

// Processes (dos_process.cpp).
bool dos_environment(const char* name, std::string& value);
failure dos_run(const std::string& program, const std::vector<std::string>& arguments, int& exit_status);
void dos_default_interpreter(const std::string& command, std::string& program, std::vector<std::string>& arguments);
[[noreturn]] void dos_exit(int status);
