#include "playback/SdlMediaPlayer.h"

#include "playback/Mp3Probe.h"
#include "playback/SdlAudio.h"
#include "playback/SdlMusicDucker.h"

#include <filesystem>
#include <memory>
#include <system_error>

namespace pokopon {

namespace {

struct MusicDeleter {
    void operator()(Mix_Music* m) const { Mix_FreeMusic(m); }
};

}  // namespace

SdlMediaPlayer::SdlMediaPlayer(SdlAudio& audio, SdlMusicDucker* ducker)
    : audio_(audio), ducker_(ducker) {}

SdlMediaPlayer::~SdlMediaPlayer() {
    close();
}

void SdlMediaPlayer::setFileName(const std::string& path) {
    fileName_ = path;
}

void SdlMediaPlayer::close() {
    if (music_ == nullptr) return;
    Mix_HaltMusic();
    Mix_FreeMusic(music_);
    music_ = nullptr;
}

void SdlMediaPlayer::open() {
    close();
    if (!audio_.available()) throw MediaError(audio_.error());
    if (fileName_.empty()) throw MediaError("no file name given");

    // SDL opens a folder without complaint and only fails later, with a vaguer message.
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status status = fs::status(fs::path(fileName_), ec);
    if (ec || !fs::exists(status)) throw MediaError("file not found: " + fileName_);
    if (fs::is_directory(status)) throw MediaError("is a folder, not a sound file: " + fileName_);
    if (!fs::is_regular_file(status)) throw MediaError("not a regular file: " + fileName_);

    std::unique_ptr<Mix_Music, MusicDeleter> music(Mix_LoadMUS(fileName_.c_str()));
    if (!music) {
        throw MediaError("cannot open " + fileName_ + ": " + Mix_GetError());
    }
    // SDL_mixer treats any unrecognised bytes as a tracker module, and those loaders are
    // lenient; only sampled-audio formats are real tracks for us.
    const Mix_MusicType type = Mix_GetMusicType(music.get());
    if (type != MUS_WAV && type != MUS_MP3 && type != MUS_OGG && type != MUS_FLAC &&
        type != MUS_OPUS) {
        throw MediaError("not a sound file: " + fileName_);
    }
    if (type == MUS_MP3 && !looksLikeMpegAudioFile(fileName_)) {
        throw MediaError("not an mp3 file: " + fileName_);
    }
    // Catches header-only files that load fine but hold no sound.
    const double seconds = Mix_MusicDuration(music.get());
    if (!(seconds > 0.0)) {
        throw MediaError("no sound in file: " + fileName_);
    }
    if (ducker_ != nullptr) ducker_->setDuckable(seconds >= kShortestTrackSeconds);
    music_ = music.release();
}

void SdlMediaPlayer::play() {
    if (music_ == nullptr) throw MediaError("no file is open");
    // Only our music ever plays on SDL_mixer's music stream, so "playing" means ours.
    if (Mix_PlayingMusic()) {
        if (Mix_PausedMusic()) Mix_ResumeMusic();
        return;
    }
    // Never started, or played to its end (SDL_mixer then drops it): from the top.
    if (Mix_PlayMusic(music_, 1) != 0) {
        throw MediaError("cannot play " + fileName_ + ": " + Mix_GetError());
    }
}

void SdlMediaPlayer::stop() {
    if (music_ == nullptr) throw MediaError("no file is open");
    if (Mix_PlayingMusic()) Mix_PauseMusic();
}

bool SdlMediaPlayer::isPlaying() const {
    // SDL_mixer counts paused music as playing.
    return music_ != nullptr && Mix_PlayingMusic() != 0 && Mix_PausedMusic() == 0;
}

double SdlMediaPlayer::position() const {
    return music_ != nullptr ? Mix_GetMusicPosition(music_) : -1.0;
}

}  // namespace pokopon
