#pragma once

#include <QByteArray>
#include <bitset>
#include <optional>

namespace pokopon {

// One bit per X keycode, the number that Qt gives as a key event's native scan code.
using KeysDown = std::bitset<256>;

// The keys that the X server holds down at this moment (one round trip). Nothing off X11.
std::optional<KeysDown> x11KeysDown();

// Whether a native event handed to Qt's native event filters is X's FocusIn: the server has
// just given the input focus to one of the program's windows.
bool isX11FocusIn(const QByteArray& eventType, const void* message);

}  // namespace pokopon
