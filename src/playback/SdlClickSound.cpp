#include "playback/SdlClickSound.h"

#include "base/StoreKeys.h"
#include "playback/SdlAudio.h"
#include "playback/SoundFileCheck.h"

#include <cerrno>
#include <optional>
#include <utility>

namespace pokopon {

namespace {

// A key click is a fraction of a second; anything far larger is no click to hold in memory.
constexpr std::size_t kMostClickBytes = 16 * 1024 * 1024;

}  // namespace

SdlClickSound::SdlClickSound(SdlAudio& audio) : audio_(audio) {
    audio_.addListener(this);
}

SdlClickSound::~SdlClickSound() {
    audio_.removeListener(this);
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

std::string SdlClickSound::loadLocked(const Identity& now,
                                      const std::shared_ptr<const std::string>& bytes) {
    // The mixer's format never changes, so a chunk loaded once stays right after a reopen.
    if (chunk_ != nullptr && loaded_ == now) return {};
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
    return {};
}

std::string SdlClickSound::playLocked(const Identity& now,
                                      const std::shared_ptr<const std::string>& bytes) {
    std::string error = loadLocked(now, bytes);
    // Starting on the click channel cuts off what it played; a refused file silences it.
    if (error.empty() && Mix_PlayChannel(SdlAudio::kClickChannel, chunk_, 0) < 0) {
        error = "cannot play " + now.path + ": " + Mix_GetError();
    }
    if (!error.empty()) Mix_HaltChannel(SdlAudio::kClickChannel);
    return error;
}

void SdlClickSound::deviceOpened() {
    std::lock_guard lock(mutex_);
    if (!preparedBytes_) return;
    // A file it cannot use is reported by the press that asks for it.
    loadLocked(prepared_, preparedBytes_);
    preparedBytes_.reset();
}

void SdlClickSound::prepare(const std::string& path) {
    Identity now;
    std::shared_ptr<const std::string> bytes;
    try {
        InputFile file = openSoundFile(path);
        now.path = path;
        now.stamp = fileStampKey(path, file);
        auto content = file.readToEnd(kMostClickBytes);
        if (!content) return;
        bytes = std::make_shared<const std::string>(std::move(*content));
    } catch (const MediaError&) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        prepared_ = now;
        preparedBytes_ = bytes;
    }
    // Now when open; while it opens, right after; while closed, at the next open.
    audio_.run(
        this, [this] { deviceOpened(); }, false);
}

bool SdlClickSound::isReady(const std::string& path) const {
    Identity now;
    try {
        InputFile file = openSoundFile(path);
        now.path = path;
        now.stamp = fileStampKey(path, file);
    } catch (const MediaError&) {
        return false;
    }
    std::lock_guard lock(mutex_);
    return chunk_ != nullptr && loaded_ == now;
}

void SdlClickSound::play(const std::string& path) {
    std::optional<InputFile> file;
    try {
        file.emplace(openSoundFile(path));
    } catch (const MediaError&) {
        stop();
        throw;
    }

    Identity now;
    now.path = path;
    now.stamp = fileStampKey(path, *file);

    // Read only when neither the loaded chunk nor the prepared bytes stand for the file,
    // from the descriptor that was checked; an unchanged click costs an open and no read.
    std::shared_ptr<const std::string> bytes;
    bool loaded = false;
    {
        std::lock_guard lock(mutex_);
        loaded = chunk_ != nullptr && loaded_ == now;
        if (!loaded && preparedBytes_ && prepared_ == now) bytes = preparedBytes_;
    }
    if (!loaded && !bytes) {
        auto content = file->readToEnd(kMostClickBytes);
        if (!content) {
            stop();
            throw MediaError("cannot read " + path + ": " + fileErrorText(errno));
        }
        bytes = std::make_shared<const std::string>(std::move(*content));
    }

    // With the device there, a file SDL cannot load is refused at once, and the play call
    // is the key's one call into the mixer; while it opens, the click plays once it is
    // open, and a failure then can only be logged.
    std::string error;
    const bool playedNow = audio_.runIfOpen([this, &now, &bytes, &error] {
        std::lock_guard lock(mutex_);
        error = playLocked(now, bytes);
    });
    if (!playedNow) {
        stop();  // drops a click still waiting for the open: only the latest is wanted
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
