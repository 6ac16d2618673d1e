#pragma once

#include <cstdint>

#include "core/FocusKey.h"

namespace pokopon {

// A key message as Windows delivers it: the virtual-key code (wParam) and the flags
// (lParam) of WM_KEYDOWN, WM_KEYUP and their WM_SYS forms.
struct KeyMessage {
    std::uintptr_t code = 0;
    std::intptr_t flags = 0;
};

// The modifiers held at a key press.
struct KeyModifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};

// The key commands' virtual-key code for a key message: keypad digits 96-105 whether Num
// Lock is on or off. With Num Lock off Windows sends the keypad's keys as VK_INSERT, VK_END,
// VK_DOWN... without the extended-key flag (bit 24), which the separate arrow and page keys
// carry, so those keep their own codes. Both Enter keys are 13; the keypad's decimal point
// is 110 also with Num Lock off. Codes the commands do not know (function keys, punctuation)
// are 0, as on every other platform.
int virtualKeyFor(KeyMessage key);

// A key-down message for a key that was already down: the keyboard's auto-repeat (bit 30).
bool isAutoRepeat(KeyMessage key);

// Left and Right do nothing anywhere: their presses are dropped before any window sees them.
// With Num Lock off the keypad's 4 and 6 come as the same codes, and they are digits.
bool isFilteredArrow(KeyMessage key);

// What a key press means at a focused track button, before any key command. The press of a
// keypad digit or decimal point is swallowed: it moves no focus.
FocusKey focusKeyFor(KeyMessage key, KeyModifiers modifiers);

}  // namespace pokopon
