#pragma once

#include <optional>

#include "core/Loudness.h"

namespace pokopon {

// The gain that brings a track to the one loudness every track plays at.
//
// ReplayGain 2.0 and the EBU's recommendations for music services level to about -18 LUFS:
// quiet old recordings then need a few dB above unity, loud modern masters come down by ten
// or more. The gain never lets the true peak pass -1 dBTP, so a quiet track with sharp peaks
// stays below the target rather than clipping, and it never lifts more than kMostBoostDb,
// which keeps hiss and near-silence from being blown up. A track whose measure is not known
// (not yet measured, or not measurable) plays at kCautiousDb: that brings even a master as
// loud as -4 LUFS down to the target, so the first play of an unknown track is never too loud.
struct TrackGain {
    static constexpr double kTargetLufs = kCommonLoudnessLufs;
    static constexpr double kTruePeakCeilingDb = kTruePeakCeilingDbtp;
    static constexpr double kCautiousDb = -14.0;
    static constexpr double kMostBoostDb = 20.0;

    static double forLoudness(const std::optional<Loudness>& loudness);
};

}  // namespace pokopon
