/*
 * Registers a window class for a side window, routes its messages to a virtual onMessage, and can
 * run it modally. The constructor passes the object to CreateWindowExW; windowProc looks it up
 * from the window handle and calls onMessage, whose base version falls back to Windows' default
 * handling. The object also owns its background brush and fonts.
 */
#include "winui/TopWindow.h"

#include "base/WideText.h"
#include "winui/MessageLoop.h"
#include "winui/WindowObject.h"

namespace pokopon {

std::wstring& TopWindow::windowFace() {
    static std::wstring face;
    return face;
}

TopWindow::TopWindow(HINSTANCE instance, const wchar_t* className, const char* title,
                     int clientWidth, int clientHeight, COLORREF background)
    : face_(windowFace()), background_(CreateSolidBrush(background)) {
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = &TopWindow::windowProc;
    cls.hInstance = instance;
    cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    cls.hbrBackground = background_;
    cls.lpszClassName = className;
    RegisterClassExW(&cls);
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
    // AdjustWindowRectEx grows the rectangle outwards from the client area, so left and top turn
    // negative and the size has to be taken as differences.
    RECT outer{0, 0, clientWidth, clientHeight};
    AdjustWindowRectEx(&outer, style, FALSE, 0);
    CreateWindowExW(0, className, wideFromUtf8(title).c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                    outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr, instance,
                    this);
}

TopWindow::~TopWindow() {
    // The children go with their window, before the fonts they draw with are deleted. The derived
    // part is already gone, so its onMessage no longer runs.
    if (window_) DestroyWindow(window_);
    for (int i = 0; i < fontCount_; ++i) DeleteObject(fonts_[i]);
    DeleteObject(background_);
}

HWND TopWindow::addChild(const wchar_t* cls, const std::wstring& text, DWORD style, int id, int x,
                         int y, int w, int h, HFONT childFont) {
    HWND child = CreateWindowExW(
        cls == std::wstring(L"EDIT") ? WS_EX_CLIENTEDGE : 0, cls, text.c_str(),
        WS_CHILD | WS_VISIBLE | style, x, y, w, h, window_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
        reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window_, GWLP_HINSTANCE)), nullptr);
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(childFont), FALSE);
    return child;
}

HFONT TopWindow::font(int pixelHeight, bool bold) {
    // A negative height asks for the character height; a positive one would mean the cell height,
    // internal leading included.
    HFONT made = CreateFontW(-pixelHeight, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                             SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, face_.c_str());
    if (fontCount_ < 4) fonts_[fontCount_++] = made;
    return made;
}

void TopWindow::centreOnScreen() {
    RECT r;
    GetWindowRect(window_, &r);
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // A 334 by 89 window in a 1920 by 1040 work area at (0, 0) lands at (793, 475).
    const int x = work.left + ((work.right - work.left) - (r.right - r.left)) / 2;
    const int y = work.top + ((work.bottom - work.top) - (r.bottom - r.top)) / 2;
    SetWindowPos(window_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT TopWindow::onMessage(UINT message, WPARAM w, LPARAM l) {
    return DefWindowProcW(window_, message, w, l);
}

LRESULT CALLBACK TopWindow::windowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    auto* self = windowObject<TopWindow>(window, message, l);
    if (!self) return DefWindowProcW(window, message, w, l);
    return self->onMessage(message, w, l);
}

// closed must be false on entry and is taken by reference, since the window's message handler
// changes it while the loop runs. WM_QUIT also ends the loop, and the owner is still enabled
// again.
void runModal(HWND window, HWND owner, MessageLoop& loop, const bool& closed) {
    EnableWindow(owner, FALSE);
    loop.addDialog(window);
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    loop.runUntil([&closed] { return closed; });
    loop.removeDialog(window);
    // The owner first, so that the system does not hand the activation to another program.
    EnableWindow(owner, TRUE);
    ShowWindow(window, SW_HIDE);
    SetForegroundWindow(owner);
}

}  // namespace pokopon
