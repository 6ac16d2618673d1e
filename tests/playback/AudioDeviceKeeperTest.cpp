// The sound engine's thread with a made-up device and a clock the tests step: only that thread
// runs the work given to it, nothing waits for an open or close in progress, work done while
// the device is away keeps its order, nothing polls, and quitting gives up on a device that
// never answers. No case depends on how fast the machine is: each waits for what it expects
// to happen, and the test's own time-out catches a keeper that never does it.
#include "playback/AudioDeviceKeeper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pokopon {
namespace {

using namespace std::chrono_literals;

// Records what happens to it, in order, from any thread.
class Journal {
  public:
    void add(std::string entry) {
        {
            std::lock_guard lock(mutex_);
            entries_.push_back(std::move(entry));
        }
        added_.notify_all();
    }
    // Waits until the entry has been added at least `times` times.
    void waitFor(const std::string& entry, int times = 1) {
        std::unique_lock lock(mutex_);
        added_.wait(lock,
                    [&] { return std::count(entries_.begin(), entries_.end(), entry) >= times; });
    }
    std::vector<std::string> entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }
    int count(const std::string& entry) const {
        std::lock_guard lock(mutex_);
        return static_cast<int>(std::count(entries_.begin(), entries_.end(), entry));
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable added_;
    std::vector<std::string> entries_;
};

class FakeDevice : public AudioDevice {
  public:
    explicit FakeDevice(Journal& journal) : journal_(journal) {}

    std::string open(bool afresh) override {
        std::unique_lock lock(mutex_);
        journal_.add(afresh ? "open afresh" : "open");
        gate_.wait(lock, [this] { return !holdOpen_; });
        return failure_;
    }
    void close() override {
        journal_.add("close");
        std::unique_lock lock(mutex_);
        gate_.wait(lock, [this] { return !holdClose_; });
    }
    bool isLost() override { return false; }

    void failWith(std::string reason) {
        std::lock_guard lock(mutex_);
        failure_ = std::move(reason);
    }
    void holdOpen(bool hold) { set(holdOpen_, hold); }
    void holdClose(bool hold) { set(holdClose_, hold); }

  private:
    void set(bool& flag, bool value) {
        {
            std::lock_guard lock(mutex_);
            flag = value;
        }
        gate_.notify_all();
    }

    Journal& journal_;
    std::mutex mutex_;
    std::condition_variable gate_;
    std::string failure_;
    bool holdOpen_ = false;
    bool holdClose_ = false;
};

class FakeListener : public DeviceListener {
  public:
    explicit FakeListener(Journal& journal) : journal_(journal) {}
    void deviceOpened() override { journal_.add("restored"); }
    void deviceClosing() override { journal_.add("saved"); }
    bool wantsSound() const override { return playing_; }
    std::atomic<bool> playing_{false};

  private:
    Journal& journal_;
};

class RecordingLog : public Log {
  public:
    explicit RecordingLog(Journal& journal) : journal_(journal) {}
    void line(std::string_view text) override { journal_.add("log: " + std::string(text)); }

  private:
    Journal& journal_;
};

// A clock that moves only when the test steps it. The keeper's timed waits end when a step
// reaches their time; waitUntilIdle() tells when the keeper has decided what to do after the
// last step and is waiting again.
class SteppedClock : public KeeperClock {
  public:
    TimePoint now() const override { return TimePoint(Duration(now_.load())); }

    void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                   std::optional<TimePoint> until) override {
        if (keeperMutex_ == nullptr) {
            std::lock_guard own(mutex_);
            keeperMutex_ = lock.mutex();
            changed_ = &changed;
            registered_.notify_all();
        }
        if (until && *until <= now()) return;
        idle_ = true;
        idleChanged_.notify_all();
        changed.wait(lock);
        idle_ = false;
    }

