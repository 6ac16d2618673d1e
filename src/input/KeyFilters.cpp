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
        case QEvent::ShortcutOverride: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->isAutoRepeat()) return true;
            const quint32 code =
                key->nativeScanCode() ? key->nativeScanCode() : static_cast<quint32>(key->key());
            if (event->type() == QEvent::KeyRelease) {
                down_.remove(code);
                break;
            }
            // A press the focused widget passes on to its parents comes here again, as
            // the same event: it is no repeat.
            if (event == lastPress_ && key->timestamp() == lastPressTime_) break;
            if (down_.contains(code)) return true;
            if (event->type() == QEvent::KeyPress) {
                down_.insert(code);
                lastPress_ = event;
                lastPressTime_ = key->timestamp();
            }
            break;
        }
        case QEvent::ApplicationDeactivate:
            // Releases that happen in other programs never reach this one.
            down_.clear();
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
