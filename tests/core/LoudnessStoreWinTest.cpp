// Windows only: the store's folder under %LOCALAPPDATA%, and its keys where a file's times can
// be set back.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/Utf8Path.h"
#include "core/LoudnessStore.h"
#include "support/TempDir.h"

namespace pokopon {
namespace {

namespace fs = std::filesystem;

TEST(LoudnessStoreOnWindows, StandardFolderSitsBesideTheSpeech) {
    const std::string local = "C:\\Users\\たろう\\AppData\\Local";
    auto env = [&](const std::string& name) -> std::optional<std::string> {
        if (name == "LOCALAPPDATA") return local;
        return std::nullopt;
    };
    EXPECT_EQ(LoudnessStore::standardFolder(env), utf8Path(local) / "pokopon" / "loudness");
}

TEST(LoudnessStoreOnWindows, KeyFollowsTheFileAsItNowStands) {
    testing::TempDir dir;
    const fs::path track = dir.path() / utf8Path("ぞう\u0416.mp3");
    std::ofstream(track, std::ios::binary) << "first";
    const std::string path = utf8Of(track);
    const std::string key = LoudnessStore::keyFor(path);
    ASSERT_TRUE(key.starts_with(path + " 5 ")) << key;

    // The same file reached by another spelling of its path has the same key.
    testing::WorkingFolder cwd(dir.path());
    EXPECT_EQ(LoudnessStore::keyFor(".\\sub\\..\\ぞう\u0416.mp3"), key);

    // A copy of the same size and time put in its place is another file.
    const fs::path other = dir.path() / "other.mp3";
    std::ofstream(other, std::ios::binary) << "other";
    fs::last_write_time(other, fs::last_write_time(track));
    fs::rename(other, track);
    EXPECT_NE(LoudnessStore::keyFor(path), key);
    EXPECT_EQ(LoudnessStore::keyFor(dir.str()), "");  // a folder
}

}  // namespace
}  // namespace pokopon
