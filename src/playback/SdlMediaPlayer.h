#pragma once

#include "core/Loudness.h"
#include "core/MediaPlayer.h"
#include "playback/AudioDevice.h"
#include "playback/MusicLevel.h"
#include "playback/MusicRing.h"

#include <SDL_stdinc.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pokopon {

class DecodedTrack;
class MusicReader;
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
//
// Threads: a MusicReader decodes the open file on its own thread into a lock-free ring, about
// half a second ahead. The audio callback (feed) reads only that ring and atomics: it never
// reads a file, allocates, or takes a lock another thread holds while working; the gain, the
// ducking, the limiter and the loudness guard run there, so they act within one buffer.
// After the device was away under a playing track, the reader seeks to where the track would
// have got to.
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
    // Any thread; reads atomics only.
    bool isPlaying() const override;
    void fadeOut(std::chrono::milliseconds duration) override;

    void setLoudnessLookup(LoudnessLookup lookup) { lookup_ = std::move(lookup); }
    // Called on the music's reader thread, with no lock of ours held, when the open track has
    // just been brought down for being heard far too loud: it should hand the news on to the
    // window's thread (which then asks takeTrackHeardTooLoud()). Set before anything plays.
    void setHeardTooLoudListener(std::function<void()> listener) {
        heardTooLoudListener_ = std::move(listener);
    }
    // A track's measure has arrived (nullopt: it cannot be measured). When it is the open
    // track, its level moves there smoothly. Any thread.
    void loudnessMeasured(const std::string& path, const std::optional<Loudness>& loudness);

    // Hooks the feed into the mixer; done on the device's thread at each open, the first
    // included (the constructor never waits for it). After the device was closed and opened
    // again (at the same format) this is all that is needed to be heard again.
    void attach();

    const std::string& fileName() const { return fileName_; }
    bool isOpen() const;
    // Seconds into the open file; negative when nothing is open. Any thread.
    double position() const;
    // The gain now applied to the open track, in dB (0 for an effect); for tests. Any thread.
    double gainDb() const { return gainDbNow_.load(std::memory_order_relaxed); }
    // The open track's file name, once, when it was heard too loud and its gain had to fall
    // since the last call; otherwise nullopt. Any thread but the audio thread.
    std::optional<std::string> takeTrackHeardTooLoud();

    // For tests and benchmarks, any thread: how often the callback found the ring empty while
    // a track was playing; the longest the callback took; and a delay before each block the
    // reader decodes (a slow disk).
    std::uint64_t underruns() const { return underruns_.load(std::memory_order_relaxed); }
    std::chrono::nanoseconds longestFeed() const {
        return std::chrono::nanoseconds(longestFeedNs_.load(std::memory_order_relaxed));
    }
    void setReadDelayForTests(std::chrono::milliseconds delay);

  private:
    // The control word: what the window's thread asks of the callback. Bit 0: playing;
    // bits 1-31: a fade's length in ms (0: none, or its end); bits 32-63: a count that moves
    // with every request, so the callback applies each one once.
    static std::uint64_t control(std::uint64_t count, std::uint32_t fadeMs, bool playing) {
        return (count << 32) | (static_cast<std::uint64_t>(fadeMs & 0x7fffffffU) << 1) |
               (playing ? 1U : 0U);
    }
    void request(std::optional<std::uint32_t> fadeMs, std::optional<bool> playing);
    bool playingBit() const { return (control_.load(std::memory_order_acquire) & 1U) != 0; }

    void deviceOpened() override;
    void deviceClosing() override;
    bool wantsSound() const override { return isPlaying(); }

    static void feed(void* self, Uint8* stream, int bytes);
    void feed(Uint8* stream, int bytes);
    void close();
    void pollFromReader();  // on the reader's thread
    void catchUp();         // on the reader's thread, with mutex_ held
    std::uint64_t startRun();  // with mutex_ held

    SdlAudio& audio_;
    SdlMusicDucker* ducker_;
    LoudnessLookup lookup_;
    std::string fileName_;
    std::function<void()> heardTooLoudListener_;

    // One rule: never taken by the audio callback, and never held while waiting for another
    // thread. It orders what the window's thread, the measurer's listener, the device keeper
    // and the reader know of the open track.
    mutable std::mutex mutex_;
    bool open_ = false;
    std::string trackKey_;  // the open track's absolute path, for loudnessMeasured()
    std::string trackFile_;  // the open track's file name as given
    std::uint32_t trackId_ = 0;  // counts opens
    bool isTrack_ = false;
    bool heardTooLoud_ = false;  // a fall not yet taken by takeTrackHeardTooLoud()
    std::uint32_t fallsSeen_ = 0;  // of falls_, by the reader
    // When the device closed under a playing track: on reopening, the track goes on from
    // where it would have got to.
    std::optional<std::chrono::steady_clock::time_point> closedWhilePlaying_;
    std::uint64_t closedAtFrame_ = 0;
    // After such a reopen, while the output has yet to take the track up again: a restarted
    // sound server may hold the new stream back for seconds, and the track must not lose
    // that time. Checked by the reader's thread (pollFromReader).
    struct Resume {
        std::chrono::steady_clock::time_point closedAt;
        std::uint64_t closedAtFrame = 0;
        std::chrono::steady_clock::time_point checkUntil;
    };
    std::optional<Resume> resume_;
    std::uint64_t controlCount_ = 0;

    // Shared with the callback, lock-free.
    std::atomic<std::uint64_t> control_{0};
    std::atomic<std::uint64_t> wantedRun_{0};  // blocks of older runs are passed over
    std::atomic<std::uint64_t> endedRun_{~std::uint64_t{0}};  // the run whose end was heard
    std::atomic<std::uint64_t> framesPlayed_{0};
    std::atomic<std::uint64_t> gainRequest_{0};  // track id << 32 | the gain's float bits
    std::atomic<double> gainDbNow_{0.0};
    std::atomic<std::uint32_t> falls_{0};           // guard falls heard, any track
    std::atomic<std::uint32_t> fallTrack_{0};       // the track of the last of them
    std::atomic<std::uint64_t> underruns_{0};
    std::atomic<std::int64_t> longestFeedNs_{0};
    std::atomic<std::int64_t> lastFedNs_{0};  // steady clock at the last buffer with the track

    // The audio callback only.
    MusicLevel level_;
    std::uint32_t feedTrack_ = 0;
    std::uint64_t feedRun_ = 0;  // the run of the last block played
    std::uint64_t appliedCount_ = ~std::uint64_t{0};
    std::uint64_t seenGain_ = 0;
    int fallsTold_ = 0;  // of level_.falls()
    bool feedIsTrack_ = false;
    std::size_t blockOffset_ = 0;  // frames of the front block already played
    std::vector<float> scratch_;

    MusicRing ring_;
    std::unique_ptr<MusicReader> reader_;  // last: its thread uses all of the above
};

}  // namespace pokopon
