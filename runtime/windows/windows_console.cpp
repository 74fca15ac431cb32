// The Windows side's console: whether standard input and output are a
// console, the report on standard output, and the local screen (CONOUT$):
// virtual-terminal sequences where the console takes them, else blanked and
// its cursor shown or hidden through the console calls; and the key wait.
#include "windows_side.h"

namespace {

HANDLE screen = nullptr;  // nullptr: not looked for yet
bool ansi = false;        // the console takes virtual-terminal sequences

void write_all(HANDLE handle, const std::string& bytes)
{
    // Nowhere left to report to when this fails.
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
        write_whole(handle, bytes.data(), bytes.size());
}

bool is_console(HANDLE handle)
{
    DWORD mode;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) == FILE_TYPE_CHAR &&
           ::GetConsoleMode(handle, &mode);
}

}  // namespace

bool console_is_terminal(int fd)
{
    if (fd != 0 && fd != 1)
        return false;
    return is_console(::GetStdHandle(fd == 0 ? STD_INPUT_HANDLE : STD_OUTPUT_HANDLE));
}

void console_write_standard_output(const std::string& bytes) { write_all(::GetStdHandle(STD_OUTPUT_HANDLE), bytes); }

bool console_has_screen()
{
    if (screen == nullptr) {
        screen = win32().create_file(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        DWORD mode;
        ansi = screen != INVALID_HANDLE_VALUE && win32().get_console_mode(screen, &mode) &&
               win32().set_console_mode(screen, mode | ENABLE_PROCESSED_OUTPUT |
                                                    ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
    return screen != INVALID_HANDLE_VALUE;
}

// A console older than virtual-terminal processing refuses the mode.
bool console_takes_ansi() { return console_has_screen() && ansi; }

void console_blank_screen(bool keep_bottom_row)
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!console_has_screen() || !win32().get_screen_info(screen, &info))
        return;
    const SMALL_RECT& window = info.srWindow;
    int rows = window.Bottom - window.Top + 1 - (keep_bottom_row ? 1 : 0);
    if (rows > 0) {
        // Whole rows of the buffer, as an erase does.
        DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(rows), done = 0;
        COORD first = {0, window.Top};
        win32().fill_characters(screen, L' ', cells, first, &done);
        win32().fill_attributes(screen, FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE, cells, first,
                                &done);
    }
    win32().set_cursor_position(screen, COORD{window.Left, window.Top});
}

void console_show_cursor(bool shown)
{
    CONSOLE_CURSOR_INFO cursor;
    if (!console_has_screen() || !win32().get_cursor_info(screen, &cursor))
        return;
    cursor.bVisible = shown;
    win32().set_cursor_info(screen, &cursor);
}

void console_write_screen(const std::string& bytes)
{
    // Virtual-terminal sequences on a console that takes none would show as text.
    if (console_has_screen() && ansi)
        write_all(screen, bytes);
}

int console_screen_rows()
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!console_has_screen() || !win32().get_screen_info(screen, &info))
        return 0;
    return info.srWindow.Bottom - info.srWindow.Top + 1;
}

void console_wait_key()
{
    // The pause stands for the counted idle rounds; then the type-ahead goes.
    win32().sleep(250);
    HANDLE keyboard = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (keyboard == INVALID_HANDLE_VALUE)
        return;
    DWORD saved = 0;
    bool moded = ::GetConsoleMode(keyboard, &saved);
    // Ctrl+C is a key here like any other.
    if (moded)
        ::SetConsoleMode(keyboard, 0);
    ::FlushConsoleInputBuffer(keyboard);
    for (;;) {
        INPUT_RECORD record;
        DWORD got = 0;
        if (!::ReadConsoleInputW(keyboard, &record, 1, &got) || got == 0)
            break;
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown)
            break;
    }
    if (moded)
        ::SetConsoleMode(keyboard, saved);
    ::CloseHandle(keyboard);
}

void forget_screen()
{
    if (screen != nullptr && screen != INVALID_HANDLE_VALUE)
        ::CloseHandle(screen);
    screen = nullptr;
    ansi = false;
}
