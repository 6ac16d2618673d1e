#include "playback/DuckingEnvelope.h"

#include <algorithm>
#include <cmath>

namespace pokopon {

double DuckingEnvelope::advance(bool speaking, double seconds) {
    seconds = std::max(seconds, 0.0);
    // Straight lines in dB: the ear hears equal dB steps as equal changes.
    if (speaking) {
        levelDb_ = std::max(kDuckDb, levelDb_ + kDuckDb * seconds / kAttackSeconds);
    } else {
        levelDb_ = std::min(0.0, levelDb_ - kDuckDb * seconds / kReleaseSeconds);
    }
    return levelDb_;
}

double DuckingEnvelope::gain() const {
    return std::pow(10.0, levelDb_ / 20.0);
}

}  // namespace pokopon
