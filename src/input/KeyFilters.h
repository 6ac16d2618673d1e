#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QSet>
#include <functional>
#include <optional>

#include "input/X11KeyState.h"

namespace pokopon {

// X11 delivers a held key as repeated release-and-press pairs, all marked as auto-repeat.
// Dropping both kinds everywhere makes one hold exactly one press and one release, in every
// window and dialog of the program, message boxes included.
//
// Qt marks such a pair only when it happens to see both halves together, so the filter also
// keeps the keys that are down: a press of a key that is already down is a repeat, whoever
// marked it. With detectable auto-repeat on (X11AutoRepeat.h) a hold arrives as presses
// only, and this is what drops them.
//
// That set must hold only keys that are really down. A message box closes on the press of
// Return; when no window of ours takes the focus then, the release goes to another program
// or to none, and a Return left in the set would swallow every later Return. So whenever X
// gives one of our windows the input focus, the set keeps only the keys that the server
// holds down at that moment. Why that is right: X sends a release to the window that has
// the input focus, so a release we miss happened while no window of ours had it (or went to
// a window that a modal box blocks, before the box had it); the key's next press can only
// reach us after a FocusIn of ours, and by then the server shows the key up. A key still
// held across the change stays in the set, so its repeats in the new window are still
// dropped; forgetting every key instead would let a held Enter close the box its press
// opened. Asking the server at the doubtful press itself would not do: a new press shows the
// key down too. FocusIn is read at the X level, because Qt hides a focus that leaves and
// comes back within 100 ms. The same reading is taken when Qt's focus window changes and
// when a window is shown or hidden (harmless, and it covers a window manager that never
// focuses a box); off X11, with no key state to read, those changes forget every key. Only a
// key let go within the one round trip between a FocusIn and the reading, after the server
// had already repeated it, could act once more.
class AutoRepeatFilter : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
  public:
    // Where the keys that are down come from; tests pass their own.
    using KeysDownQuery = std::function<std::optional<KeysDown>()>;
    explicit AutoRepeatFilter(KeysDownQuery keysDown = x11KeysDown, QObject* parent = nullptr);

    // Install it with QCoreApplication::installNativeEventFilter too, for X's FocusIn.
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void forgetReleasedKeys();

    KeysDownQuery keysDown_;
    QSet<quint32> down_;  // native scan codes (Qt key codes for synthesized events)
    const QEvent* lastPress_ = nullptr;
    quint64 lastPressTime_ = 0;
};

// Left and Right do nothing anywhere: their presses move no focus, no caret and no tree
// selection. Their releases pass. Inside the menus they still move between menus, so a
// parent can reach every item from the keyboard.
class LeftRightFilter : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace pokopon
