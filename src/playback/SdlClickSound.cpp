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
// The sound server takes a few seconds of sound ahead on a stream by default; a longer
// "click" is mixed like any other sound.
constexpr std::size_t kMostInstantBytes = 512 * 1024;

// Decodes a click file's bytes; returns why it cannot be played, or "".
std::string decode(const std::string& path, const std::string& bytes,
                   std::shared_ptr<SdlChunk>& sound) {
    std::string why;
    sound = SdlChunk::fromWav(bytes, why);
    if (sound) return {};
    return why.empty() ? "no sound in file: " + path : "cannot open " + path + ": " + why;
}

}  // namespace

SdlClickSound::SdlClickSound(SdlAudio& audio) : audio_(audio) {}

SdlClickSound::~SdlClickSound() {
    if (const std::shared_ptr<InstantStream> instant =
            audio_.instantStream(SdlAudio::Instant::Click))
        instant->stop();
    audio_.cancelQueued(this);
    audio_.runSettled([this] {
        if (audio_.mixerOpen()) Mix_HaltChannel(SdlAudio::kClickChannel);
        sounding_.reset();
    });
}

void SdlClickSound::prepare(const std::string& path) {
    Identity now;
    std::shared_ptr<SdlChunk> sound;
    try {
        InputFile file = openSoundFile(path);
        now.path = path;
        now.stamp = fileStampKey(path, file);
        auto content = file.readToEnd(kMostClickBytes);
        if (!content || !decode(path, *content, sound).empty()) return;
    } catch (const MediaError&) {
        return;
    }
    std::lock_guard lock(mutex_);
    loaded_ = std::move(now);
    sound_ = std::move(sound);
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
    return sound_ != nullptr && loaded_ == now;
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

    std::shared_ptr<SdlChunk> sound;
    {
        std::lock_guard lock(mutex_);
        if (loaded_ == now) sound = sound_;
    }
    // Read and decoded only when the file changed, from the descriptor that was checked; an
    // unchanged click costs an open and no read.
    if (!sound) {
        auto content = file->readToEnd(kMostClickBytes);
        if (!content) {
            stop();
            throw MediaError("cannot read " + path + ": " + fileErrorText(errno));
        }
        const std::string error = decode(path, *content, sound);
        if (!error.empty()) {
            stop();  // a refused file silences the click channel
            throw MediaError(error);
        }
        std::lock_guard lock(mutex_);
        loaded_ = now;
        sound_ = sound;
    }

    // Straight to the click's own stream where there is one: heard at once, and the press
    // hands nothing to the engine's thread.
    if (playInstantly(*sound)) return;

    // Playing from the moment it is asked for; starting on the click channel cuts off what
    // it played. Once the device is open (after a quiet spell the press opens it), the
    // click's own stream may be there after all.
    auto ticket = audio_.clickPlays().ask();
    audio_.run(this, [this, path, sound = std::move(sound), ticket = std::move(ticket)] {
        if (playInstantly(*sound)) return;  // the ticket, dropped, ends its play
        if (ticket->start(sound->chunk())) {
            sounding_ = sound;  // the one before is let go only now that it is cut off
        } else {
            audio_.log().line("cannot play " + path + ": " + Mix_GetError());
        }
    });
}

bool SdlClickSound::playInstantly(const SdlChunk& sound) {
    const std::shared_ptr<InstantStream> instant = audio_.instantStream(SdlAudio::Instant::Click);
    if (!instant || sound.bytes().size() > kMostInstantBytes || !instant->play(sound.bytes())) {
        return false;
    }
    audio_.noteInstantSound(sound.bytes().size());
    // A click still on the mixing channel (from before the stream was there) is cut off, as
    // a new press cuts off the click before it.
    if (audio_.clickPlays().pending()) haltMixedClick();
    return true;
}

void SdlClickSound::haltMixedClick() {
    audio_.clickPlays().silence();
    audio_.run(
        this, [] { Mix_HaltChannel(SdlAudio::kClickChannel); }, false);
}

void SdlClickSound::stop() {
    if (const std::shared_ptr<InstantStream> instant =
            audio_.instantStream(SdlAudio::Instant::Click))
        instant->stop();
    haltMixedClick();
}

bool SdlClickSound::isPlaying() const {
    if (const std::shared_ptr<InstantStream> instant =
            audio_.instantStream(SdlAudio::Instant::Click);
        instant && instant->isPlaying()) {
        return true;
    }
    return audio_.clickPlays().pending() && !audio_.isWithoutDevice();
}

}  // namespace pokopon
