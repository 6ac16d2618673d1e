// What beeps, speech and music really sound like: SDL's disk driver writes the mixed output
// to a raw file (in real time) which the tests then analyse.
#include "playback/AudioAnalysis.h"
#include "playback/AudioDriver.h"
#include "playback/SdlAudio.h"
#include "playback/SdlBeeper.h"
#include "playback/SdlMediaPlayer.h"
#include "playback/SdlMusicDucker.h"
#include "playback/SdlSpeechOutput.h"
#include "playback/TestFiles.h"
#include "playback/TrackGain.h"

#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>

namespace pokopon {
namespace {

using namespace std::chrono_literals;
using test::Burst;
using test::Recording;

class DiskOutputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::recordAudioTo(dir_.file("out.raw"));
        audio_ = std::make_unique<SdlAudio>();
        ASSERT_TRUE(audio_->waitUntilOpen(5000ms));
        ASSERT_EQ(audio_->format(), AUDIO_S16SYS);
        rate_ = audio_->frequency();
        channels_ = audio_->channels();
    }

    // Closes the device (flushing the file) and reads what was written.
    Recording finish() {
        beeper_.reset();
        player_.reset();
        ducker_.reset();
        speech_.reset();
        audio_.reset();
        return Recording::load(dir_.file("out.raw"), rate_, channels_);
    }

    // Under load the driver may lag the wall clock: wait for the mixer, not for a time.
    // How many channels play, asked on the sound engine's thread (the only one that may ask
    // the mixer) after the work given before; -1 when it does not answer.
    int channelsPlaying() {
        auto asked = std::make_shared<std::promise<int>>();
        auto answer = asked->get_future();
        audio_->run(this, [asked] { asked->set_value(Mix_Playing(-1)); });
        return answer.wait_for(5s) == std::future_status::ready ? answer.get() : -1;
    }

    void waitUntilChannelsAreQuiet() {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (channelsPlaying() != 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
        }
        EXPECT_EQ(channelsPlaying(), 0);
        waitForStream(100ms);  // the last mixed buffers reach the file
    }

    // Lets this much sound go out; the disk driver may run behind the wall clock.
    void waitForStream(std::chrono::milliseconds amount) {
        const auto until = audio_->streamTime() + amount;
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (audio_->streamTime() < until && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(2ms);
        }
        ASSERT_GE(audio_->streamTime(), until);
    }

    // The test tones count as measured at the target, so they play as they were made.
    void levelAsMade() {
        player_->setLoudnessLookup([](const std::string&) {
            return std::optional<Loudness>(Loudness{TrackGain::kTargetLufs, -10.0});
        });
    }

    // Speech output, a ducker and a media player that tells it what it plays.
    void makeDucked() {
        speech_ = std::make_unique<SdlSpeechOutput>(*audio_);
        ducker_ = std::make_unique<SdlMusicDucker>(*audio_, *speech_);
        player_ = std::make_unique<SdlMediaPlayer>(*audio_, ducker_.get());
        levelAsMade();
    }

    // A long pure tone playing as a track, with the voice able to lower it.
    void playDuckedTrack(int frequency) {
        ASSERT_TRUE(test::copyTrack("tone-" + std::to_string(frequency) + "hz-4s.wav",
                                    dir_.file("track.wav")));
        makeDucked();
        player_->setFileName(dir_.file("track.wav"));
        player_->open();
        player_->play();
    }

    static std::string describe(const std::vector<Burst>& bursts) {
        std::string text;
        for (const auto& b : bursts) {
            text += "[" + std::to_string(b.start) + ", " + std::to_string(b.end) + "] ";
        }
        return text;
    }

    test::TempDir dir_;
    std::unique_ptr<SdlAudio> audio_;
    std::unique_ptr<SdlBeeper> beeper_;
    std::unique_ptr<SdlSpeechOutput> speech_;
    std::unique_ptr<SdlMusicDucker> ducker_;
    std::unique_ptr<SdlMediaPlayer> player_;
    int rate_ = 0;
    int channels_ = 0;
};

class BeepCountTest : public DiskOutputTest, public ::testing::WithParamInterface<int> {};

