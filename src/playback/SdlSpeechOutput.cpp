#include "playback/SdlSpeechOutput.h"

#include "playback/SdlAudio.h"

namespace pokopon {

SdlSpeechOutput::SdlSpeechOutput(SdlAudio& audio) : audio_(audio) {}

SdlSpeechOutput::~SdlSpeechOutput() {
    stop();
}

void SdlSpeechOutput::play(std::vector<std::int16_t> samples, int sampleRate) {
    if (!audio_.available()) return;
    // Converting can take a moment for long sentences; keep it outside the lock.
    auto chunk = SdlChunk::fromMono16(audio_, samples, sampleRate);
    std::lock_guard lock(mutex_);
    Mix_HaltChannel(SdlAudio::kSpeechChannel);
    current_ = std::move(chunk);  // the old chunk is freed only now that it is halted
    if (current_) Mix_PlayChannel(SdlAudio::kSpeechChannel, current_->get(), 0);
}

void SdlSpeechOutput::stop() {
    if (!audio_.available()) return;
    std::lock_guard lock(mutex_);
    Mix_HaltChannel(SdlAudio::kSpeechChannel);
    current_.reset();
}

bool SdlSpeechOutput::isSpeaking() const {
    if (!audio_.available()) return false;
    std::lock_guard lock(mutex_);
    return current_ != nullptr && Mix_Playing(SdlAudio::kSpeechChannel) != 0;
}

}  // namespace pokopon