    // Moves the time on and has the keeper decide again; call it after asking the keeper for
    // something too (with no time), before waitUntilIdle().
    void advance(std::chrono::milliseconds by) {
        std::mutex& keeper = registeredMutex();
        {
            std::lock_guard lock(keeper);
            now_ += std::chrono::duration_cast<Duration>(by).count();
            idle_ = false;
        }
        changed_->notify_all();
    }
    void waitUntilIdle() {
        std::unique_lock lock(registeredMutex());
        idleChanged_.wait(lock, [this] { return idle_; });
    }
    void cycle() {
        advance(0ms);
        waitUntilIdle();
    }

  private:
    using Duration = AudioDevicePolicy::Duration;

    std::mutex& registeredMutex() {
        std::unique_lock own(mutex_);
        registered_.wait(own, [this] { return keeperMutex_ != nullptr; });
        return *keeperMutex_;
    }

    // Far from zero, which the keeper takes for "never".
    std::atomic<Duration::rep> now_{std::chrono::duration_cast<Duration>(1h).count()};
    std::mutex mutex_;
    std::condition_variable registered_;
    std::mutex* keeperMutex_ = nullptr;  // set once, under mutex_ and the keeper's lock
    std::condition_variable* changed_ = nullptr;
    std::condition_variable idleChanged_;
    bool idle_ = false;  // under the keeper's mutex
};

class AudioDeviceKeeperTest : public ::testing::Test {
  protected:
    static AudioDevicePolicy::Timing timing(std::chrono::milliseconds quiet) {
        AudioDevicePolicy::Timing t;
        t.quietSpell = quiet;
        t.retryPeriod = 30ms;
        t.requestHold = 150ms;
        return t;
    }

    Journal journal_;
    FakeDevice device_{journal_};
    FakeListener listener_{journal_};
    RecordingLog log_{journal_};
    SteppedClock clock_;
};

TEST_F(AudioDeviceKeeperTest, WorkDuringASlowOpenNeitherWaitsNorLosesItsOrder) {
    device_.holdOpen(true);  // a hung sound server
    AudioDeviceKeeper keeper(device_, log_, timing(0ms), clock_);
    keeper.addListener(&listener_);
    keeper.start();
    journal_.waitFor("open");

    // The open is held until released below: a call that waited for it would never return.
    keeper.run(this, [&] { journal_.add("task 1"); });
    keeper.run(this, [&] { journal_.add("task 2"); });
    EXPECT_EQ(journal_.count("task 1"), 0);

    device_.holdOpen(false);
    clock_.waitUntilIdle();
    ASSERT_TRUE(keeper.isOpen());
    keeper.run(this, [&] { journal_.add("task 3"); });
    journal_.waitFor("task 3");
    EXPECT_EQ(journal_.entries(),
              (std::vector<std::string>{"open", "restored", "task 1", "task 2", "task 3"}));
    keeper.removeListener(&listener_);
}

TEST_F(AudioDeviceKeeperTest, AListenerAddedDuringAnOpenOrWhileOpenIsToldOnceWithoutWaiting) {
    FakeListener late(journal_);
    device_.holdOpen(true);
    AudioDeviceKeeper keeper(device_, log_, timing(0ms), clock_);
    keeper.start();
    journal_.waitFor("open");
    // The open is held until released below: an add that waited for it would never return.
    keeper.addListener(&listener_);
    device_.holdOpen(false);
    clock_.waitUntilIdle();
    EXPECT_EQ(journal_.count("restored"), 1);

    keeper.addListener(&late);  // the device is open and settled
    clock_.cycle();
    EXPECT_EQ(journal_.entries(), (std::vector<std::string>{"open", "restored", "restored"}));
    keeper.removeListener(&late);
    keeper.removeListener(&listener_);
}

// A listener whose greeting is slow (a click decoding its sound when told of the open).
class SlowListener : public DeviceListener {
  public:
    explicit SlowListener(Journal& journal) : journal_(journal) {}
    void deviceOpened() override {
        journal_.add("greeting");
        std::unique_lock lock(mutex_);
        gate_.wait(lock, [this] { return !hold_; });
        journal_.add("greeted");
    }
    void deviceClosing() override {}
    bool wantsSound() const override { return false; }
    void release() {
        {
            std::lock_guard lock(mutex_);
            hold_ = false;
        }
        gate_.notify_all();
    }

