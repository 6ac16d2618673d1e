#include "playback/SdlClickSound.h"

#include "base/StoreKeys.h"
#include "playback/SdlAudio.h"
#include "playback/SoundFileCheck.h"

#include <cerrno>
#include <utility>

namespace pokopon {

namespace {

// A key click is a fraction of a second; anything far larger is no click to hold in memory.
constexpr std::size_t kMostClickBytes = 16 * 1024 * 1024;

}  // namespace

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

std::string SdlClickSound::playLocked(const Identity& now,
                                      const std::shared_ptr<const std::string>& bytes) {
    // The mixer's format never changes, so a chunk loaded once stays right after a reopen.
    if (chunk_ == nullptr || !(loaded_ == now)) {
        release();
        // Another click loaded something else in the meantime: this one's bytes were not read.
        if (!bytes) return "cannot play " + now.path + ": it changed while it was loaded";
        SDL_RWops* file = SDL_RWFromConstMem(bytes->data(), static_cast<int>(bytes->size()));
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
    InputFile file = openSoundFile(path);

    Identity now;
    now.path = path;
    now.stamp = fileStampKey(path, file);

    // Read only when the loaded chunk no longer stands for the file, from the descriptor that
    // was checked; an unchanged click costs an open and no read.
    bool loaded = false;
    {
        std::lock_guard lock(mutex_);
        loaded = chunk_ != nullptr && loaded_ == now;
    }
    std::shared_ptr<const std::string> bytes;
    if (!loaded) {
        auto content = file.readToEnd(kMostClickBytes);
        if (!content) throw MediaError("cannot read " + path + ": " + fileErrorText(errno));
        bytes = std::make_shared<const std::string>(std::move(*content));
    }

    // With the device there, a file SDL cannot load is refused at once; while it opens, the
    // click plays once it is open, and a failure then can only be logged.
    std::string error;
    const bool playedNow = audio_.runIfOpen([this, &now, &bytes, &error] {
        std::lock_guard lock(mutex_);
        error = playLocked(now, bytes);
    });
    if (!playedNow) {
        audio_.run(this, [this, now, bytes] {
            std::string late;
            {
                std::lock_guard lock(mutex_);
                late = playLocked(now, bytes);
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
