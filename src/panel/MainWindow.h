#pragma once

#include <QMainWindow>
#include <functional>
#include <vector>

#include "core/FocusFrame.h"
#include "core/TrackPanelView.h"

class QPushButton;

namespace pokopon {

class Player;
class MessageBoxes;
class EndRequest;
class PanelArea;

// The yellow main window: one large numbered button per track, the picture under them and
// the focus frame. It shows what the player decides and reports what the user did (focus,
// key presses and releases, clicks, activation); the rules are the player's.
class MainWindow : public QMainWindow, public TrackPanelView {
    Q_OBJECT
  public:
    static const char* const kCaption;

    MainWindow(Player& player, MessageBoxes& boxes, EndRequest& end, QWidget* parent = nullptr);

    // TrackPanelView
    void showPanel(const PanelLayout& layout) override;
    void showFocus(int index) override;
    void showFrame(int index) override;
    void showSelection(int index) override;
    void closeMainWindow() override;

    const std::vector<QPushButton*>& buttons() const { return buttons_; }
    PanelArea* panelArea() const { return area_; }
    // The button the blue frame is drawn around; -1 none.
    int framedButton() const { return frame_.framed(); }
    // Runs a handler the way every event handler of the program runs: an error that
    // escapes it is shown in a box and the program goes on.
    void guard(const std::function<void()>& handler);

    // Gives the window its icon. Not done by the constructor: loading the icon loads Qt's
    // image plugins, which the first paint does not need, so start-up calls this once the
    // window is on the screen.
    void showIcon();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    QPushButton* button(int index) const;  // null for an index without a button
    int indexOf(QObject* object) const;
    void applyOuterSize();
    int menuHeight() const;
    void reportKeyRelease(QKeyEvent* event);

    Player& player_;
    MessageBoxes& boxes_;
    EndRequest& end_;
    PanelArea* area_;
    FocusFrame frame_;
    std::vector<QPushButton*> buttons_;
    int outerHeight_ = 0;        // 0 until the first build: the designed client size holds
    bool showingFocus_ = false;  // the focus moves because the player said so
};

}  // namespace pokopon
