#pragma once

#include "core/MediaPlayer.h"
#include "playback/AudioDevice.h"

#include <SDL_mixer.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>

namespace pokopon {

class SdlAudio;
class SdlMusicDucker;

// MediaPlayer on SDL_mixer's music stream (mp3, wav, ogg, flac, opus). SDL_mixer has a single
// music stream, so there must be only one of these. Use from one thread.
//
// What it is asked to do (open, play, pause) is its own state, kept whether or not the audio
// device is open: the keys act the same without sound. While the device is open the mixer
// follows at once; when it opens again, a track meant to be playing goes on from about where
// it has got to in the meantime, and a paused one stays paused at its place.
//
// Beyond the MediaPlayer contract: open() refuses what only looks like sound (a folder, an
// "mp3" without consecutive MPEG frames, an empty file); with the device open it also loads
// the file at once and refuses a file of no sampled-audio type or with no sound in it, and
// a MediaError's text says what was wrong. A file first loaded after the device opens again
// and then found unplayable is only logged.
//
// With a ducker, each file it opens is marked as a track (lowered under the voice) or as a
// short sound effect such as the key click (kept at its level), by its length.
class SdlMediaPlayer : public MediaPlayer, private DeviceListener {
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
    bool isOpen() const;
    // Seconds into the open file; negative when nothing is open.
    double position() const;

  private:
    using Clock = std::chrono::steady_clock;

    void deviceOpened() override;
    void deviceClosing() override;
    bool wantsSound() const override;

    // With the mixer usable and mutex_ held: make the music stream do what is asked.
    // Returns why the file cannot be loaded, or an empty text.
    // load: load the open file even when it is not to play yet (to check it).
    std::string syncLocked(bool load);
    void syncFromTask();
    void closeFile();
    void unloadLocked();
    // Where the track is meant to be now, in seconds (mutex_ held).
    double wantedPositionLocked(Clock::time_point now) const;
    bool finishedLocked(Clock::time_point now) const;
    static void musicFinished();

    SdlAudio& audio_;
    SdlMusicDucker* ducker_;
    std::string fileName_;

    mutable std::mutex mutex_;
    // What is asked.
    std::string openFile_;      // empty: nothing open
    bool wantPlaying_ = false;  // play() since the last stop() or open()
    double startPosition_ = 0;  // seconds into the file at startedAt_
    Clock::time_point startedAt_{};
    std::optional<double> duration_;  // known once loaded
    std::atomic<bool> ended_{false};  // played to its end (set on the audio thread)
    unsigned generation_ = 0;         // counts open()s: the same file opened again starts afresh
    // What the mixer holds.
    Mix_Music* music_ = nullptr;
    unsigned loadedGeneration_ = 0;
    std::atomic<bool> halting_{false};  // our own halt, not an end of the track
};

}  // namespace pokopon
