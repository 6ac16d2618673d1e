// Windows only: the cache folder under %LOCALAPPDATA%, wide environment variables, and store
// keys from the volume serial number, the file index and the last write time.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "base/Environment.h"
#include "base/FileBytes.h"
#include "base/StoreKeys.h"
#include "base/Utf8Path.h"
#include "support/TempDir.h"

namespace pokopon {
namespace {

namespace fs = std::filesystem;

Environment envOf(std::map<std::string, std::string> vars) {
    return [vars](const std::string& name) -> std::optional<std::string> {
        auto it = vars.find(name);
        return it == vars.end() ? std::nullopt : std::optional(it->second);
    };
}

TEST(CacheFolder, LiesUnderLocalAppData) {
    using Vars = std::map<std::string, std::string>;
    const std::pair<Vars, fs::path> cases[] = {
        {{}, {}},
        {{{"LOCALAPPDATA", ""}}, {}},
        {{{"LOCALAPPDATA", "relative"}}, {}},
        // HOME and the XDG folders are Linux's: not looked at here.
        {{{"HOME", "C:\\users\\kid"}, {"XDG_CACHE_HOME", "C:\\cache"}}, {}},
        {{{"LOCALAPPDATA", "C:\\Users\\たろう\\AppData\\Local"}},
         utf8Path("C:\\Users\\たろう\\AppData\\Local\\pokopon\\speech")},
    };
    for (const auto& [vars, expected] : cases) {
        EXPECT_EQ(cacheFolder(envOf(vars), "speech"), expected) << utf8Of(expected);
    }
}

TEST(ProcessEnvironment, ReadsWideVariablesAsUtf8) {
    // A user name outside the ANSI code page, as in a profile path.
    ASSERT_EQ(::_wputenv(L"POKOPON_BASE_TEST_VARIABLE=ぞう\u0416"), 0);
    ASSERT_EQ(::_wputenv(L"POKOPON_BASE_TEST_UNSET="), 0);  // an empty value removes it
    const Environment env = processEnvironment();
    EXPECT_EQ(env("POKOPON_BASE_TEST_VARIABLE"), "ぞう\u0416");
    EXPECT_EQ(env("POKOPON_BASE_TEST_UNSET"), std::nullopt);
}

TEST(StoreKeys, FileStampFollowsTheFileNotItsTimes) {
    testing::TempDir dir;
    const fs::path track = dir.path() / utf8Path("ぞう\u0416.mp3");
    std::ofstream(track, std::ios::binary) << "first";
    const std::string path = utf8Of(track);
    const std::string key = fileStampKeyOf(path);
    ASSERT_TRUE(key.starts_with(path + " 5 ")) << key;
    EXPECT_EQ(fileStampKeyOf(path), key) << "the same file, the same key";
    {
        const auto opened = InputFile::open(path);
        ASSERT_TRUE(opened);
        EXPECT_EQ(fileStampKey(path, *opened), key) << "the same from the opened file";
    }

    // Another file of the same size put in its place, its write time set back to the old
    // one's: a stamp of size and times alone would not see it.
    const fs::path other = dir.path() / "other.mp3";
    std::ofstream(other, std::ios::binary) << "other";
    fs::last_write_time(other, fs::last_write_time(track));
    fs::rename(other, track);
    EXPECT_NE(fileStampKeyOf(path), key);

    EXPECT_EQ(fileStampKeyOf(utf8Of(dir.path() / "missing.mp3")), "");
    EXPECT_EQ(fileStampKeyOf(dir.str()), "") << "a folder";
}

}  // namespace
}  // namespace pokopon
