#include "input/KeyFilters.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>
#include <utility>

namespace pokopon {

AutoRepeatFilter::AutoRepeatFilter(KeysDownQuery keysDown, QObject* parent)
    : QObject(parent), keysDown_(std::move(keysDown)) {}

bool AutoRepeatFilter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (isX11FocusIn(eventType, message)) forgetReleasedKeys();
    return false;
}

void AutoRepeatFilter::forgetReleasedKeys() {
    if (down_.isEmpty()) return;
    const std::optional<KeysDown> held = keysDown_ ? keysDown_() : std::nullopt;
    if (!held) {
        down_.clear();
        return;
    }
    // Keycodes end at 255; a larger entry is the Qt key code of a synthesized event.
    for (auto it = down_.begin(); it != down_.end();) {
        if (*it < held->size() && held->test(*it)) {
            ++it;
        } else {
            it = down_.erase(it);
        }
    }
}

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
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            // The program's focus window changed (to another window of ours, or to none).
            if (watched->isWindowType()) forgetReleasedKeys();
            break;
        case QEvent::Show:
        case QEvent::Hide:
            if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
                forgetReleasedKeys();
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
