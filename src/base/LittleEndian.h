#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pokopon {

// Unsigned numbers of 1 to 8 bytes, least significant byte first, as files written on any
// machine (WAV, the speech kept on disk) hold them. The bytes must be there.

constexpr std::uint64_t readLittleEndian(std::string_view in, std::size_t at, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        value |= std::uint64_t{static_cast<unsigned char>(in[at + static_cast<std::size_t>(i)])}
                 << (8 * i);
    }
    return value;
}

inline void writeLittleEndian(std::string& out, std::size_t at, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

}  // namespace pokopon
