#pragma once

namespace pokopon {

// What the press of a key means at the focused track button, before any key command. The
// input layer tells it from the platform's key and modifiers; the player acts on it.
enum class FocusKey {
    None,      // not a focus key: the button handles it (Space goes down)
    Next,      // Tab, Down: the focus moves to the next button, after the last to the first
    Previous,  // Shift+Tab, Up: to the previous one, before the first to the last
    Activate,  // Enter without Shift, Ctrl or Alt: the focused button is activated at once
    Swallow,   // Escape, and the focus keys with modifiers that disable them: nothing
};

}  // namespace pokopon