  private:
    Journal& journal_;
    std::mutex mutex_;
    std::condition_variable gate_;
    bool hold_ = true;
};

TEST_F(AudioDeviceKeeperTest, WorkAskedForWhileANewListenerIsGreetedIsDoneRightAfter) {
    SlowListener slow(journal_);
    AudioDeviceKeeper keeper(device_, log_, timing(0ms), clock_);
    keeper.start();
    clock_.waitUntilIdle();
    ASSERT_TRUE(keeper.isOpen());
    keeper.addListener(&slow);
    journal_.waitFor("greeting");

    // The call does not wait for the greeting; what it asks for is done right after it,
    // with the device open all along: not at some later open.
    keeper.run(this, [&] { journal_.add("click"); });
    slow.release();
    clock_.waitUntilIdle();
    EXPECT_EQ(journal_.entries(),
              (std::vector<std::string>{"open", "greeting", "greeted", "click"}));
    keeper.removeListener(&slow);
}

TEST_F(AudioDeviceKeeperTest, ClosesWhenQuietOpensForTheNextSoundWithoutALogLine) {
    AudioDeviceKeeper keeper(device_, log_, timing(100ms), clock_);
    keeper.addListener(&listener_);
    keeper.start();
    clock_.waitUntilIdle();
    ASSERT_TRUE(keeper.isOpen());
    clock_.advance(99ms);
    clock_.waitUntilIdle();
    EXPECT_EQ(journal_.count("close"), 0);
    clock_.advance(1ms);
    clock_.waitUntilIdle();
    EXPECT_FALSE(keeper.isOpen());

    keeper.run(this, [&] { journal_.add("click"); });
    clock_.cycle();
    journal_.waitFor("click");
    EXPECT_EQ(journal_.entries(), (std::vector<std::string>{"open", "restored", "saved", "close",
                                                            "open", "restored", "click"}));
    keeper.removeListener(&listener_);
}

TEST_F(AudioDeviceKeeperTest, APlayingTrackKeepsTheDeviceOpen) {
    listener_.playing_ = true;
    AudioDeviceKeeper keeper(device_, log_, timing(50ms), clock_);
    keeper.addListener(&listener_);
    keeper.start();
    clock_.waitUntilIdle();
    ASSERT_TRUE(keeper.isOpen());
    for (int i = 0; i < 6; ++i) {
        clock_.advance(50ms);
        clock_.waitUntilIdle();
    }
    EXPECT_EQ(journal_.count("close"), 0);
    listener_.playing_ = false;  // paused
    keeper.wake();
    clock_.cycle();
    // Quiet from the end of the wake's hold (150 ms) for the quiet spell (50 ms).
    clock_.advance(199ms);
    clock_.waitUntilIdle();
    EXPECT_EQ(journal_.count("close"), 0);
    clock_.advance(1ms);
    clock_.waitUntilIdle();
    EXPECT_EQ(journal_.count("close"), 1);
    keeper.removeListener(&listener_);
}

TEST_F(AudioDeviceKeeperTest, AKeyDuringAHungCloseIsKeptAndOpensRightAfter) {
    AudioDeviceKeeper keeper(device_, log_, timing(50ms), clock_);
    keeper.start();
    clock_.waitUntilIdle();
    ASSERT_TRUE(keeper.isOpen());
    device_.holdClose(true);
    clock_.advance(50ms);
    journal_.waitFor("close");
    // The close is held until released below: a call that waited for it would never return.
    keeper.wake();
    keeper.run(this, [&] { journal_.add("click"); });
    device_.holdClose(false);
    journal_.waitFor("click");
    EXPECT_EQ(journal_.entries(), (std::vector<std::string>{"open", "close", "open", "click"}));
}

