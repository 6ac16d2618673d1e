#include "assembly/LateSound.h"

#include <utility>

namespace pokopon {

LateSound::LateSound(const FolderScan& diskFolders) : folders_(diskFolders) {}

void LateSound::attach(SoundParts& parts) {
    media_.to = &parts.media();
    click_.to = &parts.click();
    beeper_.to = &parts.beeper();
    folders_.measuring.emplace(folders_.disk, parts.measurer());
    speech_.to.store(&parts.speechOutput(), std::memory_order_release);
}

void LateSound::Speech::play(std::vector<std::int16_t> samples, int sampleRate) {
    if (auto* out = to.load(std::memory_order_acquire)) out->play(std::move(samples), sampleRate);
}
void LateSound::Speech::playFirstPart(std::vector<std::int16_t> samples, int sampleRate) {
    if (auto* out = to.load(std::memory_order_acquire)) {
        out->playFirstPart(std::move(samples), sampleRate);
    }
}
void LateSound::Speech::stop() {
    if (auto* out = to.load(std::memory_order_acquire)) out->stop();
}
std::optional<std::chrono::nanoseconds> LateSound::Speech::firstPartLeft() const {
    if (auto* out = to.load(std::memory_order_acquire)) return out->firstPartLeft();
    return std::chrono::nanoseconds::zero();
}

void LateSound::Media::setFileName(const std::string& path) {
    if (to) to->setFileName(path);
}
void LateSound::Media::open() {
    if (to) to->open();
}
void LateSound::Media::play() {
    if (to) to->play();
}
void LateSound::Media::stop() {
    if (to) to->stop();
}
bool LateSound::Media::isPlaying() const {
    return to && to->isPlaying();
}
void LateSound::Media::fadeOut(std::chrono::milliseconds duration) {
    if (to) to->fadeOut(duration);
}

void LateSound::Click::play(const std::string& path) {
    if (to) to->play(path);
}
void LateSound::Click::stop() {
    if (to) to->stop();
}
bool LateSound::Click::isPlaying() const {
    return to && to->isPlaying();
}

void LateSound::Beep::beep() {
    if (to) to->beep();
}

bool LateSound::Folders::isDirectory(const std::string& path) const {
    return disk.isDirectory(path);
}
int LateSound::Folders::scanTracks(const std::string& folder, TrackNames& names) const {
    return measuring ? measuring->scanTracks(folder, names) : disk.scanTracks(folder, names);
}

}  // namespace pokopon
