#pragma once

#include <QObject>
#include <QSet>

namespace pokopon {

// X11 delivers a held key as repeated release-and-press pairs, all marked as auto-repeat.
// Dropping both kinds everywhere makes one hold exactly one press and one release, in every
// window and dialog of the program, message boxes included.
//
// Qt marks such a pair only when it happens to see both halves together, so the filter also
// keeps the keys that are down: a press of a key that is already down is a repeat, whoever
// marked it. With detectable auto-repeat on (X11AutoRepeat.h) a hold arrives as presses
// only, and this is what drops them.
class AutoRepeatFilter : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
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
