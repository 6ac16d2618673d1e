#pragma once

#include <string>

namespace pokopon {

// What the X server answered when asked for detectable auto-repeat.
struct DetectableAutoRepeat {
    bool x11 = false;    // false off X11, where there is nothing to ask
    bool on = false;     // the server agreed
    std::string whyNot;  // when on X11 and refused: the server's answer
};

// Asks the X server to report a held key as repeated presses with one release at the end
// (XKB's detectable auto-repeat), instead of release-and-press pairs that Qt cannot always
// tell from real ones. Does nothing off X11.
DetectableAutoRepeat enableDetectableAutoRepeat();

}  // namespace pokopon
