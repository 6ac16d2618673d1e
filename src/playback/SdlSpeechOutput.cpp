#include "playback/SdlSpeechOutput.h"

#include "playback/SdlAudio.h"

#include <algorithm>

namespace pokopon {

SdlSpeechOutput::SdlSpeechOutput(SdlAudio& audio) : audio_(audio) {}

SdlSpeechOutput::~SdlSpeechOutput() {
    audio_.cancelQueued(this);
    audio_.runSettled([this] {
        if (audio_.mixerOpen()) Mix_HaltChannel(SdlAudio::kSpeechChannel);
        current_.reset();
    });
}

namespace {

// About -50 dBFS: quieter than that nobody hears the voice over music.
constexpr int kAudibleLevel = 100;

// How long from the first sample to just after the last audible one.
std::chrono::nanoseconds audibleLength(const std::vector<std::int16_t>& samples, int rate) {
    std::size_t end = samples.size();
    while (end > 0 && samples[end - 1] <= kAudibleLevel && samples[end - 1] >= -kAudibleLevel)
        --end;
    return std::chrono::nanoseconds(static_cast<std::int64_t>(end) * 1'000'000'000 / rate);
}

}  // namespace

void SdlSpeechOutput::play(std::vector<std::int16_t> samples, int sampleRate) {
    start(std::move(samples), sampleRate, false);
}

void SdlSpeechOutput::playFirstPart(std::vector<std::int16_t> samples, int sampleRate) {
    start(std::move(samples), sampleRate, true);
}

void SdlSpeechOutput::start(std::vector<std::int16_t> samples, int sampleRate, bool moreFollows) {
    if (sampleRate <= 0) return;
    // Converting can take a moment for long sentences; keep it outside any lock.
    std::shared_ptr<SdlChunk> chunk = SdlChunk::fromMono16(audio_, samples, sampleRate);
    const auto audible = moreFollows ? std::chrono::hours(24) : audibleLength(samples, sampleRate);
    const auto length = std::chrono::nanoseconds(static_cast<std::int64_t>(samples.size()) *
                                                 1'000'000'000 / sampleRate);
    const auto serial = starts_.fetch_add(1) + 1;
    firstPartEndsNs_.store(moreFollows ? kNotStarted : 0);
    // Speaking from the moment it is asked for, for isSpeaking().
    auto ticket = audio_.speechPlays().ask();
    audio_.run(this, [this, chunk = std::move(chunk), audible, length, moreFollows, serial,
                      ticket = std::move(ticket)]() mutable {
        Mix_HaltChannel(SdlAudio::kSpeechChannel);
        current_ = std::move(chunk);  // the old chunk is freed only now that it is halted
        if (!current_) return;
        // The channel starts with the next mixed buffer, which begins at the current
        // stream time.
        const auto now = audio_.streamTime();
        audibleUntilNs_.store((now + audible).count(), std::memory_order_relaxed);
        ticket->start(current_->chunk());
        if (moreFollows && starts_.load() == serial) firstPartEndsNs_.store((now + length).count());
    });
}

bool SdlSpeechOutput::audibleAt(std::chrono::nanoseconds streamTime) const {
    return streamTime.count() < audibleUntilNs_.load(std::memory_order_relaxed);
}

std::optional<std::chrono::nanoseconds> SdlSpeechOutput::firstPartLeft() const {
    const auto ends = firstPartEndsNs_.load();
    if (ends == kNotStarted) return std::nullopt;
    return std::max(std::chrono::nanoseconds(ends) - audio_.streamTime(),
                    std::chrono::nanoseconds::zero());
}

void SdlSpeechOutput::stop() {
    starts_.fetch_add(1);
    firstPartEndsNs_.store(0);
    audio_.speechPlays().silence();
    audio_.run(
        this,
        [this] {
            Mix_HaltChannel(SdlAudio::kSpeechChannel);
            current_.reset();
        },
        false);
}

bool SdlSpeechOutput::isSpeaking() const {
    return audio_.speechPlays().pending() && !audio_.isWithoutDevice();
}

}  // namespace pokopon
