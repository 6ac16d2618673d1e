/*
 * Asks the X server, over Qt's own connection, for detectable auto-repeat and reports the answer.
 * A refusal or failure on X11 leaves its reason in whyNot, and on becomes true only when the
 * server's reply has the flag set.
 */
#include "input/X11AutoRepeat.h"

// xkb.h names a struct member "explicit", a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <QGuiApplication>
#include <cstdlib>
#include <string>

namespace pokopon {

DetectableAutoRepeat enableDetectableAutoRepeat() {
    DetectableAutoRepeat result;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return result;
    result.x11 = true;
    xcb_connection_t* c = x11->connection();
    // Qt has set XKB up on this connection already; asking again is harmless.
    auto* xkb = xcb_xkb_use_extension_reply(c, xcb_xkb_use_extension(c, 1, 0), nullptr);
    const bool hasXkb = xkb && xkb->supported;
    // XCB replies and errors are malloc'ed and belong to the caller; free also takes the null of a
    // failed request.
    free(xkb);
    if (!hasXkb) {
        result.whyNot = "the X server has no XKB";
        return result;
    }
    const auto flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    xcb_generic_error_t* error = nullptr;
    // The flag goes in twice: first as the mask of flags to change, then as their new value.
    auto* reply = xcb_xkb_per_client_flags_reply(
        c, xcb_xkb_per_client_flags(c, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0), &error);
    result.on = reply && (reply->value & flag);
    if (error) {
        result.whyNot = "X error " + std::to_string(error->error_code);
    } else if (!reply) {
        result.whyNot = "no answer from the X server";
    } else if (!result.on) {
        result.whyNot = "the X server left the flag off";
    }
    free(error);
    free(reply);
    return result;
}

}  // namespace pokopon
