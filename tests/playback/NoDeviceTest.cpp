// Without any sound device the program still runs: media fails cleanly, the rest is silent.
#include "playback/SdlAudio.h"
#include "playback/SdlBeeper.h"
#include "playback/SdlClickSound.h"
#include "playback/SdlMediaPlayer.h"
#include "playback/SdlSpeechOutput.h"
#include "playback/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace pokopon {
namespace {

TEST(NoDeviceTest, MediaAndClickThrowBeepAndSpeechDoNothing) {
    test::TempDir dir;
    ASSERT_TRUE(test::makeToneWav(dir.file("a.wav"), 0.2, 440));
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);

    SdlAudio audio;
    EXPECT_FALSE(audio.available());
    EXPECT_NE(audio.error().find("no audio device"), std::string::npos) << audio.error();

    SdlMediaPlayer player(audio);
    player.setFileName(dir.file("a.wav"));
    try {
        player.open();
        ADD_FAILURE() << "open() succeeded without a device";
    } catch (const MediaError& e) {
        EXPECT_NE(std::string(e.what()).find("no audio device"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(player.isOpen());
    EXPECT_THROW(player.play(), MediaError);
    EXPECT_THROW(player.stop(), MediaError);
    EXPECT_FALSE(player.isPlaying());

    SdlClickSound click(audio);
    EXPECT_THROW(click.play(dir.file("a.wav")), MediaError);
    EXPECT_FALSE(click.isPlaying());
    click.stop();

    SdlBeeper beeper(audio);
    beeper.beep();
    beeper.beep();
    SdlSpeechOutput speech(audio);
    speech.play(test::sine(0.1, 440, 48000), 48000);
    EXPECT_FALSE(speech.isSpeaking());
    speech.stop();
}

TEST(NoDeviceTest, ADeviceCanBeOpenedAfterAFailedAttempt) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    { SdlAudio missing; }
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SdlAudio audio;
    EXPECT_TRUE(audio.available()) << audio.error();
}

}  // namespace
}  // namespace pokopon
