#pragma once

#include <cstddef>
#include <string_view>

namespace pokopon {

// How many bytes the UTF-8 sequence starting with lead announces: 1 for ASCII, 2 to 4 for a
// lead byte, 0 for a byte that cannot start a sequence (a continuation byte, 0xF8 and up).
// Says nothing about whether the bytes that follow fit.
constexpr std::size_t utf8LeadLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 0;
}

// Decodes the UTF-8 sequence at the front of bytes into codePoint and returns its length, or
// 0 when the front is not a valid sequence (overlong forms, surrogates and values past
// U+10FFFF included); codePoint is then left alone.
std::size_t decodeUtf8(std::string_view bytes, char32_t& codePoint);

// The length of the valid UTF-8 sequence at the front of bytes, or 0, as decodeUtf8 judges.
std::size_t utf8SequenceLength(std::string_view bytes);

}  // namespace pokopon
