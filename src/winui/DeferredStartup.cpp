/*
 * Runs queued start-up tasks, one per posted callback or all at once through finishNow().
 */
#include "winui/DeferredStartup.h"

#include "winui/WinPlatform.h"

namespace pokopon {

void DeferredStartup::begin() {
    post_.post([this] { runNext(); });
}

void DeferredStartup::runNext() {
    // finishNow() may have emptied the queue while this call was still posted.
    if (tasks_.empty()) return;
    // Taken off the queue before it runs, so a task that calls finishNow() does not run itself
    // again.
    auto task = std::move(tasks_.front());
    tasks_.pop_front();
    task();
    if (!tasks_.empty()) post_.post([this] { runNext(); });
}

void DeferredStartup::finishNow() {
    while (!tasks_.empty()) {
        auto task = std::move(tasks_.front());
        tasks_.pop_front();
        task();
    }
}

}  // namespace pokopon
