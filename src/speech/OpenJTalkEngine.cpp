/*
 * Wires the voice search, the synthesizer factory, the kept speech and the two lanes together, and
 * passes each call on to the part that answers it. initialize() has to find a voice before speak()
 * can work, as the live lane throws without one. The live lane hands what it synthesizes to the
 * preparation lane for the disk, which fixes the order of shutdown.
 */
#include "speech/OpenJTalkEngine.h"

#include <optional>
#include <utility>

#include "base/Utf8Path.h"
#include "core/Log.h"
#include "speech/DiskSpeechCache.h"
#include "speech/OpenJTalkProcess.h"
#include "speech/SpeechKeys.h"

namespace fs = std::filesystem;

namespace pokopon {

OpenJTalkEngine::OpenJTalkEngine(SpeechOutput& output, Log& log, const fs::path& executableDir)
    : OpenJTalkEngine(output, log, VoiceLocator::standard(executableDir),
                      DiskSpeechCache::standardFolder(processEnvironment())) {}

// Members are built in the order the header declares them; live_ keeps references to factory_,
// kept_ and preparation_, so it must stay below them.
OpenJTalkEngine::OpenJTalkEngine(SpeechOutput& output, Log& log, VoiceLocator locator,
                                 fs::path cacheFolder, std::unique_ptr<SynthesizerFactory> factory)
    : log_(log),
      locator_(std::move(locator)),
      factory_(factory ? std::move(factory) : std::make_unique<OpenJTalkProcessFactory>()),
      kept_(std::move(cacheFolder)),
      preparation_(*factory_, kept_, log, [this](int rate) { live_.wantLoaded(rate); }),
      live_(output, log, *factory_, kept_, preparation_) {
    // The threads start only here because the callback given to preparation_ uses live_, which is
    // built after it.
    preparation_.start();
    live_.start();
}

OpenJTalkEngine::~OpenJTalkEngine() {
    // Both lanes are told to stop before either is waited for, so they wind down side by side.
    requestStop();
    live_.join();
    // After the live lane, so that what it synthesized last reaches the disk too.
    preparation_.finish();
}

// The destructor calls this again, so asking twice must stay harmless.
void OpenJTalkEngine::requestStop() {
    live_.requestStop();
    preparation_.requestStop();
}

bool OpenJTalkEngine::initialize() {
    auto files = locator_.locate();
    if (files) {
        log_.line("speech: voice " + utf8Of(files->voice) + ", spoken by " +
                  utf8Of(files->program) + " with the dictionary in " + utf8Of(files->dictionary));
    } else {
        log_.line("speech: no voice, so nothing is spoken: " + locator_.whatIsMissing());
    }
    // Stays empty when no files were found; passing that on replaces any voice set by an earlier
    // call.
    std::optional<VoiceSetup> voice;
    if (files) voice = VoiceSetup{*files, voiceKey(*files)};
    live_.setVoice(voice);
    preparation_.setVoice(voice);
    return files.has_value();
}

void OpenJTalkEngine::speak(const std::string& text) {
    live_.speak(text);
}

void OpenJTalkEngine::prepare(const std::vector<std::string>& texts) {
    preparation_.prepare(texts);
}

bool OpenJTalkEngine::isPrepared(const std::string& text) const {
    // This picks the const overload of withMemory(), so the query gets a read-only view of the
    // memory.
    return kept_.withMemory([&](const SpeechCache& memory) { return memory.has(text); });
}

bool OpenJTalkEngine::isIdle() const {
    return preparation_.isIdle();
}

bool OpenJTalkEngine::waitUntilIdle(std::chrono::milliseconds timeout) const {
    return preparation_.waitUntilIdle(timeout);
}

}  // namespace pokopon
