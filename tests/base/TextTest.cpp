/*
 * Checks the small text and byte helpers: UTF-8 decoding, integer parsing, little-endian fields,
 * ASCII case folding and error messages. Larger sets of cases sit in tables walked by one loop
 * that prints the failing input, so a new case is a new row. Refused input shows as length 0 or an
 * empty optional, and the tests share no state.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "base/AsciiCase.h"
#include "base/ErrorText.h"
#include "base/IntegerText.h"
#include "base/LittleEndian.h"
#include "base/Utf8.h"

namespace pokopon {
namespace {

TEST(Utf8, DecodesValidSequencesAndRefusesTheRest) {
    struct Case {
        std::string bytes;
        std::size_t length;  // 0: not a valid sequence
        char32_t codePoint;
    };
    const Case cases[] = {
        {"A", 1, U'A'},
        {std::string("\0", 1), 1, 0},
        {"\xC3\xA9", 2, U'é'},
        {"\xE3\x81\x82rest", 3, U'あ'},
        {"\xEF\xBD\xB1", 3, 0xFF71},  // half-width katakana
        {"\xF0\x9F\x8E\xB5", 4, 0x1F3B5},
        {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
        {"", 0, 0},
        {"\x80", 0, 0},                  // a continuation byte cannot lead
        {"\xF8\x88\x80\x80\x80", 0, 0},  // five-byte forms are gone
        {"\xE3\x81", 0, 0},              // cut short
        {"\xE3\x41\x82", 0, 0},          // a continuation missing
        {"\xC0\x80", 0, 0},              // overlong NUL
        {"\xE0\x80\xAF", 0, 0},          // overlong '/'
        {"\xED\xA0\x80", 0, 0},          // a surrogate
        {"\xF4\x90\x80\x80", 0, 0},      // past U+10FFFF
    };
    for (const auto& c : cases) {
        // A start value that no row expects, so a refused sequence can be seen to leave the output
        // untouched. Zero would not do, because the NUL row decodes to 0.
        char32_t cp = 0x12345;
        EXPECT_EQ(decodeUtf8(c.bytes, cp), c.length) << testing::PrintToString(c.bytes);
        EXPECT_EQ(utf8SequenceLength(c.bytes), c.length) << testing::PrintToString(c.bytes);
        EXPECT_EQ(cp, c.length > 0 ? c.codePoint : char32_t{0x12345})
            << testing::PrintToString(c.bytes);
    }
}

TEST(Utf8, LeadLengthIsWhatTheFirstByteAnnounces) {
    struct Case {
        unsigned char lead;
        std::size_t length;
    };
    // Only the bit pattern of the lead counts here: 0xC0 announces 2 although C0 80 is refused as
    // overlong above. A length from this function does not mean that a valid sequence follows.
    const Case cases[] = {{0x00, 1}, {0x7F, 1}, {0x80, 0}, {0xBF, 0}, {0xC0, 2}, {0xDF, 2},
                          {0xE0, 3}, {0xEF, 3}, {0xF0, 4}, {0xF7, 4}, {0xF8, 0}, {0xFF, 0}};
    for (const auto& c : cases) EXPECT_EQ(utf8LeadLength(c.lead), c.length) << int{c.lead};
}

// Empty text, signs, spaces and digits outside the radix give nullopt, but a number that is too
// large is still a number. In plain 64-bit arithmetic 2^64 would wrap to exactly 0 and look like a
// real zero.
TEST(IntegerText, DigitsOfEitherRadixAndNothingElse) {
    struct Case {
        std::string text;
        int radix;
        std::optional<std::uint64_t> value;
    };
    const Case cases[] = {
        {"0", 10, 0},
        {"0042", 10, 42},
        {"2147483648", 10, 2147483648u},
        {"ff", 16, 255},
        {"FF", 16, 255},
        {"7fffffff", 16, 0x7fffffff},
        {"", 10, std::nullopt},
        {"ff", 10, std::nullopt},
        {"g", 16, std::nullopt},
        {"-1", 10, std::nullopt},
        {"+1", 10, std::nullopt},
        {" 1", 10, std::nullopt},
        {"1 ", 10, std::nullopt},
        {"1.5", 10, std::nullopt},
        // Far too long: saturates, never wraps round to something small.
        {std::string(400, '9'), 10, kSaturatedMagnitude},
        {"18446744073709551616", 10, kSaturatedMagnitude},  // 2^64
        {std::string(40, 'f'), 16, kSaturatedMagnitude},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseDigits(c.text, c.radix), c.value) << c.text << " radix " << c.radix;
    }
}

// One sign at most, then digits to the end: "+-7" leaves "-7" after its sign, which is not all
// digits. The limit is symmetric, so thirty nines with a minus give the negated saturated value,
// which is cast to signed before it is negated.
TEST(IntegerText, DecimalWithAnOptionalSign) {
    const std::pair<std::string, std::optional<std::int64_t>> cases[] = {
        {"7", 7},
        {"+7", 7},
        {"-7", -7},
        {"-0", 0},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"--7", std::nullopt},
        {"+-7", std::nullopt},
        {"7-", std::nullopt},
        {"$7", std::nullopt},
        {"-" + std::string(30, '9'), -static_cast<std::int64_t>(kSaturatedMagnitude)},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(parseDecimal(text), value) << text;
}

TEST(LittleEndian, LeastSignificantByteFirst) {
    // The length is given because byte 7 is zero, where a plain C string would end.
    const std::string bytes("\x01\x02\x03\x04\xFE\xFF\x80\x00\x11\x22", 10);
    EXPECT_EQ(readLittleEndian(bytes, 0, 2), 0x0201u);
    EXPECT_EQ(readLittleEndian(bytes, 0, 4), 0x04030201u);
    EXPECT_EQ(readLittleEndian(bytes, 4, 2), 0xFFFEu);  // high bytes are no sign
    // Bytes 2 to 9, so the read ends exactly at the end of the string; the last byte, 0x22,
    // becomes the highest.
    EXPECT_EQ(readLittleEndian(bytes, 2, 8), 0x22110080FFFE0403u);

    // Already at full size, as the writes go in place: bytes 1 to 8, then byte 9. Byte 0 must stay
    // zero.
    std::string out(10, '\0');
    writeLittleEndian(out, 1, 0x0102030405060708u, 8);
    writeLittleEndian(out, 9, 0xABCD, 1);  // only the low byte fits
    EXPECT_EQ(out, std::string("\0\x08\x07\x06\x05\x04\x03\x02\x01\xCD", 10));
    EXPECT_EQ(readLittleEndian(out, 1, 8), 0x0102030405060708u);
}

// Upper and lower case differ by 0x20, and so do '@' (0x40) and '`' (0x60): folding by that bit
// without a range check would make those two equal.
TEST(AsciiCase, FoldsAsciiLettersOnly) {
    EXPECT_EQ(upperAscii("ぞう.mp3 Ab-z"), "ぞう.MP3 AB-Z");
    EXPECT_TRUE(equalsIgnoreAsciiCase("Rate", "rATE"));
    EXPECT_FALSE(equalsIgnoreAsciiCase("rate", "rates"));
    // Japanese bytes compare as they are: no folding inside a multi-byte character.
    EXPECT_TRUE(equalsIgnoreAsciiCase("ぞうA", "ぞうa"));
    EXPECT_FALSE(equalsIgnoreAsciiCase("ぞう", "そう"));
    // Only ASCII letters: '@' and '`' sit next to 'A' and 'a' but are no letters.
    EXPECT_FALSE(equalsIgnoreAsciiCase("@", "`"));
}

TEST(ErrorText, SaysWhatStrerrorSays) {
    EXPECT_EQ(errorText(ENOENT), "No such file or directory");
    EXPECT_EQ(errorText(EACCES), "Permission denied");
    EXPECT_EQ(errorText(EISDIR), "Is a directory");
    // A number with no known meaning must still give some text; its wording is left open because
    // it differs between C libraries.
    EXPECT_FALSE(errorText(123456).empty());
}

}  // namespace
}  // namespace pokopon
