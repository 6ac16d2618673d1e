#include "input/KeyFilters.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>

namespace pokopon {

bool AutoRepeatFilter::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
            if (static_cast<QKeyEvent*>(event)->isAutoRepeat()) return true;
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

bool LeftRightFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Left || key == Qt::Key_Right) {
            // An open menu runs its own navigation.
            if (qobject_cast<QMenu*>(watched) || qobject_cast<QMenuBar*>(watched) ||
                QApplication::activePopupWidget()) {
                return false;
            }
            return event->type() == QEvent::KeyPress;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace pokopon
