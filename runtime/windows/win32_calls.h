// The Win32 calls of the Windows side whose failures and waits decide what
// a run does: opening, reading and writing files, the replace, the lock, the
// pause between tries, and the console calls that blank a screen that takes
// no ANSI. They go through one table so that a test can put
// a fake in place of any of them and make it fail as Windows would, with
// SetLastError, without a second process holding a file.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform.h"

struct win32_calls {
    decltype(&::CreateFileW) create_file = ::CreateFileW;
    decltype(&::ReadFile) read_file = ::ReadFile;
    decltype(&::WriteFile) write_file = ::WriteFile;
    decltype(&::FlushFileBuffers) flush_file = ::FlushFileBuffers;
    decltype(&::SetEndOfFile) set_end_of_file = ::SetEndOfFile;
    decltype(&::MoveFileExW) move_file = ::MoveFileExW;
    decltype(&::DeleteFileW) delete_file = ::DeleteFileW;
    decltype(&::LockFileEx) lock_file = ::LockFileEx;
    decltype(&::CreateProcessW) create_process = ::CreateProcessW;
    decltype(&::Sleep) sleep = ::Sleep;
    decltype(&::GetConsoleMode) get_console_mode = ::GetConsoleMode;
    decltype(&::SetConsoleMode) set_console_mode = ::SetConsoleMode;
    decltype(&::GetConsoleScreenBufferInfo) get_screen_info = ::GetConsoleScreenBufferInfo;
    decltype(&::FillConsoleOutputCharacterW) fill_characters = ::FillConsoleOutputCharacterW;
    decltype(&::FillConsoleOutputAttribute) fill_attributes = ::FillConsoleOutputAttribute;
    decltype(&::SetConsoleCursorPosition) set_cursor_position = ::SetConsoleCursorPosition;
    decltype(&::GetConsoleCursorInfo) get_cursor_info = ::GetConsoleCursorInfo;
    decltype(&::SetConsoleCursorInfo) set_cursor_info = ::SetConsoleCursorInfo;
};

// The table in force; a test changes its members and puts them back.
win32_calls& win32();
// The screen is looked for again at its next use: for a test that fakes the console.
void forget_screen();

// A Win32 error as the seam's failure kind: the one table of the Windows side.
failure failure_from_win32(DWORD error);

// The pause between tries and the longest wait, for a held file or lock.
constexpr DWORD retry_pause_ms = 50;
constexpr DWORD longest_wait_ms = 10000;

// The longest full path in UTF-16 units: MAX_PATH less its terminating NUL.
constexpr std::size_t longest_path_units = MAX_PATH - 1;
