#pragma once

#include <QObject>
#include <QTimer>

#include <deque>
#include <functional>

class QWidget;

namespace pokopon {

// Start-up work that the window's first appearance does not need: it runs once the window
// has been drawn (its first exposure handled) and has become active (the first button has the focus then, so the first
// announcement is already on its way), one task per turn of the event loop so that a key or
// a repaint in between waits for one task at most. A window the window manager never
// activates starts the work kActivationPatienceMs after it was drawn.
//
// Lives on the user-interface thread with the window; tasks run there.
class DeferredStartup : public QObject {
  public:
    static constexpr int kActivationPatienceMs = 300;

    explicit DeferredStartup(QWidget& window);
    ~DeferredStartup() override;
    DeferredStartup(const DeferredStartup&) = delete;
    DeferredStartup& operator=(const DeferredStartup&) = delete;

    // Tasks run in the order added; one added after the work began runs after the others.
    void add(std::function<void()> task);
    // Runs every task still waiting, now: for a command that needs what they make.
    void finishNow();
    bool finished() const { return tasks_.empty(); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void begin();
    void runNext();

    QWidget& window_;
    std::deque<std::function<void()>> tasks_;
    bool drawn_ = false;
    bool begun_ = false;
    QTimer patience_;
};

}  // namespace pokopon
