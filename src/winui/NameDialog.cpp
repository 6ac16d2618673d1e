/*
 * Shows a small modal window with one edit box and hands its text to the save callback. showModal
 * clears closed_ and then stays in runModal, whose loop ends once onMessage sets that flag. The
 * window is hidden then, not destroyed, so its text outlasts each showing. Callers deal in UTF-8,
 * the control in UTF-16.
 */
#include "winui/NameDialog.h"

#include "base/WideText.h"
#include "winui/MessageLoop.h"

namespace pokopon {

namespace {

constexpr int kEditId = 201;
// Differs from IDCANCEL, the id IsDialogMessageW sends for Esc, so the button and the key reach
// separate cases in onMessage.
constexpr int kCancelId = 202;
constexpr int kOuterWidth = 334;
constexpr int kOuterHeight = 89;

}  // namespace

NameDialog::NameDialog(HINSTANCE instance, SaveCallback save, NameGetter currentName)
    : TopWindow(instance, L"pokopon.NameDialog", "名前の設定", 326, 62, GetSysColor(COLOR_BTNFACE)),
      save_(std::move(save)),
      currentName_(std::move(currentName)) {
    // The designed outer size, whatever the frame.
    SetWindowPos(window_, nullptr, 192, 107, kOuterWidth, kOuterHeight,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    HFONT normal = font(12, false);
    edit_ = addChild(L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL, kEditId, 8, 16, 169, 27,
                     font(19, false));
    addChild(L"BUTTON", L"OK", WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK, 192, 8, 57, 41, normal);
    addChild(L"BUTTON", L"キャンセル", WS_TABSTOP | BS_PUSHBUTTON, kCancelId, 264, 8, 57, 41,
             normal);
}

void NameDialog::setName(const std::string& text) {
    SetWindowTextW(edit_, wideFromUtf8(text).c_str());
}

std::string NameDialog::typedName() const {
    // The length leaves out the terminating null that GetWindowTextW writes, so three characters
    // need a buffer of four, cut back to three afterwards.
    const int length = GetWindowTextLengthW(edit_);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(edit_, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    return utf8FromWide(text);
}

void NameDialog::showModal(HWND owner, MessageLoop& loop) {
    closed_ = false;
    SetFocus(edit_);
    runModal(window_, owner, loop, closed_);
}

LRESULT NameDialog::onMessage(UINT message, WPARAM w, LPARAM l) {
    switch (message) {
        case WM_COMMAND:
            switch (LOWORD(w)) {
                case IDOK:
                    if (save_(typedName())) closed_ = true;
                    return 0;
                case kCancelId:
                    setName(currentName_());
                    closed_ = true;
                    return 0;
                case IDCANCEL:  // Esc
                    return 0;
                default:
                    break;
            }
            break;
        // Returning 0 keeps DefWindowProcW from destroying the window, which the next showModal
        // needs.
        case WM_CLOSE:
            closed_ = true;
            return 0;
        default:
            break;
    }
    return TopWindow::onMessage(message, w, l);
}

}  // namespace pokopon
