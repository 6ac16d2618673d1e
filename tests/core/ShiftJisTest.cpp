/*
 * Pins down the conversions between UTF-8 and CP932. The strict pair, fromUtf8 and toUtf8, gives
 * nullopt for input it cannot convert, while the lossy functions put U+FFFD where a byte does not
 * decode. decodeFileName is tried on UTF-8, on CP932 and on bytes that are neither. Tables fix the
 * chosen edge cases, and the last test feeds random bytes, for which only the validity of the
 * output is asserted.
 */
#include "core/ShiftJis.h"

#include <gtest/gtest.h>

#include <random>

namespace pokopon::sjis {
namespace {

// Six characters of two bytes each, which is the 12 that the byteLength table expects for the same
// name; \x81\x40 is the full-width space.
const std::string kDefaultNameCp932 = "\x8C\x8E\x93\x87\x81\x40\x82\xB1\x82\xCD\x82\xE9";

TEST(ShiftJis, ByteLengthCountsHalfWidthKatakanaAsOneByte) {
    struct Case {
        const char* text;
        std::size_t bytes;
    } cases[] = {
        {"", 0},
        {"abc.mp3", 7},
        {"月島　こはる", 12},
        {"\xEF\xBD\xA0", 2},  // U+FF60, just below the half-width range
        {"\xEF\xBD\xA1", 1},  // U+FF61, first half-width katakana
        {"ﾊﾟﾝ", 3},           // up to U+FF9F
        {"\xEF\xBE\xA0", 2},  // U+FFA0, just past it
        {"🎵", 2},
        {"\x7F", 1},
        {"\xC2\x80", 2},
    };
    for (const auto& c : cases) EXPECT_EQ(byteLength(c.text), c.bytes) << c.text;
}

TEST(ShiftJis, DefaultNameRoundTrips) {
    EXPECT_EQ(fromUtf8("月島　こはる"), kDefaultNameCp932);
    EXPECT_EQ(toUtf8(kDefaultNameCp932), "月島　こはる");
    EXPECT_EQ(toUtf8("\\~"), "\\~");  // ASCII stays ASCII, no yen sign or overline
}

TEST(ShiftJis, FromUtf8RefusesWhatWouldNotComeBack) {
    // glibc would map some of these one way only; they must count as having no CP932 form.
    for (const char* text : {"🎵music", "한", "¥", "〜", "\xE2\x80\xBE", "\xFF", "a\xE3\x81"}) {
        // One bad character refuses the whole text: "music" after the note is not returned alone.
        // The last input stops one byte short of a three-byte character.
        EXPECT_EQ(fromUtf8(text), std::nullopt) << text;
    }
    EXPECT_EQ(fromUtf8("～"), "\x81\x60");  // the CP932 tilde itself is fine
}

TEST(ShiftJis, ToUtf8RefusesInvalidBytes) {
    for (const char* bytes : {"\x82", "a\x82", "\x85\x40", "\xFF", "\x80", "\xA0"}) {
        EXPECT_EQ(toUtf8(bytes), std::nullopt) << ::testing::PrintToString(bytes);
    }
}

TEST(ShiftJis, LossyDecodingKeepsWhatDecodes) {
    EXPECT_EQ(toUtf8Lossy("\x82\xA0\xFF\x82\xA2"), "あ\uFFFDい");
    // A lead byte before an ASCII character loses only itself.
    EXPECT_EQ(toUtf8Lossy("\x82"
                          "A"),
              "\uFFFDA");
    EXPECT_EQ(toUtf8Lossy("ok\x82"), "ok\uFFFD");
    // Each byte of a broken sequence gets its own U+FFFD: two for the cut \xE3\x81, three for the
    // surrogate \xED\xA0\x80.
    EXPECT_EQ(utf8Lossy("a\xE3\x81"
                        "b\xED\xA0\x80"),
              "a\uFFFD\uFFFDb\uFFFD\uFFFD\uFFFD");
    // The length is passed because a plain literal would end at the NUL, which must come through
    // unchanged.
    EXPECT_EQ(utf8Lossy(std::string("\0x", 2)), std::string("\0x", 2));
}

TEST(ShiftJis, IsValidUtf8RejectsOverlongsAndSurrogates) {
    EXPECT_TRUE(isValidUtf8("月島 🎵"));
    EXPECT_TRUE(isValidUtf8("\xF4\x8F\xBF\xBF"));  // U+10FFFF
    for (const char* bytes : {"\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                              "\x80", "\xE3\x81", "\xF8\x88\x80\x80\x80"}) {
        EXPECT_FALSE(isValidUtf8(bytes)) << ::testing::PrintToString(bytes);
    }
}

TEST(ShiftJis, DecodeFileNamePrefersUtf8ThenCp932) {
    EXPECT_EQ(decodeFileName("うさ.mp3"), "うさ.mp3");
    EXPECT_EQ(decodeFileName("\x82\xA4\x82\xB3.mp3"), "うさ.mp3");
    EXPECT_EQ(decodeFileName("\xFF\xFE.mp3"), "\uFFFD\uFFFD.mp3");
    EXPECT_EQ(decodeFileName(""), "");
}

TEST(ShiftJis, ArbitraryBytesAlwaysGiveValidUtf8) {
    // The fixed seed makes a failing round repeat with the same standard library.
    std::mt19937 random(1234);
    std::uniform_int_distribution<std::size_t> length(0, 12);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 3000; ++round) {
        std::string bytes(length(random), '\0');
        for (char& c : bytes) c = static_cast<char>(byte(random));
        ASSERT_TRUE(isValidUtf8(toUtf8Lossy(bytes))) << ::testing::PrintToString(bytes);
        ASSERT_TRUE(isValidUtf8(utf8Lossy(bytes))) << ::testing::PrintToString(bytes);
        ASSERT_TRUE(isValidUtf8(decodeFileName(bytes))) << ::testing::PrintToString(bytes);
        if (auto text = toUtf8(bytes)) {
            ASSERT_TRUE(isValidUtf8(*text));
        }
        // The results are dropped: these calls only have to return, whatever the bytes.
        byteLength(bytes);
        fromUtf8(bytes);
    }
}

}  // namespace
}  // namespace pokopon::sjis
