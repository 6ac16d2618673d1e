/*
 * Loads a raw 16-bit capture into floats and measures it for tests. One scan cuts the whole
 * recording into stretches of sound; the other measurements take a start and length in seconds,
 * which two helpers turn into sample indexes that stop at the recording's end. Nothing is kept
 * between calls, and the recording is only read.
 */
#include "playback/AudioAnalysis.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>

#include "base/Utf8Path.h"

namespace pokopon::test {

Recording Recording::load(const std::string& rawPath, int rate, int channels) {
    Recording rec;
    rec.rate = rate;
    std::ifstream in(utf8Path(rawPath), std::ios::binary);
    std::vector<std::int16_t> frame(static_cast<std::size_t>(channels));
    const auto frameBytes = static_cast<std::streamsize>(frame.size() * sizeof(std::int16_t));
    // An incomplete last frame ends the loop and is dropped; a file that does not open gives no
    // samples.
    while (in.read(reinterpret_cast<char*>(frame.data()), frameBytes)) {
        // -32768 becomes exactly -1, while 32767 stays just below 1.
        rec.samples.push_back(static_cast<float>(frame[0]) / 32768.0f);
    }
    return rec;
}

std::vector<Burst> findBursts(const Recording& rec, double threshold) {
    const std::size_t window = static_cast<std::size_t>(rec.rate) / 200;
    std::vector<Burst> bursts;
    bool inBurst = false;
    // A rest shorter than one window at the end is not looked at.
    for (std::size_t at = 0; at + window <= rec.samples.size(); at += window) {
        double sum = 0.0;
        for (std::size_t i = at; i < at + window; ++i) sum += rec.samples[i] * rec.samples[i];
        const bool loud = std::sqrt(sum / static_cast<double>(window)) > threshold;
        const double t = static_cast<double>(at) / rec.rate;
        // Neighbouring loud windows grow one burst, and a single quiet one splits it. At 48000 Hz
        // a window is 240 samples, so loud windows 2 and 3 give 0.010 to 0.020 s.
        if (loud && !inBurst) bursts.push_back({t, t});
        if (loud) bursts.back().end = t + static_cast<double>(window) / rec.rate;
        inBurst = loud;
    }
    return bursts;
}

namespace {

std::pair<std::size_t, std::size_t> range(const Recording& rec, double start, double length) {
    const auto from = std::min(rec.samples.size(), static_cast<std::size_t>(start * rec.rate));
    const auto to =
        std::min(rec.samples.size(), static_cast<std::size_t>((start + length) * rec.rate));
    return {from, to};
}

}  // namespace

double toneLevel(const Recording& rec, double start, double length, double frequency) {
    const auto [from, to] = range(rec, start, length);
    if (to <= from) return 0.0;
    const double w = 2.0 * std::numbers::pi * frequency / rec.rate;
    const double coeff = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (std::size_t i = from; i < to; ++i) {
        const double s = rec.samples[i] + coeff * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    // Squared magnitude from the last two filter states; rounding can take it just below zero,
    // hence the max before the root.
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    // A sine of amplitude 0.5 over 4800 samples has magnitude near 1200, and 2 * 1200 / 4800 gives
    // 0.5 back.
    return 2.0 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(to - from);
}

double zeroCrossingFrequency(const Recording& rec, double start, double length) {
    const auto [from, to] = range(rec, start, length);
    if (to <= from + 1) return 0.0;
    int crossings = 0;
    for (std::size_t i = from + 1; i < to; ++i) {
        if ((rec.samples[i - 1] < 0.0f) != (rec.samples[i] < 0.0f)) ++crossings;
    }
    // Two crossings make a cycle; dividing by the clipped length keeps a stretch past the end from
    // lowering the result.
    return crossings / 2.0 / (static_cast<double>(to - from) / rec.rate);
}

namespace {

std::pair<std::size_t, std::size_t> span(const Recording& rec, double start, double length) {
    // A negative start becomes 0 without shortening the length.
    const auto first = static_cast<std::size_t>(std::max(0.0, start) * rec.rate);
    const auto count = static_cast<std::size_t>(std::max(0.0, length) * rec.rate);
    const std::size_t end = std::min(rec.samples.size(), first + count);
    return {std::min(first, end), end};
}

}  // namespace

double integratedLoudness(const Recording& rec, double start, double length) {
    const auto [first, end] = span(rec, start, length);
    ebur128_state* state = ebur128_init(1, static_cast<unsigned long>(rec.rate), EBUR128_MODE_I);
    ebur128_set_channel(state, 0, EBUR128_DUAL_MONO);
    ebur128_add_frames_float(state, rec.samples.data() + first, end - first);
    // Stays minus infinity when no block passes the loudness gate, as in silence.
    double lufs = -HUGE_VAL;
    ebur128_loudness_global(state, &lufs);
    ebur128_destroy(&state);
    return lufs;
}

double rmsDb(const Recording& rec, double start, double length) {
    const auto [first, end] = span(rec, start, length);
    double sum = 0.0;
    for (std::size_t i = first; i < end; ++i) sum += rec.samples[i] * rec.samples[i];
    // The tiny term keeps silence or an empty stretch at -200 dB instead of minus infinity.
    return 10.0 *
           std::log10(sum / static_cast<double>(std::max<std::size_t>(end - first, 1)) + 1e-20);
}

}  // namespace pokopon::test