TEST_F(AudioDeviceKeeperTest, LostWhilePlayingRetriesUntilBackThenLogsTwoLines) {
    listener_.playing_ = true;
    AudioDeviceKeeper keeper(device_, log_, timing(0ms), clock_);
    keeper.addListener(&listener_);
    keeper.start();
    clock_.waitUntilIdle();
    ASSERT_TRUE(keeper.isOpen());

    device_.failWith("Connection refused");
    keeper.noteLost();
    clock_.cycle();  // closed, and tried once at once
    EXPECT_EQ(journal_.count("open afresh"), 1);
    for (int tries = 2; tries <= 4; ++tries) {
        clock_.advance(29ms);
        clock_.waitUntilIdle();
        EXPECT_EQ(journal_.count("open afresh"), tries - 1);
        clock_.advance(1ms);
        clock_.waitUntilIdle();
        EXPECT_EQ(journal_.count("open afresh"), tries);
    }
    keeper.run(this, [&] { journal_.add("beep"); });  // asks for an attempt at once
    clock_.cycle();
    device_.failWith("");
    clock_.advance(30ms);
    clock_.waitUntilIdle();
    ASSERT_TRUE(keeper.isOpen());

    std::vector<std::string> logged;
    for (const auto& e : journal_.entries()) {
        if (e.rfind("log: ", 0) == 0) logged.push_back(e);
    }
    EXPECT_EQ(logged, (std::vector<std::string>{
                          "log: the sound device went away; opening it again when there is sound",
                          "log: the sound device is back (it was missing: Connection refused)"}));
    EXPECT_EQ(journal_.count("saved"), 1);
    EXPECT_EQ(journal_.count("restored"), 2);
    keeper.removeListener(&listener_);
}

TEST_F(AudioDeviceKeeperTest, LostWhileQuietDoesNotPollAndStaleWorkIsDropped) {
    AudioDeviceKeeper keeper(device_, log_, timing(0ms), clock_);
    keeper.start();
    clock_.waitUntilIdle();
    ASSERT_TRUE(keeper.isOpen());
    device_.failWith("Connection refused");
    keeper.noteLost();
    clock_.cycle();
    EXPECT_EQ(journal_.count("close"), 1);
    const int attempts = keeper.openAttempts();
    clock_.advance(1000ms);  // nothing should sound: no attempt
    clock_.waitUntilIdle();
    EXPECT_EQ(keeper.openAttempts(), attempts);

    keeper.run(this, [&] { journal_.add("announcement"); });
    clock_.cycle();
    // Tried for as long as the announcement was wanted (150 ms, every 30 ms), then no more.
    for (int step = 0; step < 30; ++step) {
        clock_.advance(10ms);
        clock_.waitUntilIdle();
    }
    EXPECT_EQ(keeper.openAttempts() - attempts, 5);
    EXPECT_EQ(journal_.count("announcement"), 0);

    // The server is back: the next sound opens it; the old announcement is not played late.
    device_.failWith("");
    keeper.run(this, [&] { journal_.add("click"); });
    clock_.cycle();
    journal_.waitFor("click");
    EXPECT_EQ(journal_.count("announcement"), 0);
}

TEST_F(AudioDeviceKeeperTest, SilencingWhileClosedDropsTheOwnersQueuedWork) {
    device_.failWith("No available audio device");
    AudioDeviceKeeper keeper(device_, log_, timing(0ms), clock_);
    keeper.start();
    clock_.waitUntilIdle();
    ASSERT_EQ(keeper.openAttempts(), 1);
    int speech = 0;
    int beeper = 0;
    keeper.run(&speech, [&] { journal_.add("speak"); });
    keeper.run(&beeper, [&] { journal_.add("beep"); });
    keeper.run(
        &speech, [&] { journal_.add("stop speaking"); }, false);
    device_.failWith("");
    keeper.wake();
    clock_.cycle();
    // The open itself finishes on the keeper's thread, which the cycle does not wait for.
    ASSERT_TRUE(keeper.waitUntilOpen(5s));
    journal_.waitFor("beep");
    // Closed and settled, the speech is simply dropped; had a retry been opening at that
    // moment, both would run, in their order. Never the speech alone.
    const auto entries = journal_.entries();
    const auto spoke = std::find(entries.begin(), entries.end(), "speak");
    const auto stopped = std::find(entries.begin(), entries.end(), "stop speaking");
    if (spoke == entries.end()) {
        EXPECT_EQ(stopped, entries.end());
    } else {
        ASSERT_NE(stopped, entries.end()) << "the speech was heard without its stop";
        EXPECT_LT(spoke - entries.begin(), stopped - entries.begin());
    }
}

