// The key click on its own channel, against real SDL_mixer writing through SDL's disk driver:
// what it refuses, that it leaves a stopped track where it was, that the voice never lowers
// it and that a changed click file is heard as changed.
#include "playback/AudioAnalysis.h"
#include "playback/AudioDriver.h"
#include "playback/SdlAudio.h"
#include "playback/SdlClickSound.h"
#include "playback/SdlMediaPlayer.h"
#include "playback/SdlMusicDucker.h"
#include "playback/SdlSpeechOutput.h"
#include "playback/TestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

namespace pokopon {
namespace {

using namespace std::chrono_literals;
using test::Burst;
using test::Recording;

class ClickSoundTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::recordAudioTo(dir_.file("out.raw"));
        audio_ = std::make_unique<SdlAudio>();
        ASSERT_TRUE(audio_->waitUntilOpen(std::chrono::milliseconds(5000)));
        ASSERT_EQ(audio_->format(), AUDIO_S16SYS);
        click_ = std::make_unique<SdlClickSound>(*audio_);
    }

    // Closes the device (flushing the file) and reads what was written.
    Recording finish() {
        const int rate = audio_->frequency();
        const int channels = audio_->channels();
        click_.reset();
        player_.reset();
        ducker_.reset();
        speech_.reset();
        audio_.reset();
        return Recording::load(dir_.file("out.raw"), rate, channels);
    }

    // The disk driver may run behind the wall clock: wait for the mixer, not for a time.
    bool waitUntil(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }
    void waitForStream(std::chrono::milliseconds amount) {
        const auto until = audio_->streamTime() + amount;
        ASSERT_TRUE(waitUntil([&] { return audio_->streamTime() >= until; }));
    }

    // The first stretch of recording where this tone is clearly present.
    static Burst toneSpan(const Recording& rec, double frequency) {
        const double step = 0.005;
        double start = -1.0;
        double end = -1.0;
        for (double t = 0.0; t + step <= rec.seconds(); t += step) {
            if (test::toneLevel(rec, t, step * 2, frequency) > 0.1) {
                if (start < 0) start = t;
                end = t + step;
            } else if (start >= 0) {
                break;
            }
        }
        return Burst{start, end};
    }

    test::TempDir dir_;
    std::unique_ptr<SdlAudio> audio_;
    std::unique_ptr<SdlSpeechOutput> speech_;
    std::unique_ptr<SdlMusicDucker> ducker_;
    std::unique_ptr<SdlMediaPlayer> player_;
    std::unique_ptr<SdlClickSound> click_;
};

TEST_F(ClickSoundTest, RefusedFilesThrowAndNothingSounds) {
    ASSERT_TRUE(test::copyTrack("tone-700hz-0.5s.wav", dir_.file("good.wav")));
    const auto wav = test::readBytes(dir_.file("good.wav"));
    test::writeBytes(dir_.file("empty.wav"), {});
    test::writeBytes(dir_.file("text.wav"), {'R', 'I', 'F', 'F', ' ', 'n', 'o', 't', '\n'});
    test::writeBytes(dir_.file("random.wav"), test::randomBytes(20000, 9));
    test::writeBytes(dir_.file("header-only.wav"), {wav.begin(), wav.begin() + 44});
    std::filesystem::create_directory(dir_.file("folder.wav"));

    for (const std::string name :
         {"missing.wav", "folder.wav", "empty.wav", "text.wav", "random.wav", "header-only.wav"}) {
        SCOPED_TRACE(name);
        // A click sounding first: the refused one must not leave it going.
        click_->play(dir_.file("good.wav"));
        ASSERT_TRUE(click_->isPlaying());
        EXPECT_THROW(click_->play(dir_.file(name)), MediaError);
        EXPECT_FALSE(click_->isPlaying());
    }
    EXPECT_THROW(click_->play(""), MediaError);
}

