// Which Qt platform plugin the program asks for, from the environment it was started in.

#include <gtest/gtest.h>

#include "input/QpaPlatform.h"

namespace pokopon {
namespace {

// Each row gives three environment values and the platform expected from them. They go to
// chosenQpaPlatform as plain arguments, so the test's own environment is neither read nor changed.
// A null pointer stands for an unset variable and "" for one set but empty; the rows expect the
// same answer for both. No value means that the program makes no choice of its own.
struct PlatformCase {
    const char* what;
    const char* qtQpaPlatform;
    const char* display;
    const char* waylandDisplay;
    std::optional<std::string> chosen;
};

TEST(QpaPlatform, X11WheneverThereIsADisplayAndTheUserChoseNothing) {
    // In "xcb;wayland" Qt tries the names in order, so Wayland is the fallback if xcb fails to
    // load.
    const PlatformCase cases[] = {
        {"Wayland desktop with XWayland", nullptr, ":0", "wayland-0", "xcb;wayland"},
        {"Wayland desktop with an empty QT_QPA_PLATFORM", "", ":0", "wayland-0", "xcb;wayland"},
        {"X11 desktop", nullptr, ":0", nullptr, "xcb"},
        {"X11 desktop, empty WAYLAND_DISPLAY", nullptr, ":0", "", "xcb"},
        {"Wayland desktop without X11", nullptr, nullptr, "wayland-0", std::nullopt},
        {"Wayland desktop with an empty DISPLAY", nullptr, "", "wayland-0", std::nullopt},
        {"the user asks for Wayland", "wayland", ":0", "wayland-0", std::nullopt},
        {"the user asks for xcb", "xcb", ":0", "wayland-0", std::nullopt},
        {"the user asks for Wayland, no X11", "wayland", nullptr, "wayland-0", std::nullopt},
        {"the user asks for offscreen, no display at all", "offscreen", nullptr, nullptr,
         std::nullopt},
        {"no display at all", nullptr, nullptr, nullptr, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chosenQpaPlatform(c.qtQpaPlatform, c.display, c.waylandDisplay), c.chosen)
            << c.what;
}

}  // namespace
}  // namespace pokopon
