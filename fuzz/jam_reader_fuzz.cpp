// The JAM reader on a fuzzed base: the input holds the index, the texts and
// the message headers behind a base header, on the in-memory platform. No
// input may crash it, make it load more than 64 KB for a message or hand
// on a message with fields that lie outside what it read.
//
// Input: two bytes each for the lengths of the .jdx and .jdt parts (cut to
// what is there), the .jdx bytes, the .jdt bytes, and the rest as .jhr
// after its 1024-byte base header, whose BaseMsgNum is the first byte.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "jam_reader.h"
#include "memory_platform.h"
#include "net_failure.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string input(reinterpret_cast<const char*>(data), size);
    if (input.size() < 5)
        return 0;
    auto length = [&](std::size_t at) {
        return static_cast<std::size_t>(static_cast<unsigned char>(input[at]) |
                                        static_cast<unsigned char>(input[at + 1]) << 8);
    };
    std::size_t index_size = length(0), text_size = length(2);
    std::uint32_t base_number = static_cast<unsigned char>(input[4]);
    std::string rest = input.substr(5);
    std::string jdx = rest.substr(0, index_size);
    rest.erase(0, jdx.size());
    std::string jdt = rest.substr(0, text_size);
    rest.erase(0, jdt.size());
    std::string jhr("JAM\0", 4);
    jhr.append(16, '\xFD');  // the counters a tosser garbles
    for (int k = 0; k < 4; ++k)
        jhr += static_cast<char>((base_number >> (8 * k)) & 0xFF);
    jhr.resize(1024, '\0');
    jhr += rest;

    memory_platform disk;
    disk.put_file("/msg/wall.jhr", jhr);
    disk.put_file("/msg/wall.jdt", jdt);
    disk.put_file("/msg/wall.jdx", jdx);
    scoped_platform use(disk);
    try {
        jam_base base;
        open_jam_base("/msg/wall", base);
        if (base.records != jdx.size() / 8)
            std::abort();
        read_jam_messages(base, 0, [&](jam_outcome outcome, const jam_message& m) {
            if (outcome != jam_outcome::message)
                return;
            if (m.text.size() > jam_message_limit || m.text.size() > jdt.size() ||
                m.from.size() + m.to.size() + m.subject.size() + m.msgid.size() > jhr.size())
                std::abort();
        });
    } catch (const net_failure&) {
    }
    disk.forget_handles();
    return 0;
}
