// Linux only: named pipes and symbolic links.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

#include "core/LoudnessMeasurerFixture.h"

namespace pokopon {
namespace {

using namespace measurer_test;
namespace fs = std::filesystem;

TEST_F(LoudnessMeasurerTest, WhatCannotBeOpenedIsNeverMeasuredAndHoldsNothingUp) {
    std::vector<std::pair<std::string, std::optional<Loudness>>> heard;
    std::mutex heardMutex;
    LoudnessMeasurer measurer(meter, store, log);
    measurer.setListener([&](const std::string& path, std::optional<Loudness> l) {
        std::lock_guard lock(heardMutex);
        heard.emplace_back(path, l);
    });
    // This call also makes the "music" folder, which mkfifo and create_symlink need below.
    const auto first = track("1.mp3");
    const fs::path pipe = dir.path() / "music" / "4ねこ.mp3";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const fs::path loop = dir.path() / "music" / "5.mp3";
    // The link names itself, so following it never reaches a file and opening it fails.
    fs::create_symlink("5.mp3", loop);
    const auto last = track("6.mp3");
    measurer.measureTracks({first, pipe.string(), loop.string(), last});
    measurer.waitUntilIdle();
    // Asking for the pipe after its turn has passed must neither measure it nor report it again:
    // the listener's count below stays at four.
    EXPECT_FALSE(measurer.known(pipe.string()));
    measurer.waitUntilIdle();
    EXPECT_EQ(meter.measured(), (std::vector<std::string>{"1.mp3", "6.mp3"}));
    // Its key press says why it cannot play; the measurer adds nothing.
    EXPECT_TRUE(log.lines.empty());
    std::lock_guard lock(heardMutex);
    ASSERT_EQ(heard.size(), 4u);
    // A track that cannot be opened is still reported in its turn, with no value, between the
    // first track and the last.
    EXPECT_EQ(heard[1], std::make_pair(pipe.string(), std::optional<Loudness>()));
    EXPECT_EQ(heard[3].first, last);
}

}  // namespace
}  // namespace pokopon
