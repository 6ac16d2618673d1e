/*
 * Runs one callback at each key press not marked as auto-repeat and at each FocusIn, without
 * consuming the event.
 */
#include "input/KeyPressWatcher.h"

#include <QEvent>
#include <QKeyEvent>
#include <utility>

namespace pokopon {

KeyPressWatcher::KeyPressWatcher(std::function<void()> onActivity, QObject* parent)
    : QObject(parent), onActivity_(std::move(onActivity)) {}

bool KeyPressWatcher::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
            if (!static_cast<QKeyEvent*>(event)->isAutoRepeat()) onActivity_();
            break;
        case QEvent::FocusIn:
            onActivity_();
            break;
        default:
            break;
    }
    // QObject's own filter returns false, so the watched object still gets the event.
    return QObject::eventFilter(watched, event);
}

}  // namespace pokopon
