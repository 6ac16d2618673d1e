#pragma once

#include "core/MediaPlayer.h"

#include <SDL_mixer.h>

#include <string>

namespace pokopon {

class SdlAudio;
class SdlMusicDucker;

// MediaPlayer on SDL_mixer's music stream (mp3, wav, ogg, flac, opus). SDL_mixer has a single
// music stream, so there must be only one of these. Use from one thread.
//
// Beyond the MediaPlayer contract: open() refuses what only looks like sound to SDL_mixer
// (a folder, a file of no sampled-audio type, an "mp3" without consecutive MPEG frames, a
// file with no sound in it), and a MediaError's text says what was wrong. Without an audio
// device every open() fails with the device's error.
//
// With a ducker, each file it opens is marked as a track (lowered under the voice) or as a
// short sound effect such as the key click (kept at its level), by its length.
class SdlMediaPlayer : public MediaPlayer {
  public:
    // Sounds shorter than this are effects, not tracks a child listens to.
    static constexpr double kShortestTrackSeconds = 1.0;

    explicit SdlMediaPlayer(SdlAudio& audio, SdlMusicDucker* ducker = nullptr);
    ~SdlMediaPlayer() override;
    SdlMediaPlayer(const SdlMediaPlayer&) = delete;
    SdlMediaPlayer& operator=(const SdlMediaPlayer&) = delete;

    void setFileName(const std::string& path) override;
    void open() override;
    void play() override;
    void stop() override;
    bool isPlaying() const override;

    const std::string& fileName() const { return fileName_; }
    bool isOpen() const { return music_ != nullptr; }
    // Seconds into the open file; negative when nothing is open.
    double position() const;

  private:
    void close();

    SdlAudio& audio_;
    SdlMusicDucker* ducker_;
    std::string fileName_;
    Mix_Music* music_ = nullptr;
};

}  // namespace pokopon
