#pragma once

#include <Qt>

#include "core/FocusKey.h"

namespace pokopon {

// The keypad's virtual-key code for a Qt key event, as the key commands know them: keypad
// digits 96-105 whether Num Lock is on or off. Qt marks every key of the keypad (with Num
// Lock off its keys come as Insert, End, Down... with that mark), so the separate arrow and
// page keys keep their own codes. Both Enter keys are 13. Keypad * + separator - . / are
// 106 to 111, the decimal point also with Num Lock off. The main keyboard's digits are
// '0'-'9' (no command). 0 for a key with no code.
int virtualKeyFor(int qtKey, Qt::KeyboardModifiers modifiers);

// What a key press means at a focused track button, before any key command. The press of a
// keypad digit or decimal point is swallowed: it moves no focus.
FocusKey focusKeyFor(int qtKey, Qt::KeyboardModifiers modifiers);

}  // namespace pokopon
