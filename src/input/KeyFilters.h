#pragma once

#include <QObject>

namespace pokopon {

// X11 delivers a held key as repeated release-and-press pairs, all marked as auto-repeat.
// Dropping both kinds everywhere makes one hold exactly one press and one release, in every
// window and dialog of the program, message boxes included.
class AutoRepeatFilter : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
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
