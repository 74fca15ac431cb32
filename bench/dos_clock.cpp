// Writes the time of DOS's clock and a line end to standard output, in
// units of the timer chip (1,193,182 a second), for bench/dos_run.sh
// (DOSBox has no TIME): the BIOS's tick count (at 0040:006C) times 65,536
// plus how far the timer has counted down into the tick. A tick whose
// interrupt is still waiting counts as come.
//
// The count tells the time into the tick only in mode 2 (rate generator),
// where it runs down once a tick. The BIOS sets mode 3 (square wave), where
// it runs down twice, so that a reading jumps back half a tick halfway
// through. "CLOCK 2" puts channel 0 in mode 2, with the BIOS's divisor of
// 65,536, so that the ticks keep their rate; "CLOCK 3" puts mode 3 back.
// Neither writes anything.
#include <cstdint>
#include <cstdio>

extern "C" std::uint16_t dos_psp_segment;

namespace {

// The first byte of the command tail (PSP:81h) after blanks, or 0.
char first_argument()
{
    for (std::uint16_t at = 0x81; at < 0x100; ++at) {
        char c;
        asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0"
                     : "=q"(c)
                     : "r"(static_cast<std::uint32_t>(dos_psp_segment)), "r"(static_cast<std::uint32_t>(at)));
        if (c != ' ' && c != '\t')
            return c == '\r' ? 0 : c;
    }
    return 0;
}

void set_mode(std::uint8_t control)
{
    asm volatile(
        "cli\n\t"
        "outb %%al, $0x43\n\t"
        "xorb %%al, %%al\n\t"
        "outb %%al, $0x40\n\t"  // a count of 0 is 65,536
        "outb %%al, $0x40\n\t"
        "sti"
        :
        : "a"(control)
        : "memory");
}

}  // namespace

int main()
{
    switch (first_argument()) {
    case '2':
        set_mode(0x34);  // channel 0, both bytes, mode 2
        return 0;
    case '3':
        set_mode(0x36);  // channel 0, both bytes, mode 3
        return 0;
    default:
        break;
    }
    std::uint32_t ticks, pending;
    std::uint16_t count;
    asm volatile(
        "cli\n\t"
        "movb $0, %%al\n\t"
        "outb %%al, $0x43\n\t"  // latch channel 0
        "inb $0x40, %%al\n\t"
        "movb %%al, %%cl\n\t"
        "inb $0x40, %%al\n\t"
        "movb %%al, %%ch\n\t"
        "movw $0x40, %%ax\n\t"
        "movw %%ax, %%fs\n\t"
        "movl %%fs:0x6C, %%ebx\n\t"
        "movb $0x0A, %%al\n\t"
        "outb %%al, $0x20\n\t"  // the interrupt controller's request register
        "inb $0x20, %%al\n\t"
        "movzbl %%al, %%edx\n\t"
        "sti"
        : "=b"(ticks), "=c"(count), "=d"(pending)
        :
        : "eax", "memory");
    // A count of 0 is the top of the tick, 65,536 counts to go.
    std::uint32_t into = count == 0 ? 0 : 0x10000u - count;
    if ((pending & 1) && into < 0x8000)
        ++ticks;
    std::uint32_t time = (ticks << 16) + into;
    char text[16];
    int length = std::snprintf(text, sizeof text, "%u\r\n", static_cast<unsigned>(time));
    unsigned short done;
    asm volatile("int $0x21" : "=a"(done) : "a"(0x4000), "b"(1), "c"(length), "d"(text) : "memory", "cc");
    return 0;
}
