/*
 * Runs a LoudnessMeasurer against a fake meter and a real store in a temporary folder. Paths go in
 * through measureTracks and are measured behind the caller's back; results come out through the
 * listener, through known() and through the store on disk. known() is more than a lookup: for a
 * track without a valid measure it also asks for one, ahead of those waiting. Results are
 * therefore looked at after waitUntilIdle, and the meter's hold freezes a measure where a test
 * needs to see what queues up behind it.
 */
#include "core/LoudnessMeasurer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "base/Utf8Path.h"
#include "core/LoudnessMeasurerFixture.h"
#include "core/MeasuringFolderScan.h"
#include "support/TempDir.h"

namespace pokopon {
namespace {

using namespace measurer_test;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST_F(LoudnessMeasurerTest, MeasuresInOrderKeepsOnDiskAndTellsTheListener) {
    std::vector<std::pair<std::string, std::optional<Loudness>>> heard;
    std::mutex heardMutex;
    const auto a = track("a.mp3");
    const auto loud = track("loud.mp3");
    {
        // The block ends this measurer before the next one starts, so the later one can know the
        // tracks only from the store.
        LoudnessMeasurer measurer(meter, store, log);
        measurer.setListener([&](const std::string& path, std::optional<Loudness> l) {
            std::lock_guard lock(heardMutex);
            heard.emplace_back(path, l);
        });
        measurer.measureTracks({a, loud});
        measurer.waitUntilIdle();
        EXPECT_EQ(measurer.known(loud), (Loudness{-8.0, -3.0}));
    }
    EXPECT_EQ(meter.measured(), (std::vector<std::string>{"a.mp3", "loud.mp3"}));
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[1].first, loud);
    EXPECT_EQ(heard[1].second, (Loudness{-8.0, -3.0}));
    EXPECT_TRUE(log.lines.empty());

    // A later run knows them from disk at once and measures nothing again.
    LoudnessMeasurer later(meter, store, log);
    EXPECT_EQ(later.known(a), (Loudness{-20.0, -3.0}));
    later.measureTracks({a, loud});
    later.waitUntilIdle();
    EXPECT_EQ(meter.measured().size(), 2u);

    // A changed file is measured again.
    std::ofstream(loud, std::ios::app) << " and more";
    // No measureTracks follows: known() finds no measure for the longer file and asks for one
    // itself, which makes the third.
    EXPECT_FALSE(later.known(loud));
    later.waitUntilIdle();
    EXPECT_EQ(meter.measured().size(), 3u);
}

TEST_F(LoudnessMeasurerTest, ATrackAskedForGoesFirstAndANewFolderReplacesTheWaitingOnes) {
    // Held before the measurer exists, so that the first track cannot finish before the others are
    // queued.
    meter.hold = true;
    LoudnessMeasurer measurer(meter, store, log);
    measurer.measureTracks({track("1.mp3"), track("2.mp3"), track("3.mp3"), track("4.mp3")});
    meter.waitForMeasures(1);  // 1 is being measured; 2, 3 and 4 wait
    // Nothing is known of 4 yet, but asking moves it to the front of the waiting ones. Track 1 is
    // already under way and is not interrupted, hence the order 1, 4, 2, 3.
    EXPECT_FALSE(measurer.known(track("4.mp3")));
    meter.release();
    measurer.waitUntilIdle();
    EXPECT_EQ(meter.measured(), (std::vector<std::string>{"1.mp3", "4.mp3", "2.mp3", "3.mp3"}));

    meter.hold = true;
    measurer.measureTracks({track("5.mp3"), track("6.mp3")});
    // Four measures are done, so the fifth is 5.mp3 being held, with 6 waiting.
    meter.waitForMeasures(5);
    measurer.measureTracks({track("7.mp3")});  // another folder chosen: 6 is no longer needed
    meter.release();
    measurer.waitUntilIdle();
    EXPECT_EQ(meter.measured().back(), "7.mp3");
    // Four from the first folder, then 5 and 7. The measure under way was finished, and 6 was
    // dropped.
    EXPECT_EQ(meter.measured().size(), 6u);
}

TEST_F(LoudnessMeasurerTest, AnUnmeasurableTrackIsLoggedOnceAndReportedAsUnknown) {
    // Starts with a value, so that finding it empty later proves the listener was called and told
    // of the failure.
    std::optional<Loudness> reported = Loudness{};
    LoudnessMeasurer measurer(meter, store, log);
    measurer.setListener([&](const std::string&, std::optional<Loudness> l) { reported = l; });
    const auto bad = track("bad.mp3");
    measurer.measureTracks({bad});
    measurer.waitUntilIdle();
    EXPECT_FALSE(reported);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0],
              "cannot measure the loudness of " + bad +
                  " (no MPEG audio in it); if it plays, it plays at a cautious level");
    // Played again and again, or found again by a rescan: not tried again, not logged again.
    EXPECT_FALSE(measurer.known(bad));
    measurer.measureTracks({bad});
    measurer.waitUntilIdle();
    EXPECT_EQ(meter.measured().size(), 1u);
    EXPECT_EQ(log.lines.size(), 1u);
    // Until the file changes.
    std::ofstream(bad, std::ios::app) << " fixed";
    // The failure was remembered for the file as it was. Its new size makes it a different entry,
    // so this question queues a second try.
    EXPECT_FALSE(measurer.known(bad));
    measurer.waitUntilIdle();
    EXPECT_EQ(meter.measured().size(), 2u);
}

