#include "playback/SdlSpeechOutput.h"

#include "playback/SdlAudio.h"

#include <algorithm>

namespace pokopon {

SdlSpeechOutput::SdlSpeechOutput(SdlAudio& audio) : audio_(audio) {}

SdlSpeechOutput::~SdlSpeechOutput() {
    if (const auto instant = audio_.instantStream(SdlAudio::Instant::Voice)) instant->stop();
    audio_.cancelQueued(this);
    audio_.runSettled([this] {
        if (audio_.mixerOpen()) Mix_HaltChannel(SdlAudio::kSpeechChannel);
        current_.reset();
    });
}

namespace {

// About -50 dBFS: quieter than that nobody hears the voice over music.
constexpr int kAudibleLevel = 100;

// The sound server takes a few seconds of sound ahead on a stream by default (about 20 s at
// its usual 4 MB); longer speech is mixed like any other sound.
constexpr std::size_t kMostInstantBytes = 2 * 1024 * 1024;

std::int64_t wallNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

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
    Timing timing;
    timing.audible = moreFollows ? std::chrono::hours(24) : audibleLength(samples, sampleRate);
    timing.length = std::chrono::nanoseconds(static_cast<std::int64_t>(samples.size()) *
                                             1'000'000'000 / sampleRate);
    timing.moreFollows = moreFollows;
    timing.serial = starts_.fetch_add(1) + 1;
    firstPartEndsNs_.store(moreFollows ? kNotStarted : 0);
    // Straight to the voice's own stream where there is one: heard at once.
    if (chunk && playInstantly(*chunk, timing)) return;

    // Speaking from the moment it is asked for, for isSpeaking().
    auto ticket = audio_.speechPlays().ask();
    audio_.run(
        this, [this, chunk = std::move(chunk), timing, ticket = std::move(ticket)]() mutable {
            // Once the device is open (after a quiet spell a key opens it), the voice's own
            // stream may be there after all.
            if (chunk && playInstantly(*chunk, timing)) return;  // the ticket, dropped, ends
            Mix_HaltChannel(SdlAudio::kSpeechChannel);
            current_ = std::move(chunk);  // the old chunk is freed only now that it is halted
            if (!current_) return;
            // The channel starts with the next mixed buffer, which begins at the current
            // stream time.
            const auto now = audio_.streamTime();
            audibleUntilNs_.store((now + timing.audible).count(), std::memory_order_relaxed);
            ticket->start(current_->chunk());
            if (timing.moreFollows && starts_.load() == timing.serial) {
                firstPartOnWallClock_.store(false);
                firstPartEndsNs_.store((now + timing.length).count());
            }
        });
}

bool SdlSpeechOutput::playInstantly(const SdlChunk& chunk, const Timing& timing) {
    const std::shared_ptr<InstantStream> instant = audio_.instantStream(SdlAudio::Instant::Voice);
    if (!instant || chunk.bytes().size() > kMostInstantBytes) return false;
    const std::int64_t now = wallNs();
    // Set first: the music is lowered from the moment the voice can be heard.
    instantAudibleUntilNs_.store(now + timing.audible.count());
    if (!instant->play(chunk.bytes())) {
        instantAudibleUntilNs_.store(0);
        return false;
    }
    audio_.noteInstantSound(chunk.bytes().size());
    // Speech still on the mixing channel (from before the stream was there) is cut off, as
    // new speech cuts off the speech before it.
    if (audio_.speechPlays().pending()) haltMixedSpeech();
    if (timing.moreFollows && starts_.load() == timing.serial) {
        firstPartOnWallClock_.store(true);
        firstPartEndsNs_.store(now + timing.length.count());
    }
    return true;
}

void SdlSpeechOutput::haltMixedSpeech() {
    audio_.speechPlays().silence();
    audio_.run(
        this,
        [this] {
            Mix_HaltChannel(SdlAudio::kSpeechChannel);
            current_.reset();
        },
        false);
}

bool SdlSpeechOutput::audibleNow() const {
    return wallNs() < instantAudibleUntilNs_.load(std::memory_order_relaxed);
}

bool SdlSpeechOutput::audibleAt(std::chrono::nanoseconds streamTime) const {
    return streamTime.count() < audibleUntilNs_.load(std::memory_order_relaxed);
}

std::optional<std::chrono::nanoseconds> SdlSpeechOutput::firstPartLeft() const {
    const auto ends = firstPartEndsNs_.load();
    if (ends == kNotStarted) return std::nullopt;
    const auto now =
        firstPartOnWallClock_.load() ? std::chrono::nanoseconds(wallNs()) : audio_.streamTime();
    return std::max(std::chrono::nanoseconds(ends) - now, std::chrono::nanoseconds::zero());
}

void SdlSpeechOutput::stop() {
    starts_.fetch_add(1);
    firstPartEndsNs_.store(0);
    instantAudibleUntilNs_.store(0);
    if (const auto instant = audio_.instantStream(SdlAudio::Instant::Voice)) instant->stop();
    haltMixedSpeech();
}

bool SdlSpeechOutput::isSpeaking() const {
    if (const auto instant = audio_.instantStream(SdlAudio::Instant::Voice);
        instant && instant->isPlaying()) {
        return true;
    }
    return audio_.speechPlays().pending() && !audio_.isWithoutDevice();
}

}  // namespace pokopon
