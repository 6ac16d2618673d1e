/*
 * Puts the program's end request, clock, timers and cross-thread calls on Win32 calls. Timers and
 * posted calls both run from whichever message loop the user-interface thread is in. A timer is
 * found again through a map from system id to object, which start, stop and the callback share. A
 * posted call waits in a locked queue, and a window message tells the thread to drain it.
 */
#include "winui/WinPlatform.h"

#include <algorithm>
#include <map>

namespace pokopon {

namespace {

constexpr UINT kRunPosted = WM_APP + 1;
constexpr const wchar_t* kPostClass = L"pokopon.UiThreadPost";

// Thread timers carry no pointer of their own: their ids say which timer fired.
std::map<UINT_PTR, WinTimer*>& runningTimers() {
    static std::map<UINT_PTR, WinTimer*> timers;
    return timers;
}

}  // namespace

void WinEndRequest::requestEnd() {
    if (requested_) return;
    requested_ = true;
    PostQuitMessage(0);
}

int WinClock::hour() const {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return now.wHour;
}

std::chrono::milliseconds WinClock::steadyNow() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

WinTimer::~WinTimer() {
    stop();
}

void WinTimer::start(std::chrono::milliseconds delay, std::function<void()> fire) {
    stop();
    fire_ = std::move(fire);
    // Zero, negative and very short delays are raised to USER_TIMER_MINIMUM before the cast to
    // unsigned.
    const auto ms = static_cast<UINT>(std::max<long long>(USER_TIMER_MINIMUM, delay.count()));
    id_ = SetTimer(nullptr, 0, ms, &WinTimer::fired);
    if (id_ != 0) runningTimers()[id_] = this;
}

void WinTimer::stop() {
    if (id_ != 0) {
        KillTimer(nullptr, id_);
        runningTimers().erase(id_);
        id_ = 0;
    }
    fire_ = nullptr;
}

void CALLBACK WinTimer::fired(HWND, UINT, UINT_PTR id, DWORD) {
    const auto found = runningTimers().find(id);
    // KillTimer does not take back a WM_TIMER already in the queue, so an id can arrive after its
    // timer was stopped.
    if (found == runningTimers().end()) {
        KillTimer(nullptr, id);
        return;
    }
    WinTimer* timer = found->second;
    // One shot. The call may start this timer again, which replaces fire_.
    auto fire = std::move(timer->fire_);
    // Stopped before the call: stopping afterwards would kill a timer that the call had started
    // anew.
    timer->stop();
    if (fire) fire();
}

UiThreadPost::UiThreadPost(HINSTANCE instance) {
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = &UiThreadPost::windowProc;
    cls.hInstance = instance;
    cls.lpszClassName = kPostClass;
    RegisterClassExW(&cls);
    window_ = CreateWindowExW(0, kPostClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance,
                              nullptr);
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

UiThreadPost::~UiThreadPost() {
    if (window_) DestroyWindow(window_);
}

void UiThreadPost::post(std::function<void()> call) {
    {
        const std::lock_guard lock(mutex_);
        pending_.push_back(std::move(call));
    }
    // Sent after the push, so the message finds the call; if an earlier pass already ran it, the
    // queue is just empty.
    PostMessageW(window_, kRunPosted, 0, 0);
}

void UiThreadPost::runPending() {
    // Calls posted while this runs are taken in the same pass.
    for (;;) {
        std::function<void()> call;
        {
            const std::lock_guard lock(mutex_);
            if (pending_.empty()) return;
            call = std::move(pending_.front());
            pending_.pop_front();
        }
        call();
    }
}

LRESULT CALLBACK UiThreadPost::windowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == kRunPosted) {
        auto* self = reinterpret_cast<UiThreadPost*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self) self->runPending();
        return 0;
    }
    return DefWindowProcW(window, message, w, l);
}

}  // namespace pokopon
