#pragma once

namespace pokopon {

// Asks the X server to report a held key as repeated presses with one release at the end
// (XKB's detectable auto-repeat), instead of release-and-press pairs that Qt cannot always
// tell from real ones. Does nothing off X11. True when the server agreed.
bool enableDetectableAutoRepeat();

}  // namespace pokopon
