#pragma once

#include <atomic>
#include <optional>
#include <string>

namespace pokopon {

// The one loudness tracks and the voice are both brought to (the level of ReplayGain 2.0),
// and the true peak neither may pass, so that the two stay on the same scale.
inline constexpr double kCommonLoudnessLufs = -18.0;
inline constexpr double kTruePeakCeilingDbtp = -1.0;

// How loud a track is, measured the EBU R128 way over the whole file.
struct Loudness {
    // Integrated loudness in LUFS; minus infinity for a file of digital silence.
    double integratedLufs = 0.0;
    // The highest true (inter-sample) peak of any channel, in dB of full scale (dBTP).
    double truePeakDb = 0.0;

    bool operator==(const Loudness&) const = default;
};

// Measures a sound file's loudness without any sound device.
//
// Contract: measure() decodes the whole file at its own rate and returns its loudness, or
// nullopt with whyNot saying why (missing, unreadable, not decodable, no sound in it). It
// gives up early, returning nullopt, once cancel is set. It may run on any thread, and
// several instances may run at once.
class LoudnessMeter {
  public:
    virtual ~LoudnessMeter() = default;
    virtual std::optional<Loudness> measure(const std::string& path,
                                            const std::atomic<bool>& cancel,
                                            std::string& whyNot) = 0;
};

}  // namespace pokopon
