#pragma once

#include "core/ClickSound.h"
#include "playback/SdlChunk.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace pokopon {

class SdlAudio;

// The key click, on a stream of its own straight to the sound server where there is one
// (SdlAudio::instantStream(): heard within a few milliseconds of the press, where a mixed
// sound waits behind what the mixer's stream holds ahead), else on a mixing channel of its
// own beside SDL_mixer's music stream. Either way the track open there stays where it is,
// and the voice's ducking of the music never lowers the click.
//
// The file is looked at on every play() (one open, one status of the open file): a click
// file that went missing is reported at once, and one that was replaced is read and decoded
// again, on the calling thread (SDL alone decodes it, into the mixer's fixed format), so a
// file SDL refuses is reported by the press too. An unchanged file is played from memory:
// the press then writes it to the click's stream (waiting at most for that stream's thread
// to finish a message), or hands the sound engine's thread the play and never waits for it,
// for a mix under way or for the device; prepare() has it in memory before the first press. A
// click asked for while the device opens (after a quiet spell) plays once it is open; without
// a device it is not heard. Use from one thread.
class SdlClickSound : public ClickSound {
  public:
    explicit SdlClickSound(SdlAudio& audio);
    ~SdlClickSound() override;
    SdlClickSound(const SdlClickSound&) = delete;
    SdlClickSound& operator=(const SdlClickSound&) = delete;

    // Reads and decodes the file now, so that the first press plays from memory. Quiet about
    // a file it cannot use: the press that asks for it reports that.
    void prepare(const std::string& path);
    // Whether the file, as it is now, is decoded and ready to play (tests, benchmarks).
    bool isReady(const std::string& path) const;

    void play(const std::string& path) override;
    void stop() override;
    // From atomics: true from the play() until the click has played out (its own stream's
    // clock, or the engine's report from the mixer) or a stop(); false while there is no
    // device.
    bool isPlaying() const override;

  private:
    // Plays the sound on the click's own stream if there is one; false if it is not played.
    bool playInstantly(const SdlChunk& sound);
    void haltMixedClick();

    // What decides whether the decoded sound still stands for the file (the mixer's format
    // never changes): its path, size and times (fileStampKey).
    struct Identity {
        std::string path;
        std::string stamp;
        bool operator==(const Identity&) const = default;
    };

    SdlAudio& audio_;
    // One rule: held only around loaded_ and sound_ (the decoded file), never while reading
    // or decoding a file and never on the engine's or the audio thread.
    mutable std::mutex mutex_;
    Identity loaded_;
    std::shared_ptr<SdlChunk> sound_;
    // The sound on the click channel: the engine's thread only (it must outlive its play).
    std::shared_ptr<SdlChunk> sounding_;
};

}  // namespace pokopon
