// Shift-JIS conversions on arbitrary bytes, read both as CP932 and as UTF-8.
//
// Invariants:
//  - every function that returns text returns valid UTF-8;
//  - toUtf8Lossy equals toUtf8 whenever toUtf8 succeeds; utf8Lossy and decodeFileName give
//    valid UTF-8 back unchanged; decodeFileName falls back to CP932, then to utf8Lossy;
//  - fromUtf8 refuses invalid UTF-8, and when it succeeds, toUtf8 of its bytes gives back the
//    exact text and byteLength of the text equals the number of CP932 bytes;
//  - byteLength counts a stray byte like the U+FFFD that utf8Lossy puts in its place;
//  - a valid CP932 text always has a CP932 form again (maybe other bytes for a character
//    that CP932 encodes twice), and that form decodes to the same text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/ShiftJis.h"
#include "fuzz/FuzzCheck.h"

namespace sjis = pokopon::sjis;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const bool validUtf8 = sjis::isValidUtf8(bytes);

    // The bytes as CP932.
    const auto text = sjis::toUtf8(bytes);
    const std::string lossy = sjis::toUtf8Lossy(bytes);
    POKOPON_FUZZ_CHECK(sjis::isValidUtf8(lossy));
    if (text) {
        POKOPON_FUZZ_CHECK(sjis::isValidUtf8(*text));
        POKOPON_FUZZ_CHECK(lossy == *text);
        const auto again = sjis::fromUtf8(*text);
        POKOPON_FUZZ_CHECK(again.has_value());
        POKOPON_FUZZ_CHECK(sjis::toUtf8(*again) == *text);
        POKOPON_FUZZ_CHECK(sjis::byteLength(*text) == again->size());
    }

    // The bytes as UTF-8.
    const std::string cleaned = sjis::utf8Lossy(bytes);
    POKOPON_FUZZ_CHECK(sjis::isValidUtf8(cleaned));
    POKOPON_FUZZ_CHECK(validUtf8 == (cleaned == bytes));
    POKOPON_FUZZ_CHECK(sjis::byteLength(bytes) == sjis::byteLength(cleaned));

    const auto cp932 = sjis::fromUtf8(bytes);
    if (!validUtf8) POKOPON_FUZZ_CHECK(!cp932);
    if (cp932) {
        POKOPON_FUZZ_CHECK(sjis::toUtf8(*cp932) == std::string(bytes));
        POKOPON_FUZZ_CHECK(sjis::byteLength(bytes) == cp932->size());
    }

    // A file name: UTF-8 first, then CP932, then UTF-8 with replacement characters.
    const std::string name = sjis::decodeFileName(bytes);
    POKOPON_FUZZ_CHECK(sjis::isValidUtf8(name));
    if (validUtf8) {
        POKOPON_FUZZ_CHECK(name == bytes);
    } else if (text) {
        POKOPON_FUZZ_CHECK(name == *text);
    } else {
        POKOPON_FUZZ_CHECK(name == cleaned);
    }
    return 0;
}
