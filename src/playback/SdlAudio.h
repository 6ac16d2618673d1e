#pragma once

#include "core/Log.h"
#include "playback/AudioDevice.h"
#include "playback/AudioDeviceKeeper.h"
#include "playback/AudioDevicePolicy.h"
#include "playback/ChannelPlays.h"
#include "playback/InstantStream.h"

#include <SDL_audio.h>
#include <SDL_events.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace pokopon {

// The process's one audio output, through SDL_mixer. The device behind it comes and goes:
// it is opened on a thread of its own when there is sound, closed after a quiet spell, and
// opened again after the sound server went away and came back (see AudioDeviceKeeper).
// A machine without sound still runs the program, silently.
//
// The format is fixed, whatever the device: SDL converts to the device's own, so sounds
// prepared once play at their pitch after every reopen. Players built on it use the mixer
// only in tasks given to run() (or runSettled() in set-up and tear-down), which the sound
// engine's thread does, and must be destroyed before it.
class SdlAudio : private AudioDevice {
  public:
    // Mixing channels: speech has its own, beeps rotate over the next ones, and the key
    // click has the last.
    static constexpr int kSpeechChannel = 0;
    static constexpr int kFirstBeepChannel = 1;
    static constexpr int kBeepChannels = 6;
    // The Japanese voices speak at 48 kHz: at this rate their samples need no resampling.
    static constexpr int kFrequency = 48000;
    static constexpr int kChannels = 2;
    static constexpr SDL_AudioFormat kFormat = AUDIO_S16SYS;
    static constexpr int kClickChannel = kFirstBeepChannel + kBeepChannels;

    // How long all must be quiet before the device closes, from the environment variable
    // POKOPON_IDLE_CLOSE_SECONDS (seconds; 0: never) or else the default of 30 s.
    static AudioDevicePolicy::Timing timingFromEnvironment();
    // Frames per buffer SDL mixes at a time, from POKOPON_AUDIO_BUFFER_FRAMES (a power of two
    // from 64 to 8192, for measuring) or else the default. The buffer bounds how soon a
    // sound asked for is mixed, and how much the sound server holds ahead.
    static int bufferFramesFromEnvironment();

    // Starts opening the default output device. Never throws for a missing device (the
    // log says so); throws std::logic_error when another SdlAudio is alive.
    SdlAudio();
    explicit SdlAudio(Log& log, AudioDevicePolicy::Timing timing = timingFromEnvironment());
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    int frequency() const { return kFrequency; }
    SDL_AudioFormat format() const { return kFormat; }
    int channels() const { return kChannels; }
    int bufferFrames() const { return bufferFrames_; }

    // Mixer work: see AudioDeviceKeeper. Any thread; never waits.
    void run(const void* owner, AudioDeviceKeeper::Task task, bool asks = true) {
        keeper_->run(owner, std::move(task), asks);
    }
    // Set-up and tear-down only: waits for the engine's thread (see AudioDeviceKeeper).
    bool runSettled(const AudioDeviceKeeper::Task& task) { return keeper_->runSettled(task); }
    void cancelQueued(const void* owner) { keeper_->cancelQueued(owner); }
    bool onEngineThread() const { return keeper_->onThread(); }
    // Whether the mixer is open: the engine's thread only, for set-up and tear-down work
    // that runs whether it is or not (a channel is halted only in an open mixer).
    bool mixerOpen() const { return mixerOpen_; }
    void addListener(DeviceListener* listener) { keeper_->addListener(listener); }
    void removeListener(DeviceListener* listener) { keeper_->removeListener(listener); }
    // A key went down or the focus moved: a sound will follow, so open the device now.
    void wake() { keeper_->wake(); }

    bool isOpen() const { return keeper_->isOpen(); }
    bool waitUntilOpen(std::chrono::milliseconds timeout) {
        return keeper_->waitUntilOpen(timeout);
    }
    int openAttempts() const { return keeper_->openAttempts(); }
    // Whether the last open failed: what is asked for now is not heard. Any thread.
    bool isWithoutDevice() const { return keeper_->isWithoutDevice(); }

    // The streams beside the mixer's that play the key click and the voice at once (see
    // InstantStream), while the device is open and where the sound server offers them; null
    // otherwise. Any thread; never waits.
    enum class Instant { Click, Voice };
    std::shared_ptr<InstantStream> instantStream(Instant use) const;
    // A sound of `bytes` (the mixer's format) handed to an instant stream: the device counts
    // as sounding until it has played, so the quiet spell does not close it meanwhile. Any
    // thread; never waits.
    void noteInstantSound(std::size_t bytes);

