#include "playback/SdlMediaPlayer.h"

#include "playback/DecodedTrack.h"
#include "playback/SdlAudio.h"
#include "playback/SdlMusicDucker.h"
#include "playback/SoundFileCheck.h"
#include "playback/TrackGain.h"

#include <SDL_mixer.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

namespace pokopon {

namespace {

// Room for a large device buffer of up to 7.1 channels; larger ones are fed in pieces.
constexpr std::size_t kScratchSamples = 8192 * 8;

std::string absoluteKey(const std::string& path) {
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(std::filesystem::path(path), ec);
    return ec ? path : absolute.lexically_normal().string();
}

}  // namespace

SdlMediaPlayer::SdlMediaPlayer(SdlAudio& audio, SdlMusicDucker* ducker)
    : audio_(audio),
      ducker_(ducker),
      level_(audio.frequency(), audio.channels()),
      scratch_(kScratchSamples) {
    audio_.addListener(this);
    audio_.runSettled([this] { attach(); });
}

SdlMediaPlayer::~SdlMediaPlayer() {
    audio_.removeListener(this);
    // Waits for a feed under way, so none runs once we are gone.
    audio_.runSettled([] { Mix_HookMusic(nullptr, nullptr); });
    close();
}

void SdlMediaPlayer::attach() {
    // With the mixer usable (the device's thread after an open, or lent out).
    Mix_HookMusic(&SdlMediaPlayer::feed, this);
}

void SdlMediaPlayer::deviceClosing() {
    std::lock_guard lock(mutex_);
    if (track_ && playing_ && !atEnd_) closedWhilePlaying_ = std::chrono::steady_clock::now();
}

void SdlMediaPlayer::deviceOpened() {
    attach();
    std::lock_guard lock(mutex_);
    const auto closedAt = std::exchange(closedWhilePlaying_, std::nullopt);
    if (!closedAt || !track_ || !playing_ || atEnd_) return;
    // Skips what would have played while there was no device (decoding is quick; this is
    // the device's thread, not the audio thread).
    const double away =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - *closedAt).count();
    auto frames = static_cast<std::size_t>(away * audio_.frequency());
    std::vector<float> discard(4096 * static_cast<std::size_t>(audio_.channels()));
    while (frames > 0) {
        const std::size_t want = std::min<std::size_t>(frames, 4096);
        const std::size_t got = track_->pull(discard.data(), want);
        framesPlayed_ += got;
        frames -= want;
        if (got < want) {
            atEnd_ = true;
            break;
        }
    }
}

bool SdlMediaPlayer::wantsSound() const {
    std::lock_guard lock(mutex_);
    return track_ != nullptr && playing_ && !atEnd_;
}

void SdlMediaPlayer::setFileName(const std::string& path) {
    fileName_ = path;
}

void SdlMediaPlayer::close() {
    std::unique_ptr<DecodedTrack> old;
    {
        std::lock_guard lock(mutex_);
        old = std::move(track_);
        playing_ = false;
        atEnd_ = false;
        framesPlayed_ = 0;
        trackKey_.clear();
        trackFile_.clear();
        heardTooLoud_ = false;
    }
    // Freed outside the lock: the audio thread never waits for it.
}

void SdlMediaPlayer::open() {
    close();
    auto track = std::make_unique<DecodedTrack>(openSoundFile(fileName_), fileName_,
                                                audio_.frequency(), audio_.channels());
    const bool isTrack = track->seconds() >= kShortestTrackSeconds;
    std::optional<Loudness> loudness;
    if (isTrack && lookup_) loudness = lookup_(fileName_);

    std::lock_guard lock(mutex_);
    track_ = std::move(track);
    trackKey_ = absoluteKey(fileName_);
    trackFile_ = fileName_;
    fallsTold_ = 0;
    heardTooLoud_ = false;
    isTrack_ = isTrack;
    // The device may have been opened (again) since this player was made.
    if (level_.rate() != audio_.frequency() || level_.channels() != audio_.channels()) {
        level_ = MusicLevel(audio_.frequency(), audio_.channels());
    }
    level_.setLimited(isTrack);
    level_.startAt(isTrack ? TrackGain::forLoudness(loudness) : 0.0);
}

