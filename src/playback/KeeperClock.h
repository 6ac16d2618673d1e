#pragma once

#include "playback/AudioDevicePolicy.h"

#include <condition_variable>
#include <mutex>
#include <optional>

namespace pokopon {

// The time and the timed waiting of the device keeper, given to it so that its tests can
// step a made-up clock instead of sleeping on the real one.
class KeeperClock {
  public:
    using TimePoint = AudioDevicePolicy::TimePoint;

    virtual ~KeeperClock() = default;
    // Any thread, the audio thread included: must not wait.
    virtual TimePoint now() const = 0;
    // The keeper's thread, with lock held on the mutex that guards what `changed` announces:
    // returns when `changed` is notified, when this clock reaches `until` (none: never), or
    // spuriously. The keeper decides again after each return.
    virtual void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                           std::optional<TimePoint> until) = 0;

    // The steady clock and real waiting.
    static KeeperClock& steady();
};

}  // namespace pokopon
