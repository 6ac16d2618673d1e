#pragma once

// The virtual-key codes of the key commands: the keypad's own codes, whatever the platform.
// The input layer maps the platform's key events onto them; the key handler acts on them.
namespace pokopon::vk {

inline constexpr int Back = 8, Tab = 9, Clear = 12, Return = 13, Shift = 16, Control = 17, Alt = 18,
                     Escape = 27, Space = 32, PageUp = 33, PageDown = 34, End = 35, Home = 36,
                     Left = 37, Up = 38, Right = 39, Down = 40, Insert = 45, Delete = 46;
// The main keyboard's digits and letters are their upper-case ASCII codes.
inline constexpr int Digit0 = '0', LetterA = 'A';
inline constexpr int Numpad0 = 96, Numpad9 = 105, Multiply = 106, Add = 107, Separator = 108,
                     Subtract = 109, Decimal = 110, Divide = 111;

}  // namespace pokopon::vk
