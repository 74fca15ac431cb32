// The DOS side's processes: the environment block that the PSP names, a
// child run through 4B00h with its command tail and file control blocks,
// the command interpreter that runs a command line, and the end of the run
// (4Ch), which hands the machine back first.
#include <array>
#include <cstring>

#include "dos_side.h"

namespace {

struct [[gnu::packed]] exec_parameters {
    std::uint16_t environment;  // 0: a copy of the program's own
    std::uint16_t tail_offset, tail_segment;
    std::uint16_t fcb_1_offset, fcb_1_segment;
    std::uint16_t fcb_2_offset, fcb_2_segment;
};

std::uint16_t low(std::uint32_t value) { return static_cast<std::uint16_t>(value & 0xFFFF); }

// The child's default file control block from the next word at `text`;
// gives where that word ended.
std::uint32_t parse_word(std::uint32_t text, unsigned char* block)
{
    dos_registers call;
    call.eax = 0x2901;  // leading separators skipped
    call.esi = text;
    call.edi = near(block);
    dos_int21(&call);
    return call.esi & 0xFFFF;
}

}  // namespace

// "NAME=value" strings, each ended by a 0 byte, and a 0 byte after the
// last. The name is compared byte for byte: only the upper-case COMSPEC is
// COMSPEC.
bool dos_environment(const char* name, std::string& value)
{
    std::uint16_t block = far_word(dos_psp_segment, 0x2C);
    if (block == 0)
        return false;
    std::size_t name_length = std::strlen(name);
    for (std::uint16_t at = 0; at < 0x7FFF && far_byte(block, at) != 0;) {
        std::string variable;
        for (; at < 0x7FFF; ++at) {
            char c = static_cast<char>(far_byte(block, at));
            if (c == 0)
                break;
            variable += c;
        }
        ++at;
        if (variable.size() > name_length && variable.compare(0, name_length, name) == 0 &&
            variable[name_length] == '=') {
            value = variable.substr(name_length + 1);
            return true;
        }
    }
    return false;
}

// 4B00h with a copy of the environment, the command tail (a length byte,
// the arguments, CR) and the two file control blocks made from the
// command's first two words; then 4Dh for the child's status. The machine
// is handed back to the child and taken again afterwards.
failure dos_run(const std::string& program, const std::vector<std::string>& arguments, int& exit_status)
{
    std::string text;
    for (const std::string& argument : arguments)
        text += (text.empty() ? "" : " ") + argument;
    if (text.size() > 127 || program.size() > longest_path)
        return failure::other;
    std::array<char, 130> tail{};
    tail[0] = static_cast<char>(text.size());
    std::memcpy(tail.data() + 1, text.data(), text.size());
    tail[1 + text.size()] = '\r';
    std::array<unsigned char, 40> fcb_1{}, fcb_2{};
    std::uint32_t words = near(tail.data() + 1 + (text.starts_with("/C ") ? 3 : 0));
    parse_word(parse_word(words, fcb_1.data()), fcb_2.data());
    exec_parameters parameters = {0,
                                  low(near(tail.data())), dos_data_segment,
                                  low(near(fcb_1.data())), dos_data_segment,
                                  low(near(fcb_2.data())), dos_data_segment};
    std::string path = program;
    hand_back_machine();
    unsigned error = dos_execute(reinterpret_cast<const char*>(near(path.c_str())), &parameters);
    take_over_machine();
    dos_forget_machine_state();
    if (error != 0)
        return failure_from_dos(error);
    dos_registers status;
    status.eax = 0x4D00;
    dos_call(status);
    exit_status = static_cast<int>(status.ax() & 0xFF);
    return failure::none;
}

// COMMAND.COM in the root of the boot drive (DOS 4 and later say which it
// is), else in the root of the current drive.
void dos_default_interpreter(const std::string& command, std::string& program, std::vector<std::string>& arguments)
{
    program = "\\COMMAND.COM";
    if (dos_version() >= 0x0400) {
        dos_registers boot;
        boot.eax = 0x3305;
        dos_call(boot);
        unsigned drive = boot.dx() & 0xFF;
        if (drive >= 1 && drive <= 26)
            program = std::string(1, static_cast<char>('A' + drive - 1)) + ":" + program;
    }
    arguments = {"/C " + command};
}

#ifdef DUV_DOS_SAMPLING
extern "C" void dos_sampling_end();
#endif

[[noreturn]] void dos_exit(int status)
{
#ifdef DUV_DOS_SAMPLING
    dos_sampling_end();
#endif
    hand_back_machine();
    dos_registers call;
    call.eax = 0x4C00 | (static_cast<unsigned>(status) & 0xFF);
    dos_int21(&call);
    __builtin_unreachable();
}
