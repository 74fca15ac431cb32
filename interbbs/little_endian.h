// The little-endian fields of FTN files (a packet's header, a JAM base's
// records), read from bytes that the caller has checked hold them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

inline std::uint16_t u16_at(std::string_view bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      static_cast<unsigned char>(bytes[at + 1]) << 8);
}

inline std::uint32_t u32_at(std::string_view bytes, std::size_t at)
{
    auto b = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + k])); };
    return b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
}
