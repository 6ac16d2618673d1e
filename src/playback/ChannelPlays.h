#pragma once

#include <SDL_mixer.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace pokopon {

// The plays of one fixed mixing channel that are still to be heard, for a handler that must
// know at once whether the channel sounds (is the click playing) without asking the mixer,
// which only the sound engine's thread may use. A play counts from the moment it is asked
// for, on the asking thread, so the answer right after asking is yes; it ends when the
// channel reports it finished (SDL_mixer's channel-finished callback, on the audio thread or
// the engine's), when it is given up unplayed, or when everything asked so far is silenced.
// A report that an earlier play finished never ends a later one: each play started carries
// its number in the chunk the callback is handed.
//
// Lock-free: asked_ and ended_ only grow; the two chunk slots belong to the engine's thread.
class ChannelPlays {
  public:
    explicit ChannelPlays(int channel) : channel_(channel) {}
    ChannelPlays(const ChannelPlays&) = delete;
    ChannelPlays& operator=(const ChannelPlays&) = delete;

    // One play asked for, carried by the task that starts it. Dropped unstarted (the task
    // never ran, or chose not to start it), it ends the play, wherever it is destroyed.
    class Ticket {
      public:
        Ticket(ChannelPlays& plays, std::uint64_t play) : plays_(plays), play_(play) {}
        ~Ticket();
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;
        // The engine's thread, with the device open: starts the sound on the channel,
        // cutting off what it played. Its samples must stay until the channel has been
        // halted or started again. False when the mixer refused it (the play ended).
        bool start(const Mix_Chunk& sound);

      private:
        ChannelPlays& plays_;
        const std::uint64_t play_;
        bool started_ = false;
    };

    int channel() const { return channel_; }

    // Any thread: a play is asked for, and counts from now on.
    std::shared_ptr<Ticket> ask();
    // Any thread: everything asked so far counts as ended (the channel is being silenced).
    void silence();
    // Any thread, the audio thread included: whether a play asked for has not ended.
    bool pending() const;

    // From SDL_mixer's channel-finished callback for this channel (the mixer's lock held).
    void finished();

  private:
    void end(std::uint64_t play);  // it and any before it
    bool start(const Mix_Chunk& sound, std::uint64_t play);

    // The chunk handed to the mixer, with the number of the play it is. Two, used in turn:
    // the one being replaced is reported finished from inside the mixer's play call.
    struct Slot {
        Mix_Chunk chunk;  // first, so that the mixer's pointer is the slot's
        std::uint64_t play;
    };

    const int channel_;
    std::atomic<std::uint64_t> asked_{0};
    std::atomic<std::uint64_t> ended_{0};
    std::array<Slot, 2> slots_{};
    std::size_t nextSlot_ = 0;
};

}  // namespace pokopon
