#pragma once

#include <SDL_audio.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace pokopon {

class InputFile;
class Mpg123Decoder;

// A sound file decoded on demand and converted to the sound device's rate and channel count,
// as interleaved floats: mp3 through libmpg123, wav (the key click) through SDL's own
// reader, resampled by SDL's audio stream. The decoder and the position live here, not in
// the device, so the device may be closed and opened again under it.
class DecodedTrack {
  public:
    // Decodes the opened file (path only names it in messages). Throws MediaError when it is
    // no mp3 or wav with sound in it.
    DecodedTrack(InputFile file, const std::string& path, int rate, int channels);
    ~DecodedTrack();
    DecodedTrack(const DecodedTrack&) = delete;
    DecodedTrack& operator=(const DecodedTrack&) = delete;

    // Up to `frames` frames at the device's format into out; fewer only at the end.
    std::size_t pull(float* out, std::size_t frames);
    // Back to the first sample.
    void rewind() { seekTo(0); }
    // To this frame (at the device's rate): the decoder seeks, nothing is decoded and thrown
    // away. Past the end, pull() finds the end at once.
    void seekTo(std::uint64_t frame);
    // The length in seconds, as far as the decoder knows it.
    double seconds() const { return seconds_; }

  private:
    void refill();

    std::unique_ptr<Mpg123Decoder> mp3_;
    Uint8* wav_ = nullptr;  // SDL_LoadWAV's buffer
    Uint32 wavBytes_ = 0;
    Uint32 wavAt_ = 0;
    int sourceFrameBytes_ = 0;
    SDL_AudioStream* stream_ = nullptr;
    int outFrameBytes_ = 0;
    int sourceRate_ = 0;
    int outRate_ = 0;
    bool sourceDone_ = false;
    double seconds_ = 0.0;
};

}  // namespace pokopon
