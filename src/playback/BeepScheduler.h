#pragma once

#include <chrono>
#include <optional>

namespace pokopon {

// Decides when a beep asked for now may start so that beeps never overlap: one asked for
// while another sounds (or within the gap after it) waits for its turn. Beeps queued too far
// ahead are dropped, so a child hammering a key does not start a minute of beeping.
// Times are points on any monotonic timeline, given as the time since its start.
class BeepScheduler {
  public:
    using Duration = std::chrono::nanoseconds;

    BeepScheduler(Duration length, Duration gap, Duration maxDelay);

    // The delay before this beep starts, or nullopt when it is dropped. Records the beep.
    std::optional<Duration> schedule(Duration now);

  private:
    Duration length_;
    Duration gap_;
    Duration maxDelay_;
    std::optional<Duration> lastEnd_;
};

}  // namespace pokopon
