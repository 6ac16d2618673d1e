#pragma once

#include <windows.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "core/Clock.h"
#include "core/EndRequest.h"
#include "core/Timer.h"

namespace pokopon {

// Ends the message loop: WM_QUIT is posted, so a request made during start-up still lets the
// loop start and show the main window before it ends, and an open message box (whose own
// loop sees WM_QUIT) closes at once and passes it on.
class WinEndRequest : public EndRequest {
  public:
    void requestEnd() override;
    bool endRequested() const override { return requested_; }

  private:
    bool requested_ = false;
};

class WinClock : public Clock {
  public:
    int hour() const override;
    std::chrono::milliseconds steadyNow() const override;
};

// A thread timer of the user-interface thread (SetTimer without a window): it fires from any
// message loop of the thread, a message box's included, as the rules expect.
class WinTimer : public Timer {
  public:
    WinTimer() = default;
    ~WinTimer() override;
    WinTimer(const WinTimer&) = delete;
    WinTimer& operator=(const WinTimer&) = delete;

    void start(std::chrono::milliseconds delay, std::function<void()> fire) override;
    void stop() override;

  private:
    static void CALLBACK fired(HWND, UINT, UINT_PTR id, DWORD);

    UINT_PTR id_ = 0;
    std::function<void()> fire_;
};

class WinTimerFactory : public TimerFactory {
  public:
    std::unique_ptr<Timer> makeTimer() override { return std::make_unique<WinTimer>(); }
};

// Runs calls on the user-interface thread from any thread, through a message-only window.
// Made and destroyed on the user-interface thread; post() may be called from any thread
// while it lives.
class UiThreadPost {
  public:
    explicit UiThreadPost(HINSTANCE instance);
    ~UiThreadPost();
    UiThreadPost(const UiThreadPost&) = delete;
    UiThreadPost& operator=(const UiThreadPost&) = delete;

    void post(std::function<void()> call);

  private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM w, LPARAM l);
    void runPending();

    HWND window_ = nullptr;
    // One rule: held only to push or pop a call, never while one runs (a call may post another).
    std::mutex mutex_;
    std::deque<std::function<void()>> pending_;
};

}  // namespace pokopon
