/*
 * Keeps one child push button for each entry of the track layout. rebuild discards the old set and
 * fills buttons_ and places_ side by side, so one index serves both lists and, added to kFirstId,
 * gives the control id. The lookups go between index, window and rectangle. Fonts are made on
 * first use and kept across rebuilds.
 */
#include "winui/TrackButtons.h"

#include "base/WideText.h"

namespace pokopon {

namespace {

HFONT boldFont(const std::wstring& face, int pointSize) {
    HDC screen = GetDC(nullptr);
    // At 96 dots per inch, 16 points give 16 * 96 / 72, rounded to 21 pixels; the minus sign makes
    // that the character height.
    const int height = -MulDiv(pointSize, GetDeviceCaps(screen, LOGPIXELSY), 72);
    ReleaseDC(nullptr, screen);
    return CreateFontW(height, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       FIXED_PITCH | FF_MODERN, face.c_str());
}

}  // namespace

TrackButtons::TrackButtons(HWND parent, std::wstring face)
    : parent_(parent), face_(std::move(face)) {}

TrackButtons::~TrackButtons() {
    // An empty layout destroys the buttons while the fonts set on them still exist.
    rebuild({});
    if (large_) DeleteObject(large_);
    if (small_) DeleteObject(small_);
}

HFONT TrackButtons::fontFor(int pointSize) {
    // 16 points and up share the 16 point font and smaller sizes the 12 point one, so 14 is drawn
    // at 12. The reference lets the next line fill the member itself.
    HFONT& font = pointSize >= 16 ? large_ : small_;
    if (!font) font = boldFont(face_, pointSize >= 16 ? 16 : 12);
    return font;
}

void TrackButtons::rebuild(const std::vector<TrackButtonSpec>& specs) {
    for (HWND b : buttons_) DestroyWindow(b);
    buttons_.clear();
    places_.clear();
    const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent_, GWLP_HINSTANCE));
    for (std::size_t i = 0; i < specs.size(); ++i) {
        const TrackButtonSpec& spec = specs[i];
        const Rect& p = spec.place;
        HWND b = CreateWindowExW(
            0, L"BUTTON", wideFromUtf8(spec.caption).c_str(),
            WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_NOTIFY, p.left, p.top, p.width,
            p.height, parent_,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstId + static_cast<int>(i))), instance,
            nullptr);
        SendMessageW(b, WM_SETFONT, reinterpret_cast<WPARAM>(fontFor(spec.pointSize)), FALSE);
        buttons_.push_back(b);
        places_.push_back(RECT{p.left, p.top, p.left + p.width, p.top + p.height});
    }
}

HWND TrackButtons::button(int index) const {
    if (index < 0 || index >= count()) return nullptr;
    return buttons_[static_cast<std::size_t>(index)];
}

int TrackButtons::indexOf(HWND window) const {
    if (!window) return -1;
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        if (buttons_[i] == window) return static_cast<int>(i);
    }
    return -1;
}

RECT TrackButtons::placeOf(int index) const {
    if (index < 0 || index >= count()) return RECT{0, 0, 0, 0};
    return places_[static_cast<std::size_t>(index)];
}

}  // namespace pokopon
