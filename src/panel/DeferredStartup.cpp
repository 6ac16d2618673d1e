/*
 * Holds queued tasks back until the window has been exposed and is active, or a timer gives up
 * waiting for the activation. The event filter watches the widget and its native surface and leads
 * to begin, which removes the filters and runs the first task; each run then posts the next one as
 * a zero timer. finishNow drains the same queue at once.
 */
#include "panel/DeferredStartup.h"

#include <QEvent>
#include <QWindow>
#include <QWidget>

namespace pokopon {

DeferredStartup::DeferredStartup(QWidget& window) : window_(window) {
    patience_.setSingleShot(true);
    patience_.setInterval(kActivationPatienceMs);
    connect(&patience_, &QTimer::timeout, this, &DeferredStartup::begin);
    window_.installEventFilter(this);
}

DeferredStartup::~DeferredStartup() {
    window_.removeEventFilter(this);
    if (QWindow* surface = window_.windowHandle()) surface->removeEventFilter(this);
}

void DeferredStartup::add(std::function<void()> task) {
    tasks_.push_back(std::move(task));
    // A task that finds the queue empty has to post a turn itself; a longer queue already has one
    // coming.
    if (begun_ && tasks_.size() == 1) QTimer::singleShot(0, this, &DeferredStartup::runNext);
}

void DeferredStartup::finishNow() {
    while (!tasks_.empty()) {
        // Off the queue before it runs, so a task that calls back into this object does not meet
        // itself there.
        auto task = std::move(tasks_.front());
        tasks_.pop_front();
        task();
    }
}

bool DeferredStartup::eventFilter(QObject* watched, QEvent* event) {
    if (begun_) return false;
    QWindow* surface = window_.windowHandle();
    if (watched == &window_ && event->type() == QEvent::Show && surface) {
        // Expose goes to the native surface, not to the widget, so the surface is watched from
        // Show on.
        surface->removeEventFilter(this);
        surface->installEventFilter(this);
    } else if (watched == surface && event->type() == QEvent::Expose && !drawn_ &&
               surface->isExposed()) {
        // The window paints while it handles this event; what is queued now runs after.
        drawn_ = true;
        if (window_.isActiveWindow()) {
            QTimer::singleShot(0, this, &DeferredStartup::begin);
        } else {
            patience_.start();
        }
    } else if (watched == &window_ && event->type() == QEvent::WindowActivate && drawn_) {
        // The focus moves to the first button after this event: begin after that.
        QTimer::singleShot(0, this, &DeferredStartup::begin);
    }
    return false;
}

void DeferredStartup::begin() {
    // The timer and an activation can both lead here; the first one counts.
    if (begun_) return;
    begun_ = true;
    patience_.stop();
    window_.removeEventFilter(this);
    if (QWindow* surface = window_.windowHandle()) surface->removeEventFilter(this);
    runNext();
}

void DeferredStartup::runNext() {
    // finishNow may have emptied the queue after this turn was posted.
    if (tasks_.empty()) return;
    auto task = std::move(tasks_.front());
    tasks_.pop_front();
    task();
    if (!tasks_.empty()) QTimer::singleShot(0, this, &DeferredStartup::runNext);
}

}  // namespace pokopon
