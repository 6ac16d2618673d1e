#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/Log.h"
#include "core/Loudness.h"
#include "core/LoudnessStore.h"

namespace pokopon {

// Measures the folder's tracks in the background, one at a time, on a thread of its own that
// runs at the lowest priority the system has (SCHED_IDLE), so that measuring never delays a
// key, a click or the voice. A track asked for by known() goes to the front of the line.
// Measures are kept in a LoudnessStore; a track already there costs one small file read.
//
// Each finished measure is handed to the listener, on the measuring thread; a track that
// cannot be measured is reported to the log and handed over as nullopt, and is not tried
// again in this run unless the file changes. A file that cannot be opened or is no regular
// file (a pipe, a locked file) is not measured at all and not logged here: it is handed over
// as nullopt at once, and pressing its key tells why it cannot play.
class LoudnessMeasurer {
  public:
    using Listener = std::function<void(const std::string& path, std::optional<Loudness>)>;

    LoudnessMeasurer(LoudnessMeter& meter, LoudnessStore& store, Log& log);
    // Stops the measure under way and waits for the thread.
    ~LoudnessMeasurer();
    // Asks the thread to stop after the measure under way, without waiting for it: on the
    // way out, when a read may hang on a stuck file system.
    void requestStop();
    LoudnessMeasurer(const LoudnessMeasurer&) = delete;
    LoudnessMeasurer& operator=(const LoudnessMeasurer&) = delete;

    // Set before the first measure; called on the measuring thread.
    void setListener(Listener listener);

    // The tracks of a folder that was just found: they replace whatever was still waiting
    // (the tracks of a folder no longer shown), in this order.
    void measureTracks(const std::vector<std::string>& paths);

    // The track's measure when it is known (stored on disk, or measured in this run);
    // otherwise nullopt, and the track is measured next, before any other waiting track.
    // Quick: never decodes on the calling thread.
    std::optional<Loudness> known(const std::string& path);

    // The measure known for the track was wrong (what is heard is far louder): it is measured
    // from the file again, next, and the new measure replaces the stored one; the log says so.
    // Any thread but the audio thread.
    void measureAgain(const std::string& path);

    // Waits until nothing is waiting or being measured; for tests and benchmarks.
    void waitUntilIdle();

  private:
    void run();
    std::optional<Loudness> lookUp(const std::string& key);

    LoudnessMeter& meter_;
    LoudnessStore& store_;
    Log& log_;
    Listener listener_;

    // One rule: held only to look at or change the lists and flags below, never while
    // measuring, reading or writing the store, or calling the listener; so a key handler's
    // known() never waits behind a measure. The thread sleeps on wake_, waitUntilIdle() on
    // idle_.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::string> waiting_;
    std::map<std::string, Loudness> measured_;  // by store key
    std::set<std::string> unmeasurable_;        // by store key: tried once this run
    std::set<std::string> distrusted_;          // by store key: to be measured, not looked up
    bool busy_ = false;
    bool stopping_ = false;
    std::atomic<bool> cancel_{false};
    std::jthread thread_;  // named "pokopon-measure"; stopped by requestStop()
};

}  // namespace pokopon
