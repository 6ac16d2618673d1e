#include "winui/WinBeeper.h"

#include <windows.h>

#include "core/Clock.h"
#include "core/Timer.h"

namespace pokopon {

WinBeeper::WinBeeper(Clock& clock, TimerFactory& timers)
    : clock_(clock), timer_(timers.makeTimer()) {}

WinBeeper::~WinBeeper() = default;

void WinBeeper::beep() {
    ++waiting_;
    if (waiting_ == 1) playDue();
}

void WinBeeper::playDue() {
    if (waiting_ == 0) return;
    const auto now = clock_.steadyNow();
    const auto due = lastStart_ + kSpacing;
    if (now < due) {
        timer_->start(due - now, [this] { playDue(); });
        return;
    }
    MessageBeep(0);
    lastStart_ = now;
    if (--waiting_ > 0) timer_->start(kSpacing, [this] { playDue(); });
}

}  // namespace pokopon
