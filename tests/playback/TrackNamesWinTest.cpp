// A track whose name lies outside Shift-JIS and outside the ANSI code page is opened by its
// UTF-16 name, decoded by libmpg123 from the opened file, measured and played, as on Linux.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/FileBytes.h"
#include "base/Utf8Path.h"
#include "playback/AudioAnalysis.h"
#include "playback/AudioDriver.h"
#include "playback/Mpg123Decoder.h"
#include "playback/Mpg123LoudnessMeter.h"
#include "playback/SdlAudio.h"
#include "playback/SdlMediaPlayer.h"
#include "playback/TestFiles.h"
#include "playback/TrackGain.h"

namespace pokopon {
namespace {

using namespace std::chrono_literals;

// Korean and a musical sign have no Shift-JIS code; the accents none in code page 932.
constexpr const char* kName = "노래 ♫ Ünïcødé.mp3";
// Two seconds of a stereo 1 kHz tone at -20 LUFS.
constexpr const char* kTone = "1khz-minus20lufs-2s.mp3";

TEST(TrackNamesWin, ATrackNamedOutsideShiftJisIsDecodedAndMeasured) {
    test::TempDir tmp;
    const std::string name = tmp.file(kName);
    ASSERT_TRUE(test::copyTrack(kTone, name));

    std::string whyNot;
    auto file = InputFile::open(name, &whyNot);
    ASSERT_TRUE(file) << whyNot;
    Mpg123Decoder decoder;
    ASSERT_TRUE(decoder.open(std::move(*file), whyNot)) << whyNot;
    EXPECT_EQ(decoder.rate(), 44100);
    EXPECT_EQ(decoder.channels(), 2);
    std::vector<float> samples(4096 * 2);
    std::size_t frames = 0;
    float peak = 0;
    for (std::size_t n; (n = decoder.read(samples.data(), 4096)) > 0; frames += n) {
        for (std::size_t i = 0; i < 2 * n; ++i) peak = std::max(peak, std::abs(samples[i]));
    }
    EXPECT_NEAR(static_cast<double>(frames) / 44100, 2.0, 0.1);
    EXPECT_GT(peak, 0.05f) << "audible";
    ASSERT_TRUE(decoder.rewind());
    EXPECT_GT(decoder.read(samples.data(), 4096), 0u) << "from the start again";

    std::atomic<bool> cancel{false};
    const auto loudness = Mpg123LoudnessMeter().measure(name, cancel, whyNot);
    ASSERT_TRUE(loudness) << whyNot;
    EXPECT_NEAR(loudness->integratedLufs, -20.0, 1.5);
}

// Through the media player, as a key plays it: SDL's disk driver records what is heard.
TEST(TrackNamesWin, ATrackNamedOutsideShiftJisIsHeardWholeAtItsLevel) {
    test::TempDir tmp;
    const std::string name = tmp.file(kName);
    ASSERT_TRUE(test::copyTrack(kTone, name));
    std::atomic<bool> cancel{false};
    std::string whyNot;
    const auto loudness = Mpg123LoudnessMeter().measure(name, cancel, whyNot);
    ASSERT_TRUE(loudness) << whyNot;

    test::recordAudioTo(tmp.file("out.raw"));
    auto audio = std::make_unique<SdlAudio>();
    ASSERT_TRUE(audio->waitUntilOpen(5000ms));
    auto player = std::make_unique<SdlMediaPlayer>(*audio);
    std::vector<std::string> looked;
    player->setLoudnessLookup([&](const std::string& path) {
        looked.push_back(path);
        return std::optional<Loudness>(loudness);
    });
    player->setFileName(name);
    ASSERT_NO_THROW(player->open());
    EXPECT_EQ(looked, std::vector<std::string>{name}) << "looked up by its own name";
    player->play();
    ASSERT_TRUE(player->isPlaying());
    // The disk driver may run behind the wall clock: wait for the track's end, not for a time.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (player->isPlaying() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_FALSE(player->isPlaying()) << "it played to its end";
    const auto until = audio->streamTime() + 200ms;  // the last buffers reach the file
    while (audio->streamTime() < until && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    const int rate = audio->frequency();
    const int channels = audio->channels();
    player.reset();
    audio.reset();
    const auto rec = test::Recording::load(tmp.file("out.raw"), rate, channels);

    const auto bursts = test::findBursts(rec);
    ASSERT_EQ(bursts.size(), 1u);
    EXPECT_NEAR(bursts[0].length(), 2.0, 0.1);
    const double middle = bursts[0].start + 0.5;
    EXPECT_NEAR(test::zeroCrossingFrequency(rec, middle, 1.0), 1000.0, 10.0);
    EXPECT_NEAR(test::integratedLoudness(rec, middle, 1.0), TrackGain::kTargetLufs, 1.0);
}

}  // namespace
}  // namespace pokopon
