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

}  // namespace pokopon
