/*
 * Reads from the X server which keys are down, and recognises X's FocusIn among native events. Off
 * X11, or when the server gives no reply, the reading is nullopt, which differs from a reading
 * with no key down.
 */
#include "input/X11KeyState.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdlib>

namespace pokopon {

std::optional<KeysDown> x11KeysDown() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return std::nullopt;
    xcb_connection_t* c = x11->connection();
    xcb_query_keymap_reply_t* reply = xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr);
    if (!reply) return std::nullopt;
    KeysDown down;
    // The reply holds one bit per keycode, lowest bit first: keycode 38 is bit 6 of byte 4.
    for (std::size_t code = 0; code < down.size(); ++code)
        down[code] = (reply->keys[code / 8] >> (code % 8)) & 1;
    free(reply);
    return down;
}

bool isX11FocusIn(const QByteArray& eventType, const void* message) {
    if (eventType != "xcb_generic_event_t" || !message) return false;
    // The top bit only says that the event came from SendEvent.
    const auto type = static_cast<const xcb_generic_event_t*>(message)->response_type & 0x7f;
    return type == XCB_FOCUS_IN;
}

}  // namespace pokopon
