#include "playback/SdlClickSound.h"

#include "playback/SdlAudio.h"
#include "playback/SoundFileCheck.h"

#include <filesystem>
#include <system_error>

namespace pokopon {

SdlClickSound::SdlClickSound(SdlAudio& audio) : audio_(audio) {}

SdlClickSound::~SdlClickSound() {
    audio_.cancelQueued(this);
    audio_.runSettled([this] {
        std::lock_guard lock(mutex_);
        release();
    });
}

void SdlClickSound::release() {
    if (chunk_ == nullptr) return;
    // Mix_FreeChunk halts the channel first if it still plays this chunk.
    Mix_FreeChunk(chunk_);
    chunk_ = nullptr;
    loaded_ = Identity{};
}

std::string SdlClickSound::playLocked(const Identity& now) {
    // The mixer's format never changes, so a chunk loaded once stays right after a reopen.
    if (chunk_ == nullptr || !(loaded_ == now)) {
        release();
        SDL_RWops* file = SDL_RWFromFile(now.path.c_str(), "rb");
        if (file == nullptr) return "cannot open " + now.path + ": " + SDL_GetError();
        // Closed here, not by the mixer: SDL_mixer 2.6 leaves a stream open when it cannot
        // tell the file's format, so each press on a broken key.wav would leak one.
        Mix_Chunk* chunk = Mix_LoadWAV_RW(file, 0);
        const std::string why = chunk == nullptr ? Mix_GetError() : "";
        SDL_RWclose(file);
        if (chunk == nullptr) return "cannot open " + now.path + ": " + why;
        if (chunk->alen == 0) {
            Mix_FreeChunk(chunk);
            return "no sound in file: " + now.path;
        }
        chunk_ = chunk;
        loaded_ = now;
    }
    if (Mix_PlayChannel(SdlAudio::kClickChannel, chunk_, 0) < 0) {
        return "cannot play " + now.path + ": " + Mix_GetError();
    }
    return {};
}

void SdlClickSound::play(const std::string& path) {
    stop();
    requireSoundFile(path);

    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path file(path);

    Identity now;
    now.path = path;
    now.size = fs::file_size(file, ec);
    if (ec) throw MediaError("cannot read " + path + ": " + ec.message());
    const auto modified = fs::last_write_time(file, ec);
    if (ec) throw MediaError("cannot read " + path + ": " + ec.message());
    now.modified = static_cast<std::int64_t>(modified.time_since_epoch().count());

    // With the device there, a file SDL cannot load is refused at once; while it opens, the
    // click plays once it is open, and a failure then can only be logged.
    std::string error;
    const bool playedNow = audio_.runIfOpen([this, &now, &error] {
        std::lock_guard lock(mutex_);
        error = playLocked(now);
    });
    if (!playedNow) {
        audio_.run(this, [this, now] {
            std::string late;
            {
                std::lock_guard lock(mutex_);
                late = playLocked(now);
            }
            // Written after the click's lock is let go: a slow log never holds up a key.
            if (!late.empty()) audio_.log().line(late);
        });
        return;
    }
    if (!error.empty()) throw MediaError(error);
}

void SdlClickSound::stop() {
    audio_.run(
        this, [] { Mix_HaltChannel(SdlAudio::kClickChannel); }, false);
}

bool SdlClickSound::isPlaying() const {
    // Paused channels count as playing to SDL_mixer; nothing here pauses the click channel.
    bool playing = false;
    audio_.runIfOpen([this, &playing] {
        std::lock_guard lock(mutex_);
        playing = chunk_ != nullptr && Mix_Playing(SdlAudio::kClickChannel) != 0;
    });
    return playing;
}

}  // namespace pokopon
