#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "speech/Synthesizer.h"

namespace pokopon {

// The running syntheses of one lane and the generation of its work: newer work cancels all
// that an older generation started. Safe to use from any thread; the synthesizers' cancel()
// is called under its lock, so it must not call back.
class CancellableWork {
  public:
    // The generation work starts under now.
    std::uint64_t current() const;
    // Starts a new generation and cancels everything running; returns the new one.
    std::uint64_t renew();
    // Cancels everything for good.
    void stop();
    bool cancelled(std::uint64_t generation) const;

    // Registers a running synthesis of that generation; false, registering nothing, when the
    // generation is already cancelled.
    bool enlist(std::uint64_t generation, Synthesizer& synthesizer);
    void withdraw(Synthesizer& synthesizer);

  private:
    void cancelRunningLocked();

    // One rule: held only around the generation and the list of running syntheses, and the
    // cancel() calls made on them (a process killed, never waited for); nothing else is taken
    // under it. A lane may hold its own lock when it takes this one.
    mutable std::mutex mutex_;
    std::uint64_t generation_ = 0;
    bool stopped_ = false;
    std::vector<Synthesizer*> running_;
};

}  // namespace pokopon
