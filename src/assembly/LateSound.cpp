#include "assembly/LateSound.h"

#include <utility>

namespace pokopon {

LateSound::LateSound(const FolderScan& diskFolders)
    : windowThread_(std::this_thread::get_id()), folders_(diskFolders) {}

LateSound::~LateSound() { giveUp(); }

void LateSound::whenNeeded(std::function<void()> need) { need_ = std::move(need); }

void LateSound::attach(SoundParts& parts) {
    // attached() looks at the speech pointer, which is stored last below, so once it is true the
    // other pointers and the measuring scan are already set.
    if (attached()) return;
    media_.to = &parts.media();
    click_.to = &parts.click();
    beeper_.to = &parts.beeper();
    folders_.measuring.emplace(folders_.disk, parts.measurer());
    if (!folders_.waiting.empty()) parts.measurer().measureTracks(std::exchange(folders_.waiting, {}));
    {
        // The pointer is atomic, yet it is stored under the mutex: otherwise a thread that had
        // just found it null but was not yet asleep would miss the notification and sleep on.
        std::lock_guard lock(speech_.mutex);
        speech_.to.store(&parts.speechOutput(), std::memory_order_release);
    }
    speech_.arrived.notify_all();
}

void LateSound::giveUp() {
    {
        std::lock_guard lock(speech_.mutex);
        speech_.givenUp = true;
    }
    speech_.arrived.notify_all();
}

// The function is emptied before it runs, so if it returns without attaching, later calls do not
// ask again and find their pointers still null.
void LateSound::need() {
    // Asked for once at a time: a box shown while the module is awaited may run the event
    // loop, and with it another call.
    if (!attached() && need_) std::exchange(need_, {})();
}

SpeechOutput* LateSound::Speech::waitForOutput() {
    if (auto* out = to.load(std::memory_order_acquire)) return out;
    // This thread must not sleep here: attach() runs on it, so the wait would never end.
    if (std::this_thread::get_id() == late.windowThread_) {
        late.need();
        return to.load(std::memory_order_acquire);
    }
    std::unique_lock lock(mutex);
    // A counter rather than a flag, so that a stop ends only the waits begun before it. A wait
    // that noted 2 gives up when stop() makes it 3; one begun afterwards notes 3 and keeps
    // waiting.
    const std::uint64_t stopsBefore = stops;
    arrived.wait(lock, [&] { return to.load(std::memory_order_relaxed) || givenUp || stops != stopsBefore; });
    // Checked before the pointer: words stopped while waiting stay dropped even if the output
    // arrived before this thread woke.
    if (givenUp || stops != stopsBefore) return nullptr;
    return to.load(std::memory_order_relaxed);
}

void LateSound::Speech::play(std::vector<std::int16_t> samples, int sampleRate) {
    if (auto* out = waitForOutput()) out->play(std::move(samples), sampleRate);
}
void LateSound::Speech::playFirstPart(std::vector<std::int16_t> samples, int sampleRate) {
    if (auto* out = waitForOutput()) out->playFirstPart(std::move(samples), sampleRate);
}
void LateSound::Speech::stop() {
    if (auto* out = to.load(std::memory_order_acquire)) {
        out->stop();
        return;
    }
    // Nothing sounds yet: what still waits for the module is not to be heard.
    {
        std::lock_guard lock(mutex);
        ++stops;
    }
    arrived.notify_all();
}
std::optional<std::chrono::nanoseconds> LateSound::Speech::firstPartLeft() const {
    if (auto* out = to.load(std::memory_order_acquire)) return out->firstPartLeft();
    return std::chrono::nanoseconds::zero();
}

// Can still return null when asking did not attach the sound, so callers check it.
MediaPlayer* LateSound::Media::needed() {
    late.need();
    return to;
}
void LateSound::Media::setFileName(const std::string& path) {
    if (auto* m = needed()) m->setFileName(path);
}
void LateSound::Media::open() {
    if (auto* m = needed()) m->open();
}
void LateSound::Media::play() {
    if (auto* m = needed()) m->play();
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
    late.need();
    if (to) to->play(path);
}
void LateSound::Click::stop() {
    if (to) to->stop();
}
bool LateSound::Click::isPlaying() const {
    return to && to->isPlaying();
}

void LateSound::Beep::beep() {
    late.need();
    if (to) to->beep();
}

bool LateSound::Folders::isDirectory(const std::string& path) const {
    return disk.isDirectory(path);
}
int LateSound::Folders::scanTracks(const std::string& folder, TrackNames& names) const {
    if (measuring) return measuring->scanTracks(folder, names);
    const int count = disk.scanTracks(folder, names);
    // As the measuring scan does once it is there: a folder without tracks leaves the
    // waiting ones.
    if (count > 0) waiting = MeasuringFolderScan::trackPaths(folder, names, count);
    return count;
}

}  // namespace pokopon
