/*
 * Runs a single worker thread that takes paths from a shared queue, finds each one's loudness in
 * memory, then in the store, then by decoding, and passes the result to the listener. Callers only
 * edit the queue and the key sets under the mutex and wake the worker; the slow work happens with
 * the mutex released. Paths order the queue, while results are filed under store keys, so a
 * changed file counts as a new one.
 */
#include "core/LoudnessMeasurer.h"

#include <algorithm>

#include "base/ThreadName.h"
#include "base/ThreadPriority.h"

namespace pokopon {

LoudnessMeasurer::LoudnessMeasurer(LoudnessMeter& meter, LoudnessStore& store, Log& log)
    : meter_(meter), store_(store), log_(log) {
    thread_ = std::jthread([this] {
        setThreadName("pokopon-measure");
        run();
    });
}

LoudnessMeasurer::~LoudnessMeasurer() {
    // Must precede the join: run() watches stopping_, not the jthread's own stop token, so joining
    // first could wait forever.
    requestStop();
    thread_.join();
}

void LoudnessMeasurer::requestStop() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so the worker cannot test its wait condition, miss the notification
        // and then sleep on.
        stopping_ = true;
        waiting_.clear();
    }
    cancel_ = true;
    wake_.notify_all();
    idle_.notify_all();
}

void LoudnessMeasurer::measureAgain(const std::string& path) {
    const std::string key = LoudnessStore::keyFor(path);
    if (key.empty()) return;
    log_.line("heard far louder than its measure said, so lowered and measured again: " + path);
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        measured_.erase(key);
        unmeasurable_.erase(key);
        // The store still holds the old measure; this mark makes lookUp() pass over it until a new
        // attempt has ended.
        distrusted_.insert(key);
        waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), path), waiting_.end());
        waiting_.push_front(path);
    }
    wake_.notify_all();
}

void LoudnessMeasurer::setListener(Listener listener) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

void LoudnessMeasurer::measureTracks(const std::vector<std::string>& paths) {
    {
        std::lock_guard lock(mutex_);
        // A track already taken off the queue is unaffected and finishes first.
        waiting_.assign(paths.begin(), paths.end());
    }
    wake_.notify_all();
}

std::optional<Loudness> LoudnessMeasurer::known(const std::string& path) {
    const std::string key = LoudnessStore::keyFor(path);
    // Nothing to measure in what cannot be opened; playing it fails and says why.
    if (key.empty()) return std::nullopt;
    if (auto loudness = lookUp(key)) return loudness;
    {
        std::lock_guard lock(mutex_);
        if (unmeasurable_.count(key) != 0 || distrusted_.count(key) != 0) return std::nullopt;
        // Removing before pushing avoids a second entry: with a, b, c waiting, asking for c gives
        // c, a, b.
        waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), path), waiting_.end());
        waiting_.push_front(path);
    }
    wake_.notify_all();
    return std::nullopt;
}

std::optional<Loudness> LoudnessMeasurer::lookUp(const std::string& key) {
    {
        std::lock_guard lock(mutex_);
        if (auto it = measured_.find(key); it != measured_.end()) return it->second;
        if (distrusted_.count(key) != 0) return std::nullopt;
    }
    auto loudness = store_.load(key);
    if (loudness) {
        std::lock_guard lock(mutex_);
        measured_[key] = *loudness;
    }
    return loudness;
}

void LoudnessMeasurer::waitUntilIdle() {
    std::unique_lock lock(mutex_);
    // An empty queue is not enough, since the worker removes a path before measuring it.
    idle_.wait(lock, [this] { return stopping_ || (waiting_.empty() && !busy_); });
}

void LoudnessMeasurer::run() {
    // Measuring gets the processor when nothing else wants it.
    lowerThisThreadToIdle();
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
        if (stopping_) break;
        const std::string path = waiting_.front();
        waiting_.pop_front();
        busy_ = true;
        lock.unlock();

        std::optional<Loudness> loudness;
        // Taken before measuring, so if the file is edited meanwhile, the result stays under the
        // old stamp.
        const std::string key = LoudnessStore::keyFor(path);
        if (!key.empty()) loudness = lookUp(key);
        bool triedBefore = key.empty();
        {
            std::lock_guard triedLock(mutex_);
            triedBefore = triedBefore || unmeasurable_.count(key) != 0;
        }
        if (!loudness && !triedBefore) {
            std::string whyNot;
            loudness = meter_.measure(path, cancel_, whyNot);
            if (cancel_) {
                // The loop's end changes busy_, which needs the mutex; a cancelled result is
                // neither stored nor reported.
                lock.lock();
                break;
            }
            if (loudness) {
                std::string storeError;
                // A failed write costs only persistence: the measure is still remembered for this
                // run.
                if (!store_.store(key, *loudness, &storeError)) {
                    log_.line("cannot keep the loudness of " + path + ": " + storeError);
                }
                std::lock_guard measuredLock(mutex_);
                measured_[key] = *loudness;
                distrusted_.erase(key);
            } else {
                log_.line("cannot measure the loudness of " + path + " (" + whyNot +
                          "); if it plays, it plays at a cautious level");
                std::lock_guard triedLock(mutex_);
                unmeasurable_.insert(key);
                distrusted_.erase(key);
            }
        }
        lock.lock();
        // Copied under the mutex but called without it, so a listener can call known() without
        // deadlock.
        Listener listener = listener_;
        lock.unlock();
        // Also for a track already known: telling twice is harmless, missing one is not.
        if (listener) listener(path, loudness);
        lock.lock();
        busy_ = false;
        if (waiting_.empty()) idle_.notify_all();
    }
    busy_ = false;
    idle_.notify_all();
}

}  // namespace pokopon
