// Tracks of very different loudness as they come out of the program's music feed, recorded by
// SDL's disk driver, with the real meter, measurer and store behind it.
#include "core/LoudnessMeasurer.h"
#include "core/LoudnessStore.h"
#include "playback/AudioAnalysis.h"
#include "playback/AudioDriver.h"
#include "playback/Mpg123LoudnessMeter.h"
#include "playback/SdlAudio.h"
#include "playback/SdlMediaPlayer.h"
#include "playback/TestFiles.h"
#include "playback/TrackGain.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace pokopon {
namespace {

using namespace std::chrono_literals;

class LevellingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::recordAudioTo(dir_.file("out.raw"));
        audio_ = std::make_unique<SdlAudio>();
        ASSERT_TRUE(audio_->waitUntilOpen(std::chrono::milliseconds(5000)));
        player_ = std::make_unique<SdlMediaPlayer>(*audio_);
        measurer_ = std::make_unique<LoudnessMeasurer>(meter_, store_, log_);
        measurer_->setListener([this](const std::string& path, std::optional<Loudness> l) {
            player_->loudnessMeasured(path, l);
        });
        player_->setLoudnessLookup(
            [this](const std::string& path) { return measurer_->known(path); });
    }

    test::Recording finish() {
        const int rate = audio_->frequency();
        const int channels = audio_->channels();
        measurer_.reset();
        player_.reset();
        audio_.reset();
        return test::Recording::load(dir_.file("out.raw"), rate, channels);
    }

    // Lets this much sound go out; the disk driver may run behind the wall clock.
    void waitForStream(std::chrono::milliseconds amount) {
        const auto until = audio_->streamTime() + amount;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (audio_->streamTime() < until && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(2ms);
        }
        ASSERT_GE(audio_->streamTime(), until);
    }

    double now() const { return std::chrono::duration<double>(audio_->streamTime()).count(); }

    // Plays the file for `seconds` of output; returns when it started, in recording seconds.
    double play(const std::string& path, std::chrono::milliseconds length) {
        player_->setFileName(path);
        player_->open();
        const double start = now();
        player_->play();
        waitForStream(length);
        player_->stop();
        return start;
    }

    test::TempDir dir_;
    Mpg123LoudnessMeter meter_;
    NullLog log_;
    LoudnessStore store_{dir_.path() / "loudness"};
    std::unique_ptr<SdlAudio> audio_;
    std::unique_ptr<SdlMediaPlayer> player_;
    std::unique_ptr<LoudnessMeasurer> measurer_;
};

TEST_F(LevellingTest, QuietMiddleAndLoudTracksPlayAtTheSameLoudness) {
    const double made[] = {-32.0, -20.0, -8.0};
    std::vector<std::string> paths;
    for (const char* name :
         {"1khz-minus32lufs-4s.mp3", "1khz-minus20lufs-4s.mp3", "1khz-minus8lufs-4s.mp3"}) {
        paths.push_back(dir_.file("track" + std::to_string(paths.size()) + ".mp3"));
        ASSERT_TRUE(test::copyTrack(name, paths.back()));
    }
    measurer_->measureTracks(paths);
    measurer_->waitUntilIdle();

    std::vector<double> starts;
    for (const auto& path : paths) starts.push_back(play(path, 2500ms));
    const auto rec = finish();
    double quietest = 0.0;
    double loudest = -100.0;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(made[i]);
        // The stop lands within a buffer of the wanted length: leave the edges out.
        const double lufs = test::integratedLoudness(rec, starts[i] + 0.1, 2.2);
        EXPECT_NEAR(lufs, TrackGain::kTargetLufs, 1.0);
        quietest = std::min(quietest, lufs);
        loudest = std::max(loudest, lufs);
    }
    EXPECT_LE(loudest - quietest, 1.0);
}

TEST_F(LevellingTest, ANeverMeasuredLoudTrackStartsBelowTheTargetAndRisesWithoutAStep) {
    const std::string path = dir_.file("loud.mp3");
    ASSERT_TRUE(test::copyTrack("1khz-minus8lufs-20s.mp3", path));
    // The measure comes from the lowest-priority thread: on a busy machine it may take a
    // while, so the test waits for it rather than for a fixed time.
    std::atomic<double> measuredAt{-1.0};
    measurer_->setListener([&](const std::string& p, std::optional<Loudness> l) {
        measuredAt = now();
        player_->loudnessMeasured(p, l);
    });
    player_->setFileName(path);
    player_->open();
    const double start = now();
    player_->play();
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (measuredAt < 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_GE(measuredAt, 0.0) << "not measured";
    waitForStream(1500ms);  // the move to its level takes a second
    const double end = now();
    player_->stop();
    const auto rec = finish();
    ASSERT_LT(end - start, 19.0) << "the track ended before its level was reached";

    // Never above the target: 400 ms windows, as a listener's "momentary" loudness.
    for (double t = start; t + 0.4 <= end; t += 0.05) {
        EXPECT_LE(test::integratedLoudness(rec, t, 0.4), TrackGain::kTargetLufs + 0.5) << t;
    }
    // No step: the level of neighbouring 20 ms windows (20 periods of the tone) never differs
    // by more than a fraction of a dB, from the first sound to the last.
    double largestStep = 0.0;
    for (double t = start + 0.02; t + 0.04 <= end; t += 0.02) {
        largestStep = std::max(
            largestStep, std::fabs(test::rmsDb(rec, t + 0.02, 0.02) - test::rmsDb(rec, t, 0.02)));
    }
    EXPECT_LT(largestStep, 0.5);
    // It started at the cautious level and ended at the target.
    EXPECT_NEAR(test::integratedLoudness(rec, start + 0.01, 0.4), -8.0 + TrackGain::kCautiousDb,
                1.5);
    EXPECT_NEAR(test::integratedLoudness(rec, end - 0.45, 0.4), TrackGain::kTargetLufs, 1.0);
}

}  // namespace
}  // namespace pokopon
