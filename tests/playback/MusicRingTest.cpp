// The lock-free ring between the music's reader thread and the audio callback.
#include "playback/MusicRing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

namespace pokopon {
namespace {

TEST(MusicRingTest, HoldsAsManyBlocksAsItsCapacityAndGivesThemBackInOrder) {
    MusicRing ring(3, 2);
    EXPECT_EQ(ring.readable(), nullptr);
    for (std::uint64_t i = 0; i < 3; ++i) {
        MusicBlock* block = ring.writable();
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->samples.size(), MusicBlock::kFrames * 2);
        block->firstFrame = i;
        ring.publish();
    }
    EXPECT_EQ(ring.writable(), nullptr) << "full";
    // readable() only looks: it gives the same block until release(), just as writable() gives the
    // same slot until publish().
    ASSERT_NE(ring.readable(), nullptr);
    EXPECT_EQ(ring.readable()->firstFrame, 0U);
    ring.release();
    ASSERT_NE(ring.writable(), nullptr) << "the released slot is free again";
    ring.writable()->firstFrame = 3;
    ring.publish();
    for (std::uint64_t i = 1; i <= 3; ++i) {
        ASSERT_NE(ring.readable(), nullptr);
        EXPECT_EQ(ring.readable()->firstFrame, i);
        ring.release();
    }
    EXPECT_EQ(ring.readable(), nullptr);
    // Both counts are running totals that go past the capacity of 3; they are equal once the ring
    // is empty.
    EXPECT_EQ(ring.published(), 4U);
    EXPECT_EQ(ring.released(), 4U);
}

// Two threads, neither waiting for the other: every block arrives once, whole and in order.
// (ThreadSanitizer checks the ordering of the sample writes against the reads.)
TEST(MusicRingTest, AProducerAndAConsumerThreadPassEveryBlockWholeAndInOrder) {
    constexpr std::uint64_t kBlocks = 3000;  // the ring goes round hundreds of times
    MusicRing ring(8, 1);
    std::thread producer([&] {
        // i moves on only after publish(), so a full ring makes the producer try the same block
        // again, not skip it.
        for (std::uint64_t i = 0; i < kBlocks;) {
            MusicBlock* block = ring.writable();
            if (block == nullptr) {
                std::this_thread::yield();
                continue;
            }
            block->firstFrame = i;
            // Blocks less than 1000 apart get different samples, so leftovers of a recent block
            // show up; firstFrame tells apart blocks 0 and 1000, whose samples are equal.
            for (auto& sample : block->samples) sample = static_cast<float>(i % 1000);
            ring.publish();
            ++i;
        }
    });
    std::vector<std::uint64_t> wrong;
    for (std::uint64_t expected = 0; expected < kBlocks;) {
        MusicBlock* block = ring.readable();
        if (block == nullptr) {
            std::this_thread::yield();
            continue;
        }
        const auto value = static_cast<float>(expected % 1000);
        bool whole = block->firstFrame == expected;
        for (const float sample : block->samples) whole = whole && sample == value;
        // Noted rather than asserted: leaving the test here would destroy a thread not yet joined,
        // which ends the whole program.
        if (!whole) wrong.push_back(expected);
        // Released only after the last sample is compared, since the producer may then overwrite
        // the slot.
        ring.release();
        ++expected;
    }
    // The loop has taken all 3000 blocks, so the producer cannot be stuck on a full ring and the
    // join returns.
    producer.join();
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " blocks torn or out of order, first "
                               << wrong.front();
}

}  // namespace
}  // namespace pokopon
