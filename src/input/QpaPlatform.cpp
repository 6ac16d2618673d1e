#include "input/QpaPlatform.h"

namespace pokopon {

namespace {
bool given(const char* value) {
    return value && *value;
}
}  // namespace

std::optional<std::string> chosenQpaPlatform(const char* qtQpaPlatform, const char* display,
                                             const char* waylandDisplay) {
    if (given(qtQpaPlatform) || !given(display)) return std::nullopt;
    // Qt tries the plugins of a ;-separated list in turn.
    return given(waylandDisplay) ? "xcb;wayland" : "xcb";
}

}  // namespace pokopon
