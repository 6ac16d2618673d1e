/*
 * Checks the string StderrLog::lineFor returns for one event: a prefix, the event with control
 * characters, backslashes and invalid UTF-8 escaped, and one closing newline. Each Escape is one
 * case, run through the single parameterised test.
 */
#include "core/StderrLog.h"

#include <gtest/gtest.h>

#include <string>

namespace pokopon {
namespace {

using namespace std::string_literals;

struct Escape {
    // Becomes part of the test's name, so it must be unique and hold only ASCII letters, digits
    // and underscores.
    const char* what;
    // A std::string, since the nulAndBell case holds a NUL that would end a C string early.
    std::string text;
    std::string written;  // after "pokopon: ", before the newline
};

class StderrLogEscape : public ::testing::TestWithParam<Escape> {};

TEST_P(StderrLogEscape, KeepsTheEventOnOneLine) {
    EXPECT_EQ(StderrLog::lineFor(GetParam().text), "pokopon: " + GetParam().written + "\n");
}

// Valid UTF-8 can be escaped too: \xc2\x85 is the control U+0085, written byte by byte, while
// U+00A0, just past those controls, stays.
INSTANTIATE_TEST_SUITE_P(
    Texts, StderrLogEscape,
    ::testing::Values(
        Escape{"plain", "cannot play a.mp3: No such file", "cannot play a.mp3: No such file"},
        Escape{"japanese", "cannot play ぶどう.mp3", "cannot play ぶどう.mp3"},
        Escape{"newline", "a\nb.mp3: gone\nforged", "a\\nb.mp3: gone\\nforged"},
        Escape{"crAndTab", "a\r\tb", "a\\r\\tb"},
        Escape{"terminalEscape", "\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
        Escape{"nulAndBell", "a\0b\a"s, "a\\x00b\\x07"}, Escape{"del", "a\x7f", "a\\x7f"},
        // A literal "\n" in a name must not read back as an escaped newline.
        Escape{"backslash", "a\\nb", "a\\\\nb"},
        Escape{"c1Controls", "a\xc2\x85z\xc2\x9b", "a\\xc2\\x85z\\xc2\\x9b"},
        Escape{"noBreakSpaceStays", "a\xc2\xa0z", "a\xc2\xa0z"},
        Escape{"shiftJisName", "\x82\xd4.mp3", "\\x82\\xd4.mp3"},
        Escape{"cutSequence",
               "\xe3\x81"
               "a",
               "\\xe3\\x81a"},
        Escape{"overlong", "\xc0\xaf", "\\xc0\\xaf"},
        Escape{"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        Escape{"pastUnicode", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        Escape{"badThenGood", "\xff\xe3\x81\xb6", "\\xffぶ"}, Escape{"empty", "", ""}),
    [](const auto& test) { return std::string(test.param.what); });

}  // namespace
}  // namespace pokopon
