#include "winui/WinMessageBoxes.h"

#include <windows.h>

#include "base/WideText.h"
#include "core/EndRequest.h"
#include "winui/LineBreaks.h"

namespace pokopon {

WinMessageBoxes::WinMessageBoxes(EndRequest& end, std::string appTitle)
    : end_(end), title_(std::move(appTitle)) {}

void WinMessageBoxes::errorBox(const std::string& text) {
    showBox(MB_ICONERROR, "エラー", text);
}

void WinMessageBoxes::plainBox(const std::string& text) {
    showBox(0, title_, text);
}

void WinMessageBoxes::uncaughtErrorBox(const std::string& text) {
    showBox(MB_ICONERROR, title_, text);
}

void WinMessageBoxes::showBox(unsigned icon, const std::string& caption, const std::string& text) {
    if (end_.endRequested()) return;
    // The box has no owner, so the system does not hand the activation back by itself: the
    // window that had it gets it again, or the keypad would seem dead to the child.
    HWND before = GetActiveWindow();
    MessageBoxW(nullptr, withWindowsLineBreaks(text).c_str(), wideFromUtf8(caption).c_str(),
                MB_OK | MB_TASKMODAL | MB_SETFOREGROUND | icon);
    if (before && IsWindow(before) && IsWindowVisible(before)) SetForegroundWindow(before);
}

}  // namespace pokopon
