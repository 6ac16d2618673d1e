#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "core/FocusFrame.h"
#include "core/TrackPanelView.h"

namespace pokopon {

class Player;
class MessageBoxes;
class EndRequest;
class MainMenu;
class PanelPicture;
class TrackButtons;

// The yellow main window: one large numbered button per track, the picture under them and
// the blue focus frame. It shows what the player decides and reports what the user did
// (focus, key presses and releases, clicks, activation); the rules are the player's.
class MainWindow : public TrackPanelView {
  public:
    static const char* const kCaption;

    struct Fonts {
        std::wstring buttons;  // the track buttons' face
    };

    MainWindow(HINSTANCE instance, Player& player, MessageBoxes& boxes, EndRequest& end,
               Fonts fonts);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    HWND handle() const { return window_; }
    // The menu bar; the window keeps it up to date and hands it its commands.
    void setMenu(MainMenu* menu);
    void setPicture(const PanelPicture* picture) { picture_ = picture; }

    // A key message aimed at this window or one of its buttons, before it is translated and
    // dispatched: reported to the player. True when it was used up (a focus key at a
    // button, a keypad digit's press); false lets it go on to the window or button.
    bool takeKey(const MSG& message);
    // True for this window and its buttons.
    bool owns(HWND window) const;

    // TrackPanelView
    void showPanel(const PanelLayout& layout) override;
    void showFocus(int index) override;
    void showFrame(int index) override;
    void showSelection(int index) override;
    void closeMainWindow() override;

    // The button the blue frame is drawn around; -1 none.
    int framedButton() const { return frame_.framed(); }
    // Runs a handler the way every event handler of the program runs: an error that
    // escapes it is shown in a box and the program goes on.
    void guard(const std::function<void()>& handler);

  private:
    template <class Owner>
    friend Owner* windowObject(HWND, UINT, LPARAM);
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM w, LPARAM l);
    LRESULT handle(UINT message, WPARAM w, LPARAM l);
    void paint();
    void invalidateFrameAround(int index);
    void activated(bool active);

    HWND window_ = nullptr;
    Player& player_;
    MessageBoxes& boxes_;
    EndRequest& end_;
    MainMenu* menu_ = nullptr;
    const PanelPicture* picture_ = nullptr;
    std::unique_ptr<TrackButtons> buttons_;
    FocusFrame frame_;
    int pictureTop_ = 10;
    int lastFramed_ = -1;  // the button whose frame is on the screen
    bool frameMovePending_ = false;
    bool showingFocus_ = false;  // the focus moves because the player said so
    HWND focusBeforeDeactivation_ = nullptr;
    HBRUSH yellow_ = nullptr;
};

}  // namespace pokopon
