#include "playback/TrackGain.h"

#include <algorithm>
#include <cmath>

namespace pokopon {

double TrackGain::forLoudness(const std::optional<Loudness>& loudness) {
    if (!loudness || std::isnan(loudness->integratedLufs) || std::isnan(loudness->truePeakDb)) {
        return kCautiousDb;
    }
    // Silence measures minus infinity: only the peak and the boost limit then bound the gain.
    double gain = kMostBoostDb;
    if (std::isfinite(loudness->integratedLufs)) {
        gain = std::min(gain, kTargetLufs - loudness->integratedLufs);
    }
    if (std::isfinite(loudness->truePeakDb)) {
        gain = std::min(gain, kTruePeakCeilingDb - loudness->truePeakDb);
    }
    return gain;
}

}  // namespace pokopon
