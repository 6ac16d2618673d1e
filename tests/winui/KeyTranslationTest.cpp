/*
 * Feeds key messages, as a virtual-key code plus lParam flags, to the functions that interpret
 * them, and checks the results against tables. The same code can come from a keypad key or a
 * dedicated navigation key, and the extended bit is what separates them, so many rows come in
 * pairs that differ in that bit alone. The first table covers the translation to the commands' key
 * codes, the second what a press does while a button has the focus, which also depends on the
 * modifiers. Between them stand direct checks of auto-repeat and of the filtered arrows.
 */
#include "winui/KeyTranslation.h"

#include <gtest/gtest.h>

#include "core/VirtualKeys.h"

namespace pokopon {
namespace {

// lParam bits of a key message.
constexpr std::intptr_t kExtended = std::intptr_t{1} << 24;
// Set when the key was already down before this message, which is how a held key's repeats look.
constexpr std::intptr_t kWasDown = std::intptr_t{1} << 30;
// Set on key-up messages and clear on key-down.
constexpr std::intptr_t kReleasing = std::intptr_t{1} << 31;

// One key message and the code it must become. The label what is printed when a row fails.
struct Case {
    const char* what;
    std::uintptr_t code;
    // The message's lParam: the repeat count in the low 16 bits, the scan code above it, then the
    // bits named above.
    std::intptr_t flags;
    int expected;
};

class VirtualKeyFor : public testing::TestWithParam<Case> {};

TEST_P(VirtualKeyFor, GivesTheCommandsCode) {
    const Case& c = GetParam();
    // The inner braces build the message from code and flags, in that order.
    EXPECT_EQ(virtualKeyFor({c.code, c.flags}), c.expected) << c.what;
}

// Scan code 0x51 in bits 16-23, as a real keypad 3 carries it: the code must not look there.
constexpr std::intptr_t kScan = std::intptr_t{0x51} << 16;

// Code 0x25 shows the rule: without the extended bit it is keypad 4 and gives Numpad0 + 4, with
// the bit it is the Left arrow. In the first row 0x63 is decimal 99, and its flags 0x510001 hold
// scan code 0x51 and a repeat count of 1, neither of which may change the result. The out-of-range
// row uses 0x163 because its low byte is 0x63: code cut down to one byte would wrongly pass as
// keypad 3, but 0 is required.
INSTANTIATE_TEST_SUITE_P(
    KeyMessages, VirtualKeyFor,
    testing::Values(
        Case{"keypad 3, Num Lock on", 0x63, kScan | 1, 99},
        Case{"keypad 0, Num Lock on", 0x60, 1, vk::Numpad0},
        Case{"keypad 9, Num Lock on", 0x69, 1, vk::Numpad9},
        // Num Lock off: the keypad's keys come as navigation keys without the extended bit.
        Case{"keypad 0, Num Lock off", 0x2D, kScan, vk::Numpad0},
        Case{"keypad 1, Num Lock off", 0x23, 0, vk::Numpad0 + 1},
        Case{"keypad 2, Num Lock off", 0x28, 0, vk::Numpad0 + 2},
        Case{"keypad 3, Num Lock off", 0x22, kScan, vk::Numpad0 + 3},
        Case{"keypad 4, Num Lock off", 0x25, 0, vk::Numpad0 + 4},
        Case{"keypad 5, Num Lock off", 0x0C, 0, vk::Numpad0 + 5},
        Case{"keypad 6, Num Lock off", 0x27, 0, vk::Numpad0 + 6},
        Case{"keypad 7, Num Lock off", 0x24, 0, vk::Numpad0 + 7},
        Case{"keypad 8, Num Lock off", 0x26, 0, vk::Numpad0 + 8},
        Case{"keypad 9, Num Lock off", 0x21, 0, vk::Numpad0 + 9},
        Case{"keypad point, Num Lock off", 0x2E, 0, vk::Decimal},
        Case{"keypad point, Num Lock on", 0x6E, 0, vk::Decimal},
        // The dedicated keys carry the extended bit and keep their codes.
        Case{"Insert", 0x2D, kExtended, vk::Insert}, Case{"End", 0x23, kExtended, vk::End},
        Case{"Down arrow", 0x28, kExtended, vk::Down},
        Case{"Page Down", 0x22, kExtended, vk::PageDown},
        Case{"Left arrow", 0x25, kExtended, vk::Left}, Case{"Up arrow", 0x26, kExtended, vk::Up},
        Case{"Delete", 0x2E, kExtended, vk::Delete},
        // Both Enter keys are one; the keypad's operators have their own codes.
        Case{"Enter", 0x0D, 0, vk::Return}, Case{"keypad Enter", 0x0D, kExtended, vk::Return},
        Case{"keypad /", 0x6F, kExtended, vk::Divide}, Case{"keypad *", 0x6A, 0, vk::Multiply},
        Case{"keypad -", 0x6D, 0, vk::Subtract}, Case{"keypad +", 0x6B, 0, vk::Add},
        // The main keyboard.
        Case{"digit 3", '3', 0, '3'}, Case{"letter O", 'O', 0, 'O'}, Case{"Tab", 0x09, 0, vk::Tab},
        Case{"Escape", 0x1B, 0, vk::Escape}, Case{"Space", 0x20, 0, vk::Space},
        Case{"Shift", 0x10, 0, vk::Shift}, Case{"Alt", 0x12, kExtended, vk::Alt},
        // Keys the commands do not know are 0, whatever their code.
        Case{"F1", 0x70, 0, 0}, Case{"semicolon key", 0xBA, 0, 0},
        Case{"Num Lock", 0x90, kExtended, 0}, Case{"out of range", 0x163, 0, 0}));

TEST(AutoRepeat, IsTheWasDownBitOfAKeyDown) {
    EXPECT_FALSE(isAutoRepeat({0x63, kScan | 1}));
    // Differs from the line above in bit 30 alone, so that bit decides.
    EXPECT_TRUE(isAutoRepeat({0x63, kWasDown | kScan | 1}));
    // The extended bit and the repeat count say nothing about it.
    EXPECT_FALSE(isAutoRepeat({0x0D, kExtended | 5}));
    // A repeat count of 1 with bit 30 set is a repeat, whereas the count of 5 above without it is
    // not.
    EXPECT_TRUE(isAutoRepeat({0x0D, kWasDown | kExtended | 1}));
}

// Codes 0x25 and 0x27 are Left and Right. Both the code and the extended bit must match.
TEST(FilteredArrow, OnlyTheDedicatedLeftAndRightKeys) {
    EXPECT_TRUE(isFilteredArrow({0x25, kExtended}));
    EXPECT_TRUE(isFilteredArrow({0x27, kExtended}));
    // Keypad 4 and 6 with Num Lock off are digits.
    EXPECT_FALSE(isFilteredArrow({0x25, 0}));
    EXPECT_FALSE(isFilteredArrow({0x27, 0}));
    // Up and Down are never filtered, even as dedicated keys.
    EXPECT_FALSE(isFilteredArrow({0x26, kExtended}));
    EXPECT_FALSE(isFilteredArrow({0x28, kExtended | kWasDown | kReleasing}));
}

// Like Case, with the modifiers held during the press and the focus action expected from it.
struct FocusCase {
    const char* what;
    std::uintptr_t code;
    std::intptr_t flags;
    KeyModifiers modifiers;
    FocusKey expected;
};

class FocusKeyFor : public testing::TestWithParam<FocusCase> {};

// Modifiers are passed separately because the key message's flags do not carry Shift or Ctrl.
TEST_P(FocusKeyFor, TellsWhatThePressDoesAtAButton) {
    const FocusCase& c = GetParam();
    EXPECT_EQ(focusKeyFor({c.code, c.flags}, c.modifiers), c.expected) << c.what;
}

// The positions are Shift, Ctrl, Alt, so swapping two values would silently test another modifier.
constexpr KeyModifiers kNone{};
constexpr KeyModifiers kShift{true, false, false};
constexpr KeyModifiers kCtrl{false, true, false};
constexpr KeyModifiers kAlt{false, false, true};

// Shift reverses Tab but leaves the Down arrow at Next, while Ctrl or Alt with Tab gives None.
// Enter activates only when plain: with Shift or Ctrl it is swallowed. The extended bit matters
// here too: 0x28 with it is the Down arrow and gives Next, without it keypad 2 and gives Swallow.
// Keypad digits and the point are swallowed, but the keypad's / is None, like Space and the
// letters.
INSTANTIATE_TEST_SUITE_P(
    Presses, FocusKeyFor,
    testing::Values(FocusCase{"Tab", 0x09, 0, kNone, FocusKey::Next},
                    FocusCase{"Shift+Tab", 0x09, 0, kShift, FocusKey::Previous},
                    FocusCase{"Ctrl+Tab", 0x09, 0, kCtrl, FocusKey::None},
                    FocusCase{"Alt+Tab", 0x09, 0, kAlt, FocusKey::None},
                    FocusCase{"Up arrow", 0x26, kExtended, kNone, FocusKey::Previous},
                    FocusCase{"Down arrow", 0x28, kExtended, kNone, FocusKey::Next},
                    FocusCase{"Alt+Down", 0x28, kExtended, kAlt, FocusKey::None},
                    FocusCase{"Shift+Down", 0x28, kExtended, kShift, FocusKey::Next},
                    FocusCase{"Enter", 0x0D, 0, kNone, FocusKey::Activate},
                    FocusCase{"keypad Enter", 0x0D, kExtended, kNone, FocusKey::Activate},
                    FocusCase{"Shift+Enter", 0x0D, 0, kShift, FocusKey::Swallow},
                    FocusCase{"Ctrl+Enter", 0x0D, 0, kCtrl, FocusKey::Swallow},
                    FocusCase{"Escape", 0x1B, 0, kNone, FocusKey::Swallow},
                    // A keypad digit's press moves nothing, Num Lock on or off.
                    FocusCase{"keypad 8, Num Lock on", 0x68, 0, kNone, FocusKey::Swallow},
                    FocusCase{"keypad 8, Num Lock off", 0x26, 0, kNone, FocusKey::Swallow},
                    FocusCase{"keypad 2, Num Lock off", 0x28, 0, kNone, FocusKey::Swallow},
                    FocusCase{"keypad point, Num Lock off", 0x2E, 0, kNone, FocusKey::Swallow},
                    FocusCase{"Space", 0x20, 0, kNone, FocusKey::None},
                    FocusCase{"keypad /", 0x6F, kExtended, kNone, FocusKey::None},
                    FocusCase{"letter A", 'A', 0, kNone, FocusKey::None}));

}  // namespace
}  // namespace pokopon
