#include "playback/AudioDeviceKeeper.h"

#include "base/ThreadName.h"

#include <algorithm>
#include <utility>

namespace pokopon {

using Clock = AudioDevicePolicy::Clock;

AudioDeviceKeeper::AudioDeviceKeeper(AudioDevice& device, Log& log,
                                     AudioDevicePolicy::Timing timing, KeeperClock& clock)
    : device_(device),
      log_(log),
      clock_(clock),
      requestHold_(timing.requestHold),
      policy_(timing) {}

AudioDeviceKeeper::~AudioDeviceKeeper() {
    stop();
}

void AudioDeviceKeeper::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void AudioDeviceKeeper::start() {
    thread_ = std::jthread([this] {
        setThreadName("pokopon-sound");
        loop();
        // The device is closed on the thread that opened it, which then ends cleanly.
        std::unique_lock lock(mutex_);
        if (open_) {
            busy_ = true;
            changed_.wait(lock, [this] { return users_ == 0; });
            lock.unlock();
            device_.close();
            lock.lock();
            open_ = false;
            busy_ = false;
        }
        lock.unlock();
        device_.threadEnding();
    });
}

void AudioDeviceKeeper::settle(std::unique_lock<std::mutex>& lock) {
    changed_.wait(lock, [this] { return !busy_; });
}

// Runs the task outside the lock; a close waits until no task is left on the mixer.
void AudioDeviceKeeper::runOnOpenMixer(std::unique_lock<std::mutex>& lock, const Task& task) {
    ++users_;
    lock.unlock();
    task();
    lock.lock();
    if (--users_ == 0) changed_.notify_all();
}

void AudioDeviceKeeper::addListener(DeviceListener* listener) {
    {
        std::lock_guard lock(mutex_);
        listeners_.push_back(listener);
        // The listeners an open tells are counted once open_ is set: one added from then on
        // is greeted by the loop instead.
        if (open_) greet_.push_back(listener);
    }
    changed_.notify_all();
}

void AudioDeviceKeeper::removeListener(DeviceListener* listener) {
    std::unique_lock lock(mutex_);
    settle(lock);
    std::erase(listeners_, listener);
    std::erase(greet_, listener);
}

void AudioDeviceKeeper::greetNewListeners(std::unique_lock<std::mutex>& lock) {
    busy_ = true;
    const auto greeted = std::exchange(greet_, {});
    lock.unlock();
    for (DeviceListener* listener : greeted) listener->deviceOpened();
    lock.lock();
    // What was asked for meanwhile waited for the greeting, not for an open: done now, in
    // order, before later calls may use the mixer directly.
    drainQueue(lock);
    busy_ = false;
    changed_.notify_all();
}

void AudioDeviceKeeper::pruneQueue(AudioDevicePolicy::TimePoint now) {
    while (!queue_.empty() && now - queue_.front().at > requestHold_) queue_.pop_front();
}

void AudioDeviceKeeper::dropQueued(const void* owner) {
    std::erase_if(queue_, [owner](const Queued& q) { return q.owner == owner; });
}

void AudioDeviceKeeper::cancelQueued(const void* owner) {
    std::unique_lock lock(mutex_);
    settle(lock);
    dropQueued(owner);
}

void AudioDeviceKeeper::run(const void* owner, Task task, bool asks) {
    std::unique_lock lock(mutex_);
    const auto now = clock_.now();
    if (asks) policy_.asked(now);
    if (!asks && !open_ && !busy_) {
        dropQueued(owner);
        return;
    }
    if (open_ && !busy_) {
        runOnOpenMixer(lock, task);
        return;
    }
    pruneQueue(now);
    queue_.push_back({owner, std::move(task), now});
    lock.unlock();
    changed_.notify_all();
}

bool AudioDeviceKeeper::runIfOpen(const Task& task) {
    std::unique_lock lock(mutex_);
    if (!open_ || busy_) return false;
    runOnOpenMixer(lock, task);
    return true;
}

void AudioDeviceKeeper::runSettled(const Task& task) {
    std::unique_lock lock(mutex_);
    settle(lock);
    if (open_) {
        runOnOpenMixer(lock, task);
        return;
    }
    // Closed: the mixer is lent out whole, so no open starts under the task.
    busy_ = true;
    lock.unlock();
    task();
    lock.lock();
    busy_ = false;
    changed_.notify_all();
}

void AudioDeviceKeeper::wake() {
    {
        std::lock_guard lock(mutex_);
        policy_.asked(clock_.now());
    }
    changed_.notify_all();
}

void AudioDeviceKeeper::noteSounding() {
    lastSounding_.store(clock_.now().time_since_epoch().count(), std::memory_order_relaxed);
}

void AudioDeviceKeeper::noteLost() {
    {
        std::lock_guard lock(mutex_);
        lostSignal_ = true;
    }
    changed_.notify_all();
}

bool AudioDeviceKeeper::isOpen() const {
    std::lock_guard lock(mutex_);
    return open_ && !busy_;
}

bool AudioDeviceKeeper::waitUntilOpen(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return open_ && !busy_; });
}

