// The whole run of a rolling-list program (DUVINER or DUVFILE, by the
// values that FUZZ_VALUES names) on a fuzzed answer file, list file and
// menu file.
#include "line_file.h"
#include "updater_values.h"
#include "whole_run.h"

namespace {

const updater_values& values = FUZZ_VALUES;

std::string header()
{
    std::string bytes;
    for (std::string_view line : values.list_header)
        bytes += std::string(line) + "\r\n";
    return bytes;
}

std::string full_list()
{
    std::string bytes = header();
    for (int k = 0; k < values.entry_count; ++k)
        bytes += std::string(entry_prefix) + "an entry " + std::to_string(k) + "\r\n";
    return bytes;
}

std::string reset_record()
{
    std::string bytes = std::string(values.reset_banner) + "\r\n";
    for (std::string_view line : reset_tail)
        bytes += std::string(line) + "\r\n";
    return bytes;
}

// A rewritten list: the program's header, then the new entry, which holds
// no control byte.
bool list_may_become(const std::string&, const std::string& now)
{
    static const std::string head = header();
    std::size_t entry_end = now.find("\r\n", head.size());
    return now.compare(0, head.size(), head) == 0 &&
           now.compare(head.size(), entry_prefix.size(), entry_prefix) == 0 &&
           entry_end != std::string::npos &&
           whole_run::shown_bytes_only(std::string_view(now).substr(head.size(), entry_end - head.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const whole_run::program program = {
        std::string(values.answer_file), std::string(values.list_file), full_list(), reset_record(),
        [] {
            start_program(values.program_name);
            run_updater(values);
        },
        list_may_become,
    };
    return whole_run::run_one(program, data, size);
}