TEST_F(ClickSoundTest, TheFileIsLookedAtOnEveryPlay) {
    const std::string key = dir_.file("key.wav");
    ASSERT_TRUE(test::copyTrack("tone-700hz-0.15s.wav", key));
    click_->play(key);
    ASSERT_TRUE(waitUntil([&] { return !click_->isPlaying(); }));

    // Gone: told at once, although the sound is still in memory.
    std::filesystem::rename(key, dir_.file("away.wav"));
    EXPECT_THROW(click_->play(key), MediaError);
    EXPECT_FALSE(click_->isPlaying());

    // Replaced by another sound of another length: the new one is heard.
    ASSERT_TRUE(test::copyTrack("tone-1100hz-0.25s.wav", key));
    click_->play(key);
    EXPECT_TRUE(click_->isPlaying());
    ASSERT_TRUE(waitUntil([&] { return !click_->isPlaying(); }));
    ASSERT_NO_FATAL_FAILURE(waitForStream(100ms));
    const Recording rec = finish();

    const Burst first = toneSpan(rec, 700);
    const Burst second = toneSpan(rec, 1100);
    ASSERT_GE(first.start, 0.0);
    ASSERT_GE(second.start, first.end);
    EXPECT_NEAR(first.length(), 0.15, 0.03);
    EXPECT_NEAR(second.length(), 0.25, 0.03);
}

// The click is decoded before the first press, whether the device is opening, open or
// closed after a quiet spell when it is prepared; only the file as it was then counts.
TEST_F(ClickSoundTest, APreparedClickIsReadyBeforeThePress) {
    const std::string key = dir_.file("key.wav");
    const std::string other = dir_.file("other.wav");
    ASSERT_TRUE(test::copyTrack("tone-700hz-0.15s.wav", key));
    ASSERT_TRUE(test::copyTrack("tone-1100hz-0.25s.wav", other));
    NullLog log;
    AudioDevicePolicy::Timing timing;
    timing.quietSpell = 200ms;
    click_.reset();
    audio_.reset();
    audio_ = std::make_unique<SdlAudio>(log, timing);
    click_ = std::make_unique<SdlClickSound>(*audio_);

    click_->prepare(key);  // the device is opening or has just opened
    EXPECT_TRUE(waitUntil([&] { return click_->isReady(key); }));

    ASSERT_TRUE(audio_->waitUntilOpen(5000ms));
    click_->prepare(other);  // open: decoded in place of the other
    EXPECT_TRUE(waitUntil([&] { return click_->isReady(other); }));
    EXPECT_FALSE(click_->isReady(key));

    ASSERT_TRUE(waitUntil([&] { return !audio_->isOpen(); }));
    click_->prepare(key);  // closed: decoded when it opens again
    audio_->wake();
    EXPECT_TRUE(waitUntil([&] { return click_->isReady(key); }));

    // Changed since: no longer ready, and the press plays what the file holds now.
    ASSERT_TRUE(test::copyTrack("tone-1100hz-0.25s.wav", key));
    EXPECT_FALSE(click_->isReady(key));
    click_->play(key);
    EXPECT_TRUE(waitUntil([&] { return click_->isReady(key); }));

    // A file it cannot use is left to the press to report.
    EXPECT_NO_THROW(click_->prepare(dir_.file("missing.wav")));
    EXPECT_THROW(click_->play(dir_.file("missing.wav")), MediaError);
}

TEST_F(ClickSoundTest, StopSilencesTheClick) {
    ASSERT_TRUE(test::copyTrack("tone-700hz-2s.wav", dir_.file("long-click.wav")));
    click_->play(dir_.file("long-click.wav"));
    ASSERT_NO_FATAL_FAILURE(waitForStream(200ms));
    click_->stop();
    EXPECT_FALSE(click_->isPlaying());
    ASSERT_NO_FATAL_FAILURE(waitForStream(300ms));
    const Recording rec = finish();
    EXPECT_LT(toneSpan(rec, 700).length(), 0.5);
}

// The track stays open at its place under the click, and plays on from there afterwards.
TEST_F(ClickSoundTest, AClickLeavesAStoppedTrackWhereItWas) {
    ASSERT_TRUE(test::copyTrack("tone-440hz-3s.wav", dir_.file("track.wav")));
    ASSERT_TRUE(test::copyTrack("tone-1300hz-0.1s.wav", dir_.file("key.wav")));
    player_ = std::make_unique<SdlMediaPlayer>(*audio_);
    player_->setFileName(dir_.file("track.wav"));
    player_->open();
    player_->play();
    ASSERT_TRUE(waitUntil([&] { return player_->position() > 0.5; }));
    player_->stop();
    const double stoppedAt = player_->position();

    click_->play(dir_.file("key.wav"));
    EXPECT_TRUE(click_->isPlaying());
    EXPECT_FALSE(player_->isPlaying());
    ASSERT_TRUE(waitUntil([&] { return !click_->isPlaying(); }));
    EXPECT_TRUE(player_->isOpen());
    EXPECT_NEAR(player_->position(), stoppedAt, 0.03);

    player_->play();
    EXPECT_TRUE(player_->isPlaying());
    EXPECT_GE(player_->position(), stoppedAt - 0.01);
    EXPECT_LT(player_->position(), stoppedAt + 0.2);
}

