/*
 * Measures a mono clip with libebur128 and brings it to the target loudness with one factor for
 * all its samples. gainFor() only works out the gain and level() applies it. Where nothing can be
 * measured the gain is 0, which leaves the clip as it was.
 */
#include "speech/SpeechLevel.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>

namespace pokopon {

namespace {

// The shortest stretch libebur128 gives an integrated loudness for.
constexpr double kBlockSeconds = 0.4;

}  // namespace

double SpeechLevel::gainFor(const PcmAudio& audio) {
    if (audio.samples.empty() || audio.sampleRate <= 0) return 0.0;
    ebur128_state* state = ebur128_init(1, static_cast<unsigned long>(audio.sampleRate),
                                        EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    if (state == nullptr) return 0.0;
    // Heard from both speakers.
    ebur128_set_channel(state, 0, EBUR128_DUAL_MONO);
    ebur128_add_frames_short(state, audio.samples.data(), audio.samples.size());
    const double seconds = static_cast<double>(audio.samples.size()) / audio.sampleRate;
    double padding = 0.0;
    if (seconds < kBlockSeconds) {
        // Silence up to one block; the loudness is then the piece's own, thinned by the
        // silence, which is added back below.
        const std::vector<short> silence(
            static_cast<std::size_t>((kBlockSeconds - seconds) * audio.sampleRate) + 1, 0);
        // The one sample more makes up for the fraction cut off in the conversion, which could
        // leave the block short.
        ebur128_add_frames_short(state, silence.data(), silence.size());
        // A clip of 0.1 s fills a quarter of the block, so it measures 10 * log10(4), about 6 dB,
        // too low.
        padding = 10.0 * std::log10(kBlockSeconds / seconds);
    }
    double lufs = -HUGE_VAL;
    double peak = 0.0;
    const bool measured = ebur128_loudness_global(state, &lufs) == EBUR128_SUCCESS &&
                          ebur128_true_peak(state, 0, &peak) == EBUR128_SUCCESS;
    ebur128_destroy(&state);
    // Silence measures as minus infinity, and a peak of 0 has no logarithm.
    if (!measured || !std::isfinite(lufs) || !(peak > 0.0)) return 0.0;
    double gain = std::clamp(kTargetLufs - (lufs + padding), -kMostChangeDb, kMostChangeDb);
    // The peak limit comes last and wins: a clip that needs 8 dB more but peaks 3 dB below the
    // ceiling gets 3 dB.
    return std::min(gain, kTruePeakCeilingDb - 20.0 * std::log10(peak));
}

void SpeechLevel::level(PcmAudio& audio) {
    const double gain = gainFor(audio);
    if (gain == 0.0) return;
    const double factor = std::pow(10.0, gain / 20.0);
    for (auto& s : audio.samples) {
        // Clamped before the cast, since converting a value outside the 16-bit range is undefined.
        s = static_cast<std::int16_t>(std::clamp(std::round(s * factor), -32768.0, 32767.0));
    }
}

}  // namespace pokopon
