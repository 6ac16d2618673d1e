#pragma once

// SdlMediaPlayer against real SDL_mixer on the dummy driver (which plays in real time), with
// a few tracks in a scratch folder: long.wav and long.mp3 (2 s, 440 Hz), short.wav and
// short.mp3 (0.3 s, 660 Hz).

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "playback/AudioDriver.h"
#include "playback/SdlAudio.h"
#include "playback/SdlMediaPlayer.h"
#include "playback/TestFiles.h"

namespace pokopon {

inline bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class MediaPlayerTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        const auto& d = *dir_;
        ASSERT_TRUE(test::copyTrack("tone-440hz-2s.wav", d.file("long.wav")));
        ASSERT_TRUE(test::copyTrack("tone-440hz-2s.mp3", d.file("long.mp3")));
        ASSERT_TRUE(test::copyTrack("tone-660hz-0.3s.wav", d.file("short.wav")));
        ASSERT_TRUE(test::copyTrack("tone-660hz-0.3s.mp3", d.file("short.mp3")));
        test::useAudioDriver("dummy");  // ctest sets it; a direct run may not
        audio_ = new SdlAudio;
        ASSERT_TRUE(audio_->waitUntilOpen(std::chrono::milliseconds(5000)));
    }
    static void TearDownTestSuite() {
        delete audio_;
        delete dir_;
        audio_ = nullptr;
        dir_ = nullptr;
    }

    void SetUp() override { player_ = std::make_unique<SdlMediaPlayer>(*audio_); }
    void TearDown() override { player_.reset(); }

    void openFile(const std::string& name) {
        player_->setFileName(dir_->file(name));
        player_->open();
    }

    // Opening the file in the scratch folder fails, and a track playing before is closed.
    void expectRefused(const std::string& name) {
        SCOPED_TRACE(name);
        openFile("long.wav");
        player_->play();
        ASSERT_TRUE(player_->isPlaying());

        player_->setFileName(dir_->file(name));
        EXPECT_THROW(player_->open(), MediaError);
        EXPECT_FALSE(player_->isOpen());
        EXPECT_FALSE(player_->isPlaying());
        EXPECT_THROW(player_->play(), MediaError);
        EXPECT_THROW(player_->stop(), MediaError);
    }

    static inline test::TempDir* dir_ = nullptr;
    static inline SdlAudio* audio_ = nullptr;
    std::unique_ptr<SdlMediaPlayer> player_;
};

}  // namespace pokopon
