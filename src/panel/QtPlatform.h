#pragma once

#include <QTimer>

#include "core/Clock.h"
#include "core/EndRequest.h"
#include "core/Timer.h"

namespace pokopon {

// The end of the program as a queued quit: it takes effect when the event loop next
// fetches events, and ends every nested loop of open boxes with it.
class QtEndRequest : public EndRequest {
  public:
    void requestEnd() override;
    bool endRequested() const override { return requested_; }

  private:
    bool requested_ = false;
};

class QtClock : public Clock {
  public:
    int hour() const override;
    std::chrono::milliseconds steadyNow() const override;
};

// A single-shot QTimer: it fires from the event loop, also from the loop of an open box.
class QtTimer : public Timer {
  public:
    QtTimer();
    void start(std::chrono::milliseconds delay, std::function<void()> fire) override;
    void stop() override;

  private:
    QTimer timer_;
    std::function<void()> fire_;
};

class QtTimerFactory : public TimerFactory {
  public:
    std::unique_ptr<Timer> makeTimer() override { return std::make_unique<QtTimer>(); }
};

}  // namespace pokopon
