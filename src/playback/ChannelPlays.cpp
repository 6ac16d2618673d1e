#include "playback/ChannelPlays.h"

#include <cstddef>
#include <type_traits>

namespace pokopon {

ChannelPlays::Ticket::~Ticket() {
    if (!started_) plays_.end(play_);
}

bool ChannelPlays::Ticket::start(const Mix_Chunk& sound) {
    started_ = true;
    return plays_.start(sound, play_);
}

std::shared_ptr<ChannelPlays::Ticket> ChannelPlays::ask() {
    return std::make_shared<Ticket>(*this, asked_.fetch_add(1, std::memory_order_acq_rel) + 1);
}

void ChannelPlays::silence() {
    end(asked_.load(std::memory_order_acquire));
}

void ChannelPlays::end(std::uint64_t play) {
    auto ended = ended_.load(std::memory_order_relaxed);
    while (ended < play &&
           !ended_.compare_exchange_weak(ended, play, std::memory_order_acq_rel)) {
    }
}

bool ChannelPlays::pending() const {
    return ended_.load(std::memory_order_acquire) < asked_.load(std::memory_order_acquire);
}

bool ChannelPlays::start(const Mix_Chunk& sound, std::uint64_t play) {
    // The slot not on the channel now: the other one was started last.
    Slot& slot = slots_[nextSlot_];
    nextSlot_ = 1 - nextSlot_;
    slot.chunk = sound;
    slot.chunk.allocated = 0;  // the samples are the caller's; the mixer never frees them
    slot.play = play;
    if (Mix_PlayChannel(channel_, &slot.chunk, 0) < 0) {
        end(play);
        return false;
    }
    return true;
}

void ChannelPlays::finished() {
    static_assert(std::is_standard_layout_v<Slot> && offsetof(Slot, chunk) == 0);
    // Only our slots are ever played on this channel.
    const auto* slot = reinterpret_cast<const Slot*>(Mix_GetChunk(channel_));
    if (slot != nullptr) end(slot->play);
}

}  // namespace pokopon
