// Linux only: the XDG cache folder, named pipes and times set with utimensat; Windows keys
// are tested in LoudnessStoreWinTest.

#include "core/LoudnessStore.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "support/TempDir.h"

namespace pokopon {
namespace {

namespace fs = std::filesystem;

void writeText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(LoudnessStore, StandardFolderSitsBesideTheSpeech) {
    std::map<std::string, std::string> vars;
    auto env = [&](const std::string& name) -> std::optional<std::string> {
        auto it = vars.find(name);
        return it == vars.end() ? std::nullopt : std::optional(it->second);
    };
    EXPECT_EQ(LoudnessStore::standardFolder(env), fs::path());
    vars["HOME"] = "/home/kid";
    EXPECT_EQ(LoudnessStore::standardFolder(env), "/home/kid/.cache/pokopon/loudness");
    vars["XDG_CACHE_HOME"] =
        "relative/cache";  // not absolute: the XDG base directory rules ignore it
    EXPECT_EQ(LoudnessStore::standardFolder(env), "/home/kid/.cache/pokopon/loudness");
    vars["XDG_CACHE_HOME"] = "/var/cache/kid";
    EXPECT_EQ(LoudnessStore::standardFolder(env), "/var/cache/kid/pokopon/loudness");
}

TEST(LoudnessStore, KeyFollowsTheFileAsItNowStands) {
    testing::TempDir dir;
    const fs::path track = dir.path() / "ぞう.mp3";
    writeText(track, "first");
    const std::string key = LoudnessStore::keyFor(track.string());
    ASSERT_FALSE(key.empty());
    EXPECT_TRUE(key.starts_with(track.string() + " 5 "));

    // The same file reached by another spelling of its path has the same key.
    const fs::path previous = fs::current_path();
    fs::current_path(dir.path());
    EXPECT_EQ(LoudnessStore::keyFor("./sub/../ぞう.mp3"), key);
    fs::current_path(previous);

    writeText(track, "changed!");  // another size
    EXPECT_NE(LoudnessStore::keyFor(track.string()), key);
    struct timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}};  // same size, another time
    const std::string sized = LoudnessStore::keyFor(track.string());
    ASSERT_EQ(::utimensat(AT_FDCWD, track.c_str(), times, 0), 0);
    const std::string dated = LoudnessStore::keyFor(track.string());
    EXPECT_NE(dated, sized);

    // Rewritten with the same size and its date set back, as mp3 gain tools do: the change
    // time, which no tool can set, still tells. Its clock ticks coarsely, hence the pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    writeText(track, "CHANGED!");
    ASSERT_EQ(::utimensat(AT_FDCWD, track.c_str(), times, 0), 0);
    const std::string rewritten = LoudnessStore::keyFor(track.string());
    EXPECT_NE(rewritten, dated);
    EXPECT_EQ(rewritten.substr(0, rewritten.rfind(' ')), dated.substr(0, dated.rfind(' ')))
        << "only the change time differs";

    EXPECT_EQ(LoudnessStore::keyFor((dir.path() / "missing.mp3").string()), "");
    EXPECT_EQ(LoudnessStore::keyFor(dir.str()), "");  // a folder
    const fs::path fifo = dir.path() / "pipe.mp3";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(LoudnessStore::keyFor(fifo.string()), "");  // at once, never waiting for a writer
}

}  // namespace
}  // namespace pokopon
