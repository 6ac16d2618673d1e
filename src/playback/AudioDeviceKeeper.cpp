#include "playback/AudioDeviceKeeper.h"

#include "base/ThreadName.h"

#include <algorithm>
#include <utility>

namespace pokopon {

using Clock = AudioDevicePolicy::Clock;

template <typename F>
void AudioDeviceKeeper::call(std::unique_lock<std::mutex>& lock, F&& f) {
    calling_ = true;
    lock.unlock();
    f();
    lock.lock();
    calling_ = false;
    changed_.notify_all();
}

template <typename F>
auto AudioDeviceKeeper::deviceStep(std::unique_lock<std::mutex>& lock, F&& f) {
    inDeviceSince_ = std::chrono::steady_clock::now();
    lock.unlock();
    auto result = f();
    lock.lock();
    inDeviceSince_ = {};
    return result;
}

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

bool AudioDeviceKeeper::deviceStuck(std::chrono::steady_clock::time_point& lookAgain) const {
    if (inDeviceSince_ == std::chrono::steady_clock::time_point{}) {
        lookAgain = std::chrono::steady_clock::now() + kQuitBound;
        return false;
    }
    lookAgain = inDeviceSince_ + kQuitBound;
    return std::chrono::steady_clock::now() >= lookAgain;
}

bool AudioDeviceKeeper::stop() {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    changed_.notify_all();
    if (!thread_.joinable()) return !abandoned_;
    // Waited for without a join, which cannot be given up.
    std::chrono::steady_clock::time_point lookAgain;
    while (running_ && !deviceStuck(lookAgain)) changed_.wait_until(lock, lookAgain);
    if (running_) {
        abandoned_ = true;
        lock.unlock();
        thread_.detach();
        return false;
    }
    lock.unlock();
    thread_.join();
    return true;
}

void AudioDeviceKeeper::start() {
    std::lock_guard guard(mutex_);
    running_ = true;
    thread_ = std::jthread([this] {
        setThreadName("pokopon-sound");
        std::unique_lock lock(mutex_);
        threadId_ = std::this_thread::get_id();
        loop(lock);
        if (abandoned_) return;  // the keeper and the device may be gone
        closeAtEnd(lock);
        running_ = false;
        changed_.notify_all();
        lock.unlock();
        device_.threadEnding();
    });
}

// The device is closed on the thread that opened it, which then ends cleanly.
void AudioDeviceKeeper::closeAtEnd(std::unique_lock<std::mutex>& lock) {
    runSettledTasks(lock);
    if (!open_) return;
    busy_ = true;
    deviceStep(lock, [this] {
        device_.close();
        return 0;
    });
    if (abandoned_) return;
    open_ = false;
    busy_ = false;
}

bool AudioDeviceKeeper::onThread() const {
    std::lock_guard lock(mutex_);
    return running_ && threadId_ == std::this_thread::get_id();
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

void AudioDeviceKeeper::waitForCall(std::unique_lock<std::mutex>& lock) {
    // The thread itself (a task that tears something down) waits for nothing.
    if (threadId_ == std::this_thread::get_id()) return;
    changed_.wait(lock, [this] { return !calling_; });
}

void AudioDeviceKeeper::removeListener(DeviceListener* listener) {
    std::unique_lock lock(mutex_);
    waitForCall(lock);
    std::erase(listeners_, listener);
    std::erase(greet_, listener);
}

void AudioDeviceKeeper::greetNewListeners(std::unique_lock<std::mutex>& lock) {
    busy_ = true;
    const auto greeted = std::exchange(greet_, {});
    for (DeviceListener* listener : greeted) {
        // Removed meanwhile: not told.
        if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) {
            continue;
        }
        call(lock, [listener] { listener->deviceOpened(); });
    }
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
    waitForCall(lock);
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
    if (!open_) pruneQueue(now);
    queue_.push_back({owner, std::move(task), now});
    lock.unlock();
    changed_.notify_all();
}

bool AudioDeviceKeeper::runSettled(const Task& task) {
    std::unique_lock lock(mutex_);
    if (abandoned_) return false;
    // No thread, or this is the thread: nothing else can reach the mixer.
    if (!running_ || threadId_ == std::this_thread::get_id()) {
        lock.unlock();
        task();
        return true;
    }
    Settled item{&task};
    settled_.push_back(&item);
    changed_.notify_all();
    std::chrono::steady_clock::time_point lookAgain;
    // Once taken it is done, however long that takes: only a device step is given up on.
    while (!item.done && (item.taken || (running_ && !deviceStuck(lookAgain)))) {
        changed_.wait_until(lock, lookAgain);
    }
    if (item.done) return true;
    std::erase(settled_, &item);
    if (running_ || abandoned_) return false;
    // The thread ended meanwhile, the device closed: nothing else can reach the mixer.
    lock.unlock();
    task();
    return true;
}

void AudioDeviceKeeper::runSettledTasks(std::unique_lock<std::mutex>& lock) {
    while (!settled_.empty()) {
        Settled* item = settled_.front();
        settled_.pop_front();
        item->taken = true;
        call(lock, [item] { (*item->task)(); });
        item->done = true;
        changed_.notify_all();
    }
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

void AudioDeviceKeeper::loop(std::unique_lock<std::mutex>& lock) {
    while (!stopping_) {
        if (!settled_.empty()) {
            runSettledTasks(lock);
            continue;
        }
        if (open_ && !greet_.empty()) {
            greetNewListeners(lock);
            continue;
        }
        if (open_ && !queue_.empty()) {
            drainQueue(lock);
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
            case AudioDevicePolicy::Step::Wait: {
                // Work waiting for a device that does not come is let go once stale.
                auto wakeAt = decision.wakeAt;
                if (!open_) pruneQueue(clock_.now());
                if (!open_ && !queue_.empty()) {
                    const auto stale = queue_.front().at + requestHold_ + Clock::duration(1);
                    if (!wakeAt || stale < *wakeAt) wakeAt = stale;
                }
                // Woken by any request, loss or stop; otherwise only at the policy's time.
                clock_.waitUntil(lock, changed_, wakeAt);
                break;
            }
        }
        if (abandoned_) return;
    }
}

void AudioDeviceKeeper::doOpen(std::unique_lock<std::mutex>& lock) {
    busy_ = true;
    const bool afresh = policy_.inOutage();
    ++openAttempts_;
    const std::string error = deviceStep(lock, [this, afresh] { return device_.open(afresh); });
    if (abandoned_) return;
    if (!error.empty()) {
        withoutDevice_ = true;
        policy_.openFailed(clock_.now(), error);
        pruneQueue(clock_.now());
        logReports(lock);
        busy_ = false;
        changed_.notify_all();
        return;
    }
    withoutDevice_ = false;
    // What waited too long for this open is not played late. Work given while the device is
    // open is never dropped, however late the thread comes to it: it may be a halt.
    pruneQueue(clock_.now());
    policy_.opened(clock_.now());
    open_ = true;
    greet_.clear();  // all told now
    const auto listeners = listeners_;
    logReports(lock);
    for (DeviceListener* listener : listeners) {
        if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) {
            continue;  // removed while another was told
        }
        call(lock, [listener] { listener->deviceOpened(); });
    }
    busy_ = false;
    changed_.notify_all();
    // The queued work follows at the loop's next turn, before anything else is decided.
}

void AudioDeviceKeeper::drainQueue(std::unique_lock<std::mutex>& lock) {
    // One at a time: tasks keep coming while one runs, and a tear-down waiting in
    // runSettled() is let in between.
    if (queue_.empty()) return;
    Task task = std::move(queue_.front().task);
    queue_.pop_front();
    call(lock, [&task] {
        task();
        task = nullptr;  // what it holds is let go on this thread, outside the lock
    });
}

void AudioDeviceKeeper::doClose(std::unique_lock<std::mutex>& lock) {
    busy_ = true;
    const auto listeners = listeners_;
    for (DeviceListener* listener : listeners) {
        if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) {
            continue;
        }
        call(lock, [listener] { listener->deviceClosing(); });
    }
    deviceStep(lock, [this] {
        device_.close();
        return 0;
    });
    if (abandoned_) return;
    open_ = false;
    greet_.clear();  // told at the next open, with the others
    policy_.closed(clock_.now());
    busy_ = false;
    changed_.notify_all();
}

}  // namespace pokopon
