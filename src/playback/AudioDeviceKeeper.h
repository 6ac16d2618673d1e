#pragma once

#include "core/Log.h"
#include "playback/AudioDevice.h"
#include "playback/AudioDevicePolicy.h"
#include "playback/KeeperClock.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pokopon {

// Keeps the audio device open while there is sound and closed while there is none, and
// brings it back after a loss, following an AudioDevicePolicy. All opening and closing
// happens on the keeper's own thread, which sleeps until something happens or the
// policy's next time comes: nothing polls while all is quiet.
//
// Mixer work from other threads goes through run(): at once while the device is open and
// settled, otherwise queued and done on the keeper's thread right after the next open (or,
// while a listener added to an open device is being told of it, right after that). A
// caller therefore never waits for an open or close in progress. Queued work older than
// the policy's requestHold when the device opens is dropped: a sound asked for while
// there was none is not played late. State that must outlive that (a track) belongs in a
// DeviceListener.
class AudioDeviceKeeper {
  public:
    using Task = std::function<void()>;

    // clock: the time the policy is given and the waiting for its next time.
    AudioDeviceKeeper(AudioDevice& device, Log& log, AudioDevicePolicy::Timing timing,
                      KeeperClock& clock = KeeperClock::steady());
    // Closes the device. Listeners must have been removed.
    ~AudioDeviceKeeper();
    AudioDeviceKeeper(const AudioDeviceKeeper&) = delete;
    AudioDeviceKeeper& operator=(const AudioDeviceKeeper&) = delete;

    // Starts the thread, which opens the device at once.
    void start();
    // Ends the thread and closes the device (the destructor does it too). After this the
    // device's own callbacks no longer run.
    void stop();

    // Never waits. A listener added while the device is open (or opening) is told of the
    // open on the keeper's thread soon after; otherwise at the next open.
    void addListener(DeviceListener* listener);
    // Waits for an open or close in progress, so that the listener is not called once this
    // returns (tear-down).
    void removeListener(DeviceListener* listener);

    // Any thread. Does the task now when the mixer is usable, else after the next open
    // (then in the order given). owner names whose task it is, for cancelQueued().
    // asks: the task makes sound, so the device is wanted. A task that only silences
    // (asks false) is not kept while the device is closed and settled, since nothing
    // sounds then; it only drops the owner's queued tasks.
    void run(const void* owner, Task task, bool asks = true);
    // Drops the owner's queued tasks, after any open or close in progress (tear-down).
    void cancelQueued(const void* owner);
    // Any thread. Does the task now when the mixer is usable and returns true; otherwise
    // does nothing and returns false. Never waits.
    bool runIfOpen(const Task& task);
    // Any thread, for set-up and tear-down: waits for an open or close in progress, then
    // does the task, whether the device is open or closed (then no open starts meanwhile),
    // so it may set hooks and free what belongs to the mixer.
    void runSettled(const Task& task);

    // A key went down or the focus moved: a sound is coming, open now if closed.
    void wake();
    // The audio thread, each buffer in which something sounds. Never blocks.
    void noteSounding();
    // The device reported its loss. Any thread.
    void noteLost();

    bool isOpen() const;
    // For tests and start-up diagnostics: whether the device is open and settled within
    // the timeout.
    bool waitUntilOpen(std::chrono::milliseconds timeout);
    // How many times the thread has tried to open the device (tests and benchmarks).
    int openAttempts() const { return openAttempts_.load(); }

  private:
    struct Queued {
        const void* owner;
        Task task;
        AudioDevicePolicy::TimePoint at;
    };

    void loop();
    void greetNewListeners(std::unique_lock<std::mutex>& lock);
    bool trackWanted() const;  // with mutex_ held
    void logReports(std::unique_lock<std::mutex>& lock);
    void doOpen(std::unique_lock<std::mutex>& lock);
    void doClose(std::unique_lock<std::mutex>& lock);
    void drainQueue(std::unique_lock<std::mutex>& lock);
    void settle(std::unique_lock<std::mutex>& lock);  // waits until not busy
    void runOnOpenMixer(std::unique_lock<std::mutex>& lock, const Task& task);
    void pruneQueue(AudioDevicePolicy::TimePoint now);
    void dropQueued(const void* owner);  // with mutex_ held

    AudioDevice& device_;
    Log& log_;
    KeeperClock& clock_;
    AudioDevicePolicy::Duration requestHold_;
    // One rule: held only to look at or change the keeper's state below, never while the
    // device opens or closes, a task runs or a listener is told of an open or close (each
    // runs with it released; wantsSound(), which reads atomics, is the one call made under
    // it). So it is never held for long, and the audio thread may take it to report a loss.
    // Waiting for the device (settle(), a close waiting for users_) is on changed_.
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    AudioDevicePolicy policy_;
    bool open_ = false;  // the mixer may be used (when not busy_)
    bool busy_ = false;  // the keeper's thread is opening, closing or restoring
    int users_ = 0;      // threads running a task on the open mixer right now
    bool stopping_ = false;
    std::deque<Queued> queue_;
    std::vector<DeviceListener*> listeners_;
    // Added while the device was open, and not yet told of it.
    std::vector<DeviceListener*> greet_;
    std::atomic<AudioDevicePolicy::Clock::rep> lastSounding_{0};
    std::atomic<bool> lostSignal_{false};
    std::atomic<int> openAttempts_{0};
    std::jthread thread_;  // named "pokopon-sound"; stopped by stop()
};

}  // namespace pokopon
