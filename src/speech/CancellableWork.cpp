/*
 * Lets newer work call off older work: a caller enlists each synthesis under a generation number
 * and withdraws it when done, while renew() and stop() cancel whatever is enlisted at that moment.
 */
#include "speech/CancellableWork.h"

#include <algorithm>

namespace pokopon {

std::uint64_t CancellableWork::current() const {
    std::lock_guard lock(mutex_);
    return generation_;
}

std::uint64_t CancellableWork::renew() {
    std::lock_guard lock(mutex_);
    cancelRunningLocked();
    return ++generation_;
}

void CancellableWork::stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    cancelRunningLocked();
}

bool CancellableWork::cancelled(std::uint64_t generation) const {
    std::lock_guard lock(mutex_);
    return stopped_ || generation != generation_;
}

// The check and the registration share one hold of the lock, so a renew() or stop() either makes
// this return false or finds the synthesizer listed.
bool CancellableWork::enlist(std::uint64_t generation, Synthesizer& synthesizer) {
    std::lock_guard lock(mutex_);
    if (stopped_ || generation != generation_) return false;
    running_.push_back(&synthesizer);
    return true;
}

// Waits out a cancel() in progress, so the synthesizer may be destroyed once this returns.
void CancellableWork::withdraw(Synthesizer& synthesizer) {
    std::lock_guard lock(mutex_);
    running_.erase(std::remove(running_.begin(), running_.end(), &synthesizer), running_.end());
}

void CancellableWork::cancelRunningLocked() {
    // Each stays registered until its owner withdraws it, so the pointers are alive here.
    for (Synthesizer* synthesizer : running_) synthesizer->cancel();
}

}  // namespace pokopon
