#pragma once

#include <windows.h>

#include <functional>
#include <map>

namespace pokopon {

class Player;

// The main window's menu bar with its access keys, the quit key's and the bedtime timer's
// radio items, and the shortcuts Ctrl+O and Ctrl+S. Every command runs through guard, which
// finishes what start-up left for later and reports an escaping error.
class MainMenu {
  public:
    using Guard = std::function<void(const std::function<void()>&)>;

    MainMenu(Player& player, Guard guard);
    ~MainMenu();
    MainMenu(const MainMenu&) = delete;
    MainMenu& operator=(const MainMenu&) = delete;

    HMENU handle() const { return bar_; }
    // The shortcuts, for TranslateAcceleratorW.
    HACCEL accelerators() const { return accelerators_; }
    // Runs the command of a menu item or shortcut; false for an id that is not the menu's.
    bool command(int id);
    // A drop-down is about to open: its radio marks follow the player.
    void aboutToShow(HMENU popup);

  private:
    void add(HMENU menu, int id, const char* caption, std::function<void(Player&)> act);

    Player& player_;
    Guard guard_;
    HMENU bar_ = nullptr;
    HMENU quitKeyMenu_ = nullptr;
    HMENU bedtimeMenu_ = nullptr;
    HACCEL accelerators_ = nullptr;
    std::map<int, std::function<void(Player&)>> commands_;
};

}  // namespace pokopon
