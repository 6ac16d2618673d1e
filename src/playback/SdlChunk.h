#pragma once

#include <SDL_mixer.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace pokopon {

class SdlAudio;

// A sound ready for a mixing channel. It owns its samples, already in the device format.
// Freeing it halts any channel still playing it.
class SdlChunk {
  public:
    // Converts mono 16-bit samples at sampleRate to the device format, preceded by
    // leadingSilence frames (counted at sampleRate) of silence. Null when the device is
    // missing, there is nothing to play or SDL cannot convert.
    static std::unique_ptr<SdlChunk> fromMono16(const SdlAudio& audio,
                                                std::span<const std::int16_t> samples,
                                                int sampleRate, std::size_t leadingSilence = 0);

    ~SdlChunk();
    SdlChunk(const SdlChunk&) = delete;
    SdlChunk& operator=(const SdlChunk&) = delete;

    Mix_Chunk* get() const { return chunk_; }

  private:
    SdlChunk(std::vector<Uint8> pcm, Mix_Chunk* chunk);

    std::vector<Uint8> pcm_;
    Mix_Chunk* chunk_;
};

}  // namespace pokopon
