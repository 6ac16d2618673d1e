/*
 * Implements the keeper's clock in real time: it reads the device policy's own clock and sleeps on
 * the caller's condition variable, with or without a deadline.
 */
#include "playback/KeeperClock.h"

namespace pokopon {

namespace {

class SteadyKeeperClock : public KeeperClock {
  public:
    TimePoint now() const override { return AudioDevicePolicy::Clock::now(); }
    void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                   std::optional<TimePoint> until) override {
        if (until) {
            changed.wait_until(lock, *until);
        } else {
            changed.wait(lock);
        }
    }
};

}  // namespace

KeeperClock& KeeperClock::steady() {
    // Built once, on the first call, even when threads race to it.
    static SteadyKeeperClock clock;
    return clock;
}

}  // namespace pokopon
