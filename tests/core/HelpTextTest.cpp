/*
 * Checks how loadHelpText turns a file's bytes into UTF-8 text with plain \n line ends, and that a
 * file it cannot open is told apart from an empty one.
 */
#include "core/HelpText.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace pokopon {
namespace {

using testing::TempDir;

TEST(HelpText, UnopenableFileGivesNothing) {
    TempDir dir;
    EXPECT_EQ(loadHelpText((dir.path() / "help.txt").string()), std::nullopt);
    EXPECT_EQ(loadHelpText(dir.str()), std::nullopt);
    dir.file("empty.txt", "");
    EXPECT_EQ(loadHelpText((dir.path() / "empty.txt").string()), "");
}

// A damaged character costs only its own bytes: in "bad cp932" the lone \x82 leaves the \r\n after
// it whole, and \x85\x40 gives U+FFFD and then "@", as \x40 is kept.
TEST(HelpText, DecodesAndUnifiesLineEnds) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"cp932", "\x82\xA8\x82\xC6\r\n\x83\x4C\x81\x5B\r\n", "おと\nキー\n"},
        {"bom",
         "\xEF\xBB\xBF"
         "a\rb\nc\r\nd",
         "a\nb\nc\nd"},
        {"mixed", "a\r\n\r\rb\n\n\r\n", "a\n\n\nb\n\n\n"},
        {"backslash", "C:\\help\r\n", "C:\\help\n"},
        {"bad cp932", "\x82\xA8\xFF\x82\r\n\x85\x40x", "お\uFFFD\uFFFD\n\uFFFD@x"},
        {"bad utf8", "\xEF\xBB\xBF\xE3\x81\r\xC0", "\uFFFD\uFFFD\n\uFFFD"},
        {"no bom", "\xEF\xBB", "\uFFFD\xEF\xBD\xBB"},  // U+FFFD, then half-width katakana
    };
    TempDir dir;
    for (const auto& c : cases) {
        auto path = dir.file(c.name, c.bytes);
        EXPECT_EQ(loadHelpText(path.string()), c.text) << c.name;
    }
}

}  // namespace
}  // namespace pokopon
