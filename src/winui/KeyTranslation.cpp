/*
 * Turns raw key messages into the key codes and focus actions the rest of the program works with.
 * virtualKeyFor does the translation, and isFilteredArrow and focusKeyFor judge its result instead
 * of the raw code, so a keypad key counts as a digit for them too. Nothing here keeps state or
 * calls Windows; modifiers come in as an argument.
 */
#include "winui/KeyTranslation.h"

#include "core/VirtualKeys.h"

namespace pokopon {

namespace {

constexpr std::intptr_t kExtendedKey = std::intptr_t{1} << 24;
constexpr std::intptr_t kWasDown = std::intptr_t{1} << 30;

bool extended(KeyMessage key) {
    return (key.flags & kExtendedKey) != 0;
}

// The keypad's keys with Num Lock off, as the digit (or decimal point) printed on them.
int keypadMeaning(int code) {
    switch (code) {
        case vk::Insert:
            return vk::Numpad0;
        case vk::End:
            return vk::Numpad0 + 1;
        case vk::Down:
            return vk::Numpad0 + 2;
        case vk::PageDown:
            return vk::Numpad0 + 3;
        case vk::Left:
            return vk::Numpad0 + 4;
        case vk::Clear:
            return vk::Numpad0 + 5;
        case vk::Right:
            return vk::Numpad0 + 6;
        case vk::Home:
            return vk::Numpad0 + 7;
        case vk::Up:
            return vk::Numpad0 + 8;
        case vk::PageUp:
            return vk::Numpad0 + 9;
        case vk::Delete:
            return vk::Decimal;
        default:
            return 0;
    }
}

}  // namespace

int virtualKeyFor(KeyMessage key) {
    // Tested before the cast: a wide value such as 0x100000025 would otherwise shrink to 0x25 and
    // pass for Left.
    if (key.code > 0xFF) return 0;
    const int code = static_cast<int>(key.code);
    // A key of the navigation group without the extended flag is the keypad's own.
    if (!extended(key)) {
        // Must come before the list below, which would return the navigation code. End without the
        // extended flag gives 96 + 1 = 97; with the flag it skips this step and stays End.
        if (const int digit = keypadMeaning(code)) return digit;
    }
    // One range for the keypad's digits, its operators and the decimal point, as sent with Num
    // Lock on.
    if (code >= vk::Numpad0 && code <= vk::Divide) return code;
    if (code >= vk::Digit0 && code <= vk::Digit0 + 9) return code;
    if (code >= vk::LetterA && code <= vk::LetterA + 25) return code;
    switch (code) {
        case vk::Back:
        case vk::Tab:
        case vk::Clear:
        case vk::Return:
        case vk::Shift:
        case vk::Control:
        case vk::Alt:
        case vk::Escape:
        case vk::Space:
        case vk::PageUp:
        case vk::PageDown:
        case vk::End:
        case vk::Home:
        case vk::Left:
        case vk::Up:
        case vk::Right:
        case vk::Down:
        case vk::Insert:
        case vk::Delete:
            return code;
        default:
            return 0;
    }
}

bool isAutoRepeat(KeyMessage key) {
    return (key.flags & kWasDown) != 0;
}

bool isFilteredArrow(KeyMessage key) {
    const int code = virtualKeyFor(key);
    // The keypad's 4 with Num Lock off has already become 100 here, so it is not dropped as Left.
    return code == vk::Left || code == vk::Right;
}

FocusKey focusKeyFor(KeyMessage key, KeyModifiers modifiers) {
    // A keypad digit acts at its release, whatever Num Lock says: its press moves nothing.
    const int code = virtualKeyFor(key);
    // The decimal point needs its own test because the operator keys lie between it and the digit
    // 9; those fall through to None.
    if ((code >= vk::Numpad0 && code <= vk::Numpad9) || code == vk::Decimal) {
        return FocusKey::Swallow;
    }
    switch (code) {
        case vk::Tab:
            // Ctrl+Tab and Alt+Tab are not focus moves; None leaves them to the normal handling.
            if (modifiers.ctrl || modifiers.alt) return FocusKey::None;
            return modifiers.shift ? FocusKey::Previous : FocusKey::Next;
        case vk::Up:
            // Shift and Ctrl make no difference to the arrows, only Alt does.
            return modifiers.alt ? FocusKey::None : FocusKey::Previous;
        case vk::Down:
            return modifiers.alt ? FocusKey::None : FocusKey::Next;
        case vk::Return:
            // With a modifier held nothing happens at the press; the release still counts.
            return (modifiers.shift || modifiers.ctrl || modifiers.alt) ? FocusKey::Swallow
                                                                        : FocusKey::Activate;
        case vk::Escape:
            return FocusKey::Swallow;
        default:
            return FocusKey::None;
    }
}

}  // namespace pokopon
