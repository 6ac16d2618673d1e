// Helpers for driving modal dialogs from inside their own event loop.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <ostream>

// Readable QStrings in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace pokopon::testing {

// Runs `act` once on the modal widget as soon as one is up. Stops watching when it goes
// out of scope, so a watch that never fired cannot act in a later test.
class [[nodiscard]] WhenModalShows {
  public:
    explicit WhenModalShows(std::function<void(QWidget*)> act) : act_(std::move(act)) {
        poll_.setInterval(5);
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible()) return;
            poll_.stop();
            fired_ = true;
            act_(modal);
        });
        poll_.start();
    }
    bool fired() const { return fired_; }

  private:
    std::function<void(QWidget*)> act_;
    QTimer poll_;
    bool fired_ = false;
};

// Closes any modal widget still open after `ms`, so a dialog that fails to close fails its
// test instead of hanging it. Disarmed when it goes out of scope.
class [[nodiscard]] CloseModalsAfter {
  public:
    explicit CloseModalsAfter(int ms) {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            fired_ = true;
            while (QWidget* modal = QApplication::activeModalWidget()) {
                modal->hide();
                QApplication::processEvents();
            }
        });
        timer_.start(ms);
    }
    bool fired() const { return fired_; }

  private:
    QTimer timer_;
    bool fired_ = false;
};

// Lets queued events run for a while (window-manager replies, deferred calls).
inline void settle(int ms = 20) {
    QElapsedTimer clock;
    clock.start();
    do {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    } while (clock.elapsed() < ms);
}

}  // namespace pokopon::testing