// Whatever the device is doing when work is given (open, opening, closed, closing), the
// work is done on the keeper's thread, never on the caller's; and a caller never waits for a
// task under way, which a mixer call that waited for SDL's device lock would be.
TEST_F(AudioDeviceKeeperTest, OnlyTheKeepersThreadRunsTheWork) {
    AudioDeviceKeeper keeper(device_, log_, timing(50ms), clock_);
    keeper.addListener(&listener_);
    std::atomic<int> elsewhere{0};
    auto task = [&](const std::string& name) {
        return [&, name] {
            if (!keeper.onThread()) ++elsewhere;
            journal_.add(name);
        };
    };
    keeper.run(this, task("before start"));
    keeper.start();
    clock_.waitUntilIdle();
    ASSERT_TRUE(keeper.isOpen());
    keeper.run(this, task("open"));

    // A task that holds the thread: the next call returns all the same.
    std::mutex gateMutex;
    std::condition_variable gate;
    bool held = true;
    keeper.run(this, [&] {
        journal_.add("holding");
        std::unique_lock lock(gateMutex);
        gate.wait(lock, [&] { return !held; });
    });
    journal_.waitFor("holding");
    keeper.run(this, task("behind a slow one"));
    {
        std::lock_guard lock(gateMutex);
        held = false;
    }
    gate.notify_all();
    journal_.waitFor("behind a slow one");

    clock_.advance(200ms);  // quiet past the hold of the last request: closes
    clock_.waitUntilIdle();
    ASSERT_FALSE(keeper.isOpen()) << ::testing::PrintToString(journal_.entries());
    keeper.run(this, task("closed"));
    clock_.cycle();
    journal_.waitFor("closed");

    // Set-up and tear-down work waits for the thread, and is done there too.
    bool settledOnThread = false;
    EXPECT_TRUE(keeper.runSettled([&] { settledOnThread = keeper.onThread(); }));
    EXPECT_TRUE(settledOnThread);
    EXPECT_FALSE(keeper.onThread());
    EXPECT_EQ(elsewhere, 0);
    EXPECT_EQ(journal_.count("before start"), 1);
    keeper.removeListener(&listener_);
}

// Quitting while the device's open never returns (a sound server that hangs): stop() gives
// up after the quit bound and leaves the thread behind; tear-down calls before it do not
// wait for the open at all, or (runSettled) no longer than the bound.
TEST_F(AudioDeviceKeeperTest, QuittingGivesUpOnAnOpenThatNeverReturns) {
    // Both are left allocated, as the program leaves them: the thread left behind still
    // refers to them. Kept reachable, so that a leak checker does not count them.
    static FakeDevice* device = nullptr;
    static AudioDeviceKeeper* keeper = nullptr;
    device = new FakeDevice(journal_);
    keeper = new AudioDeviceKeeper(*device, log_, timing(0ms), clock_);
    FakeListener listener(journal_);
    keeper->addListener(&listener);
    device->holdOpen(true);
    keeper->start();
    journal_.waitFor("open");
    keeper->run(this, [&] { journal_.add("never"); });

    const auto start = std::chrono::steady_clock::now();
    keeper->removeListener(&listener);
    keeper->cancelQueued(this);
    EXPECT_LT(std::chrono::steady_clock::now() - start, AudioDeviceKeeper::kQuitBound / 2)
        << "tear-down waited for the open";
    EXPECT_FALSE(keeper->runSettled([&] { journal_.add("never"); }));
    EXPECT_FALSE(keeper->stop());
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, AudioDeviceKeeper::kQuitBound * 9 / 10);
    // Far more than the bound is a keeper that waited for the open; a second is the bound.
    EXPECT_LT(waited, AudioDeviceKeeper::kQuitBound * 5);

    // Should the open ever return, the thread ends touching nothing but the keeper.
    device->holdOpen(false);
    EXPECT_EQ(journal_.count("never"), 0);
    EXPECT_EQ(journal_.count("restored"), 0);
}

}  // namespace
}  // namespace pokopon
