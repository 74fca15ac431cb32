// What the files of the Windows side share. platform_windows.cpp holds the
// seam's operations on files, names and processes; windows_waits.cpp the
// Win32 failure table and the waits for what another process holds;
// windows_console.cpp the standard handles and the local screen;
// windows_text.cpp the sysop's command's command line and console text.
//
// Private to the Windows side; tests see only win32_calls.h. It declares
// only, so that including it calls into no file of the side.
#pragma once

#include <cstddef>
#include <string>

#include "win32_calls.h"

// UTF-8 and UTF-16: false for bytes that are not UTF-8; a lone surrogate
// becomes U+FFFD.
bool to_wide(const std::string& text, std::wstring& wide);
std::string to_utf8(const wchar_t* wide, std::size_t units);

// The thread's last Win32 error as a failure kind (windows_waits.cpp).
failure last_failure();

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Another process may hold a file that a run needs (the host showing the
// list to a caller, a virus scanner): an open refused for sharing, a refused
// delete, a held lock and a refused replace are tried again every 50 ms for
// up to 10 seconds. Each gives the last error as Windows set it.
HANDLE open_waiting(const std::wstring& path, DWORD access, DWORD disposition, DWORD flags);
failure remove_waiting(const std::wstring& path);
failure lock_waiting(HANDLE file, int timeout_ms);
// A shared lock on byte 0 alone, as a tosser takes an exclusive one there.
failure first_byte_lock_waiting(HANDLE file, int timeout_ms);
// The crash-safe replace: a move over the name, written through; written in
// place when the name stays held.
failure replace_waiting(const std::wstring& from, const std::wstring& to);

// Writes all of `count` bytes; false with the error set.
bool write_whole(HANDLE handle, const char* bytes, std::size_t count);

// The console side of the seam's operations of the same names.
bool console_is_terminal(int fd);
void console_write_standard_output(const std::string& bytes);
bool console_has_screen();
bool console_takes_ansi();
void console_blank_screen(bool keep_bottom_row);
void console_show_cursor(bool shown);
void console_write_screen(const std::string& bytes);
int console_screen_rows();
void console_wait_key();
