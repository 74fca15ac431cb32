// The sysop's command's text on Windows, through fakes of the Win32 calls:
// its words from the wide command line, whatever the code page, and its
// UTF-8 output to a console as UTF-16 (WriteConsoleW), the colours through
// virtual-terminal processing or else the console's attributes, and to a
// file or a pipe as the bytes they are. CI's pipes never reach a console.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "windows/win32_calls.h"

namespace {

HANDLE const fake_output = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(0x5C0));
HANDLE const fake_error = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(0x5C4));

// What the fake console is, and every call made to it, in order.
bool is_console = true, takes_vt = true, has_vt = false;
WORD attributes_before = 0x07;
std::vector<std::string> calls;
const wchar_t* command_line = L"";

std::string utf8(const wchar_t* wide, DWORD units)
{
    int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(units), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(units), text.data(), bytes, nullptr, nullptr);
    return text;
}

std::string hex(unsigned value)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    return std::string("0x") + digits[(value >> 4) & 15] + digits[value & 15];
}

HANDLE WINAPI standard_handle(DWORD which) { return which == STD_ERROR_HANDLE ? fake_error : fake_output; }

BOOL WINAPI get_mode(HANDLE, LPDWORD mode)
{
    *mode = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT | (has_vt ? ENABLE_VIRTUAL_TERMINAL_PROCESSING : 0);
    if (!is_console)
        SetLastError(ERROR_INVALID_HANDLE);
    return is_console;
}

BOOL WINAPI set_mode(HANDLE, DWORD mode)
{
    bool vt = mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING;
    if (vt && !takes_vt) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    calls.push_back(vt ? "mode with VT" : "mode as it was");
    return TRUE;
}

// A window of 25 rows at row 100 of a buffer 80 columns wide.
BOOL WINAPI screen_info(HANDLE, PCONSOLE_SCREEN_BUFFER_INFO info)
{
    *info = {};
    info->dwSize = {80, 300};
    info->srWindow = {0, 100, 79, 124};
    info->wAttributes = attributes_before;
    return TRUE;
}

BOOL WINAPI write_console(HANDLE console, const VOID* text, DWORD units, LPDWORD put, LPVOID)
{
    calls.push_back(std::string(console == fake_error ? "error " : "") + "text " +
                    utf8(static_cast<const wchar_t*>(text), units) + " (" + std::to_string(units) + ")");
    *put = units;
    return TRUE;
}

BOOL WINAPI text_attribute(HANDLE, WORD attribute)
{
    calls.push_back("attribute " + hex(attribute));
    return TRUE;
}

BOOL WINAPI fill_characters(HANDLE, WCHAR c, DWORD cells, COORD from, LPDWORD done)
{
    calls.push_back("characters " + std::to_string(c) + " x" + std::to_string(cells) + " at row " +
                    std::to_string(from.Y));
    *done = cells;
    return TRUE;
}

BOOL WINAPI fill_attributes(HANDLE, WORD attribute, DWORD cells, COORD from, LPDWORD done)
{
    calls.push_back("attributes " + hex(attribute) + " x" + std::to_string(cells) + " at row " +
                    std::to_string(from.Y));
    *done = cells;
    return TRUE;
}

BOOL WINAPI cursor_position(HANDLE, COORD where)
{
    calls.push_back("cursor at " + std::to_string(where.X) + "," + std::to_string(where.Y));
    return TRUE;
}

BOOL WINAPI write_file(HANDLE file, LPCVOID bytes, DWORD count, LPDWORD put, LPOVERLAPPED)
{
    calls.push_back(std::string(file == fake_error ? "error " : "") + "bytes " +
                    std::string(static_cast<const char*>(bytes), count));
    *put = count;
    return TRUE;
}

LPWSTR WINAPI get_command_line() { return const_cast<LPWSTR>(command_line); }

LPWSTR* WINAPI no_split(LPCWSTR, int*)
{
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}

class windows_text : public testing::Test {
protected:
    windows_text()
    {
        is_console = takes_vt = true;
        has_vt = false;
        attributes_before = 0x07;
        calls.clear();
        win32_calls& side = win32();
        side.get_console_mode = get_mode;
        side.set_console_mode = set_mode;
        side.get_screen_info = screen_info;
        side.fill_characters = fill_characters;
        side.fill_attributes = fill_attributes;
        side.set_cursor_position = cursor_position;
        side.write_file = write_file;
        win32_text_calls& text = win32_text();
        text.get_standard_handle = standard_handle;
        text.write_console = write_console;
        text.set_text_attribute = text_attribute;
        text.get_command_line = get_command_line;
    }
    ~windows_text() override
    {
        win32() = saved;
        win32_text() = saved_text;
    }
    win32_calls saved = win32();
    win32_text_calls saved_text = win32_text();
};