TEST_F(ClickSoundTest, TheVoiceNeverLowersTheClick) {
    ASSERT_TRUE(test::copyTrack("tone-300hz-3s.wav", dir_.file("track.wav")));
    ASSERT_TRUE(test::copyTrack("tone-700hz-0.4s.wav", dir_.file("key.wav")));
    speech_ = std::make_unique<SdlSpeechOutput>(*audio_);
    ducker_ = std::make_unique<SdlMusicDucker>(*audio_, *speech_);
    player_ = std::make_unique<SdlMediaPlayer>(*audio_, ducker_.get());
    player_->setFileName(dir_.file("track.wav"));
    player_->open();
    player_->play();
    speech_->play(test::sine(1.0, 1500, 48000), 48000);
    ASSERT_NO_FATAL_FAILURE(waitForStream(200ms));
    click_->play(dir_.file("key.wav"));
    ASSERT_NO_FATAL_FAILURE(waitForStream(600ms));
    const Recording rec = finish();

    const Burst click = toneSpan(rec, 700);
    ASSERT_GT(click.length(), 0.3);
    EXPECT_NEAR(test::toneLevel(rec, click.start + 0.05, 0.2, 700), 0.3, 0.03);
}

// The music is decoded on a thread of its own into a ring that the audio callback only reads:
// a slow disk under the track holds up neither the click nor the voice, and while the reader
// keeps up the ring never runs dry. Times are read on the output's own clock.
TEST_F(ClickSoundTest, ASlowMusicReaderHoldsUpNeitherTheClickNorTheVoice) {
    struct Case {
        std::chrono::milliseconds readDelay;  // before each block of about 21 ms
        bool keepsUp;
    };
    for (const Case c : {Case{5ms, true}, Case{150ms, false}}) {
        SCOPED_TRACE(c.readDelay.count());
        if (!audio_) SetUp();  // each case records afresh
        ASSERT_TRUE(test::copyTrack("tone-300hz-4s.wav", dir_.file("track.wav")));
        ASSERT_TRUE(test::copyTrack("tone-1300hz-0.2s.wav", dir_.file("key.wav")));
        speech_ = std::make_unique<SdlSpeechOutput>(*audio_);
        player_ = std::make_unique<SdlMediaPlayer>(*audio_);
        player_->setReadDelayForTests(c.readDelay);
        player_->setFileName(dir_.file("track.wav"));
        player_->open();
        player_->play();
        ASSERT_NO_FATAL_FAILURE(waitForStream(1000ms));
        const double clickAsked = std::chrono::duration<double>(audio_->streamTime()).count();
        click_->play(dir_.file("key.wav"));
        ASSERT_NO_FATAL_FAILURE(waitForStream(400ms));
        const double voiceAsked = std::chrono::duration<double>(audio_->streamTime()).count();
        speech_->play(test::sine(0.3, 1700, 48000), 48000);
        ASSERT_NO_FATAL_FAILURE(waitForStream(500ms));
        const auto underruns = player_->underruns();
        const Recording rec = finish();

        // Within a buffer or two of being asked, on the stream's clock.
        EXPECT_NEAR(toneSpan(rec, 1300).start, clickAsked, 0.05);
        EXPECT_NEAR(toneSpan(rec, 1700).start, voiceAsked, 0.05);
        if (c.keepsUp) {
            EXPECT_EQ(underruns, 0U);
            // At the cautious gain of a track not yet measured.
            EXPECT_GT(test::toneLevel(rec, clickAsked + 0.5, 0.3, 300), 0.04)
                << "the track goes on";
        } else {
            EXPECT_GT(underruns, 0U) << "a reader this slow cannot keep the ring filled";
        }
    }
}

}  // namespace
}  // namespace pokopon
