#include "playback/MusicReader.h"

#include "base/ThreadName.h"
#include "playback/DecodedTrack.h"

#include <SDL_thread.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace pokopon {

MusicReader::MusicReader(MusicRing& ring, int rate, std::function<bool()> active,
                         std::function<void()> poll)
    : ring_(ring),
      aheadBlocks_(std::clamp<std::uint64_t>(
          static_cast<std::uint64_t>(std::ceil(kAheadSeconds * std::max(rate, 1) /
                                               static_cast<double>(MusicBlock::kFrames))),
          1, ring.capacity() / 2)),
      active_(std::move(active)),
      poll_(std::move(poll)),
      thread_([this] {
          setThreadName("pokopon-music");
          // The callback's half second of music must not wait behind every busy program:
          // above the ordinary threads where the system allows it (SDL's audio thread itself
          // runs higher still); where it does not, the ring's depth is the margin.
          // A normal user may not raise it: SDL then keeps its error text for this thread,
          // which it frees by itself only for its own threads.
          SDL_SetThreadPriority(SDL_THREAD_PRIORITY_HIGH);
          loop();
          SDL_TLSCleanup();
      }) {}

MusicReader::~MusicReader() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void MusicReader::load(Track track, std::uint64_t run) {
    std::unique_ptr<DecodedTrack> replaced;
    {
        std::lock_guard lock(mutex_);
        if (newTrack_) replaced = std::move(newTrack_->decoded);
        newTrack_ = std::move(track);
        unload_ = false;
        seekFrame_.reset();
        requestedRun_ = run;
    }
    if (std::unique_lock producing(producing_, std::try_to_lock); producing.owns_lock()) {
        takeRequests();
        for (int i = 0; i < kPrimeBlocks && fillOne(); ++i) {
        }
    }
    changed_.notify_all();
}

void MusicReader::seek(std::uint64_t run, std::uint64_t frame) {
    {
        std::lock_guard lock(mutex_);
        seekFrame_ = frame;
        requestedRun_ = run;
    }
    changed_.notify_all();
}

void MusicReader::unload(std::uint64_t run) {
    std::unique_ptr<DecodedTrack> replaced;
    {
        std::lock_guard lock(mutex_);
        if (newTrack_) replaced = std::move(newTrack_->decoded);
        newTrack_.reset();
        unload_ = true;
        seekFrame_.reset();
        requestedRun_ = run;
    }
    changed_.notify_all();
}

void MusicReader::wake() {
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
    }
    changed_.notify_all();
}

bool MusicReader::fillOne() {
    if (!track_ || ended_) return false;
    // Blocks of earlier runs still in the ring do not count: the callback passes over them.
    const std::uint64_t consumed = std::max(ring_.released(), runStart_);
    if (ring_.published() - consumed >= aheadBlocks_) return false;
    MusicBlock* block = ring_.writable();
    if (block == nullptr) return false;
    if (const auto delay = readDelay_.load(); delay > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    }
    const std::size_t got = track_->pull(block->samples.data(), MusicBlock::kFrames);
    block->run = run_;
    block->track = trackId_;
    block->startGainDb = startGainDb_;
    block->isTrack = isTrack_;
    block->firstFrame = nextFrame_;
    block->frames = got;
    block->last = got < MusicBlock::kFrames;
    ring_.publish();
    nextFrame_ += got;
    ended_ = block->last;
    return true;
}

void MusicReader::takeRequests() {
    std::unique_ptr<DecodedTrack> old;
    std::optional<std::uint64_t> seekTo;
    {
        std::lock_guard lock(mutex_);
        if (newTrack_) {
            old = std::exchange(track_, std::move(newTrack_->decoded));
            trackId_ = newTrack_->id;
            startGainDb_ = newTrack_->startGainDb;
            isTrack_ = newTrack_->isTrack;
            newTrack_.reset();
            seekTo = 0;  // the track was decoded a little when it was checked
        } else if (unload_) {
            old = std::move(track_);
        }
        unload_ = false;
        if (seekFrame_) seekTo = std::exchange(seekFrame_, std::nullopt);
        if (requestedRun_ != run_) {
            run_ = requestedRun_;
            runStart_ = ring_.published();
        }
        // A file is let go on the reader's thread, never on one that must not wait.
        if (old) retired_.push_back(std::move(old));
    }
    if (seekTo && track_) {
        track_->seekTo(*seekTo);
        nextFrame_ = *seekTo;
        ended_ = false;
    }
}

void MusicReader::loop() {
    while (true) {
        bool filled = false;
        {
            std::lock_guard producing(producing_);
            takeRequests();
            filled = fillOne();
        }
        std::vector<std::unique_ptr<DecodedTrack>> retired;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) break;
            retired.swap(retired_);
            woken_ = false;
        }
        retired.clear();
        if (poll_) poll_();
        if (filled) continue;

        // Nothing to decode now: sleep until a request, or (while the ring drains) a while.
        std::unique_lock lock(mutex_);
        const auto pending = [this] {
            return stopping_ || woken_ || newTrack_.has_value() || unload_ || seekFrame_.has_value() ||
                   requestedRun_ != run_ || !retired_.empty();
        };
        if (active_ && active_()) {
            changed_.wait_for(lock, kPollPeriod, pending);
        } else {
            changed_.wait(lock, pending);
        }
    }
}

}  // namespace pokopon
