// Writes the time of DOS's clock and a line end to standard output, in
// units of the timer chip (1,193,182 a second), for bench/dos_run.sh
// (DOSBox has no TIME): the BIOS's tick count (at 0040:006C) times 65,536
// plus how far the timer has counted down into the tick. A tick whose
// interrupt is still waiting counts as come.
#include <cstdint>
#include <cstdio>

int main()
{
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
    std::uint32_t into = 0x10000u - count;
    if ((pending & 1) && into < 0x8000)
        ++ticks;
    std::uint32_t time = (ticks << 16) + into;
    char text[16];
    int length = std::snprintf(text, sizeof text, "%u\r\n", static_cast<unsigned>(time));
    unsigned short done;
    asm volatile("int $0x21" : "=a"(done) : "a"(0x4000), "b"(1), "c"(length), "d"(text) : "memory", "cc");
    return 0;
}
