#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pokopon {

// A piece of decoded music on its way from the reader thread to the audio callback.
struct MusicBlock {
    static constexpr std::size_t kFrames = 1024;  // about 21 ms at 48 kHz

    // Which run of the feed it belongs to: each open, rewind or seek starts a new one, and the
    // callback passes over the blocks of older runs.
    std::uint64_t run = 0;
    // Which opened track: a block of a new track starts its level afresh.
    std::uint32_t track = 0;
    double startGainDb = 0.0;  // the track's gain when it was opened
    bool isTrack = false;      // levelled and lowered, as opposed to an effect
    // Where in the track its first frame lies, in frames at the device's rate.
    std::uint64_t firstFrame = 0;
    std::size_t frames = 0;
    bool last = false;  // the track ends after these frames
    std::vector<float> samples;  // kFrames * channels, interleaved; allocated once
};

// A lock-free ring of blocks between exactly one producer thread and one consumer thread
// (the reader and the audio callback). Neither side ever waits or allocates: the producer
// finds no room when the ring is full, the consumer nothing when it is empty. All blocks
// are allocated up front.
class MusicRing {
  public:
    MusicRing(std::size_t blocks, int channels);
    MusicRing(const MusicRing&) = delete;
    MusicRing& operator=(const MusicRing&) = delete;

    std::size_t capacity() const { return blocks_.size(); }

    // Producer: the next free block to fill, or nullptr when full; publish() hands it over.
    MusicBlock* writable();
    void publish();
    // How many blocks have ever been published (the producer's count).
    std::uint64_t published() const { return head_.load(std::memory_order_relaxed); }

    // Consumer: the oldest published block, or nullptr when empty; release() gives it back.
    MusicBlock* readable();
    void release();
    // How many blocks have ever been released; any thread (the producer uses it to see how
    // far ahead it is).
    std::uint64_t released() const { return tail_.load(std::memory_order_acquire); }

  private:
    std::vector<MusicBlock> blocks_;
    // Counters that only grow; a block's slot is its count modulo the capacity. head_ is
    // written by the producer only, tail_ by the consumer only.
    alignas(64) std::atomic<std::uint64_t> head_{0};
    alignas(64) std::atomic<std::uint64_t> tail_{0};
};

}  // namespace pokopon
