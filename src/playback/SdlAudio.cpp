#include "playback/SdlAudio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <utility>

namespace pokopon {

namespace {

std::atomic<bool> g_instanceAlive{false};
// The one instance, for SDL_mixer's channel-finished callback, which carries no pointer.
std::atomic<SdlAudio*> g_instance{nullptr};
// Set when quitting gave up on the engine's thread inside a device open or close that never
// returned: should it ever return, that thread must touch nothing of an object now gone.
std::atomic<bool> g_abandoned{false};

// 512 frames (about 11 ms). A sound asked for waits for the next mix and behind about one
// buffer held by the sound server, so smaller buffers answer sooner; but SDL's PulseAudio
// driver asks the server to hold only one buffer, and at 256 frames and below the server ran
// dry with both cores busy (bench/device_buffer_benchmarks.py), which is heard as crackling.
constexpr int kDefaultBufferFrames = 512;

// The name the sound server shows for our streams (in a desktop's volume mixer).
constexpr const char* kAppName = "pokopon";

NullLog g_nullLog;

std::string errorText(const char* text) {
    return text != nullptr && *text != '\0' ? std::string(text) : std::string("unknown error");
}

// SDL_mixer does not give out the id of the device it opened. It is the only device this
// process opens, and SDL_mixer starts it right away, so it is the one that plays.
SDL_AudioDeviceID findMixerDevice() {
    SDL_AudioDeviceID found = 0;
    for (SDL_AudioDeviceID id = 1; id <= 16; ++id) {
        if (SDL_GetAudioDeviceStatus(id) != SDL_AUDIO_PLAYING) continue;
        if (found != 0) return 0;  // more than one: cannot tell
        found = id;
    }
    return found;
}

}  // namespace

AudioDevicePolicy::Timing SdlAudio::timingFromEnvironment() {
    AudioDevicePolicy::Timing timing;
    if (const char* text = std::getenv("POKOPON_IDLE_CLOSE_SECONDS")) {
        char* end = nullptr;
        const double seconds = std::strtod(text, &end);
        if (end != text && seconds >= 0.0 && seconds < 1e6) {
            timing.quietSpell = std::chrono::duration_cast<AudioDevicePolicy::Duration>(
                std::chrono::duration<double>(seconds));
        }
    }
    return timing;
}

int SdlAudio::bufferFramesFromEnvironment() {
    if (const char* text = std::getenv("POKOPON_AUDIO_BUFFER_FRAMES")) {
        char* end = nullptr;
        const long frames = std::strtol(text, &end, 10);
        // SDL wants a power of two; below 64 frames no sound server keeps up.
        if (end != text && *end == '\0' && frames >= 64 && frames <= 8192 &&
            (frames & (frames - 1)) == 0) {
            return static_cast<int>(frames);
        }
    }
    return kDefaultBufferFrames;
}

SdlAudio::SdlAudio() : SdlAudio(g_nullLog) {}

SdlAudio::SdlAudio(Log& log, AudioDevicePolicy::Timing timing)
    : log_(log), bufferFrames_(bufferFramesFromEnvironment()) {
    if (g_instanceAlive.exchange(true)) {
        throw std::logic_error("SdlAudio: only one audio device per process");
    }
    // Lets PulseAudio / PipeWire show a proper name in the volume mixer.
    SDL_SetHintWithPriority(SDL_HINT_AUDIO_DEVICE_APP_NAME, kAppName, SDL_HINT_DEFAULT);
    // SDL would otherwise catch SIGINT and SIGTERM and only queue a quit event that nobody
    // reads, so a logout or kill could not end the program.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");

    AudioDevice& device = *this;  // a private base: only this class hands itself out
    g_instance = this;
    keeper_ = std::make_unique<AudioDeviceKeeper>(device, log_, timing);
    keeper_->start();
}

SdlAudio::~SdlAudio() {
    // The audio thread and the event filter reach the keeper until the device is closed
    // and the filter removed: stop it first, free it last.
    if (!keeper_->stop()) {
        // Its thread is stuck in SDL (a sound server that never answers) and left behind:
        // the keeper it uses is let go unfreed, SDL is not shut down under it, and this
        // process gets no second device.
        g_abandoned = true;
        static_cast<void>(keeper_.release());
        log_.line("the sound device did not answer; quitting without closing it");
        return;
    }
    g_instance = nullptr;
    if (mixInitialized_) Mix_Quit();  // unloads the decoder libraries Mix_Init pulled in
    if (sdlInitialized_) {
        SDL_SetEventFilter(nullptr, nullptr);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    g_instanceAlive = false;
}

std::string SdlAudio::open(bool afresh) {
    // SDL picks its driver when the audio subsystem starts: one started while there was no
    // sound server has settled on another driver, or none.
    if (afresh && sdlInitialized_) {
        SDL_SetEventFilter(nullptr, nullptr);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        sdlInitialized_ = false;
    }
    if (!sdlInitialized_) {
        const int status = SDL_InitSubSystem(SDL_INIT_AUDIO);
        if (g_abandoned) return "abandoned";
        if (status != 0) return errorText(SDL_GetError());
        sdlInitialized_ = true;
        // The audio subsystem brings SDL's event queue, which nobody here reads: the
        // filter sees the loss of our device as it is posted and keeps the queue empty.
        SDL_SetEventFilter(&SdlAudio::filterEvent, this);
    }
    if (!mixInitialized_) {
        // Loads the mp3 decoder now rather than at the first track.
        Mix_Init(MIX_INIT_MP3);
        mixInitialized_ = true;
    }
    // No format changes allowed: SDL converts to whatever the device wants, and every
    // sound prepared for this format stays right after any reopen.
    const int status =
        Mix_OpenAudioDevice(kFrequency, kFormat, kChannels, bufferFrames_, nullptr, 0);
    if (g_abandoned) return "abandoned";
    if (status != 0) return errorText(Mix_GetError());
    mixerOpen_ = true;
    lastMixAt_ = 0;  // a closed spell is no gap in the pace
    deviceId_ = findMixerDevice();
    const int total = kClickChannel + 1;
    Mix_AllocateChannels(total);
    // Keeps our fixed channels out of reach of anything playing on "any free channel".
    Mix_ReserveChannels(total);
    Mix_ChannelFinished(&SdlAudio::channelFinished);
    Mix_SetPostMix(&SdlAudio::countMixed, this);

    // The click's and the voice's own streams, on the server the mixer's stream went to.
    // Without them these are mixed like every other sound, only heard later.
    // POKOPON_INSTANT_STREAMS=0 mixes them anyway, to measure the difference.
    std::array<std::shared_ptr<InstantStream>, 2> instant;
    const char* wanted = std::getenv("POKOPON_INSTANT_STREAMS");
    if (wanted == nullptr || std::string_view(wanted) != "0") {
        const char* driver = SDL_GetCurrentAudioDriver();
        const std::string driverName = driver != nullptr ? driver : "";
        const std::pair<Instant, const char*> uses[] = {{Instant::Click, "key click"},
                                                        {Instant::Voice, "voice"}};
        for (const auto& [use, name] : uses) {
            std::string why;
            instant[static_cast<std::size_t>(use)] =
                openInstantStream(driverName, kFrequency, kChannels, kAppName, name, why);
            if (!why.empty()) log_.line(std::string("the ") + name + " is mixed: " + why);
        }
    }
    std::lock_guard lock(instantMutex_);
    instant_ = std::move(instant);
    return {};
}

void SdlAudio::noteInstantSound(std::size_t bytes) {
    constexpr auto frameBytes =
        static_cast<std::size_t>(SDL_AUDIO_BITSIZE(kFormat) / 8 * kChannels);
    const auto until =
        std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::steady_clock::now().time_since_epoch())
            .count() +
        static_cast<std::int64_t>(bytes / frameBytes * 1'000'000'000ull / kFrequency);
    std::int64_t known = instantSoundingUntilNs_.load();
    while (known < until && !instantSoundingUntilNs_.compare_exchange_weak(known, until)) {
    }
}

std::shared_ptr<InstantStream> SdlAudio::instantStream(Instant use) const {
    std::lock_guard lock(instantMutex_);
    return instant_[static_cast<std::size_t>(use)];
}

void SdlAudio::close() {
    std::array<std::shared_ptr<InstantStream>, 2> instant;
    {
        std::lock_guard lock(instantMutex_);
        instant.swap(instant_);
    }
    // Closed here, unless a sound is being handed to one this moment.
    for (auto& stream : instant) stream.reset();
    Mix_SetPostMix(nullptr, nullptr);
    // Every channel's end reported (the plays' counts), then no more reports.
    Mix_HaltChannel(-1);
    Mix_ChannelFinished(nullptr);
    Mix_HaltMusic();
    // No feed outlives the device it was hooked in for: the media player hooks itself in
    // again at each open.
    Mix_HookMusic(nullptr, nullptr);
    Mix_CloseAudio();
    mixerOpen_ = false;
    deviceId_ = 0;
}

bool SdlAudio::isLost() {
    return deviceLost();
}

bool SdlAudio::deviceLost() const {
    // Reads the device's flags only, without SDL's locks: safe on the audio thread.
    const SDL_AudioDeviceID id = deviceId_;
    return id != 0 && SDL_GetAudioDeviceStatus(id) == SDL_AUDIO_STOPPED;
}

void SdlAudio::threadEnding() {
    // SDL keeps its error text per thread, and frees it by itself only for its own threads.
    SDL_TLSCleanup();
}

int SDLCALL SdlAudio::filterEvent(void* self, SDL_Event* event) {
    auto* audio = static_cast<SdlAudio*>(self);
    if (event->type == SDL_AUDIODEVICEREMOVED && event->adevice.iscapture == 0) {
        const SDL_AudioDeviceID id = audio->deviceId_;
        if (id == 0 || event->adevice.which == id) audio->keeper_->noteLost();
    }
    return 0;
}

void SDLCALL SdlAudio::channelFinished(int channel) {
    // The audio thread, or the engine's inside a halt or play; the instance outlives both.
    SdlAudio* audio = g_instance.load(std::memory_order_relaxed);
    if (audio == nullptr) return;
    if (channel == kSpeechChannel) audio->speechPlays_.finished();
    if (channel == kClickChannel) audio->clickPlays_.finished();
}

void SdlAudio::countMixed(void* self, Uint8* /*stream*/, int bytes) {
    auto* audio = static_cast<SdlAudio*>(self);
    constexpr int frameBytes = SDL_AUDIO_BITSIZE(kFormat) / 8 * kChannels;
    const int frames = bytes / frameBytes;
    audio->framesMixed_.fetch_add(static_cast<std::uint64_t>(frames), std::memory_order_relaxed);
    const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count();
    const std::int64_t last = audio->lastMixAt_.exchange(now, std::memory_order_relaxed);
    if (last != 0) {
        const std::int64_t gap = now - last;
        if (gap > audio->longestGap_.load(std::memory_order_relaxed)) {
            audio->longestGap_.store(gap, std::memory_order_relaxed);
            audio->longestGapEnded_.store(now, std::memory_order_relaxed);
        }
        const std::int64_t twoBuffers = 2'000'000'000ll * frames / kFrequency;
        if (gap > twoBuffers) audio->lateMixes_.fetch_add(1, std::memory_order_relaxed);
    }
    // Runs with the device locked, so these cost no more than a look at a few flags.
    if (Mix_Playing(-1) != 0 || (Mix_PlayingMusic() != 0 && Mix_PausedMusic() == 0) ||
        now < audio->instantSoundingUntilNs_.load(std::memory_order_relaxed)) {
        audio->keeper_->noteSounding();
    }
    audio->listenerBusy_.store(true);
    if (MixListener* listener = audio->listener_.load()) listener->afterMix(frames);
    audio->listenerBusy_.store(false);
}

void SdlAudio::setMixListener(MixListener* listener) {
    listener_.store(listener);
    // Only one audio thread calls it: once the flag is seen down after the store, a call
    // under way has ended and later ones see the new listener.
    while (listenerBusy_.load()) std::this_thread::yield();
}

SdlAudio::MixPace SdlAudio::takeMixPace() {
    MixPace pace;
    // A mix under way may raise the gap just after this: it counts for the next call. A gap
    // under way when this is called is not counted at all.
    lastMixAt_.store(0);
    pace.longestGap = std::chrono::nanoseconds(longestGap_.exchange(0));
    pace.longestGapEnded =
        std::chrono::steady_clock::time_point(std::chrono::nanoseconds(longestGapEnded_.load()));
    pace.lateMixes = lateMixes_.exchange(0);
    return pace;
}

std::chrono::nanoseconds SdlAudio::streamTime() const {
    const std::uint64_t frames = framesMixed_.load(std::memory_order_relaxed);
    constexpr auto rate = static_cast<std::uint64_t>(kFrequency);
    // Split so that days of uptime cannot overflow the multiplication.
    return std::chrono::seconds(frames / rate) +
           std::chrono::nanoseconds(frames % rate * 1'000'000'000ull / rate);
}

}  // namespace pokopon
