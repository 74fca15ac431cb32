// The Windows side of the sysop's command: its command line from the wide
// API, so that words reach it whole whatever the console's code page, and
// its UTF-8 text on a console as UTF-16, with the ANSI colours of `duv view`
// shown as the programs show their screen: through virtual-terminal
// processing where the console takes it, else through the console's own
// colour attributes. Only duv links this file.
#include <algorithm>

#include "windows_side.h"

namespace {

// UTF-8 as UTF-16; bytes that are not UTF-8 become U+FFFD.
std::wstring wide_text(std::string_view utf8)
{
    std::wstring wide;
    if (utf8.empty())
        return wide;
    int units = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    wide.resize(static_cast<std::size_t>(units > 0 ? units : 0));
    if (units > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), units);
    return wide;
}

// In pieces that a console takes at once, a surrogate pair never cut.
failure write_console_text(HANDLE console, std::string_view utf8)
{
    std::wstring wide = wide_text(utf8);
    constexpr std::size_t piece_units = 8192;
    for (std::size_t at = 0; at < wide.size();) {
        std::size_t count = std::min(piece_units, wide.size() - at);
        if (at + count < wide.size() && wide[at + count - 1] >= 0xD800 && wide[at + count - 1] <= 0xDBFF)
            --count;
        DWORD put = 0;
        if (!win32_text().write_console(console, wide.data() + at, static_cast<DWORD>(count), &put, nullptr))
            return last_failure();
        if (put == 0)
            return failure::io_error;
        at += put;
    }
    return failure::none;
}

// The console's colours from SGR parameters: ANSI counts red first, the
// console's attribute bits blue first.
struct console_colours {
    WORD base;       // the console's attributes before the text
    WORD attribute;  // now

    static WORD console_colour(int ansi)
    {
        return static_cast<WORD>(((ansi & 1) ? FOREGROUND_RED : 0) | ((ansi & 2) ? FOREGROUND_GREEN : 0) |
                                 ((ansi & 4) ? FOREGROUND_BLUE : 0));
    }

    void apply(std::string_view parameters)
    {
        WORD fg = attribute & 0x0F, bg = (attribute >> 4) & 0x0F;
        std::size_t at = 0;
        do {
            std::size_t end = std::min(parameters.find(';', at), parameters.size());
            int n = 0;
            for (std::size_t i = at; i < end; ++i)
                n = n * 10 + (parameters[i] - '0');
            if (n == 0) {
                fg = base & 0x0F;
                bg = (base >> 4) & 0x0F;
            } else if (n == 1) {
                fg |= FOREGROUND_INTENSITY;
            } else if (n == 22) {
                fg &= ~FOREGROUND_INTENSITY;
            } else if (n >= 30 && n <= 37) {
                fg = (fg & FOREGROUND_INTENSITY) | console_colour(n - 30);
            } else if (n == 39) {
                fg = base & 0x0F;
            } else if (n >= 40 && n <= 47) {
                bg = (bg & FOREGROUND_INTENSITY) | console_colour(n - 40);
            } else if (n == 49) {
                bg = (base >> 4) & 0x0F;
            } else if (n >= 90 && n <= 97) {
                fg = FOREGROUND_INTENSITY | console_colour(n - 90);
            } else if (n >= 100 && n <= 107) {
                bg = FOREGROUND_INTENSITY | console_colour(n - 100);
            }
            at = end + 1;
        } while (at <= parameters.size());
        attribute = static_cast<WORD>((attribute & 0xFF00) | (bg << 4) | fg);
    }
};

// The console's window blank in the colours now in force, the cursor at its
// top left; or only the cursor put there.
void clear_window(HANDLE console, WORD attribute, bool blank)
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!win32().get_screen_info(console, &info))
        return;
    const SMALL_RECT& window = info.srWindow;
    if (blank) {
        DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(window.Bottom - window.Top + 1);
        DWORD done = 0;
        COORD first = {0, window.Top};
        win32().fill_characters(console, L' ', cells, first, &done);
        win32().fill_attributes(console, attribute, cells, first, &done);
    }
    win32().set_cursor_position(console, COORD{window.Left, window.Top});
}

// The text between escape sequences as characters; SGR as attributes; a
// clear screen and the cursor's way home through the console calls; every
// other sequence (and an ESC that begins none) left out.
failure write_with_attributes(HANDLE console, std::string_view utf8)
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    WORD base = win32().get_screen_info(console, &info) ? info.wAttributes : WORD{0x07};
    console_colours colours{base, base};
    failure result = failure::none;
    std::size_t at = 0;
    while (at < utf8.size() && result == failure::none) {
        std::size_t escape = std::min(utf8.find('\x1B', at), utf8.size());
        result = write_console_text(console, utf8.substr(at, escape - at));
        if (escape == utf8.size() || result != failure::none)
            break;
        at = escape + 1;
        if (at >= utf8.size() || utf8[at] != '[')
            continue;
        std::size_t end = ++at;
        while (end < utf8.size() && ((utf8[end] >= '0' && utf8[end] <= '9') || utf8[end] == ';' || utf8[end] == '?'))
            ++end;
        if (end == utf8.size())
            break;
        std::string_view parameters = utf8.substr(at, end - at);
        char final_byte = utf8[end];
        at = end + 1;
        if (parameters.find('?') != std::string_view::npos)
            continue;
        if (final_byte == 'm') {
            colours.apply(parameters);
            win32_text().set_text_attribute(console, colours.attribute);
        } else if (final_byte == 'J' && parameters == "2") {
            clear_window(console, colours.attribute, true);
        } else if (final_byte == 'H' && (parameters.empty() || parameters == "1;1")) {
            clear_window(console, colours.attribute, false);
        }
    }
    if (colours.attribute != base)
        win32_text().set_text_attribute(console, base);
    return result;
}

}  // namespace

win32_text_calls& win32_text()
{
    static win32_text_calls calls;
    return calls;
}

std::vector<std::string> wide_command_line()
{
    LPWSTR line = win32_text().get_command_line();
    int count = 0;
    LPWSTR* words = line ? win32_text().split_command_line(line, &count) : nullptr;
    std::vector<std::string> split;
    if (words == nullptr)
        return split;
    for (int i = 0; i < count; ++i)
        split.push_back(to_utf8(words[i], wcslen(words[i])));
    ::LocalFree(words);
    return split;
}

failure write_standard_text(int stream, std::string_view utf8)
{
    HANDLE handle = win32_text().get_standard_handle(stream == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !win32().get_console_mode(handle, &mode))
        return write_whole(handle, utf8.data(), utf8.size()) ? failure::none : last_failure();
    if (utf8.find('\x1B') == std::string_view::npos || (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING))
        return write_console_text(handle, utf8);
    // Switched on for this text alone: the console is the sysop's shell's too.
    if (win32().set_console_mode(handle, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
        failure result = write_console_text(handle, utf8);
        win32().set_console_mode(handle, mode);
        return result;
    }
    return write_with_attributes(handle, utf8);
}
