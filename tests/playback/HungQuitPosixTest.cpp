// Quitting while the sound server hangs in the device's open: the program's sound objects are
// torn down in about a second, and the engine's thread, stuck in SDL, is left behind for the
// process's end. The open is held for real, as in HungDeviceTest: SDL's disk driver writes
// into a named pipe that nobody opens for reading. A test program of its own, since the
// thread left behind keeps SDL's audio for the rest of the process. (Linux only: no pipe.)
#include "HungDevicePosix.h"
#include "playback/SdlAudio.h"
#include "playback/SdlBeeper.h"
#include "playback/SdlClickSound.h"
#include "playback/SdlMediaPlayer.h"
#include "playback/SdlMusicDucker.h"
#include "playback/SdlSpeechOutput.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace pokopon {
namespace {

using namespace std::chrono_literals;

class CountingLog : public Log {
  public:
    void line(std::string_view text) override { last = std::string(text); }
    std::string last;
};

TEST(HungQuitTest, QuittingDoesNotWaitForAnOpenThatNeverReturns) {
    test::TempDir dir;
    test::hangNextDeviceOpen(dir);
    if (::testing::Test::HasFailure()) return;

    static CountingLog log;  // outlives the thread left behind
    std::chrono::steady_clock::time_point quitAt;
    {
        // Built and torn down in the player's order.
        SdlAudio audio(log);  // its thread now waits inside the device's open, for good
        SdlSpeechOutput speech(audio);
        SdlMusicDucker ducker(audio, speech);
        SdlMediaPlayer player(audio, &ducker);
        SdlClickSound click(audio);
        SdlBeeper beeper(audio);
        player.setFileName(dir.file("a.mp3"));
        player.open();
        player.play();
        click.play(dir.file("key.wav"));
        speech.play(test::sine(0.1, 440, 48000), 48000);
        beeper.beep();
        EXPECT_FALSE(audio.isOpen());
        quitAt = std::chrono::steady_clock::now();
    }
    const auto took = std::chrono::steady_clock::now() - quitAt;
    // The bound is a second from the open's start; far more is a tear-down that waited for
    // the open (which would never end: the test's time-out would catch that).
    EXPECT_LT(took, 5s);
    EXPECT_NE(log.last.find("did not answer"), std::string::npos) << log.last;
}

}  // namespace
}  // namespace pokopon