TEST_P(BeepCountTest, BeepsInARowAreHeardOneAfterTheOther) {
    const int count = GetParam();
    beeper_ = std::make_unique<SdlBeeper>(*audio_);
    // Asking never waits for a beep to be heard: by the output's own clock, less than one
    // beep's length passes while all of them are asked for.
    const auto before = audio_->streamTime();
    for (int i = 0; i < count; ++i) beeper_->beep();
    EXPECT_LT(audio_->streamTime() - before, SdlBeeper::kLength);
    waitUntilChannelsAreQuiet();
    const Recording rec = finish();

    const auto bursts = test::findBursts(rec);
    ASSERT_EQ(bursts.size(), static_cast<std::size_t>(count)) << describe(bursts);
    for (std::size_t i = 0; i < bursts.size(); ++i) {
        EXPECT_NEAR(bursts[i].length(), 0.12, 0.03) << describe(bursts);
        EXPECT_NEAR(test::zeroCrossingFrequency(rec, bursts[i].start + 0.02, 0.08),
                    SdlBeeper::kFrequencyHz, 30);
        if (i > 0) {
            EXPECT_GT(bursts[i].start - bursts[i - 1].end, 0.025) << describe(bursts);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Counts, BeepCountTest, ::testing::Values(1, 2, 3));

TEST_F(DiskOutputTest, HammeredBeepsAreCappedNotStacked) {
    beeper_ = std::make_unique<SdlBeeper>(*audio_);
    for (int i = 0; i < 30; ++i) beeper_->beep();
    waitUntilChannelsAreQuiet();
    const auto bursts = test::findBursts(finish());

    const auto period = SdlBeeper::kLength + SdlBeeper::kGap;
    const auto expected = static_cast<std::size_t>(1 + SdlBeeper::kMaxDelay / period);
    ASSERT_EQ(bursts.size(), expected) << describe(bursts);
    for (const auto& b : bursts) EXPECT_NEAR(b.length(), 0.12, 0.03) << describe(bursts);
}

TEST_F(DiskOutputTest, SpeechAt48kHzComesOutAtItsPitchAndStopSilencesIt) {
    speech_ = std::make_unique<SdlSpeechOutput>(*audio_);
    speech_->play(test::sine(1.0, 440, 48000), 48000);
    EXPECT_TRUE(speech_->isSpeaking());
    waitForStream(300ms);
    speech_->stop();
    EXPECT_FALSE(speech_->isSpeaking());
    waitForStream(300ms);
    const Recording rec = finish();

    const auto bursts = test::findBursts(rec);
    ASSERT_EQ(bursts.size(), 1u) << describe(bursts);
    // Cut short by stop(): far less than the second of samples.
    EXPECT_NEAR(bursts[0].length(), 0.3, 0.06) << describe(bursts);
    // Played at the wrong rate it would come out at 480 or 403 Hz.
    EXPECT_NEAR(test::zeroCrossingFrequency(rec, bursts[0].start + 0.02, 0.12), 440, 6);
}

TEST_F(DiskOutputTest, SpeechReplacesTheSpeechBeforeIt) {
    speech_ = std::make_unique<SdlSpeechOutput>(*audio_);
    speech_->play(test::sine(1.0, 440, 22050), 22050);
    waitForStream(250ms);
    speech_->play(test::sine(0.3, 660, 16000), 16000);
    waitForStream(400ms);
    EXPECT_FALSE(speech_->isSpeaking());
    const Recording rec = finish();

    const auto bursts = test::findBursts(rec);
    ASSERT_EQ(bursts.size(), 1u) << describe(bursts);
    EXPECT_NEAR(bursts[0].length(), 0.55, 0.08) << describe(bursts);
    const double tail = bursts[0].end - 0.2;
    EXPECT_GT(test::toneLevel(rec, tail, 0.15, 660), 0.2);
    EXPECT_LT(test::toneLevel(rec, tail, 0.15, 440), 0.02);  // the first is gone, not mixed
    EXPECT_GT(test::toneLevel(rec, bursts[0].start + 0.05, 0.1, 440), 0.2);
}

TEST_F(DiskOutputTest, MusicBeepAndSpeechSoundTogether) {
    ASSERT_TRUE(test::copyTrack("tone-300hz-1s.wav", dir_.file("music.wav")));
    player_ = std::make_unique<SdlMediaPlayer>(*audio_);
    levelAsMade();
    speech_ = std::make_unique<SdlSpeechOutput>(*audio_);
    beeper_ = std::make_unique<SdlBeeper>(*audio_);
    player_->setFileName(dir_.file("music.wav"));
    player_->open();
    player_->play();
    speech_->play(test::sine(0.5, 440, 48000), 48000);
    beeper_->beep();
    waitForStream(300ms);
    EXPECT_TRUE(player_->isPlaying());
    const Recording rec = finish();

    const auto bursts = test::findBursts(rec);
    ASSERT_FALSE(bursts.empty());
    const double from = bursts[0].start + 0.03;
    for (double frequency : {300.0, 440.0, double(SdlBeeper::kFrequencyHz)}) {
        EXPECT_GT(test::toneLevel(rec, from, 0.08, frequency), 0.1) << frequency;
    }
    EXPECT_LT(test::toneLevel(rec, from, 0.08, 1500), 0.02);
}

// Where a tone sounds in the recording: the first and last 10 ms window with it.
Burst toneSpan(const Recording& rec, double frequency, double level = 0.1) {
    Burst span{-1, -1};
    for (double t = 0; t + 0.01 <= rec.seconds(); t += 0.01) {
        if (test::toneLevel(rec, t, 0.01, frequency) > level) {
            if (span.start < 0) span.start = t;
            span.end = t + 0.01;
        }
    }
    return span;
}

double db(double level, double reference) {
    return 20 * std::log10(level / reference);
}

TEST_F(DiskOutputTest, TrackIsLoweredWhileTheVoiceSpeaksAndComesBackAfter) {
    ASSERT_NO_FATAL_FAILURE(playDuckedTrack(300));
    waitForStream(500ms);
    speech_->play(test::sine(0.6, 1500, 48000), 48000);
    waitForStream(1300ms);
    EXPECT_TRUE(player_->isPlaying());  // lowered, never stopped
    const Recording rec = finish();

    const Burst voice = toneSpan(rec, 1500);
    ASSERT_GT(voice.start, 0.3);
    ASSERT_NEAR(voice.length(), 0.6, 0.03);
    const double before = test::toneLevel(rec, voice.start - 0.25, 0.2, 300);
    ASSERT_GT(before, 0.2);
    // Down within 30 ms of the first speech sample (one buffer to notice, one to apply),
    // and held down for as long as the voice speaks.
    EXPECT_LT(db(test::toneLevel(rec, voice.start + 0.03, 0.02, 300), before), -10.0);
    EXPECT_LT(db(test::toneLevel(rec, voice.start + 0.1, voice.length() - 0.15, 300), before),
              -10.0);
    // Back to its level 300 ms after the voice ends, and not back all at once.
    EXPECT_NEAR(db(test::toneLevel(rec, voice.end + 0.3, 0.1, 300), before), 0.0, 2.0);
    EXPECT_LT(db(test::toneLevel(rec, voice.end + 0.04, 0.03, 300), before), -6.0);
}

TEST_F(DiskOutputTest, TrackStaysDownThroughThePauseBeforeTheRestOfAnUtterance) {
    ASSERT_NO_FATAL_FAILURE(playDuckedTrack(300));
    waitForStream(400ms);
    // A number, then a pause as long as a release, then the rest handed over before the
    // pause is out.
    auto number = test::sine(0.2, 1500, 48000);
    number.resize(number.size() + 48000 * 3 / 10, 0);
    speech_->playFirstPart(number, 48000);
    waitForStream(450ms);
    speech_->play(test::sine(0.2, 1500, 48000), 48000);
    waitForStream(800ms);
    const Recording rec = finish();

    const Burst voice = toneSpan(rec, 1500);
    ASSERT_NEAR(voice.length(), 0.65, 0.05);
    const double before = test::toneLevel(rec, voice.start - 0.25, 0.2, 300);
    for (double t = voice.start + 0.04; t < voice.end - 0.03; t += 0.02) {
        SCOPED_TRACE(t - voice.start);
        EXPECT_LT(db(test::toneLevel(rec, t, 0.02, 300), before), -10.0);
    }
}

TEST_F(DiskOutputTest, AShortSoundOnTheSamePlayerKeepsItsLevelUnderTheVoice) {
    ASSERT_TRUE(test::copyTrack("tone-700hz-0.4s.wav", dir_.file("click.wav")));
    makeDucked();
    speech_->play(test::sine(1.0, 1500, 48000), 48000);
    waitForStream(200ms);
    player_->setFileName(dir_.file("click.wav"));
    player_->open();
    player_->play();
    waitForStream(600ms);
    const Recording rec = finish();

    const Burst click = toneSpan(rec, 700);
    ASSERT_GT(click.length(), 0.3);
    EXPECT_NEAR(test::toneLevel(rec, click.start + 0.05, 0.2, 700), 0.3, 0.03);
}

TEST_F(DiskOutputTest, SpeechFromAnotherThreadWhileTheUiUsesTheOthers) {
    ASSERT_TRUE(test::copyTrack("tone-300hz-0.5s.wav", dir_.file("music.wav")));
    player_ = std::make_unique<SdlMediaPlayer>(*audio_);
    levelAsMade();
    speech_ = std::make_unique<SdlSpeechOutput>(*audio_);
    beeper_ = std::make_unique<SdlBeeper>(*audio_);
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; !done; ++i) {
            speech_->play(test::sine(0.05, 440 + i % 7 * 10, 48000), 48000);
            if (i % 3 == 0) speech_->stop();
            std::this_thread::sleep_for(1ms);
        }
    });
    for (int i = 0; i < 40; ++i) {
        player_->setFileName(dir_.file("music.wav"));
        player_->open();
        player_->play();
        if (i % 4 == 0) beeper_->beep();
        std::this_thread::sleep_for(10ms);
        player_->stop();
    }
    done = true;
    worker.join();
    speech_->stop();
    EXPECT_FALSE(speech_->isSpeaking());
}

}  // namespace
}  // namespace pokopon