bool AudioDeviceKeeper::trackWanted() const {
    return std::any_of(listeners_.begin(), listeners_.end(),
                       [](const DeviceListener* l) { return l->wantsSound(); });
}

void AudioDeviceKeeper::logReports(std::unique_lock<std::mutex>& lock) {
    auto reports = policy_.takeReports();
    if (reports.empty()) return;
    lock.unlock();
    for (const auto& line : reports) log_.line(line);
    lock.lock();
}

void AudioDeviceKeeper::loop() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (busy_) {  // lent out by runSettled()
            changed_.wait(lock);
            continue;
        }
        if (open_ && !greet_.empty()) {
            greetNewListeners(lock);
            continue;
        }
        const auto sounding = lastSounding_.load(std::memory_order_relaxed);
        if (sounding != 0) policy_.sounded(Clock::time_point(Clock::duration(sounding)));
        if (open_ && (lostSignal_.exchange(false) || device_.isLost())) policy_.lost();
        lostSignal_ = false;
        logReports(lock);
        if (stopping_) break;

        const auto decision = policy_.decide(clock_.now(), trackWanted());
        switch (decision.step) {
            case AudioDevicePolicy::Step::Open:
                doOpen(lock);
                break;
            case AudioDevicePolicy::Step::Close:
                doClose(lock);
                break;
            case AudioDevicePolicy::Step::Wait:
                // Woken by any request, loss or stop; otherwise only at the policy's time.
                clock_.waitUntil(lock, changed_, decision.wakeAt);
                break;
        }
    }
}

void AudioDeviceKeeper::doOpen(std::unique_lock<std::mutex>& lock) {
    busy_ = true;
    const bool afresh = policy_.inOutage();
    lock.unlock();
    ++openAttempts_;
    const std::string error = device_.open(afresh);
    lock.lock();
    if (!error.empty()) {
        policy_.openFailed(clock_.now(), error);
        pruneQueue(clock_.now());
        logReports(lock);
        busy_ = false;
        changed_.notify_all();
        return;
    }
    policy_.opened(clock_.now());
    open_ = true;
    const auto listeners = listeners_;
    logReports(lock);
    lock.unlock();
    for (DeviceListener* listener : listeners) listener->deviceOpened();
    lock.lock();
    drainQueue(lock);
    busy_ = false;
    changed_.notify_all();
}

void AudioDeviceKeeper::drainQueue(std::unique_lock<std::mutex>& lock) {
    // Tasks keep coming while earlier ones run; the queue is empty only when busy_ clears,
    // so later direct calls never overtake queued ones.
    while (!queue_.empty()) {
        pruneQueue(clock_.now());
        if (queue_.empty()) break;
        Task task = std::move(queue_.front().task);
        queue_.pop_front();
        lock.unlock();
        task();
        lock.lock();
    }
}

void AudioDeviceKeeper::doClose(std::unique_lock<std::mutex>& lock) {
    busy_ = true;
    changed_.wait(lock, [this] { return users_ == 0; });
    const auto listeners = listeners_;
    lock.unlock();
    for (DeviceListener* listener : listeners) listener->deviceClosing();
    device_.close();
    lock.lock();
    open_ = false;
    greet_.clear();  // told at the next open, with the others
    policy_.closed(clock_.now());
    busy_ = false;
    changed_.notify_all();
}

}  // namespace pokopon
