#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pokopon::test {

// What SDL's disk driver wrote: interleaved signed 16-bit frames. Only the first channel is
// kept, as floats in -1..1.
struct Recording {
    std::vector<float> samples;
    int rate = 0;

    static Recording load(const std::string& rawPath, int rate, int channels);
    double seconds() const { return static_cast<double>(samples.size()) / rate; }
};

// A stretch of sound between silences, in seconds from the start of the recording.
struct Burst {
    double start;
    double end;
    double length() const { return end - start; }
};

// Runs of 5 ms windows whose RMS exceeds threshold.
std::vector<Burst> findBursts(const Recording& rec, double threshold = 0.02);

// Amplitude of the frequency component in [start, start + length) seconds (Goertzel).
double toneLevel(const Recording& rec, double start, double length, double frequency);

// Frequency from zero crossings in [start, start + length) seconds.
double zeroCrossingFrequency(const Recording& rec, double start, double length);

// EBU R128 integrated loudness (LUFS) of [start, start + length) seconds, the one kept channel
// counted as both of a stereo pair (the program always plays the same on both here).
double integratedLoudness(const Recording& rec, double start, double length);

// RMS level in dBFS of [start, start + length) seconds.
double rmsDb(const Recording& rec, double start, double length);

}  // namespace pokopon::test
