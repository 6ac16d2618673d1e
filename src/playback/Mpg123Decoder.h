#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "base/FileBytes.h"

struct mpg123_handle_struct;

namespace pokopon {

// An mp3 file decoded by libmpg123 (the decoder SDL_mixer itself uses for mp3) to
// interleaved float samples at the file's own rate and channel count. No sound device
// involved. One thread at a time.
class Mpg123Decoder {
  public:
    Mpg123Decoder();
    ~Mpg123Decoder();
    Mpg123Decoder(const Mpg123Decoder&) = delete;
    Mpg123Decoder& operator=(const Mpg123Decoder&) = delete;

    // Takes the opened file and reads up to its first frame, reading from that very
    // descriptor. False with whyNot when it holds no MPEG audio.
    bool open(InputFile file, std::string& whyNot);
    int rate() const { return rate_; }
    int channels() const { return channels_; }
    // The file's length in frames as the decoder reckons it (exact for files with a
    // length header, estimated otherwise); 0 when unknown.
    long long lengthFrames();

    // Up to maxFrames frames into out (room for maxFrames * channels() floats); 0 at the end
    // of the file or on an error that ends decoding.
    std::size_t read(float* out, std::size_t maxFrames);
    // Back to the first sample; false when the file cannot seek.
    bool rewind();
    // To this frame (at the file's rate), by the decoder's own seek: nothing before it is
    // decoded. False when the file cannot seek.
    bool seekTo(long long frame);

  private:
    mpg123_handle_struct* handle_ = nullptr;
    // Read by libmpg123 through its descriptor; closed after the decoder lets go of it.
    std::optional<InputFile> file_;
    int rate_ = 0;
    int channels_ = 0;
};

}  // namespace pokopon
