// A sound server that stops answering while the device is being opened must not stop the
// keys: every sound asked for meanwhile returns at once. The device's open is held for real:
// SDL's disk driver writes into a named pipe, and opening a pipe for writing waits until
// someone opens it for reading. (Windows has no such pipe: Linux only.)
#include "HungDevicePosix.h"
#include "playback/SdlAudio.h"
#include "playback/SdlBeeper.h"
#include "playback/SdlClickSound.h"
#include "playback/SdlMediaPlayer.h"
#include "playback/SdlSpeechOutput.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace pokopon {
namespace {

using namespace std::chrono_literals;

TEST(HungDeviceTest, SoundsAskedForWhileTheOpenHangsNeverWaitForIt) {
    test::TempDir dir;
    const std::string pipe = test::hangNextDeviceOpen(dir);
    if (::testing::Test::HasFailure()) return;

    NullLog log;
    SdlAudio audio(log);  // its thread now waits inside the device's open
    SdlSpeechOutput speech(audio);
    SdlBeeper beeper(audio);
    SdlClickSound click(audio);
    SdlMediaPlayer player(audio);

    // Lets the device's open finish when the sounds have been asked for, or, should one of
    // them wait for the open, after a while (a guard against a hang, not a time limit).
    std::mutex mutex;
    std::condition_variable asked;
    bool allAsked = false;
    std::atomic<bool> releasedFirst{false};
    int reader = -1;
    std::thread release([&] {
        std::unique_lock lock(mutex);
        if (!asked.wait_for(lock, 10s, [&] { return allAsked; })) releasedFirst = true;
        reader = ::open(pipe.c_str(), O_RDONLY);
    });

    player.setFileName(dir.file("a.mp3"));
    player.open();
    player.play();
    beeper.beep();
    click.play(dir.file("key.wav"));
    speech.play(test::sine(0.1, 440, 48000), 48000);
    const bool playing = player.isPlaying();
    const bool open = audio.isOpen();
    {
        std::lock_guard lock(mutex);
        allAsked = true;
    }
    asked.notify_all();
    release.join();

    EXPECT_FALSE(releasedFirst) << "a sound waited for the device's open";
    EXPECT_TRUE(playing);
    EXPECT_FALSE(open);
    // Once the open is done the track is heard: the reader end is drained until then.
    ASSERT_GE(reader, 0);
    ASSERT_TRUE(audio.waitUntilOpen(5000ms));
    char buffer[4096];
    while (audio.streamTime() < 200ms && ::read(reader, buffer, sizeof buffer) > 0) {
    }
    EXPECT_TRUE(player.isPlaying());
    player.stop();
    // With the reader gone the driver's writes fail at once instead of filling the pipe.
    ::close(reader);
}

}  // namespace
}  // namespace pokopon
