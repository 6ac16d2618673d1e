#pragma once

#include <windows.h>

#include <functional>
#include <vector>

namespace pokopon {

class MainWindow;

// The program's message loop, and the loop of each of its modal windows: the same key
// filters act in all of them. A held key's repeats (bit 30 of a key-down) are dropped, so a
// hold is one press and one release in every window of the program; the presses of Left and
// Right are dropped too. Keys aimed at the main window go to it before they are translated;
// the menu's shortcuts act in the main window and the help window while no modal window is
// open; dialogs get IsDialogMessageW, for Tab between their controls and Enter on OK.
class MessageLoop {
  public:
    MessageLoop(MainWindow& main, HACCEL shortcuts, std::function<void()> keyDown);

    // A window whose keys IsDialogMessageW handles (a dialog, the help window).
    void addDialog(HWND window);
    void removeDialog(HWND window);

    // Runs until WM_QUIT; returns its exit code.
    int run();
    // Runs until done() is true, or WM_QUIT comes (posted again for the outer loop; false
    // then).
    bool runUntil(const std::function<bool()>& done);

  private:
    // True when the message was used up or dropped.
    bool handled(MSG& message);

    MainWindow& main_;
    HACCEL shortcuts_;
    std::function<void()> keyDown_;
    std::vector<HWND> dialogs_;
};

}  // namespace pokopon
