#pragma once

#include "core/Log.h"
#include "playback/AudioDevice.h"
#include "playback/AudioDevicePolicy.h"
#include "playback/KeeperClock.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pokopon {

// The sound engine: its one thread owns the audio device and the mixer. It keeps the device
// open while there is sound and closed while there is none, brings it back after a loss
// (following an AudioDevicePolicy), and is the only thread that calls into the mixer: every
// channel's play, halt and query, every hook, every chunk freed. It sleeps until something
// happens or the policy's next time comes: nothing polls while all is quiet.
//
// Other threads give it work through run(), which queues the task, wakes the thread and
// returns: a caller never waits for the thread, for a mix under way or for an open or close.
// The thread does queued work in order as soon as the device is open and settled (after an
// open, right after the listeners were told of it). Work that waited for an open longer than
// the policy's requestHold is dropped: a sound asked for while there was none is not played
// late (work given while the device is open is always done). State that must outlive that (a track) belongs in a DeviceListener. What
// a key handler must know at once (is the click playing) its owner keeps in atomics, set when
// it gives the work and cleared from the thread or the audio callback.
//
// Quitting never waits more than about a second for the thread: one stuck in a device open or
// close that never returns (a hung sound server) is left behind (see stop()).
class AudioDeviceKeeper {
  public:
    using Task = std::function<void()>;

    // How long tear-down waits for an open or close under way before it gives up on it.
    static constexpr std::chrono::milliseconds kQuitBound{1000};

    // clock: the time the policy is given and the waiting for its next time.
    AudioDeviceKeeper(AudioDevice& device, Log& log, AudioDevicePolicy::Timing timing,
                      KeeperClock& clock = KeeperClock::steady());
    // stop(). Listeners must have been removed.
    ~AudioDeviceKeeper();
    AudioDeviceKeeper(const AudioDeviceKeeper&) = delete;
    AudioDeviceKeeper& operator=(const AudioDeviceKeeper&) = delete;

    // Starts the thread, which opens the device at once.
    void start();
    // Ends the thread, which closes the device; after this the device's own callbacks no
    // longer run. Waits for an open or close under way for at most kQuitBound of its time;
    // then leaves the thread behind (detached: it ends, touching nothing, should the device
    // ever answer) and returns false. The device may not be used again then; the process is
    // meant to end.
    bool stop();

    // Never waits. A listener added while the device is open (or opening) is told of the
    // open on the keeper's thread soon after; otherwise at the next open.
    void addListener(DeviceListener* listener);
    // Waits only while the thread is telling listeners or running a task (never for the
    // device), so that the listener is not called once this returns (tear-down).
    void removeListener(DeviceListener* listener);

    // Any thread; never waits. Queues the task for the thread, which does it as soon as the
    // mixer is usable, in the order given. owner names whose task it is, for
    // cancelQueued(). asks: the task makes sound, so the device is wanted. A task that only
    // silences (asks false) is not kept while the device is closed and settled, since
    // nothing sounds then; it only drops the owner's queued tasks. A task dropped unrun is
    // destroyed on the thread that drops it.
    void run(const void* owner, Task task, bool asks = true);
    // Drops the owner's queued tasks, after a task under way (tear-down; never waits for the
    // device).
    void cancelQueued(const void* owner);
    // For set-up and tear-down only: waits. The thread does the task between device steps,
    // whether the device is open or closed (a hook set or cleared, a chunk freed); before
    // start() or after stop() it is done on this thread. Returns false, without the task,
    // when the thread has been inside an open or close for kQuitBound: no channel sounds
    // then (an open has not finished; a close halts every channel first).
    bool runSettled(const Task& task);
    // Whether this is the keeper's thread (checks in tests).
    bool onThread() const;

    // A key went down or the focus moved: a sound is coming, open now if closed.
    void wake();
    // The audio thread, each buffer in which something sounds. Never blocks.
    void noteSounding();
    // The device reported its loss. Any thread.
    void noteLost();

    bool isOpen() const;
    // Whether the last open failed and none has succeeded since: what is asked for now is not
    // heard. Any thread, the audio thread included; reads an atomic.
    bool isWithoutDevice() const { return withoutDevice_.load(std::memory_order_relaxed); }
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
    struct Settled {
        const Task* task;
        bool taken = false;  // the thread is doing it
        bool done = false;
    };

    void loop(std::unique_lock<std::mutex>& lock);
    void greetNewListeners(std::unique_lock<std::mutex>& lock);
    bool trackWanted() const;  // with mutex_ held
    void logReports(std::unique_lock<std::mutex>& lock);
    void doOpen(std::unique_lock<std::mutex>& lock);
    void doClose(std::unique_lock<std::mutex>& lock);
    void closeAtEnd(std::unique_lock<std::mutex>& lock);
    void drainQueue(std::unique_lock<std::mutex>& lock);
    void runSettledTasks(std::unique_lock<std::mutex>& lock);
    void waitForCall(std::unique_lock<std::mutex>& lock);  // until no task or listener runs
    // Runs foreign code (a task, a listener) with the lock released; see calling_.
    template <typename F>
    void call(std::unique_lock<std::mutex>& lock, F&& f);
    // Around the device's own open and close, with the lock released; see inDeviceSince_.
    template <typename F>
    auto deviceStep(std::unique_lock<std::mutex>& lock, F&& f);
    // With mutex_ held: whether the thread has been inside one device open or close for
    // kQuitBound; when to look again otherwise.
    bool deviceStuck(std::chrono::steady_clock::time_point& lookAgain) const;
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
    // Waiting on the thread (tear-down) is on changed_, and never for longer than the quit
    // bound while the thread is inside the device.
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    AudioDevicePolicy policy_;
    bool open_ = false;      // the mixer is open (usable when not busy_)
    bool busy_ = false;      // the thread is opening, closing or telling listeners of either
    bool calling_ = false;   // the thread runs a task or a listener right now
    bool running_ = false;   // the thread runs its loop (start() to its end)
    bool stopping_ = false;
    bool abandoned_ = false;  // stop() gave up on the thread: it must touch nothing more
    // When the thread went into the device's open or close; none while outside it.
    std::chrono::steady_clock::time_point inDeviceSince_{};
    std::deque<Queued> queue_;
    std::deque<Settled*> settled_;
    std::vector<DeviceListener*> listeners_;
    // Added while the device was open, and not yet told of it.
    std::vector<DeviceListener*> greet_;
    std::atomic<AudioDevicePolicy::Clock::rep> lastSounding_{0};
    std::atomic<bool> lostSignal_{false};
    std::atomic<bool> withoutDevice_{false};
    std::atomic<int> openAttempts_{0};
    std::thread::id threadId_;  // set under mutex_ when the thread starts
    std::jthread thread_;       // named "pokopon-sound"; ended by stop()
};

}  // namespace pokopon
