/*
 * Turns mono 16-bit samples or the bytes of a WAV file into sound chunks in the mixer's fixed
 * format, so that playing one needs no further conversion. Both factories size one buffer for
 * SDL's in-place conversion, copy the source in, convert it, cut it to whole frames and move it
 * into the chunk, which owns it from then on. Either returns null on failure; only the WAV one
 * also gives a reason.
 */
#include "playback/SdlChunk.h"

#include "playback/SdlAudio.h"

#include <cstring>

namespace pokopon {

namespace {

constexpr std::size_t kFrameBytes =
    static_cast<std::size_t>(SDL_AUDIO_BITSIZE(SdlAudio::kFormat) / 8 * SdlAudio::kChannels);

}  // namespace

// The silence is counted in samples at sampleRate, before conversion: 5760 samples behind 2880 of
// silence at 48 kHz make 8640 frames, 17280 bytes in and 34560 bytes out as stereo.
std::unique_ptr<SdlChunk> SdlChunk::fromMono16(const SdlAudio& audio,
                                               std::span<const std::int16_t> samples,
                                               int sampleRate, std::size_t leadingSilence) {
    if (samples.empty() || sampleRate <= 0) return nullptr;

    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, AUDIO_S16SYS, 1, sampleRate, audio.format(),
                          static_cast<Uint8>(audio.channels()), audio.frequency()) < 0) {
        return nullptr;
    }
    const std::size_t frames = leadingSilence + samples.size();
    const std::size_t inBytes = frames * sizeof(std::int16_t);
    // SDL keeps lengths as int, so the input must still fit after growing by len_mult.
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

    // A partial frame at the end would leave the mixer with a sample for one channel and none for
    // the other.
    outBytes -= outBytes % kFrameBytes;
    if (outBytes == 0 || outBytes > UINT32_MAX) return nullptr;
    pcm.resize(outBytes);
    return std::unique_ptr<SdlChunk>(new SdlChunk(std::move(pcm)));
}

std::unique_ptr<SdlChunk> SdlChunk::fromWav(std::string_view bytes, std::string& error) {
    SDL_RWops* file = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (file == nullptr) {
        error = SDL_GetError();
        return nullptr;
    }
    SDL_AudioSpec spec;
    Uint8* samples = nullptr;
    Uint32 length = 0;
    // SDL keeps its error text per thread: what it says here is this call's.
    if (SDL_LoadWAV_RW(file, 1, &spec, &samples, &length) == nullptr) {
        error = SDL_GetError();
        return nullptr;
    }
    if (length == 0) {
        SDL_FreeWAV(samples);
        error.clear();  // read, but no sound in it
        return nullptr;
    }
    std::vector<Uint8> pcm;
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, SdlAudio::kFormat,
                          SdlAudio::kChannels, SdlAudio::kFrequency) < 0 ||
        length > static_cast<Uint32>(INT32_MAX / (cvt.len_mult > 0 ? cvt.len_mult : 1))) {
        error = SDL_GetError();
        SDL_FreeWAV(samples);
        return nullptr;
    }
    pcm.resize(static_cast<std::size_t>(length) * static_cast<std::size_t>(cvt.len_mult));
    std::memcpy(pcm.data(), samples, length);
    // From here on only the vector holds the samples, so the later returns have nothing to free.
    SDL_FreeWAV(samples);
    std::size_t outBytes = length;
    if (cvt.needed) {
        cvt.buf = pcm.data();
        cvt.len = static_cast<int>(length);
        if (SDL_ConvertAudio(&cvt) != 0) {
            error = SDL_GetError();
            return nullptr;
        }
        outBytes = static_cast<std::size_t>(cvt.len_cvt);
    }
    outBytes -= outBytes % kFrameBytes;
    if (outBytes == 0 || outBytes > UINT32_MAX) {
        error.clear();  // read, but no sound in it
        return nullptr;
    }
    pcm.resize(outBytes);
    return std::unique_ptr<SdlChunk>(new SdlChunk(std::move(pcm)));
}

SdlChunk::SdlChunk(std::vector<Uint8> pcm) : pcm_(std::move(pcm)) {
    // Zero tells SDL_mixer that the samples are not its to free. They belong to pcm_, which must
    // not be resized while the chunk points into it.
    chunk_.allocated = 0;
    chunk_.abuf = pcm_.data();
    chunk_.alen = static_cast<Uint32>(pcm_.size());
    chunk_.volume = MIX_MAX_VOLUME;
}

}  // namespace pokopon
