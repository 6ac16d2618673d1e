// Names in Unicode's decomposed form (as a Mac writes them) brought to the composed form, and
// nothing else changed.

#include <gtest/gtest.h>

#include "core/ComposedText.h"
#include "core/ShiftJis.h"
#include "core/TrackScan.h"

namespace pokopon {
namespace {

struct NfcCase {
    const char* what;
    const char* given;
    const char* composed;
};

TEST(ComposedText, ToNfc) {
    const NfcCase cases[] = {
        {"voiced hiragana", "ふ\u3099と\u3099うた\u3099んこ\u3099", "ぶどうだんご"},
        {"semi-voiced hiragana", "は\u309Aんた\u3099", "ぱんだ"},
        {"voiced and semi-voiced katakana", "ヒ\u309Aアノとキ\u3099ター", "ピアノとギター"},
        {"ヴ from ウ", "ウ\u3099ァイオリン", "ヴァイオリン"},
        {"both forms in one name", "ぶと\u3099う", "ぶどう"},
        {"already composed", "ぶどうだんご", "ぶどうだんご"},
        {"no kana", "Cafe\u0301 12", "Caf\u00E9 12"},
        {"plain ASCII", "track 01.mp3", "track 01.mp3"},
        {"half-width katakana stay", "\uFF76\uFF9E\uFF7D", "\uFF76\uFF9E\uFF7D"},
        {"full-width letters stay", "\uFF21\uFF22\uFF23", "\uFF21\uFF22\uFF23"},
        {"a lone mark stays", "\u3099", "\u3099"},
        {"bytes that are not UTF-8",
         "\xFF"
         "a",
         "\uFFFD"
         "a"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(toNfc(c.given), c.composed) << c.what;
}

TEST(ComposedText, FileNamesAreShownAndMeasuredComposed) {
    // A separate voicing mark counts two Shift-JIS bytes as it stands; composed it is part
    // of the kana's two.
    const std::string decomposed = "ふ\u3099と\u3099うた\u3099んこ\u3099.mp3";
    EXPECT_EQ(shownFileName(decomposed), "ぶどうだんご.mp3");
    EXPECT_EQ(sjis::byteLength(shownFileName(decomposed)), 16u);
    EXPECT_EQ(displayName(decomposed), "ぶどうだんご");
    // Shift-JIS bytes are decoded first, then composed.
    EXPECT_EQ(shownFileName("\x82\xD4\x82\xC7\x82\xA4.mp3"), "ぶどう.mp3");
}

}  // namespace
}  // namespace pokopon
