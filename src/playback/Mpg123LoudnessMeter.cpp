/*
 * Turns a path into an integrated loudness and a peak in dB, or into no value with the reason in
 * whyNot. The opened file is checked, moved into a decoder, and its float frames are fed in chunks
 * to one libebur128 state until the decoder gives no more; only then is that state asked for its
 * results. The decoder and the state are locals of one call, so a return at any step releases
 * them.
 */
#include "playback/Mpg123LoudnessMeter.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "base/FileBytes.h"
#include "playback/Mp3Probe.h"
#include "playback/Mpg123Decoder.h"

namespace pokopon {

namespace {

struct StateDeleter {
    // ebur128_destroy() wants the address of the pointer and nulls it, so it gets this function's
    // own copy.
    void operator()(ebur128_state* state) const { ebur128_destroy(&state); }
};

}  // namespace

std::optional<Loudness> Mpg123LoudnessMeter::measure(const std::string& path,
                                                     const std::atomic<bool>& cancel,
                                                     std::string& whyNot) {
    auto file = InputFile::open(path, &whyNot);
    if (!file) return std::nullopt;
    // The same test the player makes: mpg123 alone would "decode" any file named .mp3.
    if (!looksLikeMpegAudioFile(*file)) {
        whyNot = "not an mp3 file";
        return std::nullopt;
    }
    Mpg123Decoder decoder;
    if (!decoder.open(std::move(*file), whyNot)) return std::nullopt;
    const auto channels = static_cast<unsigned>(decoder.channels());
    std::unique_ptr<ebur128_state, StateDeleter> state(
        ebur128_init(channels, static_cast<unsigned long>(decoder.rate()),
                     EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK));
    if (!state) {
        whyNot = "the loudness meter cannot start";
        return std::nullopt;
    }
    // A mono track is heard from both speakers, so it counts twice, as EBU R128 says.
    if (channels == 1) ebur128_set_channel(state.get(), 0, EBUR128_DUAL_MONO);
    constexpr std::size_t kFrames = 8192;
    std::vector<float> buffer(kFrames * channels);
    std::size_t total = 0;
    for (;;) {
        // Looked at once per chunk, so a cancel waits for at most 8192 frames, about 0.19 s of
        // sound at 44.1 kHz.
        if (cancel.load(std::memory_order_relaxed)) {
            whyNot = "cancelled";
            return std::nullopt;
        }
        const std::size_t frames = decoder.read(buffer.data(), kFrames);
        if (frames == 0) break;
        total += frames;
        if (ebur128_add_frames_float(state.get(), buffer.data(), frames) != EBUR128_SUCCESS) {
            whyNot = "the loudness meter failed";
            return std::nullopt;
        }
    }
    if (total == 0) {
        whyNot = "no sound in it";
        return std::nullopt;
    }
    Loudness loudness;
    if (ebur128_loudness_global(state.get(), &loudness.integratedLufs) != EBUR128_SUCCESS) {
        whyNot = "the loudness meter failed";
        return std::nullopt;
    }
    double peak = 0.0;
    for (unsigned c = 0; c < channels; ++c) {
        double channelPeak = 0.0;
        if (ebur128_true_peak(state.get(), c, &channelPeak) == EBUR128_SUCCESS) {
            peak = std::max(peak, channelPeak);
        }
    }
    // The peak is linear with full scale at 1.0, so 0.5 gives about -6 dB; digital silence has no
    // logarithm and is given as minus infinity.
    loudness.truePeakDb = peak > 0.0 ? 20.0 * std::log10(peak) : -HUGE_VAL;
    return loudness;
}

}  // namespace pokopon