void SdlMediaPlayer::play() {
    {
        std::lock_guard lock(mutex_);
        if (!track_) throw MediaError("no file is open");
        if (atEnd_) {
            // Played to its end: from the top, as a rewinding player does.
            track_->rewind();
            atEnd_ = false;
            framesPlayed_ = 0;
        }
        playing_ = true;
        level_.endFade();
    }
    // The device may have been let go while all was quiet: the feed needs it back. Never
    // under mutex_: the device's thread takes its own lock first, then asks wantsSound().
    audio_.wake();
}

void SdlMediaPlayer::stop() {
    std::lock_guard lock(mutex_);
    if (!track_) throw MediaError("no file is open");
    playing_ = false;
    level_.endFade();
}

void SdlMediaPlayer::fadeOut(std::chrono::milliseconds duration) {
    std::lock_guard lock(mutex_);
    if (!track_ || !playing_ || atEnd_) return;
    level_.fadeOut(std::chrono::duration<double>(duration).count());
}

bool SdlMediaPlayer::isPlaying() const {
    std::lock_guard lock(mutex_);
    return track_ != nullptr && playing_ && !atEnd_;
}

bool SdlMediaPlayer::isOpen() const {
    std::lock_guard lock(mutex_);
    return track_ != nullptr;
}

double SdlMediaPlayer::position() const {
    std::lock_guard lock(mutex_);
    if (!track_) return -1.0;
    return static_cast<double>(framesPlayed_) / audio_.frequency();
}

double SdlMediaPlayer::gainDb() const {
    std::lock_guard lock(mutex_);
    return level_.gainDb();
}

std::optional<std::string> SdlMediaPlayer::takeTrackHeardTooLoud() {
    std::lock_guard lock(mutex_);
    if (!std::exchange(heardTooLoud_, false) || !track_) return std::nullopt;
    return trackFile_;
}

void SdlMediaPlayer::loudnessMeasured(const std::string& path,
                                      const std::optional<Loudness>& loudness) {
    const std::string key = absoluteKey(path);
    std::lock_guard lock(mutex_);
    if (!track_ || !isTrack_ || key != trackKey_) return;
    const double gain = TrackGain::forLoudness(loudness);
    if (gain != level_.targetDb()) level_.moveTo(gain);
}

void SdlMediaPlayer::feed(void* self, Uint8* stream, int bytes) {
    static_cast<SdlMediaPlayer*>(self)->feed(stream, bytes);
}

void SdlMediaPlayer::feed(Uint8* stream, int bytes) {
    // On the audio thread, with the device locked; the stream holds silence, and SDL_mixer
    // adds the channels (voice, beeps) on top of what is written here.
    const auto channels = static_cast<std::size_t>(audio_.channels());
    if (channels == 0 || channels > kScratchSamples) return;
    const std::size_t frameBytes = channels * sizeof(std::int16_t);
    const std::size_t scratchFrames = kScratchSamples / channels;
    std::size_t frames = static_cast<std::size_t>(bytes) / frameBytes;
    auto* out = reinterpret_cast<std::int16_t*>(stream);

    std::unique_lock lock(mutex_);
    if (!track_ || !playing_ || atEnd_) return;
    const double duckDb = isTrack_ && ducker_ != nullptr ? ducker_->levelDb() : 0.0;
    bool tell = false;
    while (frames > 0) {
        const std::size_t want = std::min(frames, scratchFrames);
        const std::size_t got = track_->pull(scratch_.data(), want);
        level_.process(scratch_.data(), got, duckDb);
        if (level_.falls() != fallsTold_) {
            fallsTold_ = level_.falls();
            heardTooLoud_ = true;
            tell = true;
        }
        mixIntoS16(out, scratch_.data(), got * channels);
        framesPlayed_ += got;
        if (level_.faded()) {
            // Silent now: halted where it is, as stop() leaves it.
            playing_ = false;
            level_.endFade();
            break;
        }
        if (got < want) {
            atEnd_ = true;
            break;
        }
        out += got * channels;
        frames -= got;
    }
    lock.unlock();
    if (tell && heardTooLoudListener_) heardTooLoudListener_();
}

}  // namespace pokopon
