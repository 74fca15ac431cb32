// The DOS side's hold on the machine: the DOS version, and what a run takes
// over from DOS and hands back, for a child and at the end: the Ctrl-C
// (23h) and critical-error (24h) vectors, whose handlers are in start.S,
// and the break flag, kept off so that only the console's own reads see
// Ctrl-C. The start code calls dos_start before main and dos_end after it.
#include "dos_side.h"

namespace {

struct machine_state {
    bool taken = false;
    unsigned break_flag = 0;
    std::uint16_t ctrl_c[2] = {0, 0};    // offset, segment
    std::uint16_t critical[2] = {0, 0};
};
machine_state machine;

void set_vector(unsigned vector, std::uint16_t segment, std::uint16_t offset)
{
    dos_registers call;
    call.eax = 0x2500 | vector;
    call.ds = segment;
    call.edx = offset;
    dos_int21(&call);
}

void get_vector(unsigned vector, std::uint16_t kept[2])
{
    dos_registers call;
    call.eax = 0x3500 | vector;
    dos_int21(&call);
    kept[0] = static_cast<std::uint16_t>(call.bx());
    kept[1] = call.es;
}

std::uint16_t code_offset(void (*routine)())
{
    return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(routine));
}

void set_break_flag(unsigned flag)
{
    dos_registers call;
    call.eax = 0x3301;
    call.edx = flag;
    dos_int21(&call);
}

}  // namespace

unsigned dos_version()
{
    dos_registers call;
    call.eax = 0x3000;
    dos_int21(&call);
    return (call.ax() & 0xFF) << 8 | call.ax() >> 8;  // 3.30 as 0x031E
}

void take_over_machine()
{
    if (machine.taken)
        return;
    machine.taken = true;
    dos_registers flag;
    flag.eax = 0x3300;
    dos_int21(&flag);
    machine.break_flag = flag.dx() & 0xFF;
    set_break_flag(0);
    get_vector(0x23, machine.ctrl_c);
    get_vector(0x24, machine.critical);
    set_vector(0x23, code_segment(), code_offset(dos_ctrl_c_handler));
    set_vector(0x24, code_segment(), code_offset(dos_critical_handler));
}

void hand_back_machine()
{
    if (!machine.taken)
        return;
    machine.taken = false;
    set_vector(0x23, machine.ctrl_c[1], machine.ctrl_c[0]);
    set_vector(0x24, machine.critical[1], machine.critical[0]);
    set_break_flag(machine.break_flag);
}

// Called by the start code before main.
extern "C" void dos_start()
{
    take_over_machine();
    remember_screen();
}

// Called by the start code when main returns.
extern "C" [[noreturn]] void dos_end(int status)
{
    native_platform().exit_process(status);
}
