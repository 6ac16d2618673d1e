#include "playback/SdlMediaPlayer.h"

#include "core/AsciiCase.h"
#include "playback/Mp3Probe.h"
#include "playback/SdlAudio.h"
#include "playback/SdlMusicDucker.h"

#include <filesystem>
#include <system_error>

namespace pokopon {

namespace {

// SDL_mixer's end-of-music hook carries no user data; there is only one player.
std::atomic<SdlMediaPlayer*> g_player{nullptr};

bool hasMp3Extension(const std::string& path) {
    return path.size() >= 4 &&
           equalsIgnoreAsciiCase(std::string_view(path).substr(path.size() - 4), ".mp3");
}

// Below this a restart from the top is as good as a seek, and needs none.
constexpr double kSeekThresholdSeconds = 0.05;

}  // namespace

SdlMediaPlayer::SdlMediaPlayer(SdlAudio& audio, SdlMusicDucker* ducker)
    : audio_(audio), ducker_(ducker) {
    g_player = this;
    audio_.addListener(this);
    audio_.runSettled([] { Mix_HookMusicFinished(&SdlMediaPlayer::musicFinished); });
}

SdlMediaPlayer::~SdlMediaPlayer() {
    audio_.removeListener(this);
    audio_.cancelQueued(this);
    audio_.runSettled([this] {
        std::lock_guard lock(mutex_);
        unloadLocked();
        Mix_HookMusicFinished(nullptr);
    });
    g_player = nullptr;
}

void SdlMediaPlayer::musicFinished() {
    SdlMediaPlayer* player = g_player;
    if (player != nullptr && !player->halting_) player->ended_ = true;
}

void SdlMediaPlayer::setFileName(const std::string& path) {
    fileName_ = path;
}

bool SdlMediaPlayer::isOpen() const {
    std::lock_guard lock(mutex_);
    return !openFile_.empty();
}

void SdlMediaPlayer::unloadLocked() {
    if (music_ == nullptr) return;
    halting_ = true;
    Mix_HaltMusic();
    Mix_FreeMusic(music_);
    halting_ = false;
    music_ = nullptr;
}

double SdlMediaPlayer::wantedPositionLocked(Clock::time_point now) const {
    if (!wantPlaying_ || ended_) return startPosition_;
    return startPosition_ + std::chrono::duration<double>(now - startedAt_).count();
}

bool SdlMediaPlayer::finishedLocked(Clock::time_point now) const {
    if (ended_) return true;
    // While the device is away nothing reports the end: the clock does.
    return music_ == nullptr && duration_ && wantedPositionLocked(now) >= *duration_;
}

std::string SdlMediaPlayer::syncLocked(bool load) {
    if (music_ != nullptr && (openFile_.empty() || loadedGeneration_ != generation_)) {
        unloadLocked();
    }
    if (openFile_.empty()) return {};
    const auto now = Clock::now();
    const bool playing = wantPlaying_ && !finishedLocked(now);
    if (music_ == nullptr) {
        if (!playing && !load) return {};  // a paused track loads when it goes on
        Mix_Music* music = Mix_LoadMUS(openFile_.c_str());
        if (music == nullptr) return "cannot open " + openFile_ + ": " + Mix_GetError();
        // SDL_mixer treats any unrecognised bytes as a tracker module, and those loaders
        // are lenient; only sampled-audio formats are real tracks for us.
        const Mix_MusicType type = Mix_GetMusicType(music);
        std::string error;
        if (type != MUS_WAV && type != MUS_MP3 && type != MUS_OGG && type != MUS_FLAC &&
            type != MUS_OPUS) {
            error = "not a sound file: " + openFile_;
        } else if (type == MUS_MP3 && !looksLikeMpegAudioFile(openFile_)) {
            error = "not an mp3 file: " + openFile_;
        }
        // Catches header-only files that load fine but hold no sound.
        const double seconds = Mix_MusicDuration(music);
        if (error.empty() && !(seconds > 0.0)) error = "no sound in file: " + openFile_;
        if (!error.empty()) {
            Mix_FreeMusic(music);
            return error;
        }
        music_ = music;
        loadedGeneration_ = generation_;
        duration_ = seconds;
        if (ducker_ != nullptr) ducker_->setDuckable(seconds >= kShortestTrackSeconds);
    }
    if (wantPlaying_ && !ended_) {
        if (Mix_PlayingMusic() == 0) {
            double at = wantedPositionLocked(now);
            if (duration_ && at >= *duration_) {
                ended_ = true;
                return {};
            }
            if (at < kSeekThresholdSeconds) at = 0.0;
            // Starts and moves in one step, so not a buffer of the beginning is heard.
            if (Mix_FadeInMusicPos(music_, 1, 0, at) != 0) {
                return "cannot play " + openFile_ + ": " + Mix_GetError();
            }
        } else if (Mix_PausedMusic() != 0) {
            Mix_ResumeMusic();
        }
    } else if (Mix_PlayingMusic() != 0 && Mix_PausedMusic() == 0) {
        Mix_PauseMusic();
        const double at = Mix_GetMusicPosition(music_);
        if (at >= 0.0) startPosition_ = at;
    }
    return {};
}

void SdlMediaPlayer::syncFromTask() {
    std::lock_guard lock(mutex_);
    const std::string error = syncLocked(false);
    if (error.empty()) return;
    // Found only now that the device is back: there is nobody to tell but the log.
    wantPlaying_ = false;
    ended_ = true;
    audio_.log().line(error);
}

void SdlMediaPlayer::closeFile() {
    {
        std::lock_guard lock(mutex_);
        openFile_.clear();
        wantPlaying_ = false;
        ++generation_;
    }
    audio_.run(
        this, [this] { syncFromTask(); }, false);
}

void SdlMediaPlayer::open() {
    if (fileName_.empty()) {
        closeFile();
        throw MediaError("no file name given");
    }
    // What can be checked without the device is checked here, so a missing or broken file
    // is refused whether or not there is sound.
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path path(fileName_);
    const fs::file_status status = fs::status(path, ec);
    std::string error;
    if (ec || !fs::exists(status)) {
        error = "file not found: " + fileName_;
    } else if (fs::is_directory(status)) {
        // SDL opens a folder without complaint and only fails later, with a vaguer message.
        error = "is a folder, not a sound file: " + fileName_;
    } else if (!fs::is_regular_file(status)) {
        error = "not a regular file: " + fileName_;
    } else if (fs::file_size(path, ec) == 0 || ec) {
        error = "no sound in file: " + fileName_;
    } else if (hasMp3Extension(fileName_) && !looksLikeMpegAudioFile(fileName_)) {
        error = "not an mp3 file: " + fileName_;
    }
    if (!error.empty()) {
        closeFile();
        throw MediaError(error);
    }

    {
        std::lock_guard lock(mutex_);
        openFile_ = fileName_;
        ++generation_;
        wantPlaying_ = false;
        startPosition_ = 0.0;
        duration_.reset();
        ended_ = false;
    }
    // With the device there the file is loaded now, and whatever SDL cannot play is
    // refused at once; otherwise it loads when the device opens.
    const bool loadedNow = audio_.runIfOpen([this, &error] {
        std::lock_guard lock(mutex_);
        error = syncLocked(true);
    });
    if (!loadedNow) {
        audio_.run(this, [this] { syncFromTask(); });
        return;
    }
    if (!error.empty()) {
        closeFile();
        throw MediaError(error);
    }
}

void SdlMediaPlayer::play() {
    {
        std::lock_guard lock(mutex_);
        if (openFile_.empty()) throw MediaError("no file is open");
        const auto now = Clock::now();
        if (wantPlaying_ && !finishedLocked(now)) return;
        // Played to its end: from the top; otherwise on from where it stopped.
        if (finishedLocked(now)) {
            startPosition_ = 0.0;
            ended_ = false;
        }
        wantPlaying_ = true;
        startedAt_ = now;
    }
    audio_.run(this, [this] { syncFromTask(); });
}

void SdlMediaPlayer::stop() {
    {
        std::lock_guard lock(mutex_);
        if (openFile_.empty()) throw MediaError("no file is open");
        if (!wantPlaying_) return;
        startPosition_ = wantedPositionLocked(Clock::now());
        wantPlaying_ = false;
    }
    audio_.run(
        this, [this] { syncFromTask(); }, false);
}

bool SdlMediaPlayer::isPlaying() const {
    std::lock_guard lock(mutex_);
    return !openFile_.empty() && wantPlaying_ && !finishedLocked(Clock::now());
}

bool SdlMediaPlayer::wantsSound() const {
    return isPlaying();
}

double SdlMediaPlayer::position() const {
    double mixed = -1.0;
    audio_.runIfOpen([this, &mixed] {
        std::lock_guard lock(mutex_);
        if (music_ != nullptr) mixed = Mix_GetMusicPosition(music_);
    });
    std::lock_guard lock(mutex_);
    if (openFile_.empty()) return -1.0;
    if (mixed >= 0.0) return mixed;
    return wantedPositionLocked(Clock::now());
}

void SdlMediaPlayer::deviceOpened() {
    Mix_HookMusicFinished(&SdlMediaPlayer::musicFinished);
    syncFromTask();
}

void SdlMediaPlayer::deviceClosing() {
    std::lock_guard lock(mutex_);
    if (music_ != nullptr && wantPlaying_ && !ended_) {
        // Where the mixer has got to; from here the clock carries it on.
        const double at = Mix_GetMusicPosition(music_);
        if (at >= 0.0) {
            startPosition_ = at;
            startedAt_ = Clock::now();
        }
    }
    unloadLocked();
}

}  // namespace pokopon
