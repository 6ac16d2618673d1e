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

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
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

TEST(LoudnessStore, StoresAndLoadsMeasuresIncludingSilence) {
    testing::TempDir dir;
    LoudnessStore store(dir.path() / "new" / "loudness");
    EXPECT_FALSE(store.load("track 1 2.3"));
    ASSERT_TRUE(store.store("track 1 2.3", Loudness{-9.25, -0.5}));
    ASSERT_TRUE(store.store("quiet 1 2.3", Loudness{-HUGE_VAL, -HUGE_VAL}));
    EXPECT_EQ(store.load("track 1 2.3"), (Loudness{-9.25, -0.5}));
    const auto silence = store.load("quiet 1 2.3");
    ASSERT_TRUE(silence);
    EXPECT_TRUE(std::isinf(silence->integratedLufs) && silence->integratedLufs < 0);
    EXPECT_FALSE(store.load("track 1 2.4"));
    // No temporary file is left behind.
    int files = 0;
    for (const auto& entry : fs::directory_iterator(store.folder())) {
        EXPECT_EQ(entry.path().extension(), ".txt");
        ++files;
    }
    EXPECT_EQ(files, 2);
}

TEST(LoudnessStore, DamagedOrForeignEntriesReadAsMissingAndAreReplaced) {
    testing::TempDir dir;
    LoudnessStore store(dir.path());
    const std::string key = "/music/ねこ.mp3 4000 17.5";
    ASSERT_TRUE(store.store(key, Loudness{-12.0, -1.5}));
    const fs::path entry = store.pathFor(key);
    const std::string good = readText(entry);

    std::string flipped = good;
    flipped[flipped.find("-12")] = '+';
    std::string otherKey = good;
    otherKey.replace(otherKey.find("4000"), 4, "4001");
    const std::string cases[] = {
        "",                               // empty
        good.substr(0, good.size() - 5),  // cut short
        flipped,                          // a changed number: the checksum no longer fits
        otherKey,                         // another track's entry under this name
        "pokopon-loudness 1\n" + key + "\n-12 -1.5\n0000000000000000\n",  // made up by hand
        std::string("\x89PNG\r\n\x1a\n", 8),                              // not ours at all
    };
    for (const auto& bytes : cases) {
        SCOPED_TRACE(bytes);
        writeText(entry, bytes);
        EXPECT_FALSE(store.load(key));
    }
    ASSERT_TRUE(store.store(key, Loudness{-12.0, -1.5}));
    EXPECT_EQ(store.load(key), (Loudness{-12.0, -1.5}));
    EXPECT_EQ(readText(entry), good);
}

TEST(LoudnessStore, NoFolderKeepsNothingAndAnUnwritableOneSaysWhy) {
    LoudnessStore none{fs::path()};
    EXPECT_TRUE(none.store("k", Loudness{-18, -3}));
    EXPECT_FALSE(none.load("k"));

    testing::TempDir dir;
    writeText(dir.path() / "file", "in the way");
    LoudnessStore blocked(dir.path() / "file" / "loudness");
    std::string why;
    EXPECT_FALSE(blocked.store("k", Loudness{-18, -3}, &why));
    EXPECT_NE(why.find("cannot make"), std::string::npos) << why;
}

}  // namespace
}  // namespace pokopon
