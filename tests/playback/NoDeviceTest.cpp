// Without any sound device the program runs as with one: the keys' state changes, nothing
// is heard, and the sound comes when a device appears.
#include "playback/AudioDriver.h"
#include "playback/SdlAudio.h"
#include "playback/SdlBeeper.h"
#include "playback/SdlClickSound.h"
#include "playback/SdlMediaPlayer.h"
#include "playback/SdlSpeechOutput.h"
#include "playback/TestFiles.h"

#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pokopon {
namespace {

using namespace std::chrono_literals;

class RecordingLog : public Log {
  public:
    void line(std::string_view text) override {
        std::lock_guard lock(mutex_);
        lines_.emplace_back(text);
    }
    std::vector<std::string> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

  private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TEST(NoDeviceTest, KeysActAsWithSoundAndTheSoundComesWithTheDevice) {
    test::TempDir dir;
    // mp3, as the tracks are: SDL_mixer 2.6 reports a wav's position without its seeks.
    ASSERT_TRUE(test::copyTrack("tone-440hz-4s.mp3", dir.file("a.mp3")));
    test::writeBytes(dir.file("text.mp3"), {'n', 'o', 't', ' ', 'm', 'p', '3', '\n'});
    test::useAudioDriver("no-such-driver");

    RecordingLog log;
    SdlAudio audio(log);
    SdlSpeechOutput speech(audio);
    SdlBeeper beeper(audio);
    SdlMediaPlayer player(audio);
    ASSERT_TRUE(eventually([&] { return !log.lines().empty(); }, 2000ms));
    EXPECT_FALSE(audio.isOpen());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].rfind("no audio device: ", 0), 0u) << log.lines()[0];

    // The click: a missing file is refused, a present one "plays" unheard.
    SdlClickSound click(audio);
    EXPECT_THROW(click.play(dir.file("missing.wav")), MediaError);
    ASSERT_TRUE(test::copyTrack("tone-1000hz-0.05s.wav", dir.file("click.wav")));
    click.play(dir.file("click.wav"));
    EXPECT_FALSE(click.isPlaying());

    // The file is checked without the device: a broken one is still refused...
    player.setFileName(dir.file("text.mp3"));
    EXPECT_THROW(player.open(), MediaError);
    // ...a good one opens and "plays", and pausing it is remembered.
    player.setFileName(dir.file("a.mp3"));
    player.open();
    player.play();
    EXPECT_TRUE(player.isPlaying());
    beeper.beep();
    speech.play(test::sine(0.1, 440, 48000), 48000);
    EXPECT_FALSE(speech.isSpeaking());
    // That none of these waits for a device is HungDeviceTest's (an open that hangs).
    std::this_thread::sleep_for(300ms);
    player.stop();
    EXPECT_FALSE(player.isPlaying());
    const double pausedAt = player.position();

    // A device appears; the next sound finds it, and the paused track goes on from its place.
    test::useAudioDriver("dummy");
    player.play();
    ASSERT_TRUE(audio.waitUntilOpen(3000ms));
    EXPECT_TRUE(player.isPlaying());
    ASSERT_TRUE(eventually([&] { return player.position() > pausedAt + 0.1; }, 2000ms));
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find("sound is on"), std::string::npos) << lines[1];
}

// The click is decoded by SDL alone, on the pressing thread: a file SDL cannot read is
// refused by the press itself, with or without a device, and never left to the log later.
TEST(NoDeviceTest, AClickFileSdlRefusesIsReportedByThePressWithoutADevice) {
    test::TempDir dir;
    const std::string click = dir.file("key.wav");
    test::writeBytes(click, {'n', 'o', 't', ' ', 'w', 'a', 'v', '\n'});
    test::useAudioDriver("no-such-driver");
    AudioDevicePolicy::Timing timing;
    timing.retryPeriod = 20ms;

    RecordingLog log;
    SdlAudio audio(log, timing);
    SdlClickSound clickSound(audio);
    ASSERT_TRUE(eventually([&] { return !log.lines().empty(); }, 2000ms));
    try {
        clickSound.play(click);
        ADD_FAILURE() << "a broken click file was not refused";
    } catch (const MediaError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("cannot open " + click + ": ", 0), 0u) << e.what();
    }
    EXPECT_FALSE(clickSound.isPlaying());

    // Mended: it plays once a device is there, and nothing is logged about the click.
    ASSERT_TRUE(test::copyTrack("tone-1000hz-0.05s.wav", click));
    test::useAudioDriver("dummy");
    clickSound.play(click);
    ASSERT_TRUE(audio.waitUntilOpen(3000ms));
    ASSERT_TRUE(eventually([&] { return !clickSound.isPlaying(); }, 3000ms));
    const auto lines = log.lines();
    EXPECT_EQ(lines.size(), 2u);
    EXPECT_NE(lines.back().find("sound is on"), std::string::npos) << lines.back();
}

TEST(NoDeviceTest, WithoutSoundNothingPollsForADevice) {
    test::useAudioDriver("no-such-driver");
    AudioDevicePolicy::Timing timing;
    timing.retryPeriod = 20ms;
    timing.requestHold = 100ms;
    NullLog log;
    SdlAudio audio(log, timing);
    SdlBeeper beeper(audio);
    beeper.beep();
    std::this_thread::sleep_for(300ms);
    // The start, the beep and a few retries while the beep was wanted; then none.
    const int attempts = audio.openAttempts();
    EXPECT_GE(attempts, 2);
    EXPECT_LE(attempts, 12);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(audio.openAttempts(), attempts);
}

}  // namespace
}  // namespace pokopon
