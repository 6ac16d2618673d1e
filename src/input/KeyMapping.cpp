/*
 * Translates Qt key codes and modifiers into virtual-key codes, and decides what a key press does
 * at a focused track button. Both functions keep no state and go by their arguments alone.
 * focusKeyFor calls virtualKeyFor first, so a keypad key that counts as a digit is swallowed
 * before its Qt code can be taken for an arrow.
 */
#include "input/KeyMapping.h"

#include "core/VirtualKeys.h"

namespace pokopon {

int virtualKeyFor(int key, Qt::KeyboardModifiers modifiers) {
    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        // Qt gives a digit the same key code on both blocks, so the keypad mark picks the base: 7
        // becomes 103 on the keypad and '7', 55, elsewhere.
        return (keypad ? vk::Numpad0 : vk::Digit0) + (key - Qt::Key_0);
    }
    // This must come before the shared switch below, which has the same navigation keys: Key_Left
    // is 100 with the keypad mark and vk::Left without it. Keypad keys not listed here, such as
    // Enter, go on to that switch.
    if (keypad) {
        switch (key) {
            // With Num Lock off the keypad's keys arrive as the navigation keys they are
            // marked with; a small child cannot know what Num Lock is, so they stay digits.
            case Qt::Key_Insert:
                return vk::Numpad0;
            case Qt::Key_End:
                return vk::Numpad0 + 1;
            case Qt::Key_Down:
                return vk::Numpad0 + 2;
            case Qt::Key_PageDown:
                return vk::Numpad0 + 3;
            case Qt::Key_Left:
                return vk::Numpad0 + 4;
            case Qt::Key_Clear:
                return vk::Numpad0 + 5;
            case Qt::Key_Right:
                return vk::Numpad0 + 6;
            case Qt::Key_Home:
                return vk::Numpad0 + 7;
            case Qt::Key_Up:
                return vk::Numpad0 + 8;
            case Qt::Key_PageUp:
                return vk::Numpad0 + 9;
            case Qt::Key_Delete:
                return vk::Decimal;
            case Qt::Key_Asterisk:
                return vk::Multiply;
            case Qt::Key_Plus:
                return vk::Add;
            case Qt::Key_Comma:
                return vk::Separator;
            case Qt::Key_Minus:
                return vk::Subtract;
            case Qt::Key_Period:
                return vk::Decimal;
            case Qt::Key_Slash:
                return vk::Divide;
            default:
                break;
        }
    }
    // Qt reports a letter by the same key code with or without Shift, so case makes no difference
    // here.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return vk::LetterA + (key - Qt::Key_A);
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return vk::Return;
        case Qt::Key_Clear:
            return vk::Clear;
        case Qt::Key_PageUp:
            return vk::PageUp;
        case Qt::Key_PageDown:
            return vk::PageDown;
        case Qt::Key_End:
            return vk::End;
        case Qt::Key_Home:
            return vk::Home;
        case Qt::Key_Left:
            return vk::Left;
        case Qt::Key_Up:
            return vk::Up;
        case Qt::Key_Right:
            return vk::Right;
        case Qt::Key_Down:
            return vk::Down;
        case Qt::Key_Insert:
            return vk::Insert;
        case Qt::Key_Delete:
            return vk::Delete;
        case Qt::Key_Tab:
        // Shift+Tab usually arrives from Qt as Key_Backtab; it is the same physical key.
        case Qt::Key_Backtab:
            return vk::Tab;
        case Qt::Key_Space:
            return vk::Space;
        case Qt::Key_Escape:
            return vk::Escape;
        case Qt::Key_Backspace:
            return vk::Back;
        case Qt::Key_Shift:
            return vk::Shift;
        case Qt::Key_Control:
            return vk::Control;
        case Qt::Key_Alt:
            return vk::Alt;
        default:
            return 0;
    }
}

FocusKey focusKeyFor(int key, Qt::KeyboardModifiers modifiers) {
    // A keypad digit acts at its release, whatever Num Lock says: its press moves nothing.
    const int code = virtualKeyFor(key, modifiers);
    // With Num Lock off, keypad 8 arrives as Key_Up but has code 104, so it stops here instead of
    // giving Previous below.
    if ((code >= vk::Numpad0 && code <= vk::Numpad9) || code == vk::Decimal) {
        return FocusKey::Swallow;
    }
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    const bool alt = modifiers.testFlag(Qt::AltModifier);
    switch (key) {
        case Qt::Key_Tab:
            if (ctrl || alt) return FocusKey::None;
            return shift ? FocusKey::Previous : FocusKey::Next;
        case Qt::Key_Backtab:
            // Shift is not looked at, because Backtab already stands for it.
            if (ctrl || alt) return FocusKey::None;
            return FocusKey::Previous;
        case Qt::Key_Up:
            return alt ? FocusKey::None : FocusKey::Previous;
        case Qt::Key_Down:
            return alt ? FocusKey::None : FocusKey::Next;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // With a modifier held nothing happens at the press; the release still counts.
            return (shift || ctrl || alt) ? FocusKey::Swallow : FocusKey::Activate;
        case Qt::Key_Escape:
            return FocusKey::Swallow;
        default:
            // Keypad operators other than the decimal point end here too, as their codes lie
            // outside the digits.
            return FocusKey::None;
    }
}

}  // namespace pokopon
