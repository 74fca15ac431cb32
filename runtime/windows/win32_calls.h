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
#include <shellapi.h>

#include <string>
#include <string_view>
#include <vector>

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

// ---- the sysop's command (windows_text.cpp) -----------------------------------
// What only duv calls: its wide command line, and text on a console. A table
// of their own, so that the programs, which never call them, import nothing
// for them (CommandLineToArgvW is shell32's). The console's mode and its
// screen are asked through the table above.
struct win32_text_calls {
    decltype(&::GetCommandLineW) get_command_line = ::GetCommandLineW;
    decltype(&::CommandLineToArgvW) split_command_line = ::CommandLineToArgvW;
    decltype(&::GetStdHandle) get_standard_handle = ::GetStdHandle;
    decltype(&::WriteConsoleW) write_console = ::WriteConsoleW;
    decltype(&::SetConsoleTextAttribute) set_text_attribute = ::SetConsoleTextAttribute;
};
win32_text_calls& win32_text();

// The process's command line word by word in UTF-8, the program's name
// first, split as programs split theirs; empty when Windows gives none.
std::vector<std::string> wide_command_line();
// UTF-8 text to standard output (1) or standard error (2). To a console it
// goes as UTF-16 through WriteConsoleW, whatever the console's code page, its
// ANSI colours through virtual-terminal processing where the console takes
// it, else as the console's colour attributes (a clear screen through the
// console calls, other sequences left out). Elsewhere (a file, a pipe, NUL)
// the bytes go as they are.
failure write_standard_text(int stream, std::string_view utf8);
