#pragma once

#include <SDL_audio.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace pokopon {

// The process's one audio device, opened through SDL_mixer. A machine without sound still
// runs the program: available() is then false, media opens fail and beeps and speech are
// silent. Players built on it must be destroyed before it.
class SdlAudio {
  public:
    // Mixing channels: speech has its own, beeps rotate over the next ones, and the key
    // click has the last.
    static constexpr int kSpeechChannel = 0;
    static constexpr int kFirstBeepChannel = 1;
    static constexpr int kBeepChannels = 6;
    static constexpr int kClickChannel = kFirstBeepChannel + kBeepChannels;

    // Opens the default output device. Never throws for a missing device; throws
    // std::logic_error when another SdlAudio is alive.
    SdlAudio();
    ~SdlAudio();
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    bool available() const { return available_; }
    // Why the device could not be opened; empty when it is open.
    const std::string& error() const { return error_; }

    // The device's actual format, valid while available().
    int frequency() const { return frequency_; }
    SDL_AudioFormat format() const { return format_; }
    int channels() const { return channels_; }

    // How much sound the mixer has produced since the device opened. Unlike the wall
    // clock it runs exactly with the output, even when the mixing thread falls behind.
    std::chrono::nanoseconds streamTime() const;

    // Called on the audio thread right after each buffer is mixed, with the number of
    // frames in it; what it changes in the mixer applies from the next buffer on. It must
    // be quick and must not wait for other threads. Replaced (or removed with nullptr)
    // from any thread; once this returns the old listener is no longer running.
    using MixListener = std::function<void(int frames)>;
    void setMixListener(MixListener listener);

  private:
    static void countMixed(void* self, Uint8* stream, int bytes);

    bool available_ = false;
    bool sdlInitialized_ = false;
    std::string error_;
    int frequency_ = 0;
    SDL_AudioFormat format_ = 0;
    int channels_ = 0;
    int frameBytes_ = 0;
    std::atomic<std::uint64_t> framesMixed_{0};
    std::mutex listenerMutex_;  // taken by the audio thread only to call the listener
    MixListener listener_;
};

}  // namespace pokopon
