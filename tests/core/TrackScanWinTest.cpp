// Windows only: file names are UTF-16, so a track named outside Shift-JIS and outside the
// ANSI code page comes back whole, as UTF-8.

#include <gtest/gtest.h>

#include "core/TrackScan.h"
#include "support/TempDir.h"

namespace pokopon {
namespace {

TEST(ScanTracksOnWindows, NamesOutsideShiftJisComeBackWhole) {
    testing::TempDir dir;
    const std::string elephant = "ぞう\U0001F418.mp3";
    const std::string korean = "\uCF54\uB07C\uB9AC.MP3";
    dir.file(elephant);
    dir.file(korean);
    dir.dir("folder.mp3");
    TrackNames names{};
    ASSERT_EQ(scanTracks(dir.str(), names), 2);
    // Both start with bytes past ASCII; the UTF-8 bytes decide the order.
    EXPECT_EQ(names[0], elephant);
    EXPECT_EQ(names[1], korean);
    EXPECT_EQ(shownFileName(names[0]), elephant);
    EXPECT_TRUE(DiskFolderScan().isDirectory(dir.str() + "\\folder.mp3"));
}

}  // namespace
}  // namespace pokopon
