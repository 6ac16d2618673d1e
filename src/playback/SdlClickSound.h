#pragma once

#include "core/ClickSound.h"

#include <SDL_mixer.h>

#include <cstdint>
#include <string>

namespace pokopon {

class SdlAudio;

// The key click on a mixing channel of its own, beside SDL_mixer's music stream: the track
// open there stays where it is, and the voice's ducking of the music never lowers the click.
//
// The file is looked at on every play(): a click file that went missing is reported at once,
// and one that was replaced is loaded again. An unchanged file on an unchanged device is
// played from memory, so the click follows the key without a disk read or a conversion.
// Use from one thread.
class SdlClickSound : public ClickSound {
  public:
    explicit SdlClickSound(SdlAudio& audio);
    ~SdlClickSound() override;
    SdlClickSound(const SdlClickSound&) = delete;
    SdlClickSound& operator=(const SdlClickSound&) = delete;

    void play(const std::string& path) override;
    void stop() override;
    bool isPlaying() const override;

  private:
    // What decides whether the loaded chunk still stands for the file: the file itself and
    // the device format the chunk was converted to.
    struct Identity {
        std::string path;
        std::int64_t modified = 0;
        std::uintmax_t size = 0;
        int frequency = 0;
        Uint16 format = 0;
        int channels = 0;
        bool operator==(const Identity&) const = default;
    };

    void release();

    SdlAudio& audio_;
    Mix_Chunk* chunk_ = nullptr;
    Identity loaded_;
};

}  // namespace pokopon
