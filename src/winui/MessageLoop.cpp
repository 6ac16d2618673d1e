/*
 * Fetches the thread's messages and offers each to handled before the usual translate and
 * dispatch. There a key passes the filter, the shortcuts, the main window and the registered
 * dialogs in that order, and the first to use it up ends its way. run lasts until the program
 * quits, runUntil only until a condition holds.
 */
#include "winui/MessageLoop.h"

#include <algorithm>

#include "winui/KeyTranslation.h"
#include "winui/MainWindow.h"

namespace pokopon {

MessageLoop::MessageLoop(MainWindow& main, HACCEL shortcuts, std::function<void()> keyDown)
    : main_(main), shortcuts_(shortcuts), keyDown_(std::move(keyDown)) {}

void MessageLoop::addDialog(HWND window) {
    dialogs_.push_back(window);
}

void MessageLoop::removeDialog(HWND window) {
    dialogs_.erase(std::remove(dialogs_.begin(), dialogs_.end(), window), dialogs_.end());
}

bool MessageLoop::handled(MSG& message) {
    const bool keyDown = message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN;
    const bool keyUp = message.message == WM_KEYUP || message.message == WM_SYSKEYUP;
    if (keyDown) {
        const KeyMessage key{message.wParam, message.lParam};
        // Dropped before keyDown_ and everything after it; the releases of these keys still go
        // through.
        if (isAutoRepeat(key) || isFilteredArrow(key)) return true;
        if (keyDown_) keyDown_();
    }
    HWND mainWindow = main_.handle();
    HWND top = GetAncestor(message.hwnd, GA_ROOT);
    // Shortcuts come before takeKey, so the player gets no press for Ctrl+O. While the main window
    // is disabled they do nothing.
    if (keyDown && IsWindowEnabled(mainWindow) &&
        (top == mainWindow || std::find(dialogs_.begin(), dialogs_.end(), top) != dialogs_.end()) &&
        TranslateAcceleratorW(mainWindow, shortcuts_, &message)) {
        return true;
    }
    if ((keyDown || keyUp) && main_.owns(message.hwnd) && main_.takeKey(message)) return true;
    for (HWND dialog : dialogs_) {
        if (top == dialog && IsDialogMessageW(dialog, &message)) return true;
    }
    return false;
}

int MessageLoop::run() {
    MSG message;
    // Zero is WM_QUIT and -1 an error; both end the loop.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (handled(message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

bool MessageLoop::runUntil(const std::function<bool()>& done) {
    MSG message;
    // Checked only between messages, so a condition that turns true without one is noticed after
    // the next message.
    while (!done()) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got <= 0) {
            // This loop has consumed the WM_QUIT; posting it again lets the loop outside end too.
            PostQuitMessage(static_cast<int>(message.wParam));
            return false;
        }
        if (handled(message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return true;
}

}  // namespace pokopon
