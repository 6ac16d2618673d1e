/*
 * Checks which names scanTracks puts in the array, in what order and which slots it leaves alone,
 * then how displayName shortens a file name. The scans run on real files in a temporary folder.
 * The array is first filled by marked(), whose placeholders show where a scan wrote.
 */
#include "core/TrackScan.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/TempDir.h"

namespace pokopon {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::WorkingFolder;

TrackNames marked() {
    TrackNames names;
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = "old" + std::to_string(i);
    return names;
}

// Twelve files compete for nine places. Upper-cased, "I" comes ninth, so j, k and _x drop out: '_'
// (0x5F) sorts after 'Z' (0x5A). The names come back in their own case, and the tenth slot is
// never filled.
TEST(ScanTracks, TakesTheFirstNineByUpperCasedName) {
    TempDir dir;
    // Plain byte order would put "B" before "a" and "_x" before "a".
    for (const char* name : {"k.mp3", "_x.mp3", "j.mp3", "B.mp3", "a.mp3", "c.MP3", "D.Mp3",
                             "e.mp3", "F.mp3", "g.mp3", "H.mp3", "i.mp3"}) {
        dir.file(name);
    }
    TrackNames names = marked();
    ASSERT_EQ(scanTracks(dir.str(), names), 9);
    EXPECT_EQ(names, (TrackNames{"a.mp3", "B.mp3", "c.MP3", "D.Mp3", "e.mp3", "F.mp3", "g.mp3",
                                 "H.mp3", "i.mp3", "old9"}));
}

TEST(ScanTracks, FolderTextIsJoinedAsItIs) {
    TempDir dir;
    dir.file("music/one.mp3");
    TrackNames names = marked();
    EXPECT_EQ(scanTracks(dir.str() + "/music/", names), 1);
    EXPECT_EQ(names[0], "one.mp3");

    WorkingFolder cwd(dir.path());
    names = marked();
    EXPECT_EQ(scanTracks("music", names), 1);
    EXPECT_EQ(names[0], "one.mp3");
}

TEST(ScanTracks, RescanKeepsSlotsPastTheNewCount) {
    TempDir dir;
    for (char c = 'a'; c <= 'i'; ++c) dir.file(std::string("many/") + c + ".mp3");
    dir.file("few/x.mp3");
    dir.file("few/y.mp3");
    dir.file("few/z.mp3");
    TrackNames names = marked();
    ASSERT_EQ(scanTracks((dir.path() / "many").string(), names), 9);
    ASSERT_EQ(scanTracks((dir.path() / "few").string(), names), 3);
    // Slots 3 to 8 still hold names from the first folder, so only the returned count tells which
    // entries belong to the latest scan.
    EXPECT_EQ(names, (TrackNames{"x.mp3", "y.mp3", "z.mp3", "d.mp3", "e.mp3", "f.mp3", "g.mp3",
                                 "h.mp3", "i.mp3", "old9"}));
}

// A missing folder, a plain file and an empty folder all give 0 and leave the array as it was, so
// the count cannot tell them apart.
TEST(ScanTracks, MissingFolderGivesNothing) {
    TempDir dir;
    dir.file("plain.mp3");
    dir.dir("empty");
    for (auto folder : {dir.path() / "missing", dir.path() / "plain.mp3", dir.path() / "empty"}) {
        SCOPED_TRACE(folder);
        TrackNames names = marked();
        EXPECT_EQ(scanTracks(folder.string(), names), 0);
        EXPECT_EQ(names, marked());
    }
}

// The cut counts CP932 bytes and never looks at the extension. "うさぎ" has 6 bytes, and 6 - 4 leaves
// 2, which is "う". "うxさ" has 5, and the one byte left is half a character, so nothing is shown.
// Names shorter than four bytes, such as "aｱ" with 2, stay whole.
TEST(DisplayName, DropsTheLastFourShiftJisBytes) {
    struct Case {
        const char* file;
        const char* shown;
    } cases[] = {
        {"abc.mp3", "abc"}, {"ab.MP3", "ab"}, {"うさぎ.mp3", "うさぎ"},
        {"ﾊﾟﾝ.mp3", "ﾊﾟﾝ"}, {"🎵.mp3", "🎵"},   {".mp3", ""},
        {"abcd", ""},       {"うさぎ", "う"}, {"xうさ", "x"},
        {"うxさ", ""},  // the cut falls inside "う", which goes whole
        {"あい", ""},       {"abc", "abc"},   {"あ", "あ"},
        {"aｱ", "aｱ"},       {"", ""},         {"\xFF\xFE.mp3", "\uFFFD\uFFFD"},
    };
    for (const auto& c : cases) EXPECT_EQ(displayName(c.file), c.shown) << c.file;
}

}  // namespace
}  // namespace pokopon
