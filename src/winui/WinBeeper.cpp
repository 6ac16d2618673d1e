/*
 * Counts requested beeps and plays them one at a time, at least kSpacing apart, with playDue
 * restarting its timer until none wait.
 */
#include "winui/WinBeeper.h"

#include <windows.h>

#include "core/Clock.h"
#include "core/Timer.h"

namespace pokopon {

WinBeeper::WinBeeper(Clock& clock, TimerFactory& timers, std::function<void()> play)
    : clock_(clock), play_(std::move(play)), timer_(timers.makeTimer()) {}

WinBeeper::~WinBeeper() = default;

void WinBeeper::systemBeep() {
    MessageBeep(0);
}

void WinBeeper::beep() {
    ++waiting_;
    if (waiting_ == 1) playDue();
}

void WinBeeper::playDue() {
    if (waiting_ == 0) return;
    const auto now = clock_.steadyNow();
    const auto due = lastStart_ + kSpacing;
    // With the last start at 1000 ms, a call at 1100 waits 250 ms, until 1350.
    if (now < due) {
        timer_->start(due - now, [this] { playDue(); });
        return;
    }
    play_();
    lastStart_ = now;
    if (--waiting_ > 0) timer_->start(kSpacing, [this] { playDue(); });
}

}  // namespace pokopon
