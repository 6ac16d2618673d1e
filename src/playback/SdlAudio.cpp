#include "playback/SdlAudio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <atomic>
#include <stdexcept>
#include <utility>

namespace pokopon {

namespace {

std::atomic<bool> g_instanceAlive{false};

// 512 frames (about 11 ms) keep clicks and speech prompt; mp3 decoding stays well ahead.
// The Japanese voices speak at 48 kHz: at the same rate their samples need no resampling
// on the way to the speech channel.
constexpr int kPreferredFrequency = 48000;
constexpr int kBufferFrames = 512;

}  // namespace

SdlAudio::SdlAudio() {
    if (g_instanceAlive.exchange(true)) {
        throw std::logic_error("SdlAudio: only one audio device per process");
    }

    // Lets PulseAudio / PipeWire show a proper name in the volume mixer.
    SDL_SetHintWithPriority(SDL_HINT_AUDIO_DEVICE_APP_NAME, "pokopon", SDL_HINT_DEFAULT);

    // SDL would otherwise catch SIGINT and SIGTERM and only queue a quit event that nobody
    // reads, so a logout or kill could not end the program.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error_ = std::string("no audio device: ") + SDL_GetError();
        return;
    }
    sdlInitialized_ = true;

    // Loads the mp3 decoder now rather than at the first track. Without one, opening an
    // mp3 fails and says so.
    Mix_Init(MIX_INIT_MP3);

    // The device may pick its own rate and channel count (48 kHz is common); SDL converts
    // the sample format for us, so our own buffers are always 16-bit.
    const int allowed = SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE;
    if (Mix_OpenAudioDevice(kPreferredFrequency, AUDIO_S16SYS, 2, kBufferFrames, nullptr,
                            allowed) != 0) {
        error_ = std::string("no audio device: ") + Mix_GetError();
        return;
    }
    int frequency = 0;
    Uint16 format = 0;
    int channels = 0;
    if (Mix_QuerySpec(&frequency, &format, &channels) == 0) {
        error_ = std::string("no audio device: ") + Mix_GetError();
        Mix_CloseAudio();
        return;
    }
    frequency_ = frequency;
    format_ = format;
    channels_ = channels;
    frameBytes_ = SDL_AUDIO_BITSIZE(format) / 8 * channels;
    Mix_SetPostMix(&SdlAudio::countMixed, this);

    const int total = kClickChannel + 1;
    Mix_AllocateChannels(total);
    // Keeps our fixed channels out of reach of anything playing on "any free channel".
    Mix_ReserveChannels(total);
    available_ = true;
}

SdlAudio::~SdlAudio() {
    if (available_) {
        Mix_SetPostMix(nullptr, nullptr);
        Mix_HaltChannel(-1);
        Mix_HaltMusic();
        Mix_CloseAudio();
    }
    if (sdlInitialized_) {
        Mix_Quit();  // unloads the decoder libraries Mix_Init pulled in
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    g_instanceAlive = false;
}

void SdlAudio::countMixed(void* self, Uint8* /*stream*/, int bytes) {
    auto* audio = static_cast<SdlAudio*>(self);
    const int frames = bytes / audio->frameBytes_;
    audio->framesMixed_.fetch_add(static_cast<std::uint64_t>(frames), std::memory_order_relaxed);
    std::lock_guard lock(audio->listenerMutex_);
    if (audio->listener_) audio->listener_(frames);
}

void SdlAudio::setMixListener(MixListener listener) {
    std::lock_guard lock(listenerMutex_);
    listener_ = std::move(listener);
}

std::chrono::nanoseconds SdlAudio::streamTime() const {
    if (!available_) return {};
    const std::uint64_t frames = framesMixed_.load(std::memory_order_relaxed);
    const auto rate = static_cast<std::uint64_t>(frequency_);
    // Split so that days of uptime cannot overflow the multiplication.
    return std::chrono::seconds(frames / rate) +
           std::chrono::nanoseconds(frames % rate * 1'000'000'000ull / rate);
}

}  // namespace pokopon
