#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "core/Beeper.h"

namespace pokopon {

class Clock;
class Timer;
class TimerFactory;

// The system's default beep (MessageBeep(0)), played by the system, asynchronously. A beep
// asked for while the one before still sounds would cut it off, so it waits for its turn on a
// timer of the user-interface thread: two calls are heard as two beeps.
class WinBeeper : public Beeper {
  public:
    static constexpr std::chrono::milliseconds kSpacing{350};

    // play sounds one beep; tests hand in their own.
    WinBeeper(Clock& clock, TimerFactory& timers, std::function<void()> play = systemBeep);
    ~WinBeeper() override;

    void beep() override;

  private:
    static void systemBeep();
    void playDue();

    Clock& clock_;
    std::function<void()> play_;
    std::unique_ptr<Timer> timer_;
    std::chrono::milliseconds lastStart_{-kSpacing.count() * 2};
    int waiting_ = 0;
};

}  // namespace pokopon
