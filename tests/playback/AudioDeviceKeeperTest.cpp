// The keeper's thread with a made-up device: nothing waits for an open or close in
// progress, work done while the device is away keeps its order, and nothing polls.
#include "playback/AudioDeviceKeeper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pokopon {
namespace {

using namespace std::chrono_literals;

// Records what happens to it, in order, from any thread.
class Journal {
  public:
    void add(std::string entry) {
        std::lock_guard lock(mutex_);
        entries_.push_back(std::move(entry));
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

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 3s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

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
};

TEST_F(AudioDeviceKeeperTest, WorkDuringASlowOpenNeitherWaitsNorLosesItsOrder) {
    device_.holdOpen(true);  // a hung sound server
    AudioDeviceKeeper keeper(device_, log_, timing(0ms));
    keeper.addListener(&listener_);
    keeper.start();
    ASSERT_TRUE(eventually([&] { return journal_.count("open") == 1; }));

    // The open is held until released below: a call that waited for it would never return.
    keeper.run(this, [&] { journal_.add("task 1"); });
    EXPECT_FALSE(keeper.runIfOpen([&] { journal_.add("query"); }));
    keeper.run(this, [&] { journal_.add("task 2"); });
    EXPECT_EQ(journal_.count("task 1"), 0);

    device_.holdOpen(false);
    ASSERT_TRUE(keeper.waitUntilOpen(3000ms));
    keeper.run(this, [&] { journal_.add("task 3"); });  // now done at once, on this thread
    EXPECT_EQ(journal_.entries(),
              (std::vector<std::string>{"open", "restored", "task 1", "task 2", "task 3"}));
    keeper.removeListener(&listener_);
}

TEST_F(AudioDeviceKeeperTest, ClosesWhenQuietOpensForTheNextSoundWithoutALogLine) {
    AudioDeviceKeeper keeper(device_, log_, timing(100ms));
    keeper.addListener(&listener_);
    keeper.start();
    ASSERT_TRUE(keeper.waitUntilOpen(3000ms));
    ASSERT_TRUE(eventually([&] { return journal_.count("close") == 1; }));
    EXPECT_FALSE(keeper.isOpen());

    keeper.run(this, [&] { journal_.add("click"); });
    ASSERT_TRUE(eventually([&] { return journal_.count("click") == 1; }));
    EXPECT_EQ(journal_.entries(), (std::vector<std::string>{"open", "restored", "saved", "close",
                                                            "open", "restored", "click"}));
    keeper.removeListener(&listener_);
}

TEST_F(AudioDeviceKeeperTest, APlayingTrackKeepsTheDeviceOpen) {
    listener_.playing_ = true;
    AudioDeviceKeeper keeper(device_, log_, timing(50ms));
    keeper.addListener(&listener_);
    keeper.start();
    ASSERT_TRUE(keeper.waitUntilOpen(3000ms));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(journal_.count("close"), 0);
    listener_.playing_ = false;  // paused
    keeper.wake();
    EXPECT_TRUE(eventually([&] { return journal_.count("close") == 1; }));
    keeper.removeListener(&listener_);
}

TEST_F(AudioDeviceKeeperTest, AKeyDuringAHungCloseIsKeptAndOpensRightAfter) {
    AudioDeviceKeeper keeper(device_, log_, timing(50ms));
    keeper.start();
    ASSERT_TRUE(keeper.waitUntilOpen(3000ms));
    device_.holdClose(true);
    ASSERT_TRUE(eventually([&] { return journal_.count("close") == 1; }));
    // The close is held until released below: a call that waited for it would never return.
    keeper.wake();
    keeper.run(this, [&] { journal_.add("click"); });
    device_.holdClose(false);
    ASSERT_TRUE(eventually([&] { return journal_.count("click") == 1; }));
    EXPECT_EQ(journal_.entries(), (std::vector<std::string>{"open", "close", "open", "click"}));
}

TEST_F(AudioDeviceKeeperTest, LostWhilePlayingRetriesUntilBackThenLogsTwoLines) {
    listener_.playing_ = true;
    AudioDeviceKeeper keeper(device_, log_, timing(0ms));
    keeper.addListener(&listener_);
    keeper.start();
    ASSERT_TRUE(keeper.waitUntilOpen(3000ms));

    device_.failWith("Connection refused");
    keeper.noteLost();
    ASSERT_TRUE(eventually([&] { return journal_.count("open afresh") >= 3; }));
    keeper.run(this, [&] { journal_.add("beep"); });  // not heard: no device
    device_.failWith("");
    ASSERT_TRUE(keeper.waitUntilOpen(3000ms));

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
    AudioDeviceKeeper keeper(device_, log_, timing(0ms));
    keeper.start();
    ASSERT_TRUE(keeper.waitUntilOpen(3000ms));
    device_.failWith("Connection refused");
    keeper.noteLost();
    ASSERT_TRUE(eventually([&] { return journal_.count("close") == 1; }));
    std::this_thread::sleep_for(50ms);
    const int attempts = keeper.openAttempts();
    keeper.run(this, [&] { journal_.add("announcement"); });
    // Tried for as long as the announcement was wanted (150 ms, every 30 ms), then no more.
    std::this_thread::sleep_for(400ms);
    const int afterRequest = keeper.openAttempts();
    EXPECT_GE(afterRequest - attempts, 3);
    EXPECT_LE(afterRequest - attempts, 8);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(keeper.openAttempts(), afterRequest);

    // The server is back: the next sound opens it; the old announcement is not played late.
    device_.failWith("");
    keeper.run(this, [&] { journal_.add("click"); });
    ASSERT_TRUE(eventually([&] { return journal_.count("click") == 1; }));
    EXPECT_EQ(journal_.count("announcement"), 0);
}

TEST_F(AudioDeviceKeeperTest, SilencingWhileClosedDropsTheOwnersQueuedWork) {
    device_.failWith("No available audio device");
    AudioDeviceKeeper keeper(device_, log_, timing(0ms));
    keeper.start();
    ASSERT_TRUE(eventually([&] { return keeper.openAttempts() >= 1; }));
    ASSERT_TRUE(eventually([&] { return journal_.entries().size() >= 2; }));  // open, log
    int speech = 0;
    int beeper = 0;
    keeper.run(&speech, [&] { journal_.add("speak"); });
    keeper.run(&beeper, [&] { journal_.add("beep"); });
    keeper.run(
        &speech, [&] { journal_.add("stop speaking"); }, false);
    device_.failWith("");
    keeper.wake();
    ASSERT_TRUE(keeper.waitUntilOpen(3000ms));
    EXPECT_EQ(journal_.count("beep"), 1);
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

}  // namespace
}  // namespace pokopon
