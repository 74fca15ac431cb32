// The line reader on arbitrary bytes as a file: every line that at_end and
// read_line give must be the line that the line rules make of the bytes.
//
// Inputs stay short (the script caps them a little over two blocks) so that
// runs are fast; the 32,766-byte line limit is the unit tests' to check,
// though the rules below still hold it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "frame.h"
#include "line_file.h"
#include "memory_platform.h"

namespace {

constexpr std::size_t longest_line = 32766;

// The line rules, written out once more on their own: a line ends at CR
// (an LF right after it goes with it), except a CR straight after an LF;
// NUL bytes are dropped; 0x1A ends the data. False at a line too long,
// with the lines before it.
bool split_lines(const std::string& bytes, std::vector<std::string>& lines)
{
    std::string data = bytes.substr(0, bytes.find('\x1A'));
    std::size_t i = 0;
    while (i < data.size()) {
        std::string line;
        bool after_line_feed = false;
        while (i < data.size()) {
            char byte = data[i++];
            if (byte == '\r' && !after_line_feed) {
                if (i < data.size() && data[i] == '\n')
                    ++i;
                break;
            }
            if (byte == '\0')
                continue;
            after_line_feed = byte == '\n';
            if (line.size() == longest_line)
                return false;
            line += byte;
        }
        lines.push_back(line);
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> expected;
    bool fits = split_lines(bytes, expected);

    memory_platform disk;
    disk.put_file("/F", bytes);
    std::vector<std::string> got;
    run_outcome ran = run_in_memory(disk, [&] {
        start_program("FUZZ    ");
        open_file("F", 1, file_mode::input);
        std::string line;
        while (!at_end(1)) {
            read_line(1, line);
            got.push_back(line);
        }
        close_file(1);
        end_program();
    });
    // A line too long stops the run with error 5 where it is met.
    if (ran.crashed || ran.status != (fits ? 0 : 5) || disk.open_handles() != 0)
        std::abort();
    // Either way the lines before the stop are those of the rules.
    if (got != expected)
        std::abort();
    return 0;
}
