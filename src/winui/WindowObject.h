#pragma once

#include <windows.h>

namespace pokopon {

// The object behind a window of ours: given to CreateWindowExW as its creation parameter,
// kept in the window's user data from WM_NCCREATE on, where it learns its handle. Null for
// the few messages that come before, and from WM_NCDESTROY on, when the object may be gone.
template <class Owner>
Owner* windowObject(HWND window, UINT message, LPARAM l) {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<Owner*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
        self->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    if (message == WM_NCDESTROY) return nullptr;
    return reinterpret_cast<Owner*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

}  // namespace pokopon