    // The plays of the speech and click channels, for what their handlers must know at once.
    ChannelPlays& speechPlays() { return speechPlays_; }
    ChannelPlays& clickPlays() { return clickPlays_; }
    Log& log() { return log_; }

    // Whether the open device has been lost: SDL then goes on calling the mixer on its own
    // pace, and what is mixed is heard by nobody. Any thread, the audio thread included;
    // reads atomics only.
    bool deviceLost() const;

    // How much sound the mixer has produced, over all the times the device was open.
    // Unlike the wall clock it runs exactly with the output, even when the mixing thread
    // falls behind; it stands still while the device is closed.
    std::chrono::nanoseconds streamTime() const;

    // The mixing thread's pace since the last call, then starts again (benchmarks): the
    // longest time between two mixes, and how many mixes came later than two buffers after
    // the one before. The sound server holds at most about one buffer ahead and SDL one more,
    // so such a late mix means the server most likely ran dry (an underrun).
    struct MixPace {
        std::chrono::nanoseconds longestGap{0};
        std::chrono::steady_clock::time_point longestGapEnded;  // when that gap ended
        std::uint64_t lateMixes = 0;
    };
    MixPace takeMixPace();

    // Called on the audio thread right after each buffer is mixed, with the number of
    // frames in it; what it changes in the mixer applies from the next buffer on. It must
    // be quick and must not wait for other threads.
    class MixListener {
      public:
        virtual ~MixListener() = default;
        virtual void afterMix(int frames) = 0;
    };
    // Replaces the listener (nullptr: none) from any thread but the audio thread. The audio
    // thread takes no lock to reach it; once this returns the old listener is no longer
    // running, for which this call (never the audio thread) may spin for one call of it.
    void setMixListener(MixListener* listener);

  private:
    std::string open(bool afresh) override;
    void close() override;
    bool isLost() override;
    void threadEnding() override;

    static void countMixed(void* self, Uint8* stream, int bytes);
    static int SDLCALL filterEvent(void* self, SDL_Event* event);
    static void SDLCALL channelFinished(int channel);

    // No lock of its own. The mixer belongs to the keeper (run() and friends); these flags to
    // the keeper's thread; the audio thread reaches the rest through atomics.
    Log& log_;
    const int bufferFrames_;
    bool sdlInitialized_ = false;  // the keeper's thread only
    bool mixInitialized_ = false;  // the keeper's thread only
    bool mixerOpen_ = false;       // the keeper's thread only
    std::atomic<SDL_AudioDeviceID> deviceId_{0};
    std::atomic<std::uint64_t> framesMixed_{0};
    // Written by the audio thread; open() (before it starts) and takeMixPace() only start
    // them again.
    std::atomic<std::int64_t> lastMixAt_{0};  // steady clock, nanoseconds; 0: none yet
    std::atomic<std::int64_t> longestGap_{0};
    std::atomic<std::int64_t> longestGapEnded_{0};  // steady clock, nanoseconds
    std::atomic<std::uint64_t> lateMixes_{0};
    // Until when (steady clock, nanoseconds) sounds handed to the instant streams play: only
    // ever raised, by whoever hands one over; read by the audio thread.
    std::atomic<std::int64_t> instantSoundingUntilNs_{0};
    // Lock-free between the audio thread and setMixListener(): the audio thread raises
    // listenerBusy_ before it reads listener_ and lowers it after the call; the setter
    // stores the new listener, then waits for listenerBusy_ to fall (both sequentially
    // consistent, so one of them sees the other).
    std::atomic<MixListener*> listener_{nullptr};
    std::atomic<bool> listenerBusy_{false};
    ChannelPlays speechPlays_{kSpeechChannel};
    ChannelPlays clickPlays_{kClickChannel};
    // One rule: held only to copy or replace the pointer, never while the stream is used.
    // Opened and let go with the device, on the engine's thread.
    mutable std::mutex instantMutex_;
    std::array<std::shared_ptr<InstantStream>, 2> instant_;  // by Instant
    std::unique_ptr<AudioDeviceKeeper> keeper_;
};

}  // namespace pokopon