TEST_F(windows_text, the_words_of_the_wide_command_line_in_utf8)
{
    // Quotes around blanks, an empty word, a backslash before a quote, and
    // characters of no code page: a box line, a letter outside the BMP, a
    // lone surrogate (which Windows lets through).
    command_line = L"C:\\BBS\\duv.exe edit \"C:\\My BBS\\MISC\\LINES.DAT\" 1 \"Gr\u00FC\u00DFe \u2502 \u00F1\" \"\" "
                   L"a\\\\\\\"b \U0001F600 x\xD800y";
    const std::vector<std::string> words = {
        "C:\\BBS\\duv.exe", "edit", "C:\\My BBS\\MISC\\LINES.DAT", "1", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x94\x82 \xC3\xB1",
        "", "a\\\"b", "\xF0\x9F\x98\x80", "x\xEF\xBF\xBDy"};
    EXPECT_EQ(wide_command_line(), words);

    // Without a split line, none: duv then takes the words the C library gives.
    win32_text().split_command_line = no_split;
    EXPECT_EQ(wide_command_line(), std::vector<std::string>{});
}

TEST_F(windows_text, text_goes_to_a_console_as_its_characters_and_elsewhere_as_bytes)
{
    struct row {
        const char* name;
        bool console, takes_vt, has_vt;
        WORD before;
        std::string text;
        std::vector<std::string> calls;
    };
    const std::string box_and_accents = "\xE2\x94\x82 Gr\xC3\xBC\xC3\x9F" "e\n";
    const std::vector<row> rows = {
        {"redirected: the UTF-8 bytes as they are, escapes too", false, true, false, 0x07,
         "\x1B[94m" + box_and_accents, {"bytes \x1B[94m" + box_and_accents}},
        {"a console, plain text: no mode changed", true, true, false, 0x07, box_and_accents,
         {"text " + box_and_accents + " (8)"}},
        {"bytes that are no UTF-8 as U+FFFD", true, true, false, 0x07, "a\xFF" "b", {"text a\xEF\xBF\xBD" "b (3)"}},
        {"colours: virtual-terminal processing for the text alone", true, true, false, 0x07,
         "\x1B[94mHi\x1B[0m\n", {"mode with VT", "text \x1B[94mHi\x1B[0m\n (12)", "mode as it was"}},
        {"colours where the console processes them already", true, true, true, 0x07, "\x1B[94mHi\x1B[0m\n",
         {"text \x1B[94mHi\x1B[0m\n (12)"}},
        // The viewer's picture of a list header on a terminal, on a console
        // that takes no virtual-terminal sequences.
        {"colours and a clear screen through the console calls", true, false, false, 0x07,
         "\x1B[?7h\x1B[40m\x1B[2J\x1B[H\x1B[40m\x1B[96mA\n\x1B[0m",
         {"attribute 0x07", "characters 32 x2000 at row 100", "attributes 0x07 x2000 at row 100", "cursor at 0,100",
          "cursor at 0,100", "attribute 0x07", "attribute 0x0B", "text A\n (2)", "attribute 0x07"}},
        // Bold lightens the colour after it; 22 takes that back; 39 and 49 and
        // 0 go back to the console's own; sequences of no colour are left out.
        {"SGR as attributes, the console's own put back at the end", true, false, false, 0x1F,
         "\x1B[1;31mx\x1B[22;39;42my\x1B[5A\x1B[49;33mz\x1B" "c",
         {"attribute 0x1C", "text x (1)", "attribute 0x2F", "text y (1)", "attribute 0x1E", "text z (1)", "text c (1)",
          "attribute 0x1F"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        is_console = r.console;
        takes_vt = r.takes_vt;
        has_vt = r.has_vt;
        attributes_before = r.before;
        calls.clear();
        EXPECT_EQ(write_standard_text(1, r.text), failure::none);
        EXPECT_EQ(calls, r.calls);
    }

    // Standard error is a handle of its own.
    calls.clear();
    EXPECT_EQ(write_standard_text(2, "duv: x\n"), failure::none);
    EXPECT_EQ(calls, std::vector<std::string>{"error text duv: x\n (7)"});
}

TEST_F(windows_text, a_long_text_is_written_in_pieces_that_never_cut_a_character)
{
    // 8191 units, then a letter of two: the pair goes whole into the second piece.
    std::string text = std::string(8191, 'a') + "\xF0\x9F\x98\x80" + "b";
    EXPECT_EQ(write_standard_text(1, text), failure::none);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "text " + std::string(8191, 'a') + " (8191)");
    EXPECT_EQ(calls[1], "text \xF0\x9F\x98\x80" "b (3)");
}

}  // namespace
