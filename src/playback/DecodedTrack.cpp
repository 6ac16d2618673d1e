/*
 * Turns a wav or mp3 file into float frames at a requested rate and channel count. The constructor
 * picks the format from the file's content, not its name, and sets up an SDL audio stream as
 * converter and queue. From then on pull() drains that queue and calls refill() whenever it holds
 * too little. refill() feeds it one chunk from the wav buffer or the mp3 decoder, and flushes it
 * once the source is spent. seekTo() empties the queue and moves the source position, so the next
 * pull() starts from there.
 */
#include "playback/DecodedTrack.h"

#include <SDL_rwops.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <utility>
#include <vector>

#include "base/FileBytes.h"
#include "core/MediaPlayer.h"
#include "playback/Mp3Probe.h"
#include "playback/Mpg123Decoder.h"

namespace pokopon {

namespace {

// Decoded per refill: about 40 ms, a few times per device buffer at most.
constexpr std::size_t kChunkFrames = 2048;

// Bytes 4 to 7 hold the RIFF size and are not compared. A failed or short read counts as no wav,
// which leaves the file to the mp3 check.
bool startsWithRiffWave(const InputFile& file) {
    const auto head = file.readAt(0, 12);
    return head && head->size() == 12 && head->compare(0, 4, "RIFF") == 0 &&
           head->compare(8, 4, "WAVE") == 0;
}

}  // namespace

DecodedTrack::DecodedTrack(InputFile file, const std::string& path, int rate, int channels) {
    SDL_AudioFormat sourceFormat = AUDIO_F32SYS;
    int sourceRate = 0;
    int sourceChannels = 0;
    if (startsWithRiffWave(file)) {
        // SDL reads memory of an int's size at most.
        const auto bytes = file.readToEnd(std::numeric_limits<int>::max());
        if (!bytes) throw MediaError("cannot read " + path + ": " + fileErrorText(errno));
        SDL_AudioSpec spec{};
        // The bytes read from the checked file, not the file again by its name.
        SDL_RWops* memory = SDL_RWFromConstMem(bytes->data(), static_cast<int>(bytes->size()));
        // The 1 makes SDL close the memory reader, on failure too. The samples land in SDL's own
        // buffer, so bytes may go at the end of this block.
        if (memory == nullptr || SDL_LoadWAV_RW(memory, 1, &spec, &wav_, &wavBytes_) == nullptr) {
            throw MediaError("cannot read the wav file " + path + ": " + SDL_GetError());
        }
        sourceFormat = spec.format;
        sourceRate = spec.freq;
        sourceChannels = spec.channels;
        // 16-bit stereo gives 16 / 8 * 2 = 4 bytes a frame.
        sourceFrameBytes_ = SDL_AUDIO_BITSIZE(spec.format) / 8 * spec.channels;
        // The inner division is on integers, so a partial last frame adds no time. Zero values are
        // only kept from dividing here; they are refused further down.
        seconds_ = sourceFrameBytes_ > 0 && sourceRate > 0
                       ? static_cast<double>(wavBytes_ / static_cast<Uint32>(sourceFrameBytes_)) /
                             sourceRate
                       : 0.0;
    } else if (looksLikeMpegAudioFile(file)) {
        mp3_ = std::make_unique<Mpg123Decoder>();
        std::string whyNot;
        if (!mp3_->open(std::move(file), whyNot)) {
            throw MediaError("cannot open " + path + ": " + whyNot);
        }
        sourceRate = mp3_->rate();
        sourceChannels = mp3_->channels();
        sourceFrameBytes_ = static_cast<int>(sizeof(float)) * sourceChannels;
        // A length the decoder cannot tell is taken as a long one: a track, not an effect.
        const long long length = mp3_->lengthFrames();
        seconds_ = length > 0 ? static_cast<double>(length) / sourceRate
                              : std::numeric_limits<double>::infinity();
    } else {
        throw MediaError("not a sound file: " + path);
    }
    if (sourceFrameBytes_ <= 0 || sourceRate <= 0 || sourceChannels <= 0) {
        throw MediaError("no sound in file: " + path);
    }
    stream_ = SDL_NewAudioStream(sourceFormat, static_cast<Uint8>(sourceChannels), sourceRate,
                                 AUDIO_F32SYS, static_cast<Uint8>(channels), rate);
    if (stream_ == nullptr) {
        throw MediaError("cannot convert " + path + ": " + SDL_GetError());
    }
    outFrameBytes_ = static_cast<int>(sizeof(float)) * channels;
    sourceRate_ = sourceRate;
    outRate_ = rate;
    // Catches header-only files that open fine but hold no sound.
    while (SDL_AudioStreamAvailable(stream_) == 0 && !sourceDone_) refill();
    if (SDL_AudioStreamAvailable(stream_) == 0) throw MediaError("no sound in file: " + path);
}

DecodedTrack::~DecodedTrack() {
    if (stream_ != nullptr) SDL_FreeAudioStream(stream_);
    if (wav_ != nullptr) SDL_FreeWAV(wav_);
}

// The end is noticed one call late: the call that queues the last samples leaves sourceDone_
// false, and the next one, finding nothing, sets it and flushes.
void DecodedTrack::refill() {
    if (sourceDone_) return;
    if (mp3_) {
        // Not on the stack: the audio thread's stack is small.
        thread_local std::vector<float> chunk;
        chunk.resize(kChunkFrames * static_cast<std::size_t>(mp3_->channels()));
        const std::size_t frames = mp3_->read(chunk.data(), kChunkFrames);
        if (frames > 0) {
            SDL_AudioStreamPut(stream_, chunk.data(), static_cast<int>(frames) * sourceFrameBytes_);
        } else {
            sourceDone_ = true;
        }
    } else {
        const Uint32 chunkBytes =
            static_cast<Uint32>(kChunkFrames) * static_cast<Uint32>(sourceFrameBytes_);
        Uint32 bytes = std::min(chunkBytes, wavBytes_ - wavAt_);
        // Only whole frames are queued. With 4-byte frames and 6 bytes left, 4 go in now; the 2
        // that remain round down to 0 next time, which ends the source.
        bytes -= bytes % static_cast<Uint32>(sourceFrameBytes_);
        if (bytes > 0) {
            SDL_AudioStreamPut(stream_, wav_ + wavAt_, static_cast<int>(bytes));
            wavAt_ += bytes;
        } else {
            sourceDone_ = true;
        }
    }
    // Lets the resampler hand out its last frames.
    if (sourceDone_) SDL_AudioStreamFlush(stream_);
}

std::size_t DecodedTrack::pull(float* out, std::size_t frames) {
    const int wanted = static_cast<int>(frames) * outFrameBytes_;
    while (SDL_AudioStreamAvailable(stream_) < wanted && !sourceDone_) refill();
    // SDL returns -1 on an error, which is handed on as 0 frames, just like the end.
    const int got = SDL_AudioStreamGet(stream_, out, wanted);
    return got > 0 ? static_cast<std::size_t>(got / outFrameBytes_) : 0;
}

void DecodedTrack::seekTo(std::uint64_t frame) {
    SDL_AudioStreamClear(stream_);
    sourceDone_ = false;
    // From the output rate to the file's: at 48000 out and 44100 in, frame 96000 becomes 88200.
    const auto sourceFrame = static_cast<long double>(frame) * sourceRate_ / outRate_;
    if (mp3_) {
        if (!mp3_->seekTo(static_cast<long long>(sourceFrame))) sourceDone_ = true;
    } else {
        const long double byte = sourceFrame * sourceFrameBytes_;
        // Compared before the cast, since a position too large for Uint32 could not be converted.
        wavAt_ = byte >= wavBytes_ ? wavBytes_ : static_cast<Uint32>(byte);
        // Back to a frame's start, or channels and sample bytes would be read out of step: byte
        // 4099 becomes 4096 with 4-byte frames.
        wavAt_ -= wavAt_ % static_cast<Uint32>(sourceFrameBytes_);
    }
    if (sourceDone_) SDL_AudioStreamFlush(stream_);
}

}  // namespace pokopon
