#include "playback/SdlChunk.h"

#include "playback/SdlAudio.h"

#include <cstring>

namespace pokopon {

std::unique_ptr<SdlChunk> SdlChunk::fromMono16(const SdlAudio& audio,
                                               std::span<const std::int16_t> samples,
                                               int sampleRate, std::size_t leadingSilence) {
    if (!audio.available() || samples.empty() || sampleRate <= 0) return nullptr;

    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, AUDIO_S16SYS, 1, sampleRate, audio.format(),
                          static_cast<Uint8>(audio.channels()), audio.frequency()) < 0) {
        return nullptr;
    }
    const std::size_t frames = leadingSilence + samples.size();
    const std::size_t inBytes = frames * sizeof(std::int16_t);
    if (inBytes > static_cast<std::size_t>(INT32_MAX / (cvt.len_mult > 0 ? cvt.len_mult : 1))) {
        return nullptr;
    }
    std::vector<Uint8> pcm(inBytes * static_cast<std::size_t>(cvt.len_mult));
    // Silence of signed 16-bit samples is zero, so the vector's zero fill is the lead-in.
    std::memcpy(pcm.data() + leadingSilence * sizeof(std::int16_t), samples.data(),
                samples.size() * sizeof(std::int16_t));
    cvt.buf = pcm.data();
    cvt.len = static_cast<int>(inBytes);
    if (cvt.needed && SDL_ConvertAudio(&cvt) != 0) return nullptr;
    std::size_t outBytes = cvt.needed ? static_cast<std::size_t>(cvt.len_cvt) : inBytes;

    const std::size_t frameBytes =
        static_cast<std::size_t>(SDL_AUDIO_BITSIZE(audio.format()) / 8 * audio.channels());
    outBytes -= outBytes % frameBytes;
    if (outBytes == 0) return nullptr;
    pcm.resize(outBytes);

    // QuickLoad leaves the buffer to us, so the vector stays the owner.
    Mix_Chunk* chunk = Mix_QuickLoad_RAW(pcm.data(), static_cast<Uint32>(outBytes));
    if (chunk == nullptr) return nullptr;
    return std::unique_ptr<SdlChunk>(new SdlChunk(std::move(pcm), chunk));
}

SdlChunk::SdlChunk(std::vector<Uint8> pcm, Mix_Chunk* chunk)
    : pcm_(std::move(pcm)), chunk_(chunk) {}

SdlChunk::~SdlChunk() {
    // Mix_FreeChunk halts every channel still mixing it before the buffer goes away.
    Mix_FreeChunk(chunk_);
}

}  // namespace pokopon
