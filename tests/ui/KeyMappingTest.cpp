// Qt key events to the keypad's virtual-key codes, with Num Lock on and off.

#include <gtest/gtest.h>

#include "input/KeyMapping.h"

namespace pokopon {
namespace {

// Qt reports a keypad key with the same key value as its twin elsewhere and sets this modifier on
// it. It is the only thing that tells the two apart in the tables below.
constexpr auto KP = Qt::KeypadModifier;
constexpr auto NONE = Qt::NoModifier;

struct MapCase {
    const char* what;
    int key;
    Qt::KeyboardModifiers mods;
    // 0 means the key has no code here.
    int vk;
};

TEST(KeyMapping, Table) {
    // Keypad digits are 96 plus the digit, with Num Lock on or off: Key_3 and Key_PageDown both
    // give 99 when the keypad modifier is set. Without it Key_PageDown is 34 and Key_3 would be a
    // main digit, so the modifier has to be looked at before the key. Shift beside it must not
    // change the result. Main digits use their character codes, '0' being 48, while the main signs
    // such as * and - give 0 instead of the keypad's 106 and 109.
    const MapCase cases[] = {
        // Num Lock on
        {"keypad 0", Qt::Key_0, KP, 96},
        {"keypad 5", Qt::Key_5, KP, 101},
        {"keypad 9", Qt::Key_9, KP, 105},
        {"keypad 3 with Shift", Qt::Key_3, KP | Qt::ShiftModifier, 99},
        {"keypad *", Qt::Key_Asterisk, KP, 106},
        {"keypad +", Qt::Key_Plus, KP, 107},
        {"keypad separator", Qt::Key_Comma, KP, 108},
        {"keypad -", Qt::Key_Minus, KP, 109},
        {"keypad .", Qt::Key_Period, KP, 110},
        {"keypad /", Qt::Key_Slash, KP, 111},
        {"keypad Enter", Qt::Key_Enter, KP, 13},
        {"main Enter", Qt::Key_Return, NONE, 13},
        // Num Lock off: the keypad's keys stay digits.
        {"keypad 0 as Insert", Qt::Key_Insert, KP, 96},
        {"keypad 1 as End", Qt::Key_End, KP, 97},
        {"keypad 2 as Down", Qt::Key_Down, KP, 98},
        {"keypad 3 as Page Down", Qt::Key_PageDown, KP, 99},
        {"keypad 4 as Left", Qt::Key_Left, KP, 100},
        {"keypad 5 as Clear", Qt::Key_Clear, KP, 101},
        {"keypad 6 as Right", Qt::Key_Right, KP, 102},
        {"keypad 7 as Home", Qt::Key_Home, KP, 103},
        {"keypad 8 as Up", Qt::Key_Up, KP, 104},
        {"keypad 9 as Page Up", Qt::Key_PageUp, KP, 105},
        {"keypad . as Delete", Qt::Key_Delete, KP, 110},
        {"keypad 3 with Num Lock off and Shift", Qt::Key_PageDown, KP | Qt::ShiftModifier, 99},
        {"Num Lock itself", Qt::Key_NumLock, KP, 0},
        // The main keyboard has no keypad codes.
        {"main 0", Qt::Key_0, NONE, '0'},
        {"main 9", Qt::Key_9, NONE, '9'},
        {"main *", Qt::Key_Asterisk, Qt::ShiftModifier, 0},
        {"main -", Qt::Key_Minus, NONE, 0},
        {"main /", Qt::Key_Slash, NONE, 0},
        // The separate navigation keys keep their codes.
        {"main Insert", Qt::Key_Insert, NONE, 45},
        {"main Up", Qt::Key_Up, NONE, 38},
        {"main Down", Qt::Key_Down, NONE, 40},
        {"main Left", Qt::Key_Left, NONE, 37},
        {"main End", Qt::Key_End, NONE, 35},
        {"main Page Down", Qt::Key_PageDown, NONE, 34},
        {"main Delete", Qt::Key_Delete, NONE, 46},
    };
    for (const auto& c : cases) EXPECT_EQ(virtualKeyFor(c.key, c.mods), c.vk) << c.what;
}

struct FocusCase {
    const char* what;
    int key;
    Qt::KeyboardModifiers mods;
    // Swallow and None are different answers: Escape is swallowed, while Space gives None.
    // Returning one for the other would fail the table.
    FocusKey action;
};

TEST(KeyMapping, FocusKeysAtTheButtons) {
    // The keypad modifier outranks the arrow meaning: Key_Down alone moves to the next button, but
    // as keypad 2 it is swallowed. That covers only the digits, since keypad Enter still activates
    // and keypad / gives None. Other modifiers matter too: Ctrl+Tab and Alt+Up give None, and
    // Shift turns Enter from Activate into Swallow. Shift+Tab arrives from Qt as its own key,
    // Key_Backtab, so it needs a row apart from Tab.
    const FocusCase cases[] = {
        {"Tab", Qt::Key_Tab, NONE, FocusKey::Next},
        {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, FocusKey::Previous},
        {"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier, FocusKey::None},
        {"Down", Qt::Key_Down, NONE, FocusKey::Next},
        // A keypad digit's press does nothing, Num Lock on or off.
        {"keypad 2 as Down", Qt::Key_Down, KP, FocusKey::Swallow},
        {"keypad 8 as Up", Qt::Key_Up, KP, FocusKey::Swallow},
        {"keypad 3 as Page Down", Qt::Key_PageDown, KP, FocusKey::Swallow},
        {"Up", Qt::Key_Up, NONE, FocusKey::Previous},
        {"Alt+Up", Qt::Key_Up, Qt::AltModifier, FocusKey::None},
        {"Enter", Qt::Key_Return, NONE, FocusKey::Activate},
        {"keypad Enter", Qt::Key_Enter, KP, FocusKey::Activate},
        {"Shift+Enter", Qt::Key_Return, Qt::ShiftModifier, FocusKey::Swallow},
        {"Escape", Qt::Key_Escape, NONE, FocusKey::Swallow},
        {"Space", Qt::Key_Space, NONE, FocusKey::None},
        {"keypad 0", Qt::Key_0, KP, FocusKey::Swallow},
        {"keypad /", Qt::Key_Slash, KP, FocusKey::None},
    };
    for (const auto& c : cases) EXPECT_EQ(focusKeyFor(c.key, c.mods), c.action) << c.what;
}

}  // namespace
}  // namespace pokopon
