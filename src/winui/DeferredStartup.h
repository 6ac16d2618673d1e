#pragma once

#include <deque>
#include <functional>

namespace pokopon {

class UiThreadPost;

// Start-up work that the window's first appearance does not need: once begun (after the
// window is shown), one task per turn of the message loop, so that a key or a repaint in
// between waits for one task at most.
class DeferredStartup {
  public:
    explicit DeferredStartup(UiThreadPost& post) : post_(post) {}

    // Tasks run in the order added.
    void add(std::function<void()> task) { tasks_.push_back(std::move(task)); }
    void begin();
    // Runs every task still waiting, now: for a command that needs what they make.
    void finishNow();

  private:
    void runNext();

    UiThreadPost& post_;
    std::deque<std::function<void()>> tasks_;
};

}  // namespace pokopon
