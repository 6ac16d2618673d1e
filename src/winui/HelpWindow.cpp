/*
 * Builds a window of one read-only text field and one button, and turns each way of closing it
 * into hiding. The window and its text therefore survive, and showAndRaise can bring them back at
 * any time after the constructor.
 */
#include "winui/HelpWindow.h"

#include "winui/LineBreaks.h"

namespace pokopon {

namespace {

constexpr int kTextId = 301;
constexpr int kCloseId = 302;

}  // namespace

HelpWindow::HelpWindow(HINSTANCE instance)
    : TopWindow(instance, L"pokopon.HelpWindow", "ヘルプ", 410, 417, GetSysColor(COLOR_BTNFACE)) {
    // SWP_NOSIZE makes the two zeros count for nothing: only the position changes.
    SetWindowPos(window_, nullptr, 494, 154, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    HFONT normal = font(12, false);
    text_ = addChild(L"EDIT", L"",
                     WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, kTextId,
                     14, 7, 385, 361, normal);
    addChild(L"BUTTON", L"おわる", WS_TABSTOP | BS_DEFPUSHBUTTON, kCloseId, 152, 373, 81, 41,
             normal);
}

void HelpWindow::setHelpText(const std::string& text) {
    SetWindowTextW(text_, withWindowsLineBreaks(text).c_str());
}

void HelpWindow::showAndRaise() {
    // SW_SHOW would leave a minimized window minimized.
    ShowWindow(window_, IsIconic(window_) ? SW_RESTORE : SW_SHOW);
    SetForegroundWindow(window_);
}

LRESULT HelpWindow::onMessage(UINT message, WPARAM w, LPARAM l) {
    switch (message) {
        case WM_COMMAND:
            // IDCANCEL is what IsDialogMessageW sends for Escape.
            if (LOWORD(w) == kCloseId || LOWORD(w) == IDCANCEL) {
                ShowWindow(window_, SW_HIDE);
                return 0;
            }
            break;
        case WM_CLOSE:
            // Passing WM_CLOSE on to the default handling would destroy the window.
            ShowWindow(window_, SW_HIDE);
            return 0;
        default:
            break;
    }
    return TopWindow::onMessage(message, w, l);
}

}  // namespace pokopon
