// The DOS side's console: whether standard input and output are the
// console (4400h), the report's characters through function 06h, the key
// wait (0C07h), and the local screen through BIOS video (interrupt 10h):
// its mode and geometry, blank rows in light grey on black, the cursor.
//
// The screen is always there on DOS; BIOS video never reaches a redirected
// standard output.
#include "dos_side.h"

namespace {

constexpr std::uint8_t light_grey_on_black = 0x07;
constexpr unsigned hidden_cursor = 0x2000;

struct screen_state {
    bool looked = false;
    unsigned page = 0;
    unsigned rows = 25;
    unsigned columns = 80;
    unsigned cursor_shape = 0x0607;  // as found at start
};

screen_state screen;

void video(unsigned ax, unsigned bx = 0, unsigned cx = 0, unsigned dx = 0)
{
    dos_registers call;
    call.eax = ax;
    call.ebx = bx;
    call.ecx = cx;
    call.edx = dx;
    dos_int10(&call);
}

bool is_text_mode(unsigned mode) { return mode <= 3 || mode == 7; }

// The mode that remember_screen found at start.
dos_registers start_mode;

// The mode, page, geometry and cursor shape, once; a screen that is not in
// a text mode is put into the colour text mode of 80 columns.
void look_at_screen()
{
    if (screen.looked)
        return;
    screen.looked = true;
    dos_registers mode = start_mode;
    if (!is_text_mode(mode.ax() & 0xFF)) {
        video(0x0003);
        mode.eax = 0x0F00;
        dos_int10(&mode);
    }
    screen.page = mode.bx() >> 8;
    screen.columns = mode.ax() >> 8;
    if (screen.columns == 0)
        screen.columns = 80;
    // EGA and later give the row count; an older adapter leaves DL as it was.
    dos_registers font;
    font.eax = 0x1130;
    dos_int10(&font);
    unsigned last_row = font.dx() & 0xFF;
    screen.rows = last_row >= 24 && last_row < 60 ? last_row + 1 : 25;
}

}  // namespace

void remember_screen()
{
    start_mode.eax = 0x0F00;
    dos_int10(&start_mode);
    unsigned page = start_mode.bx() & 0xFF00;
    dos_registers cursor;
    cursor.eax = 0x0300;
    cursor.ebx = page;
    dos_int10(&cursor);
    screen.cursor_shape = cursor.cx();
}

bool console_is_terminal(int fd)
{
    if (fd != 0 && fd != 1)
        return false;
    dos_registers call;
    call.eax = 0x4400;
    call.ebx = static_cast<unsigned>(fd);
    if (!dos_call(call))
        return false;
    // A device that is the console input or output; a file or any other
    // device is redirected.
    unsigned information = call.dx();
    return (information & 0x80) && (information & 0x03);
}

void console_write_standard_output(const std::string& bytes)
{
    for (char c : bytes) {
        dos_registers call;
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte == 0xFF) {
            // 06h reads a key for 0xFF: this byte goes as a write of its own.
            call.eax = 0x4000;
            call.ebx = 1;
            call.ecx = 1;
            call.edx = near(&c);
        } else {
            call.eax = 0x0600;
            call.edx = byte;
        }
        dos_int21(&call);
    }
}

bool console_has_screen() { return true; }

void console_blank_screen(bool keep_bottom_row)
{
    look_at_screen();
    unsigned last_column = screen.columns - 1;
    // The rows scrolled blank: all of them, or all but the bottom one.
    unsigned last_row = screen.rows - (keep_bottom_row ? 2 : 1);
    video(0x0600, static_cast<unsigned>(light_grey_on_black) << 8, 0, last_row << 8 | last_column);
    video(0x0200, screen.page << 8, 0, 0);
}

void console_show_cursor(bool shown)
{
    video(0x0100, 0, shown ? screen.cursor_shape : hidden_cursor);
}

int console_screen_rows()
{
    look_at_screen();
    return static_cast<int>(screen.rows);
}

void console_wait_key()
{
    // A pause of five clock ticks (a quarter of a second) stands for the
    // counted idle rounds; then the type-ahead goes and one key is read,
    // without echo and without a Ctrl-C check. An extended key's second
    // byte is read too, so that nothing is left for the host.
    std::uint16_t start = far_word(0x40, 0x6C);
    while (static_cast<std::uint16_t>(far_word(0x40, 0x6C) - start) < 5) {
    }
    dos_registers call;
    call.eax = 0x0C07;
    dos_int21(&call);
    if ((call.ax() & 0xFF) == 0) {
        call = dos_registers();
        call.eax = 0x0700;
        dos_int21(&call);
    }
}
