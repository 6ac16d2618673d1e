#include "panel/QtPlatform.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTime>

namespace pokopon {

void QtEndRequest::requestEnd() {
    if (requested_) return;
    requested_ = true;
    // Posted, so that a request made during start-up still lets the loop start and show
    // the main window before it ends.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                              Qt::QueuedConnection);
}

int QtClock::hour() const {
    return QTime::currentTime().hour();
}

std::chrono::milliseconds QtClock::steadyNow() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

QtTimer::QtTimer() {
    timer_.setSingleShot(true);
    // A bedtime of an hour must end on time: the coarse timer may be 5 % late.
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        // The call may start this timer again, which replaces fire_.
        auto fire = std::move(fire_);
        fire_ = nullptr;
        if (fire) fire();
    });
}

void QtTimer::start(std::chrono::milliseconds delay, std::function<void()> fire) {
    fire_ = std::move(fire);
    timer_.start(delay);
}

void QtTimer::stop() {
    timer_.stop();
    fire_ = nullptr;
}

}  // namespace pokopon
