#include "playback/Mpg123Decoder.h"

#include <mpg123.h>

#include <mutex>

namespace pokopon {

namespace {

// Needed by libmpg123 before 1.27; harmless after.
void initializeOnce() {
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
}

}  // namespace

Mpg123Decoder::Mpg123Decoder() {
    initializeOnce();
    handle_ = mpg123_new(nullptr, nullptr);
    if (handle_ != nullptr) {
        // The library would otherwise print its complaints about odd files to stderr.
        mpg123_param(handle_, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
        // Floats at every rate and channel count the file may have: the caller converts.
        mpg123_format_none(handle_);
        const long* rates = nullptr;
        std::size_t count = 0;
        mpg123_rates(&rates, &count);
        for (std::size_t i = 0; i < count; ++i) {
            mpg123_format(handle_, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
        }
    }
}

Mpg123Decoder::~Mpg123Decoder() {
    if (handle_ != nullptr) {
        mpg123_close(handle_);
        mpg123_delete(handle_);
    }
}

bool Mpg123Decoder::open(InputFile file, std::string& whyNot) {
    if (handle_ == nullptr) {
        whyNot = "the mp3 decoder cannot start";
        return false;
    }
    mpg123_close(handle_);
    file_.reset();
    file_.emplace(std::move(file));
    if (mpg123_open_fd(handle_, file_->descriptor()) != MPG123_OK) {
        whyNot = std::string("cannot open: ") + mpg123_strerror(handle_);
        file_.reset();
        return false;
    }
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_getformat(handle_, &rate, &channels, &encoding) != MPG123_OK ||
        encoding != MPG123_ENC_FLOAT_32 || rate <= 0 || channels < 1) {
        whyNot = "no MPEG audio in it";
        mpg123_close(handle_);
        file_.reset();
        return false;
    }
    // The format stays as it is now, even if a later frame differs.
    mpg123_format_none(handle_);
    mpg123_format(handle_, rate, channels, MPG123_ENC_FLOAT_32);
    rate_ = static_cast<int>(rate);
    channels_ = channels;
    return true;
}

std::size_t Mpg123Decoder::read(float* out, std::size_t maxFrames) {
    if (handle_ == nullptr || channels_ == 0) return 0;
    const std::size_t frameBytes = sizeof(float) * static_cast<std::size_t>(channels_);
    auto* bytes = reinterpret_cast<unsigned char*>(out);
    std::size_t filled = 0;
    const std::size_t wanted = maxFrames * frameBytes;
    while (filled < wanted) {
        std::size_t done = 0;
        const int status = mpg123_read(handle_, bytes + filled, wanted - filled, &done);
        filled += done;
        if (status == MPG123_NEW_FORMAT) continue;  // kept to our one format above
        if (status != MPG123_OK) break;             // MPG123_DONE, or an error that ends it
        if (done == 0) break;
    }
    return filled / frameBytes;
}

long long Mpg123Decoder::lengthFrames() {
    if (handle_ == nullptr) return 0;
    const auto length = mpg123_length(handle_);
    return length > 0 ? static_cast<long long>(length) : 0;
}

bool Mpg123Decoder::rewind() {
    return seekTo(0);
}

bool Mpg123Decoder::seekTo(long long frame) {
    return handle_ != nullptr && mpg123_seek(handle_, static_cast<off_t>(frame), SEEK_SET) >= 0;
}

}  // namespace pokopon
