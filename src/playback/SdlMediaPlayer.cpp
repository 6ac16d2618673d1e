#include "playback/SdlMediaPlayer.h"

#include "playback/DecodedTrack.h"
#include "playback/MusicReader.h"
#include "playback/SdlAudio.h"
#include "playback/SdlMusicDucker.h"
#include "playback/SoundFileCheck.h"
#include "playback/TrackGain.h"

#include <SDL_mixer.h>

#include <algorithm>
#include <bit>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

namespace pokopon {

namespace {

// Room for a large device buffer of up to 7.1 channels; larger ones are fed in pieces.
constexpr std::size_t kScratchSamples = 8192 * 8;
// How far the output may fall behind where a resumed track would be before the reader moves
// it on, and for how long after the reopen that is checked.
constexpr double kResumeSlackSeconds = 0.15;
constexpr std::chrono::seconds kResumeCheck{10};
// About 1.4 s at 48 kHz: the reader's half second ahead, with room beside it for the blocks
// of a run that the callback has yet to pass over.
constexpr std::size_t kRingBlocks = 64;

std::uint64_t packGain(std::uint32_t track, double db) {
    return (static_cast<std::uint64_t>(track) << 32) |
           std::bit_cast<std::uint32_t>(static_cast<float>(db));
}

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
      scratch_(kScratchSamples),
      ring_(kRingBlocks, audio.channels()) {
    reader_ = std::make_unique<MusicReader>(
        ring_, audio_.frequency(), [this] { return isPlaying(); }, [this] { pollFromReader(); });
    // Hooked in by deviceOpened(), on the device's thread, whether the device is open now or
    // opens later: nothing here waits for an open under way.
    audio_.addListener(this);
}

SdlMediaPlayer::~SdlMediaPlayer() {
    audio_.removeListener(this);
    // Waits for a feed under way, so none runs once we are gone.
    // (A close unhooks it too.)
    audio_.runSettled([this] {
        if (audio_.mixerOpen()) Mix_HookMusic(nullptr, nullptr);
    });
    reader_.reset();
}

void SdlMediaPlayer::attach() {
    // With the mixer usable (the device's thread after an open, or lent out).
    Mix_HookMusic(&SdlMediaPlayer::feed, this);
}

std::uint64_t SdlMediaPlayer::startRun() {
    return wantedRun_.fetch_add(1, std::memory_order_acq_rel) + 1;
}

void SdlMediaPlayer::request(std::optional<std::uint32_t> fadeMs, std::optional<bool> playing) {
    ++controlCount_;
    auto current = control_.load(std::memory_order_relaxed);
    // The callback may clear the playing bit (a fade that reached silence) meanwhile.
    while (!control_.compare_exchange_weak(
        current,
        control(controlCount_, fadeMs.value_or(0), playing.value_or((current & 1U) != 0)),
        std::memory_order_acq_rel)) {
    }
}

void SdlMediaPlayer::deviceClosing() {
    std::lock_guard lock(mutex_);
    const auto resume = std::exchange(resume_, std::nullopt);
    if (open_ && isPlaying() && resume) {
        // Closed again before the output took the track up (or soon after): still counted
        // from the first time away.
        closedWhilePlaying_ = resume->closedAt;
        closedAtFrame_ = resume->closedAtFrame;
    } else if (open_ && isPlaying()) {
        // From the last buffer the track was heard in: a lost device may have stopped calling
        // for sound a while before it is closed, and that time counts as time away.
        const auto fed = lastFedNs_.load();
        closedWhilePlaying_ =
            fed != 0 ? std::chrono::steady_clock::time_point(std::chrono::nanoseconds(fed))
                     : std::chrono::steady_clock::now();
        closedAtFrame_ = framesPlayed_.load();
    }
}

void SdlMediaPlayer::deviceOpened() {
    attach();
    std::lock_guard lock(mutex_);
    const auto closedAt = std::exchange(closedWhilePlaying_, std::nullopt);
    if (!closedAt || !open_ || !isPlaying()) return;
    // On from where it would have got to: the reader seeks there, decoding nothing before it.
    const auto now = std::chrono::steady_clock::now();
    const double away = std::chrono::duration<double>(now - *closedAt).count();
    const auto frame = closedAtFrame_ + static_cast<std::uint64_t>(away * audio_.frequency());
    framesPlayed_.store(frame);
    reader_->seek(startRun(), frame);
    resume_ = Resume{*closedAt, closedAtFrame_, now + kResumeCheck};
}

void SdlMediaPlayer::catchUp() {
    if (!resume_) return;
    const auto now = std::chrono::steady_clock::now();
    if (!open_ || !isPlaying() || now > resume_->checkUntil) {
        resume_.reset();
        return;
    }
    // What the callback has taken is where the output stands (within one buffer). Behind
    // where the track would be by more than the slack, the output has not been taking sound:
    // on from where it would be now.
    const double away = std::chrono::duration<double>(now - resume_->closedAt).count();
    const auto due = resume_->closedAtFrame + static_cast<std::uint64_t>(away * audio_.frequency());
    const auto slack = static_cast<std::uint64_t>(kResumeSlackSeconds * audio_.frequency());
    if (framesPlayed_.load() + slack >= due) return;
    framesPlayed_.store(due);
    reader_->seek(startRun(), due);
}

void SdlMediaPlayer::setFileName(const std::string& path) {
    fileName_ = path;
}

void SdlMediaPlayer::close() {
    std::lock_guard lock(mutex_);
    open_ = false;
    request(0, false);
    reader_->unload(startRun());
    framesPlayed_.store(0);
    trackKey_.clear();
    trackFile_.clear();
    heardTooLoud_ = false;
    closedWhilePlaying_.reset();
    resume_.reset();
}

void SdlMediaPlayer::open() {
    close();
    auto track = std::make_unique<DecodedTrack>(openSoundFile(fileName_), fileName_,
                                                audio_.frequency(), audio_.channels());
    const bool isTrack = track->seconds() >= kShortestTrackSeconds;
    std::optional<Loudness> loudness;
    if (isTrack && lookup_) loudness = lookup_(fileName_);
    const double gain = isTrack ? TrackGain::forLoudness(loudness) : 0.0;

    std::lock_guard lock(mutex_);
    open_ = true;
    ++trackId_;
    trackKey_ = absoluteKey(fileName_);
    trackFile_ = fileName_;
    heardTooLoud_ = false;
    isTrack_ = isTrack;
    gainDbNow_.store(gain, std::memory_order_relaxed);
    gainRequest_.store(packGain(trackId_, gain), std::memory_order_release);
    reader_->load({std::move(track), trackId_, gain, isTrack}, startRun());
}

void SdlMediaPlayer::play() {
    {
        std::lock_guard lock(mutex_);
        if (!open_) throw MediaError("no file is open");
        if (endedRun_.load() == wantedRun_.load()) {
            // Played to its end: from the top, as a rewinding player does.
            framesPlayed_.store(0);
            reader_->seek(startRun(), 0);
            resume_.reset();
        }
        request(0, true);
    }
    reader_->wake();
    // The device may have been let go while all was quiet: the feed needs it back. Never
    // under mutex_: the device's thread takes its own lock first, then calls the listeners.
    audio_.wake();
}

void SdlMediaPlayer::stop() {
    std::lock_guard lock(mutex_);
    if (!open_) throw MediaError("no file is open");
    request(0, false);
    resume_.reset();  // paused: it stays where it is
}

void SdlMediaPlayer::fadeOut(std::chrono::milliseconds duration) {
    std::lock_guard lock(mutex_);
    if (!open_ || !isPlaying()) return;
    request(static_cast<std::uint32_t>(std::clamp<std::int64_t>(duration.count(), 1, 0x7fffffff)),
            std::nullopt);
}

bool SdlMediaPlayer::isPlaying() const {
    return playingBit() && endedRun_.load(std::memory_order_acquire) !=
                               wantedRun_.load(std::memory_order_acquire);
}

bool SdlMediaPlayer::isOpen() const {
    std::lock_guard lock(mutex_);
    return open_;
}

double SdlMediaPlayer::position() const {
    std::lock_guard lock(mutex_);
    if (!open_) return -1.0;
    return static_cast<double>(framesPlayed_.load()) / audio_.frequency();
}

void SdlMediaPlayer::setReadDelayForTests(std::chrono::milliseconds delay) {
    reader_->setReadDelay(delay);
}

std::optional<std::string> SdlMediaPlayer::takeTrackHeardTooLoud() {
    std::lock_guard lock(mutex_);
    if (!std::exchange(heardTooLoud_, false) || !open_) return std::nullopt;
    return trackFile_;
}

void SdlMediaPlayer::pollFromReader() {
    const auto falls = falls_.load(std::memory_order_acquire);
    bool tell = false;
    {
        std::lock_guard lock(mutex_);
        catchUp();
        if (falls == fallsSeen_) return;
        fallsSeen_ = falls;
        if (open_ && fallTrack_.load(std::memory_order_relaxed) == trackId_) {
            heardTooLoud_ = true;
            tell = true;
        }
    }
    if (tell && heardTooLoudListener_) heardTooLoudListener_();
}

void SdlMediaPlayer::loudnessMeasured(const std::string& path,
                                      const std::optional<Loudness>& loudness) {
    const std::string key = absoluteKey(path);
    std::lock_guard lock(mutex_);
    if (!open_ || !isTrack_ || key != trackKey_) return;
    gainRequest_.store(packGain(trackId_, TrackGain::forLoudness(loudness)),
                       std::memory_order_release);
}

void SdlMediaPlayer::feed(void* self, Uint8* stream, int bytes) {
    static_cast<SdlMediaPlayer*>(self)->feed(stream, bytes);
}

void SdlMediaPlayer::feed(Uint8* stream, int bytes) {
    // On the audio thread, with the device locked; the stream holds silence, and SDL_mixer
    // adds the channels (voice, beeps) on top of what is written here. Only the ring and
    // atomics from here on.
    const auto began = std::chrono::steady_clock::now();
    const auto channels = static_cast<std::size_t>(audio_.channels());
    if (channels == 0 || channels > kScratchSamples) return;
    const std::size_t frameBytes = channels * sizeof(std::int16_t);
    const std::size_t scratchFrames = kScratchSamples / channels;
    std::size_t frames = static_cast<std::size_t>(bytes) / frameBytes;
    auto* out = reinterpret_cast<std::int16_t*>(stream);

    const auto ctl = control_.load(std::memory_order_acquire);
    if (const auto count = ctl >> 32; count != appliedCount_) {
        appliedCount_ = count;
        const auto fadeMs = static_cast<std::uint32_t>((ctl >> 1) & 0x7fffffffU);
        if (fadeMs > 0) {
            level_.fadeOut(fadeMs / 1000.0);
        } else {
            level_.endFade();
        }
    }
    if ((ctl & 1U) == 0) return;
    // A lost device is still called, on SDL's own pace, not the output's: the track stands
    // still here, and the time away is counted from its last buffer heard (deviceClosing).
    if (audio_.deviceLost()) return;
    const auto wanted = wantedRun_.load(std::memory_order_acquire);
    if (endedRun_.load(std::memory_order_relaxed) == wanted) return;

    while (frames > 0) {
        MusicBlock* block = ring_.readable();
        if (block == nullptr) {
            // The reader fell behind; a run that has not sounded yet has only just been
            // asked for (a track opened and played at once), which is no underrun.
            if (feedRun_ == wanted) underruns_.fetch_add(1, std::memory_order_relaxed);
            break;
        }
        if (block->run < wanted) {
            ring_.release();
            blockOffset_ = 0;
            continue;
        }
        if (block->track != feedTrack_) {
            feedTrack_ = block->track;
            feedIsTrack_ = block->isTrack;
            level_.setLimited(block->isTrack);
            level_.startAt(block->startGainDb);
            fallsTold_ = 0;
        }
        if (const auto gain = gainRequest_.load(std::memory_order_acquire); gain != seenGain_) {
            const auto forTrack = static_cast<std::uint32_t>(gain >> 32);
            if (forTrack == feedTrack_) {
                const float db = std::bit_cast<float>(static_cast<std::uint32_t>(gain));
                if (db != static_cast<float>(level_.targetDb())) level_.moveTo(db);
                seenGain_ = gain;
            } else if (forTrack < feedTrack_) {
                seenGain_ = gain;
            }
        }
        feedRun_ = block->run;
        const std::size_t n = std::min({frames, block->frames - blockOffset_, scratchFrames});
        std::copy_n(block->samples.data() + blockOffset_ * channels, n * channels,
                    scratch_.data());
        const double duckDb = feedIsTrack_ && ducker_ != nullptr ? ducker_->levelDb() : 0.0;
        level_.process(scratch_.data(), n, duckDb);
        if (level_.falls() != fallsTold_) {
            fallsTold_ = level_.falls();
            fallTrack_.store(feedTrack_, std::memory_order_relaxed);
            falls_.fetch_add(1, std::memory_order_release);
        }
        mixIntoS16(out, scratch_.data(), n * channels);
        blockOffset_ += n;
        framesPlayed_.store(block->firstFrame + blockOffset_, std::memory_order_relaxed);
        out += n * channels;
        frames -= n;
        if (blockOffset_ == block->frames) {
            const bool last = block->last;
            const auto run = block->run;
            ring_.release();
            blockOffset_ = 0;
            if (last) {
                endedRun_.store(run, std::memory_order_release);
                break;
            }
        }
        if (level_.faded()) {
            // Silent now: halted where it is, as stop() leaves it, unless another request
            // came meanwhile.
            auto expected = ctl;
            control_.compare_exchange_strong(expected, ctl & ~std::uint64_t{1},
                                             std::memory_order_acq_rel);
            level_.endFade();
            break;
        }
    }
    gainDbNow_.store(level_.gainDb(), std::memory_order_relaxed);
    lastFedNs_.store(
        std::chrono::duration_cast<std::chrono::nanoseconds>(began.time_since_epoch()).count(),
        std::memory_order_relaxed);
    const auto took = (std::chrono::steady_clock::now() - began).count();
    if (took > longestFeedNs_.load(std::memory_order_relaxed)) {
        longestFeedNs_.store(took, std::memory_order_relaxed);
    }
}

}  // namespace pokopon
