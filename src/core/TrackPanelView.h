#pragma once

#include <string>
#include <vector>

namespace pokopon {

// Client-area rectangle in pixels.
struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Rect&) const = default;
};

struct TrackButtonSpec {
    Rect place;
    std::string caption;  // " 1 ぞう"
    int pointSize = 16;   // 16 or 12, bold, "ＭＳ ゴシック"
    bool operator==(const TrackButtonSpec&) const = default;
};

// Everything buildPanel decides about the look of the panel.
struct PanelLayout {
    int windowWidth = 320;  // outer size, frame, title bar and menu bar included
    int windowHeight = 120;
    int pictureTop = 10;                   // top of the picture and of its lowered frame
    std::vector<TrackButtonSpec> buttons;  // index = track index = tab order
};

// The main window as the player sees it. The window shows what it is told here, and reports
// what the user did: a focus the platform moved itself (a mouse click, the window becoming
// active again) to Player::focusButton, a focus key's press to Player::focusKeyPressed, a
// key's release to Player::keyReleased, a click to Player::playTrack and its activation to
// Player::windowActivated. The player decides the rest; what the window draws comes only
// from what it was told (FocusFrame keeps the frame's rule).
class TrackPanelView {
  public:
    virtual ~TrackPanelView() = default;
    // Destroys the old buttons, sizes the window, moves the picture and creates the new
    // buttons, then has the whole window repainted, which frames the selection last shown.
    // No button has the focus afterwards.
    virtual void showPanel(const PanelLayout& layout) = 0;
    // Puts the keyboard focus on button i, which the player has decided. Reports nothing
    // back: it is not the user's doing.
    virtual void showFocus(int index) = 0;
    // The focus moved the blue frame to button i: the old frame goes, the new one is drawn.
    virtual void showFrame(int index) = 0;
    // The keyboard selection is now button i (-1: no tracks). A repaint of the window draws
    // the frame around it.
    virtual void showSelection(int index) = 0;
    // Closes the main window, which ends the program.
    virtual void closeMainWindow() = 0;
};

// The side windows, shown on the menu's demand.
class SideWindows {
  public:
    virtual ~SideWindows() = default;
    virtual void showFolderChooserModal() = 0;
    virtual void showNameDialogModal() = 0;
    virtual void showHelp() = 0;
};

}  // namespace pokopon
