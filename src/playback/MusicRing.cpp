/*
 * Hands blocks over by moving two counters, without copying samples. The producer calls
 * writable(), fills the block, then publish(); the consumer calls readable(), uses the block, then
 * release(). Neither publish() nor release() checks for room or content, so each needs a non-null
 * pointer first.
 */
#include "playback/MusicRing.h"

#include <algorithm>

namespace pokopon {

MusicRing::MusicRing(std::size_t blocks, int channels) : blocks_(std::max<std::size_t>(blocks, 1)) {
    const auto samples = MusicBlock::kFrames * static_cast<std::size_t>(std::max(channels, 1));
    for (auto& block : blocks_) block.samples.resize(samples);
}

MusicBlock* MusicRing::writable() {
    const auto head = head_.load(std::memory_order_relaxed);
    // Acquire: the consumer is done with the slot before it is written again.
    if (head - tail_.load(std::memory_order_acquire) >= blocks_.size()) return nullptr;
    return &blocks_[head % blocks_.size()];
}

void MusicRing::publish() {
    // The release store pairs with the acquire in readable(), so the consumer sees the filled
    // block.
    head_.store(head_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

MusicBlock* MusicRing::readable() {
    const auto tail = tail_.load(std::memory_order_relaxed);
    if (head_.load(std::memory_order_acquire) == tail) return nullptr;
    return &blocks_[tail % blocks_.size()];
}

void MusicRing::release() {
    tail_.store(tail_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

}  // namespace pokopon
