#pragma once

#include <Qt>

#include "core/FocusKey.h"

namespace pokopon {

// The keypad's virtual-key code for a Qt key event, as the key commands know them: keypad
// digits 96-105 with Num Lock on; with it off keypad 0 arrives as Insert (45) and keeps its
// role, 8 and 2 as Up and Down, the others as keys without a command. Both Enter keys are
// 13. Keypad * + separator - . / are 106 to 111. The main keyboard's digits are '0'-'9'
// (no command). 0 for a key with no code.
int virtualKeyFor(int qtKey, Qt::KeyboardModifiers modifiers);

// What a key press means at a focused track button, before any key command.
FocusKey focusKeyFor(int qtKey, Qt::KeyboardModifiers modifiers);

}  // namespace pokopon
