#include "winui/MainWindow.h"

#include "base/WideText.h"
#include "core/EndRequest.h"
#include "core/MessageBoxes.h"
#include "core/Player.h"
#include "winui/KeyTranslation.h"
#include "winui/MainMenu.h"
#include "winui/PanelPicture.h"
#include "winui/SingleInstance.h"
#include "winui/TrackButtons.h"
#include "winui/WindowObject.h"

namespace pokopon {

const char* const MainWindow::kCaption = "ポコポン♪ かぞえっこ";

namespace {

constexpr COLORREF kYellow = RGB(255, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr int kFramePen = 4;
constexpr int kDesignedClientWidth = 314;
constexpr int kDesignedClientHeight = 307;
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
// Sent to itself once an activation has settled (the focus is back where it was).
constexpr UINT kActivationSettled = WM_APP + 10;

RECT grown(RECT r, int by) {
    return RECT{r.left - by, r.top - by, r.right + by, r.bottom + by};
}

bool isEmpty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

void fill(HDC dc, RECT r, COLORREF colour) {
    SetDCBrushColor(dc, colour);
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

void line(HDC dc, int x0, int y0, int x1, int y1, COLORREF colour) {
    SetDCPenColor(dc, colour);
    SelectObject(dc, GetStockObject(DC_PEN));
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
}

KeyModifiers modifiersNow() {
    return KeyModifiers{GetKeyState(VK_SHIFT) < 0, GetKeyState(VK_CONTROL) < 0,
                        GetKeyState(VK_MENU) < 0};
}

}  // namespace

MainWindow::MainWindow(HINSTANCE instance, Player& player, MessageBoxes& boxes, EndRequest& end,
                       Fonts fonts)
    : player_(player), boxes_(boxes), end_(end), yellow_(CreateSolidBrush(kYellow)) {
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = &MainWindow::windowProc;
    cls.hInstance = instance;
    cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    cls.hbrBackground = yellow_;
    cls.hIcon = LoadIconW(instance, L"pokopon");
    cls.lpszClassName = SingleInstance::kWindowClass;
    RegisterClassExW(&cls);

    RECT outer{0, 0, kDesignedClientWidth, kDesignedClientHeight};
    AdjustWindowRectEx(&outer, kStyle, TRUE, 0);
    window_ = CreateWindowExW(0, SingleInstance::kWindowClass, wideFromUtf8(kCaption).c_str(),
                              kStyle, 335, 115, outer.right - outer.left, outer.bottom - outer.top,
                              nullptr, nullptr, instance, this);
    buttons_ = std::make_unique<TrackButtons>(window_, std::move(fonts.buttons));
}

MainWindow::~MainWindow() {
    buttons_.reset();
    if (window_) DestroyWindow(window_);
    DeleteObject(yellow_);
}

void MainWindow::setMenu(MainMenu* menu) {
    menu_ = menu;
    SetMenu(window_, menu ? menu->handle() : nullptr);
}

void MainWindow::guard(const std::function<void()>& handler) {
    runGuarded(boxes_, handler);
}

bool MainWindow::owns(HWND window) const {
    return window && (window == window_ || GetParent(window) == window_);
}

bool MainWindow::takeKey(const MSG& message) {
    const KeyMessage key{message.wParam, message.lParam};
    const int code = virtualKeyFor(key);
    const int index = buttons_->indexOf(message.hwnd);
    switch (message.message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN: {
            guard([this, code] { player_.keyPressed(code); });
            // Tab, the arrows, Enter and Escape at a button act at the press, as the player
            // decides; the button never sees them.
            if (index < 0) return false;
            const FocusKey focusKey = focusKeyFor(key, modifiersNow());
            if (focusKey == FocusKey::None) return false;
            guard([this, focusKey] { player_.focusKeyPressed(focusKey); });
            return true;
        }
        case WM_KEYUP:
        case WM_SYSKEYUP:
            // Reported before the button's own handling: Space clicks at its release, after
            // this.
            guard([this, code] { player_.keyReleased(code); });
            return false;
        default:
            return false;
    }
}

void MainWindow::showPanel(const PanelLayout& layout) {
    // Park the focus on the window first, so that destroying the focused button does not
    // hand the focus (and an announcement) to another button half-way through.
    if (buttons_->indexOf(GetFocus()) >= 0) {
        showingFocus_ = true;
        SetFocus(window_);
        showingFocus_ = false;
    }
    focusBeforeDeactivation_ = nullptr;
    buttons_->rebuild(layout.buttons);
    pictureTop_ = layout.pictureTop;
    SetWindowPos(window_, nullptr, 0, 0, layout.windowWidth, layout.windowHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // No stale frame may remain anywhere on the window.
    frame_.windowRepainted();
    frameMovePending_ = false;
    InvalidateRect(window_, nullptr, TRUE);
}

void MainWindow::showFocus(int index) {
    HWND b = buttons_->button(index);
    if (!b) return;
    showingFocus_ = true;
    SetFocus(b);
    showingFocus_ = false;
}

void MainWindow::showFrame(int index) {
    frame_.focusMoved(index);
    frameMovePending_ = true;
    invalidateFrameAround(lastFramed_);
    invalidateFrameAround(index);
}

void MainWindow::showSelection(int index) {
    frame_.selectionMoved(index);
}

void MainWindow::closeMainWindow() {
    PostMessageW(window_, WM_CLOSE, 0, 0);
}

void MainWindow::invalidateFrameAround(int index) {
    const RECT place = buttons_->placeOf(index);
    if (isEmpty(place)) return;
    const RECT extent = grown(place, kFramePen + 1);
    InvalidateRect(window_, &extent, TRUE);
}

void MainWindow::paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window_, &ps);
    // A paint that no focus change asked for is a repaint of the window: the frame goes
    // back to the keyboard selection.
    if (!frameMovePending_) frame_.windowRepainted();
    frameMovePending_ = false;

    RECT client;
    GetClientRect(window_, &client);
    fill(dc, client, kYellow);
    // A bevel line under the menu bar.
    line(dc, 0, 0, 313, 0, RGB(128, 128, 128));
    line(dc, 0, 1, 313, 1, RGB(255, 255, 255));

    // The picture in its lowered frame.
    const RECT pictureFrame{24, pictureTop_, 24 + 265, pictureTop_ + 49};
    line(dc, pictureFrame.left, pictureFrame.top, pictureFrame.right, pictureFrame.top,
         RGB(128, 128, 128));
    line(dc, pictureFrame.left, pictureFrame.top, pictureFrame.left, pictureFrame.bottom,
         RGB(128, 128, 128));
    line(dc, pictureFrame.left, pictureFrame.bottom - 1, pictureFrame.right,
         pictureFrame.bottom - 1, RGB(255, 255, 255));
    line(dc, pictureFrame.right - 1, pictureFrame.top, pictureFrame.right - 1, pictureFrame.bottom,
         RGB(255, 255, 255));
    if (picture_) picture_->draw(dc, 32, pictureTop_);

    lastFramed_ = frame_.framed();
    const RECT place = buttons_->placeOf(lastFramed_);
    if (!isEmpty(place)) {
        // Four pixels of blue around the button, touching it.
        const RECT outer = grown(place, kFramePen);
        fill(dc, RECT{outer.left, outer.top, outer.right, place.top}, kBlue);
        fill(dc, RECT{outer.left, place.bottom, outer.right, outer.bottom}, kBlue);
        fill(dc, RECT{outer.left, place.top, place.left, place.bottom}, kBlue);
        fill(dc, RECT{place.right, place.top, outer.right, place.bottom}, kBlue);
    }
    EndPaint(window_, &ps);
}

void MainWindow::activated(bool active) {
    if (!active) {
        HWND focus = GetFocus();
        focusBeforeDeactivation_ = buttons_->indexOf(focus) >= 0 ? focus : nullptr;
        guard([this] { player_.windowDeactivated(); });
        return;
    }
    // The focus goes back to the button that had it, as a dialog's would; the player hears
    // of it like any focus the platform moved.
    // Without a focus at all the keys would come as system keys to the window.
    if (focusBeforeDeactivation_ && IsWindow(focusBeforeDeactivation_)) {
        SetFocus(focusBeforeDeactivation_);
    } else {
        SetFocus(window_);
    }
    PostMessageW(window_, kActivationSettled, 0, 0);
}

LRESULT CALLBACK MainWindow::windowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    auto* self = windowObject<MainWindow>(window, message, l);
    if (!self) return DefWindowProcW(window, message, w, l);
    return self->handle(message, w, l);
}

LRESULT MainWindow::handle(UINT message, WPARAM w, LPARAM l) {
    switch (message) {
        case WM_PAINT:
            paint();
            return 0;
        case WM_ERASEBKGND:
            return 1;  // the paint fills it all
        case WM_COMMAND: {
            const int id = LOWORD(w);
            const int index = id - TrackButtons::kFirstId;
            if (l != 0 && buttons_->button(index) == reinterpret_cast<HWND>(l)) {
                if (HIWORD(w) == BN_CLICKED) {
                    guard([this, index] { player_.playTrack(index); });
                } else if (HIWORD(w) == BN_SETFOCUS && !showingFocus_) {
                    // The platform moved the focus itself (a click, the window active
                    // again): the player decides whether that is a change.
                    guard([this, index] { player_.focusButton(index); });
                }
                return 0;
            }
            if (l == 0 && menu_ && menu_->command(id)) return 0;
            break;
        }
        case WM_INITMENUPOPUP:
            if (menu_) menu_->aboutToShow(reinterpret_cast<HMENU>(w));
            return 0;
        case WM_ACTIVATE:
            activated(LOWORD(w) != WA_INACTIVE);
            return 0;
        case kActivationSettled:
            if (GetActiveWindow() == window_) guard([this] { player_.windowActivated(); });
            return 0;
        case WM_CLOSE:
            // Hidden, not destroyed: the player's objects outlive the loop.
            ShowWindow(window_, SW_HIDE);
            end_.requestEnd();
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window_, message, w, l);
}

}  // namespace pokopon
