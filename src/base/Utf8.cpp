/*
 * Decodes one UTF-8 sequence strictly; the length query runs the same decoder and drops the value.
 */
#include "base/Utf8.h"

namespace pokopon {

std::size_t decodeUtf8(std::string_view bytes, char32_t& codePoint) {
    if (bytes.empty()) return 0;
    const auto lead = static_cast<unsigned char>(bytes[0]);
    const std::size_t len = utf8LeadLength(lead);
    // Checked before the loop, which would otherwise read past the end of a cut-off sequence.
    if (len == 0 || bytes.size() < len) return 0;
    static constexpr char32_t kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    char32_t cp = lead & kLeadBits[len];
    for (std::size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3Fu);
    }
    // The bytes C0 80 pass the bit checks and give 0, below the two-byte minimum of 0x80:
    // overlong, so refused.
    if (cp < kSmallest[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    codePoint = cp;
    return len;
}

std::size_t utf8SequenceLength(std::string_view bytes) {
    char32_t cp = 0;
    return decodeUtf8(bytes, cp);
}

}  // namespace pokopon