TEST_F(LoudnessMeasurerTest, AMeasureFoundWrongIsTakenAgainFromTheFile) {
    const auto loud = track("loud.mp3");
    // A stored measure 20 dB off, as if the file had changed behind the store's back.
    ASSERT_TRUE(store.store(LoudnessStore::keyFor(loud), Loudness{-28.0, -23.0}));
    // The fake meter would say -8 for this name, so -28 can only have come from the store.
    LoudnessMeasurer measurer(meter, store, log);
    EXPECT_EQ(measurer.known(loud), (Loudness{-28.0, -23.0}));
    EXPECT_TRUE(meter.measured().empty());

    const std::size_t linesBefore = log.lines.size();
    // The old measure is forgotten before this call returns. The new one may or may not be ready
    // when known() is asked next, so that check only rules out the old value.
    measurer.measureAgain(loud);
    ASSERT_EQ(log.lines.size(), linesBefore + 1);
    EXPECT_NE(log.lines.back().find("measured again: " + loud), std::string::npos)
        << log.lines.back();
    // Not the old measure in the meantime.
    EXPECT_NE(measurer.known(loud), (Loudness{-28.0, -23.0}));
    measurer.waitUntilIdle();
    // Asking while the new measure was pending did not queue the track a second time.
    EXPECT_EQ(meter.measured(), (std::vector<std::string>{"loud.mp3"}));
    EXPECT_EQ(measurer.known(loud), (Loudness{-8.0, -3.0}));
    // The entry on disk is replaced too, or the next run would start from the wrong measure again.
    EXPECT_EQ(store.load(LoudnessStore::keyFor(loud)), (Loudness{-8.0, -3.0}));
}

TEST_F(LoudnessMeasurerTest, EndingStopsAMeasureUnderWay) {
    // Never released in this test: the fake meter's loop can only end through the cancel flag,
    // which the measurer has to raise when it is destroyed. Otherwise the block below would not
    // end.
    meter.hold = true;
    const auto start = std::chrono::steady_clock::now();
    {
        LoudnessMeasurer measurer(meter, store, log);
        measurer.measureTracks({track("long.mp3")});
        meter.waitForMeasures(1);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_FALSE(store.load(LoudnessStore::keyFor(track("long.mp3"))));
}

class ListedFolder : public FolderScan {
  public:
    bool isDirectory(const std::string&) const override { return true; }
    // Fills the first two names and returns their count. Another folder has no tracks, and names
    // is left as it was.
    int scanTracks(const std::string& folder, TrackNames& names) const override {
        if (folder != "music") return 0;
        names[0] = "ぞう.mp3";
        names[1] = "ねこ.mp3";
        return 2;
    }
};

TEST_F(LoudnessMeasurerTest, AFolderScanHandsItsTracksOverAsThePlayerWillOpenThem) {
    track("ぞう.mp3");
    track("ねこ.mp3");
    // "music" is a relative path, so the paths built from it lead to the tracks above only while
    // the working folder is the one that holds them.
    testing::WorkingFolder here(dir.path());
    LoudnessMeasurer measurer(meter, store, log);
    ListedFolder listed;
    MeasuringFolderScan scan(listed, measurer);
    TrackNames names;
    // The wrapped scan's count is passed on unchanged, and a folder without tracks gives the
    // measurer nothing to do.
    EXPECT_EQ(scan.scanTracks("elsewhere", names), 0);
    EXPECT_EQ(scan.scanTracks("music", names), 2);
    measurer.waitUntilIdle();
    EXPECT_EQ(meter.measured(), (std::vector<std::string>{"ぞう.mp3", "ねこ.mp3"}));
}

}  // namespace
}  // namespace pokopon
