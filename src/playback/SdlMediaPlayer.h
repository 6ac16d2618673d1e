#pragma once

#include "core/Loudness.h"
#include "core/MediaPlayer.h"
#include "playback/AudioDevice.h"
#include "playback/MusicLevel.h"

#include <SDL_stdinc.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pokopon {

class DecodedTrack;
class SdlAudio;
class SdlMusicDucker;

// MediaPlayer that feeds SDL_mixer's music stream itself, through Mix_HookMusic: mp3 decoded
// by libmpg123, wav (the key click) by SDL, both converted to the device's format. Feeding
// it ourselves is what lets a quiet track be lifted above unity, which Mix_VolumeMusic
// cannot do. SDL_mixer has a single music stream, so there must be only one of these. Use
// from one thread, except where a method says otherwise.
//
// Beyond the MediaPlayer contract: open() refuses what is not a sound file (a folder, a file
// that is neither wav nor mp3, an "mp3" without consecutive MPEG frames, a file with no sound
// in it), and a MediaError's text says what was wrong. Decoding needs no device: without
// one, open, play and stop act as with one and nothing is heard; when the device opens again
// the feed is hooked in anew and a track meant to be playing goes on.
//
// Levelling: a track (a file of a second or more) plays at the gain that brings it to the
// common loudness (TrackGain): at once when its measure is known at open(), otherwise at the
// cautious gain until loudnessMeasured() brings the measure, and then over a second to its
// level. Tracks are lowered under the voice as the ducker says, and limited below full scale.
// Shorter sounds are effects such as the key click: they keep their level, unlowered.
// Whatever the measure says, a track heard far louder than the common loudness is brought
// down at once (MusicLevel's guard); takeTrackHeardTooLoud() then names it, so that it can
// be measured again.
// A fade runs on the audio thread, frame by frame, and halts the file when it is silent.
class SdlMediaPlayer : public MediaPlayer, private DeviceListener {
  public:
    // Sounds shorter than this are effects, not tracks a child listens to.
    static constexpr double kShortestTrackSeconds = 1.0;

    // Asked at each open() for the track's measure; nullopt when it is not known yet.
    using LoudnessLookup = std::function<std::optional<Loudness>(const std::string& path)>;

    explicit SdlMediaPlayer(SdlAudio& audio, SdlMusicDucker* ducker = nullptr);
    ~SdlMediaPlayer() override;
    SdlMediaPlayer(const SdlMediaPlayer&) = delete;
    SdlMediaPlayer& operator=(const SdlMediaPlayer&) = delete;

    void setFileName(const std::string& path) override;
    void open() override;
    void play() override;
    void stop() override;
    bool isPlaying() const override;
    void fadeOut(std::chrono::milliseconds duration) override;

    void setLoudnessLookup(LoudnessLookup lookup) { lookup_ = std::move(lookup); }
    // Called on the audio thread, with no lock of ours held, when the open track has just been
    // brought down for being heard far too loud: it must only hand the news on to a thread
    // that may wait (which then asks takeTrackHeardTooLoud()). Set before anything plays.
    void setHeardTooLoudListener(std::function<void()> listener) {
        heardTooLoudListener_ = std::move(listener);
    }
    // A track's measure has arrived (nullopt: it cannot be measured). When it is the open
    // track, its level moves there smoothly. Any thread.
    void loudnessMeasured(const std::string& path, const std::optional<Loudness>& loudness);

    // Hooks the feed into the mixer; done at construction. After the device was closed and
    // opened again (at the same format) this is all that is needed to be heard again.
    void attach();

    const std::string& fileName() const { return fileName_; }
    bool isOpen() const;
    // Seconds into the open file; negative when nothing is open.
    double position() const;
    // The gain now applied to the open track, in dB (0 for an effect); for tests. Any thread.
    double gainDb() const;
    // The open track's file name, once, when it was heard too loud and its gain had to fall
    // since the last call; otherwise nullopt. Any thread but the audio thread.
    std::optional<std::string> takeTrackHeardTooLoud();

  private:
    void deviceOpened() override;
    void deviceClosing() override;
    bool wantsSound() const override;

    static void feed(void* self, Uint8* stream, int bytes);
    void feed(Uint8* stream, int bytes);
    void close();

    SdlAudio& audio_;
    SdlMusicDucker* ducker_;
    LoudnessLookup lookup_;
    std::string fileName_;

    // Shared with the audio thread.
    mutable std::mutex mutex_;
    std::unique_ptr<DecodedTrack> track_;
    std::string trackKey_;  // the open track's absolute path, for loudnessMeasured()
    bool isTrack_ = false;  // levelled and lowered, as opposed to an effect
    bool playing_ = false;
    bool atEnd_ = false;
    std::uint64_t framesPlayed_ = 0;
    // When the device closed under a playing track: on reopening, the track goes on from
    // where it would have got to.
    std::optional<std::chrono::steady_clock::time_point> closedWhilePlaying_;
    MusicLevel level_;
    std::string trackFile_;      // the open track's file name as given
    int fallsTold_ = 0;          // of level_.falls()
    bool heardTooLoud_ = false;  // a fall not yet taken by takeTrackHeardTooLoud()
    std::function<void()> heardTooLoudListener_;
    std::vector<float> scratch_;  // audio thread
};

}  // namespace pokopon
