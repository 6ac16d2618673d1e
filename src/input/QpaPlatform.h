#pragma once

#include <optional>
#include <string>

namespace pokopon {

// The Qt platform plugin to ask for (the value for QT_QPA_PLATFORM), given the environment's
// QT_QPA_PLATFORM, DISPLAY and WAYLAND_DISPLAY (null when unset); nothing leaves Qt's own
// choice. The keys rely on X11 (detectable auto-repeat, the server's key state), so an X11
// display is taken whenever there is one, also on a Wayland desktop, where Qt would pick its
// Wayland plugin when that is installed. Wayland stays as the fallback there, should the X11
// display not answer. A QT_QPA_PLATFORM that the user set is never overridden.
std::optional<std::string> chosenQpaPlatform(const char* qtQpaPlatform, const char* display,
                                             const char* waylandDisplay);

}  // namespace pokopon
