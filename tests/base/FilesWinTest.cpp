// Windows only: names outside every ANSI code page, replacing a file in one step, and what
// cannot be read as a file.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "base/AtomicFile.h"
#include "base/FileBytes.h"
#include "base/Folders.h"
#include "base/Utf8Path.h"
#include "support/TempDir.h"

namespace pokopon {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Hiragana, Cyrillic and an emoji: no single code page holds all three.
const std::string kOddName = "ぞう\u0416\U0001F418";

TEST(WindowsFiles, NamesOutsideTheCodePageAreReadListedAndReplaced) {
    TempDir dir;
    const std::string folder = utf8Of(dir.path() / kOddName);
    ASSERT_EQ(makeFolder(folder), 0);
    EXPECT_EQ(makeFolder(folder), EEXIST);
    EXPECT_TRUE(isFolder(folder));

    const std::string file = folder + "\\" + kOddName + ".ini";
    ASSERT_FALSE(replaceFileAtomically(file, "first"));
    EXPECT_EQ(readFileBytes(file), "first");
    ASSERT_FALSE(replaceFileAtomically(file, "second"));
    EXPECT_EQ(readFileBytes(file), "second");
    EXPECT_EQ(checkWritable(file), 0);
    EXPECT_EQ(folderEntryNames(folder), std::vector<std::string>{kOddName + ".ini"})
        << "no temporary file left behind";
}

TEST(WindowsFiles, ReplacingAFolderFailsAndLeavesNothingBehind) {
    TempDir dir;
    const std::string folder = utf8Of(dir.path() / "taken");
    ASSERT_EQ(makeFolder(folder), 0);
    const auto failure = replaceFileAtomically(folder, "x");
    EXPECT_EQ(failure.step, ReplaceFailure::Step::PutInPlace);
    EXPECT_NE(failure.error, 0);
    EXPECT_EQ(folderEntryNames(dir.str()), std::vector<std::string>{"taken"});

    const auto nowhere = replaceFileAtomically(utf8Of(dir.path() / "missing" / "f"), "x");
    EXPECT_EQ(nowhere.step, ReplaceFailure::Step::MakeTemp);
    EXPECT_EQ(nowhere.error, ENOENT);
}

TEST(WindowsFiles, DevicesAreNotFiles) {
    // A device would keep a read waiting: only files on a disk are read.
    errno = 0;
    EXPECT_EQ(readFileBytes("NUL"), std::nullopt);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(folderEntryNames("Z:\\no\\such\\folder"), std::nullopt);
}

}  // namespace
}  // namespace pokopon
