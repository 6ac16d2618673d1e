#include "playback/AudioAnalysis.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>

namespace pokopon::test {

Recording Recording::load(const std::string& rawPath, int rate, int channels) {
    Recording rec;
    rec.rate = rate;
    std::ifstream in(rawPath, std::ios::binary);
    std::vector<std::int16_t> frame(static_cast<std::size_t>(channels));
    const auto frameBytes = static_cast<std::streamsize>(frame.size() * sizeof(std::int16_t));
    while (in.read(reinterpret_cast<char*>(frame.data()), frameBytes)) {
        rec.samples.push_back(static_cast<float>(frame[0]) / 32768.0f);
    }
    return rec;
}

std::vector<Burst> findBursts(const Recording& rec, double threshold) {
    const std::size_t window = static_cast<std::size_t>(rec.rate) / 200;
    std::vector<Burst> bursts;
    bool inBurst = false;
    for (std::size_t at = 0; at + window <= rec.samples.size(); at += window) {
        double sum = 0.0;
        for (std::size_t i = at; i < at + window; ++i) sum += rec.samples[i] * rec.samples[i];
        const bool loud = std::sqrt(sum / static_cast<double>(window)) > threshold;
        const double t = static_cast<double>(at) / rec.rate;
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
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    return 2.0 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(to - from);
}

double zeroCrossingFrequency(const Recording& rec, double start, double length) {
    const auto [from, to] = range(rec, start, length);
    if (to <= from + 1) return 0.0;
    int crossings = 0;
    for (std::size_t i = from + 1; i < to; ++i) {
        if ((rec.samples[i - 1] < 0.0f) != (rec.samples[i] < 0.0f)) ++crossings;
    }
    return crossings / 2.0 / (static_cast<double>(to - from) / rec.rate);
}

}  // namespace pokopon::test
