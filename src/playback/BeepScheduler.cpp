/*
 * Remembers only where the last accepted beep ends and places the next one after it.
 */
#include "playback/BeepScheduler.h"

#include <algorithm>

namespace pokopon {

BeepScheduler::BeepScheduler(Duration length, Duration gap, Duration maxDelay)
    : length_(length), gap_(gap), maxDelay_(maxDelay) {}

std::optional<BeepScheduler::Duration> BeepScheduler::schedule(Duration now) {
    Duration start = now;
    if (lastEnd_) start = std::max(now, *lastEnd_ + gap_);
    const Duration delay = start - now;
    // Returning before lastEnd_ changes means a dropped beep takes no turn and delays no later
    // one.
    if (delay > maxDelay_) return std::nullopt;
    lastEnd_ = start + length_;
    return delay;
}

}  // namespace pokopon
