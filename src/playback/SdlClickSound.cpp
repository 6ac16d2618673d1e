#include "playback/SdlClickSound.h"

#include "playback/SdlAudio.h"

#include <filesystem>
#include <system_error>

namespace pokopon {

SdlClickSound::SdlClickSound(SdlAudio& audio) : audio_(audio) {}

SdlClickSound::~SdlClickSound() {
    release();
}

void SdlClickSound::release() {
    if (chunk_ == nullptr) return;
    // Mix_FreeChunk halts the channel first if it still plays this chunk.
    Mix_FreeChunk(chunk_);
    chunk_ = nullptr;
    loaded_ = Identity{};
}

void SdlClickSound::play(const std::string& path) {
    stop();
    if (!audio_.available()) throw MediaError(audio_.error());
    if (path.empty()) throw MediaError("no file name given");

    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path file(path);
    const fs::file_status status = fs::status(file, ec);
    if (ec || !fs::exists(status)) throw MediaError("file not found: " + path);
    if (fs::is_directory(status)) throw MediaError("is a folder, not a sound file: " + path);
    if (!fs::is_regular_file(status)) throw MediaError("not a regular file: " + path);

    Identity now;
    now.path = path;
    now.size = fs::file_size(file, ec);
    if (ec) throw MediaError("cannot read " + path + ": " + ec.message());
    const auto modified = fs::last_write_time(file, ec);
    if (ec) throw MediaError("cannot read " + path + ": " + ec.message());
    now.modified = static_cast<std::int64_t>(modified.time_since_epoch().count());
    if (Mix_QuerySpec(&now.frequency, &now.format, &now.channels) == 0) {
        throw MediaError(std::string("no audio device: ") + Mix_GetError());
    }

    if (chunk_ == nullptr || !(loaded_ == now)) {
        release();
        Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
        if (chunk == nullptr) throw MediaError("cannot open " + path + ": " + Mix_GetError());
        if (chunk->alen == 0) {
            Mix_FreeChunk(chunk);
            throw MediaError("no sound in file: " + path);
        }
        chunk_ = chunk;
        loaded_ = now;
    }
    if (Mix_PlayChannel(SdlAudio::kClickChannel, chunk_, 0) < 0) {
        throw MediaError("cannot play " + path + ": " + Mix_GetError());
    }
}

void SdlClickSound::stop() {
    if (!audio_.available()) return;
    Mix_HaltChannel(SdlAudio::kClickChannel);
}

bool SdlClickSound::isPlaying() const {
    // Paused channels count as playing to SDL_mixer; nothing here pauses the click channel.
    return audio_.available() && chunk_ != nullptr && Mix_Playing(SdlAudio::kClickChannel) != 0;
}

}  // namespace pokopon
