// DUVBBS's whole run on a fuzzed answer file and BBS list file.
#include "bbs_list.h"
#include "line_file.h"
#include "whole_run.h"

namespace {

std::string reset_record()
{
    std::string bytes;
    for (int k = 1; k < record_lines; ++k)
        bytes += std::string(reset_line) + "\r\n";
    return bytes + std::string(reset_last);
}

// One entry at the append position: its first line begins with the left
// edge and is 84 to 88 bytes long, the second is 109, the third the bottom
// edge; no line holds a control byte but its line end; the bytes after the
// old 0x1A stay where the entry does not reach.
bool list_may_become(const std::string& before, const std::string& now)
{
    std::size_t at = whole_run::append_position(before);
    std::string edge = std::string(bottom_edge) + "\r\n";
    std::size_t edge_at = now.find(edge, at);
    if (edge_at == std::string::npos || now.compare(at, entry_left.size(), entry_left) != 0)
        return false;
    std::size_t length = edge_at + edge.size() - at;
    std::string_view entry = std::string_view(now).substr(at, length);
    for (int k = 0; k < 3; ++k) {
        std::size_t end = entry.find("\r\n");
        if (end == std::string_view::npos || !whole_run::shown_bytes_only(entry.substr(0, end)))
            return false;
        entry.remove_prefix(end + 2);
    }
    return entry.empty() && length >= 86 + 111 + 84 && length <= 90 + 111 + 84 &&
           whole_run::appended(before, now, now.substr(at, length));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const whole_run::program program = {
        std::string(bbs_answer_file), std::string(bbs_list_file),
        "|09\xB3|11 AN OLDER BOARD\r\n|09\xB3 details\r\n|09\xB3\xC4\xC4\xB3\r\n\x1A", reset_record(),
        [] {
            start_program("DUVBBS  ");
            run_bbs_list();
        },
        list_may_become,
    };
    return whole_run::run_one(program, data, size);
}
