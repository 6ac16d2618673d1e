#pragma once

#include <QObject>
#include <functional>

namespace pokopon {

// Calls back at every key press and every change of the focused widget, anywhere in the
// program, and lets the event go on. A sound that may follow such an event (a click at
// the release, an announcement of the new focus) gets the audio device opening early.
// Install it with QCoreApplication::installEventFilter.
class KeyPressWatcher : public QObject {
  public:
    explicit KeyPressWatcher(std::function<void()> onActivity, QObject* parent = nullptr);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::function<void()> onActivity_;
};

}  // namespace pokopon
