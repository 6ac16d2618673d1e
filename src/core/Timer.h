#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace pokopon {

// A one-shot timer of the user-interface thread. The rules that wait (the held quit key, the
// bedtime count and its fade) ask for a call later through one of these, so tests can fire
// it on a fake clock instead of waiting.
class Timer {
  public:
    virtual ~Timer() = default;
    // Calls fire once, from the event loop, after delay; never from inside start(). A call
    // still pending is dropped.
    virtual void start(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
    // Drops the pending call, if any.
    virtual void stop() = 0;
};

// Makes the timers the handlers own.
class TimerFactory {
  public:
    virtual ~TimerFactory() = default;
    virtual std::unique_ptr<Timer> makeTimer() = 0;
};

}  // namespace pokopon
