#pragma once

#include "core/ClickSound.h"
#include "playback/AudioDevice.h"

#include <SDL_mixer.h>

#include <memory>
#include <mutex>
#include <string>

namespace pokopon {

class SdlAudio;

// The key click on a mixing channel of its own, beside SDL_mixer's music stream: the track
// open there stays where it is, and the voice's ducking of the music never lowers the click.
//
// The file is looked at on every play() (one open, one status of the open file): a click
// file that went missing is reported at once, and one that was replaced is loaded again. An
// unchanged file is played from memory, so the click follows the key without a disk read or
// a conversion; prepare() has it in memory before the first press. Never waits for the
// device: a click asked for while it opens (after a quiet spell) plays once it is open;
// without a device it is not heard. Use from one thread (the device's own calls aside).
class SdlClickSound : public ClickSound, private DeviceListener {
  public:
    explicit SdlClickSound(SdlAudio& audio);
    ~SdlClickSound() override;
    SdlClickSound(const SdlClickSound&) = delete;
    SdlClickSound& operator=(const SdlClickSound&) = delete;

    // Reads the file now and has it decoded as soon as the device is open, so that the
    // first press plays from memory. Quiet about a file it cannot use: the press that
    // asks for it reports that.
    void prepare(const std::string& path);
    // Whether the file, as it is now, is decoded and ready to play (tests, benchmarks).
    bool isReady(const std::string& path) const;

    void play(const std::string& path) override;
    void stop() override;
    bool isPlaying() const override;

  private:
    // What decides whether the loaded chunk still stands for the file (the mixer's format
    // never changes): its path, size and times (fileStampKey).
    struct Identity {
        std::string path;
        std::string stamp;
        bool operator==(const Identity&) const = default;
    };

    // With the mixer usable and mutex_ held. bytes is the file's content when it was read
    // because the loaded chunk no longer stands for it. Returns why it could not play, or "".
    std::string playLocked(const Identity& now, const std::shared_ptr<const std::string>& bytes);
    // With the mixer usable and mutex_ held: makes chunk_ stand for now. Returns why not, or "".
    std::string loadLocked(const Identity& now, const std::shared_ptr<const std::string>& bytes);
    void release();

    void deviceOpened() override;
    void deviceClosing() override {}

    SdlAudio& audio_;
    // One rule: held only around the loaded chunk, the prepared bytes and the click
    // channel's mixer calls (the click may be started and decoded on the device's thread),
    // never on the audio thread, and never while waiting for anything or writing the log.
    mutable std::mutex mutex_;
    Mix_Chunk* chunk_ = nullptr;
    Identity loaded_;
    // Read by prepare() and decoded at the next open: the mixer decodes only while open.
    Identity prepared_;
    std::shared_ptr<const std::string> preparedBytes_;
};

}  // namespace pokopon
