#include "input/KeyMapping.h"

namespace pokopon {

int virtualKeyFor(int key, Qt::KeyboardModifiers modifiers) {
    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        return keypad ? 96 + (key - Qt::Key_0) : '0' + (key - Qt::Key_0);
    }
    if (keypad) {
        switch (key) {
            case Qt::Key_Asterisk:
                return 106;
            case Qt::Key_Plus:
                return 107;
            case Qt::Key_Comma:
                return 108;
            case Qt::Key_Minus:
                return 109;
            case Qt::Key_Period:
                return 110;
            case Qt::Key_Slash:
                return 111;
            default:
                break;
        }
    }
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return 13;
        case Qt::Key_Clear:
            return 12;
        case Qt::Key_PageUp:
            return 33;
        case Qt::Key_PageDown:
            return 34;
        case Qt::Key_End:
            return 35;
        case Qt::Key_Home:
            return 36;
        case Qt::Key_Left:
            return 37;
        case Qt::Key_Up:
            return 38;
        case Qt::Key_Right:
            return 39;
        case Qt::Key_Down:
            return 40;
        case Qt::Key_Insert:
            return 45;
        case Qt::Key_Delete:
            return 46;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return 9;
        case Qt::Key_Space:
            return 32;
        case Qt::Key_Escape:
            return 27;
        case Qt::Key_Backspace:
            return 8;
        case Qt::Key_Shift:
            return 16;
        case Qt::Key_Control:
            return 17;
        case Qt::Key_Alt:
            return 18;
        default:
            return 0;
    }
}

FocusKey focusKeyFor(int key, Qt::KeyboardModifiers modifiers) {
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    const bool alt = modifiers.testFlag(Qt::AltModifier);
    switch (key) {
        case Qt::Key_Tab:
            if (ctrl || alt) return FocusKey::None;
            return shift ? FocusKey::Previous : FocusKey::Next;
        case Qt::Key_Backtab:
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
            return FocusKey::None;
    }
}

}  // namespace pokopon
