#pragma once

#include "playback/MusicRing.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace pokopon {

class DecodedTrack;

// The music's own thread: it decodes the loaded track (reading its file) into a MusicRing,
// keeping about kAheadSeconds of it ahead of the audio callback, so the callback never
// decodes, reads a file or waits. Seeks (a rewind, the place after the device was away)
// happen here too, with the decoder's own seek: nothing is decoded to be thrown away.
//
// Requests come from any thread and never wait for decoding: they are left for the thread,
// and a newer request of the same kind replaces an older one not yet taken. Each names the
// run of the feed it starts, so the callback can pass over blocks of older runs.
class MusicReader {
  public:
    static constexpr double kAheadSeconds = 0.5;
    // While the music plays, the thread looks in this often even with the ring full.
    static constexpr std::chrono::milliseconds kPollPeriod{20};

    struct Track {
        std::unique_ptr<DecodedTrack> decoded;
        std::uint32_t id = 0;
        double startGainDb = 0.0;
        bool isTrack = false;
    };

    // active: whether the music is playing, so the ring drains and must be kept full (asked
    // on the reader's thread). poll: called on the reader's thread each time it wakes (at
    // least every kPollPeriod while active), for news from the callback that may be handed
    // on from a thread that may wait. Starts the thread.
    MusicReader(MusicRing& ring, int rate, std::function<bool()> active,
                std::function<void()> poll);
    // Stops the thread and waits for it (a read under way finishes first).
    ~MusicReader();
    MusicReader(const MusicReader&) = delete;
    MusicReader& operator=(const MusicReader&) = delete;

    // This track from its first frame, as feed run `run`. Any thread. Unless the reader is
    // busy decoding right now, its first blocks are decoded on the calling thread before this
    // returns, so a play() that follows at once is heard from the next buffer whatever the
    // reader's thread is waiting for.
    void load(Track track, std::uint64_t run);
    // The loaded track from this frame (at the device's rate), as feed run `run`.
    void seek(std::uint64_t run, std::uint64_t frame);
    // Nothing loaded: the decoder and its file are let go on the reader's thread.
    void unload(std::uint64_t run);
    // Look at active() again (the music was started).
    void wake();
    // For tests: wait this long before each block is decoded (a slow disk). Any thread.
    void setReadDelay(std::chrono::milliseconds delay) { readDelay_.store(delay.count()); }

  private:
    static constexpr int kPrimeBlocks = 2;

    void loop();
    // With producing_ held: takes the requests left, and applies them.
    void takeRequests();
    bool fillOne();  // decodes one block into the ring; false when there is no room or end

    MusicRing& ring_;
    std::uint64_t aheadBlocks_;
    std::function<bool()> active_;
    std::function<void()> poll_;
    std::atomic<std::int64_t> readDelay_{0};

    // One rule: held only to leave or take a request, never while decoding; taken after
    // producing_ when both are.
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;  // set by the destructor; the thread ends at its next look
    bool woken_ = false;
    std::optional<Track> newTrack_;
    bool unload_ = false;
    std::optional<std::uint64_t> seekFrame_;
    std::uint64_t requestedRun_ = 0;
    std::vector<std::unique_ptr<DecodedTrack>> retired_;  // let go on the reader's thread

    // One rule: held by whoever decodes into the ring (its one producer), for one block at a
    // time: the reader's thread, or load() when it finds it free (never waited for there).
    // It guards what follows.
    std::mutex producing_;
    std::unique_ptr<DecodedTrack> track_;
    std::uint32_t trackId_ = 0;
    double startGainDb_ = 0.0;
    bool isTrack_ = false;
    std::uint64_t run_ = 0;
    std::uint64_t nextFrame_ = 0;
    std::uint64_t runStart_ = 0;  // blocks published when this run began
    bool ended_ = true;

    std::jthread thread_;  // last: started once all above is ready
};

}  // namespace pokopon
