// The door's readers of outside bytes: the drop-file reader, and what a
// caller sends through the telnet filter, the keys and the line editor.
// The first byte chooses: even, a drop file (its bit 1: of which kind);
// odd, a caller's bytes, cut into reads of (byte 1 % 16) + 1 bytes, over
// telnet when bit 1 is set, as UTF-8 when bit 2 is.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "caller.h"
#include "drop_file.h"
#include "line_editor.h"

namespace {

struct fuzz_link : caller_link {
    std::string_view bytes;
    std::size_t read_size = 1;
    bool telnet = false;

    read_outcome read(char* buffer, std::size_t size, std::size_t& got, int) override
    {
        got = std::min({size, read_size, bytes.size()});
        if (got == 0)
            return read_outcome::hangup;
        bytes.copy(buffer, got);
        bytes.remove_prefix(got);
        return read_outcome::data;
    }
    bool write_all(std::string_view) override { return true; }
    bool speaks_telnet() const override { return telnet; }
    bool standard_error_is_caller() const override { return false; }
};

void check(bool holds)
{
    if (!holds)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
    if ((data[0] & 1) == 0) {
        drop_kind kind = data[0] & 2 ? drop_kind::door_sys : drop_kind::door32_sys;
        drop_kind_of("node1.drop", bytes);
        drop_info info;
        drop_problem problem;
        if (read_drop_file(bytes, kind, info, problem)) {
            check(info.comm_type == 0 || info.comm_type == 2);
            check(!info.alias.empty() && info.alias.size() <= alias_limit);
            check(info.minutes_left >= 0);
        } else {
            check(!problem.what.empty() && problem.line >= 0);
        }
        return 0;
    }
    fuzz_link link;
    link.bytes = bytes;
    link.read_size = static_cast<std::size_t>(data[1] % 16) + 1;
    link.telnet = (data[0] & 2) != 0;
    caller who = make_caller(link, (data[0] & 4) != 0, 180, 60);
    std::string line;
    bool more = true;
    while (more) {
        more = edit_line(who, 64, line);
        check(line.size() <= 64);
        for (char c : line)
            check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    }
    check(who.ended == session_end::hangup);
    return 0;
}
