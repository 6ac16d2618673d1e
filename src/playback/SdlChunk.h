#pragma once

#include <SDL_mixer.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pokopon {

class SdlAudio;

// A sound ready for a mixing channel. It owns its samples, already in SdlAudio's fixed
// format, so it can be prepared while the device is closed and plays right after any
// reopen. Its owner halts the channel playing it before freeing it (closing the device
// halts every channel).
class SdlChunk {
  public:
    // Converts mono 16-bit samples at sampleRate to the mixer's format, preceded by
    // leadingSilence frames (counted at sampleRate) of silence. Null when there is nothing
    // to play or SDL cannot convert.
    static std::unique_ptr<SdlChunk> fromMono16(const SdlAudio& audio,
                                                std::span<const std::int16_t> samples,
                                                int sampleRate, std::size_t leadingSilence = 0);

    // Decodes a WAV file's bytes and converts them to the mixer's format, with SDL alone: no
    // device and no mixer needed, so any thread may do it. Null when SDL cannot read them
    // (`error` says why) or they hold no sound (`error` empty).
    static std::unique_ptr<SdlChunk> fromWav(std::string_view bytes, std::string& error);

    SdlChunk(const SdlChunk&) = delete;
    SdlChunk& operator=(const SdlChunk&) = delete;

    Mix_Chunk* get() { return &chunk_; }
    const Mix_Chunk& chunk() const { return chunk_; }
    std::span<const std::uint8_t> bytes() const { return {pcm_.data(), pcm_.size()}; }

  private:
    explicit SdlChunk(std::vector<Uint8> pcm);

    std::vector<Uint8> pcm_;
    // Filled in here rather than by Mix_QuickLoad_RAW, which refuses while the device is
    // closed; "allocated" stays 0, so SDL_mixer never frees our buffer.
    Mix_Chunk chunk_{};
};

}  // namespace pokopon
