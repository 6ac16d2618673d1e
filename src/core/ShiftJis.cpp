#include "core/ShiftJis.h"

#include <cstdint>

#include "base/Utf8.h"
#include "core/Cp932Converter.h"

namespace pokopon::sjis {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// One character at the front of utf8: its length in UTF-8 and in CP932 bytes. A byte that
// starts no valid sequence is a character of its own, read as U+FFFD (two CP932 bytes).
struct Character {
    std::size_t utf8Bytes;
    std::size_t cp932Bytes;
};
Character frontCharacter(std::string_view utf8) {
    char32_t cp = 0;
    const std::size_t len = decodeUtf8(utf8, cp);
    if (len == 0) return {1, 2};
    const bool singleByte = cp < 0x80 || (cp >= 0xFF61 && cp <= 0xFF9F);
    return {len, singleByte ? 1u : 2u};
}

}  // namespace

bool stripUtf8Bom(std::string_view& bytes) {
    if (!bytes.starts_with(kUtf8Bom)) return false;
    bytes.remove_prefix(kUtf8Bom.size());
    return true;
}

std::optional<std::string> toUtf8(std::string_view cp932) {
    Cp932Converter conv(Cp932Converter::Direction::ToUtf8);
    if (!conv.ok()) return std::nullopt;
    std::string out;
    if (conv.convert(cp932, out) != 0) return std::nullopt;
    return out;
}

std::string toUtf8Lossy(std::string_view cp932) {
    Cp932Converter conv(Cp932Converter::Direction::ToUtf8);
    std::string out;
    if (!conv.ok()) return utf8Lossy(cp932);
    while (!cp932.empty()) {
        if (conv.convert(cp932, out) == 0) break;
        // Skip only the offending byte: a bad trail byte may still start a good character.
        out.append(kReplacement);
        cp932.remove_prefix(1);
    }
    return out;
}

std::string utf8Lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        std::size_t len = utf8SequenceLength(bytes);
        if (len == 0) {
            out.append(kReplacement);
            bytes.remove_prefix(1);
        } else {
            out.append(bytes.substr(0, len));
            bytes.remove_prefix(len);
        }
    }
    return out;
}

std::optional<std::string> fromUtf8(std::string_view utf8) {
    if (!isValidUtf8(utf8)) return std::nullopt;
    Cp932Converter conv(Cp932Converter::Direction::FromUtf8);
    if (!conv.ok()) return std::nullopt;
    std::string out;
    std::string_view in = utf8;
    if (conv.convert(in, out) != 0) return std::nullopt;
    // The converters map a few characters one way only (U+00A5 to '\', U+301C to the CP932 tilde);
    // such a character would come back as another one, so it has no CP932 form here.
    auto back = toUtf8(out);
    if (!back || *back != utf8) return std::nullopt;
    return out;
}

bool isValidUtf8(std::string_view bytes) {
    while (!bytes.empty()) {
        std::size_t len = utf8SequenceLength(bytes);
        if (len == 0) return false;
        bytes.remove_prefix(len);
    }
    return true;
}

std::size_t byteLength(std::string_view utf8) {
    std::size_t total = 0;
    while (!utf8.empty()) {
        const Character c = frontCharacter(utf8);
        total += c.cp932Bytes;
        utf8.remove_prefix(c.utf8Bytes);
    }
    return total;
}

std::size_t prefixWithin(std::string_view utf8, std::size_t limit, Measure measure) {
    std::size_t taken = 0;
    std::size_t used = 0;
    while (taken < utf8.size()) {
        const Character c = frontCharacter(utf8.substr(taken));
        const std::size_t cost = measure == Measure::Cp932Bytes ? c.cp932Bytes : c.utf8Bytes;
        if (used + cost > limit) break;
        used += cost;
        taken += c.utf8Bytes;
    }
    return taken;
}

std::string decodeFileName(std::string_view bytes) {
    if (isValidUtf8(bytes)) return std::string(bytes);
    if (auto text = toUtf8(bytes)) return *text;
    return utf8Lossy(bytes);
}

}  // namespace pokopon::sjis
