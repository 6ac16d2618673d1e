#include "core/LoudnessStore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>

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

// What the store keeps it reads back, also a measure so close to a bound that it is
// written rounded onto it; a measure no real track has is never read back.
TEST(LoudnessStore, ReadsBackEveryPlausibleMeasureAndNoWildOne) {
    testing::TempDir dir;
    LoudnessStore store(dir.path());
    struct Case {
        Loudness measure;
        std::optional<Loudness> readBack;
    };
    const Case cases[] = {
        {{-99.99999, -20.0}, Loudness{-100.0, -20.0}},  // written rounded onto the bound
        {{19.99999, 0.0}, Loudness{20.0, 0.0}},
        {{-30.0, -199.99999}, Loudness{-30.0, -200.0}},
        {{-3.0, 39.99999}, Loudness{-3.0, 40.0}},
        // Quieter than the lower bounds: kept as the bound, not measured again every start.
        {{-100.5, -20.0}, Loudness{-100.0, -20.0}},
        {{-30.0, -250.0}, Loudness{-30.0, -200.0}},
        {{25.0, 0.0}, std::nullopt},
        {{-3.0, 45.0}, std::nullopt},
        {{HUGE_VAL, -1.0}, std::nullopt},
        {{std::nan(""), -1.0}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.measure.integratedLufs << " LUFS, " << c.measure.truePeakDb << " dBTP");
        const std::string key = "/music/edge.mp3 " + std::to_string(&c - cases);
        ASSERT_TRUE(store.store(key, c.measure));
        const auto read = store.load(key);
        ASSERT_EQ(read.has_value(), c.readBack.has_value());
        if (!read) continue;
        EXPECT_NEAR(read->integratedLufs, c.readBack->integratedLufs, 0.00005);
        EXPECT_NEAR(read->truePeakDb, c.readBack->truePeakDb, 0.00005);
    }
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
