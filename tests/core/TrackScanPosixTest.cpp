// Linux only: symbolic links, names that differ only in case (one name on Windows), and file
// names that are Shift-JIS bytes (Windows names are UTF-16).

#include "core/TrackScan.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/TempDir.h"

namespace pokopon {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::WorkingFolder;

// Gives each slot a text of its own, so that a slot the scan left alone can be told from one it
// wrote or cleared.
TrackNames marked() {
    TrackNames names;
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = "old" + std::to_string(i);
    return names;
}

// All three names upper-case to AB.MP3, so their own bytes break the tie: 'A' (0x41) sorts before
// 'a' (0x61), first at the first letter, then at the second.
TEST(ScanTracks, EqualUpperCaseNamesComeInByteOrder) {
    TempDir dir;
    dir.file("ab.mp3");
    dir.file("AB.mp3");
    dir.file("Ab.MP3");
    TrackNames names = marked();
    ASSERT_EQ(scanTracks(dir.str(), names), 3);
    EXPECT_EQ(names[0], "AB.mp3");
    EXPECT_EQ(names[1], "Ab.MP3");
    EXPECT_EQ(names[2], "ab.mp3");
}

TEST(ScanTracks, TakesEveryKindOfEntryButFolders) {
    TempDir dir;
    dir.dir("folder.mp3");
    dir.dir("real");
    // The link's own name ends in .mp3, but it leads to a folder, so it is left out like
    // folder.mp3.
    fs::create_directory_symlink(dir.path() / "real", dir.path() / "linked.mp3");
    // Nothing named "gone" exists, so this link leads to no folder and counts as a track.
    fs::create_symlink(dir.path() / "gone", dir.path() / "broken.mp3");
    dir.file(".hidden.mp3");
    dir.file(".mp3");
    for (const char* name : {"a.mp3.txt", "mp3", "a.mp3x", "amp3", "a.mp", "a.mp4"}) dir.file(name);
    TrackNames names = marked();
    ASSERT_EQ(scanTracks(dir.str(), names), 3);
    EXPECT_EQ(names[0], ".hidden.mp3");
    EXPECT_EQ(names[1], ".mp3");
    EXPECT_EQ(names[2], "broken.mp3");
    EXPECT_EQ(names[3], "old3");
}

TEST(ScanTracks, ShiftJisFileNameIsKeptAsBytesAndShownDecoded) {
    TempDir dir;
    // The scan must hand back the raw bytes, because the decoded text is not the name on disk;
    // only displayName decodes.
    const std::string sjisName = "\x82\xA4\x82\xB3.mp3";  // うさ.mp3 in CP932
    dir.file(sjisName);
    TrackNames names = marked();
    ASSERT_EQ(scanTracks(dir.str(), names), 1);
    EXPECT_EQ(names[0], sjisName);
    EXPECT_EQ(displayName(names[0]), "うさ");
}

TEST(DiskFolderScan, OnlyFoldersAndLinksToThemAreFolders) {
    TempDir dir;
    dir.dir("music");
    dir.file("plain");
    fs::create_directory_symlink(dir.path() / "music", dir.path() / "linked");
    const DiskFolderScan disk;
    EXPECT_TRUE(disk.isDirectory((dir.path() / "music").string()));
    EXPECT_TRUE(disk.isDirectory((dir.path() / "linked").string()));
    EXPECT_FALSE(disk.isDirectory((dir.path() / "plain").string()));
    EXPECT_FALSE(disk.isDirectory((dir.path() / "missing").string()));
    // Declared after dir, so it is destroyed before the temporary folder is.
    WorkingFolder cwd(dir.path());
    EXPECT_TRUE(disk.isDirectory("music"));
}

}  // namespace
}  // namespace pokopon
