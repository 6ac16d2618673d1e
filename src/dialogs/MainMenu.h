#pragma once

#include <functional>

class QMenuBar;
class QWidget;

namespace pokopon {

class Player;

// Builds the main window's menu bar. Every item runs its handler on the player
// through guard, which reports an error that escapes a handler.
QMenuBar* createMainMenu(QWidget* window, Player& player,
                         const std::function<void(const std::function<void()>&)>& guard);

}  // namespace pokopon
