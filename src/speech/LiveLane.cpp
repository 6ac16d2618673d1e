#include "speech/LiveLane.h"

#include <utility>

#include "base/ThreadName.h"
#include "core/SpeechEngine.h"
#include "core/SpeechOutput.h"
#include "speech/PreparationLane.h"
#include "speech/SpeechKeys.h"
#include "speech/SpeechLog.h"
#include "speech/UtterancePlan.h"
#include "speech/UtteranceSynthesis.h"

namespace pokopon {

namespace {

// The rest of an utterance replaces its number this long before the output has played the
// number's audio to its end, which only ever cuts into the pause (a mixed buffer or two).
constexpr auto kLeadOverlap = std::chrono::milliseconds(30);
// While the number has not begun to sound, the output is asked again this often.
constexpr auto kStartLook = std::chrono::milliseconds(10);
// A number that has not begun to sound by then never will (no device to take it): the rest
// goes on as it would after it.
constexpr auto kStartPatience = std::chrono::seconds(2);

}  // namespace

// One live utterance's synthesis: its cancellation, its number clips, the loaded
// synthesizer, and the number heard ahead of the rest.
class LiveLane::Host final : public SynthesisHost {
  public:
    Host(LiveLane& lane, std::uint64_t generation, const VoiceSetup& voice,
         LoadedSynthesizer& loaded, Lead& lead)
        : lane_(lane), generation_(generation), voice_(voice), loaded_(loaded), lead_(lead) {}

    bool enlist(Synthesizer& synthesizer) override {
        return lane_.work_.enlist(generation_, synthesizer);
    }
    void withdraw(Synthesizer& synthesizer) override { lane_.work_.withdraw(synthesizer); }
    bool cancelled() override { return lane_.work_.cancelled(generation_); }
    std::optional<PcmAudio> keptNumber(const LeadingNumber& number) override {
        return lane_.kept_.number(number, voice_.key);
    }
    void keepNumber(const LeadingNumber& number, const PcmAudio& audio) override {
        lane_.kept_.keepNumber(number, audio);
        lane_.background_.storeLater(numberKey(voice_.key, number),
                                     std::make_shared<const PcmAudio>(audio));
    }
    std::unique_ptr<Synthesizer> takeLoaded(int rate) override {
        return loaded_.take(rate, voice_.files);
    }
    void loadedTaken(int rate) override { loaded_.keep(rate, voice_.files); }
    bool numberReady(const PcmAudio& start) override {
        if (!lane_.play(start.samples, start.sampleRate, generation_, true)) return false;
        lead_.samples = start.samples.size();
        lead_.startBy = Clock::now() + kStartPatience;
        return true;
    }

  private:
    LiveLane& lane_;
    const std::uint64_t generation_;
    const VoiceSetup& voice_;
    LoadedSynthesizer& loaded_;
    Lead& lead_;
};

LiveLane::LiveLane(SpeechOutput& output, Log& log, SynthesizerFactory& factory, KeptSpeech& kept,
                   PreparationLane& background)
    : output_(output), log_(log), factory_(factory), kept_(kept), background_(background) {}

LiveLane::~LiveLane() {
    requestStop();
    join();
}

void LiveLane::start() {
    thread_ = std::jthread([this] {
        setThreadName("pokopon-live");
        run();
    });
}

void LiveLane::requestStop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_.stop();
    wake_.notify_all();
}

void LiveLane::join() {
    if (thread_.joinable()) thread_.join();
}

void LiveLane::setVoice(std::optional<VoiceSetup> voice) {
    {
        std::lock_guard lock(mutex_);
        voice_ = std::move(voice);
    }
    wake_.notify_one();
}

void LiveLane::speak(const std::string& text) {
    std::lock_guard lock(mutex_);
    if (!voice_) throw SpeechError("speech is not available: Open JTalk or its voice is missing");
    const std::uint64_t generation = work_.renew();
    // Only the lane's thread touches the output: stopping the speech channel waits for SDL's
    // audio lock, and converting even prepared audio for the device takes milliseconds that
    // the user-interface thread should not spend.
    request_ = Request{generation, text,
                       kept_.withMemory([&](SpeechCache& memory) { return memory.find(text); })};
    wake_.notify_one();
}

void LiveLane::wantLoaded(int rate) {
    {
        std::lock_guard lock(mutex_);
        loadRate_ = rate;
        loadWanted_ = true;
    }
    wake_.notify_one();
}

bool LiveLane::play(const std::vector<std::int16_t>& samples, int sampleRate,
                    std::uint64_t generation, bool firstPart) {
    if (work_.cancelled(generation)) return false;
    // Played outside the lock so that speak() never waits for the conversion.
    if (firstPart) {
        output_.playFirstPart(samples, sampleRate);
    } else {
        output_.play(samples, sampleRate);
    }
    // A newer speak() came while this was being handed over: it must not be heard.
    if (!work_.cancelled(generation)) return true;
    output_.stop();
    return false;
}

std::optional<PcmAudio> LiveLane::render(const Request& request, const VoiceSetup& voice,
                                         LoadedSynthesizer& loaded, Lead& lead) {
    Host host(*this, request.generation, voice, loaded, lead);
    std::string failure;
    auto audio = synthesizeUtterance(request.text, voice.files, factory_, host, failure);
    // A cancelled utterance is no failure: its processes were killed on purpose.
    if (audio && !failure.empty()) logFailedSynthesis(log_, request.text, failure);
    return audio;
}

void LiveLane::speakNow(const Request& request, const VoiceSetup& voice, LoadedSynthesizer& loaded,
                        std::unique_lock<std::mutex>& lock) {
    KeptSpeech::Audio shared = request.ready;
    Lead lead;
    if (!shared) {
        lock.unlock();
        const std::string key = utteranceKey(voice.key, request.text);
        if (auto stored = kept_.disk().load(key)) {
            shared = std::make_shared<const PcmAudio>(std::move(*stored));
        } else {
            output_.stop();  // cut off what is speaking while the new text is synthesized
            auto audio = render(request, voice, loaded, lead);
            if (audio && !audio->samples.empty()) {
                shared = std::make_shared<const PcmAudio>(std::move(*audio));
                background_.storeLater(key, shared);
            }
        }
        lock.lock();
    }
    if (!shared || stopping_) return;
    // Kept first: the same text asked for again while this one is being handed over must
    // find it.
    kept_.withMemory([&](SpeechCache& memory) { memory.keepSpoken(request.text, shared); });
    if (lead.samples > 0) waitForLead(lead, request.generation, lock);
    if (stopping_ || lead.samples >= shared->samples.size()) return;
    const std::vector<std::int16_t> rest(
        shared->samples.begin() + static_cast<std::ptrdiff_t>(lead.samples), shared->samples.end());
    lock.unlock();
    play(rest, shared->sampleRate, request.generation);
    lock.lock();
}

void LiveLane::waitForLead(const Lead& lead, std::uint64_t generation,
                           std::unique_lock<std::mutex>& lock) {
    // The number is sounding, or about to: the rest follows when the output has played it,
    // by the output's own clock (it may have begun late, after the device opened), unless a
    // newer utterance comes first.
    const auto interrupted = [&] { return stopping_ || work_.cancelled(generation); };
    while (!interrupted()) {
        // The output is never asked under the lane's lock.
        lock.unlock();
        const auto left = output_.firstPartLeft();
        lock.lock();
        if (interrupted()) return;
        if (left && *left <= kLeadOverlap) return;
        if (!left && Clock::now() >= lead.startBy) return;
        const auto wait = left ? std::chrono::duration_cast<Clock::duration>(*left - kLeadOverlap)
                               : std::chrono::duration_cast<Clock::duration>(kStartLook);
        wake_.wait_for(lock, wait, interrupted);
    }
}

void LiveLane::run() {
    // A local of this thread: nothing else can touch it.
    LoadedSynthesizer loaded(factory_);
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [&] { return stopping_ || request_ || loadWanted_; });
        if (stopping_) break;
        loadWanted_ = false;
        if (!voice_) {
            request_.reset();
            continue;
        }
        const VoiceSetup voice = *voice_;
        if (!request_) {
            const int rate = loadRate_;
            lock.unlock();
            loaded.keep(rate, voice.files);
            lock.lock();
            continue;
        }
        const Request request = std::move(*request_);
        request_.reset();
        // The next utterance most likely reads at the same rate: the synthesizer loaded
        // after this one is for it.
        for (const auto& piece : planUtterance(request.text)) {
            if (piece.text.empty()) continue;
            loadRate_ = piece.rate;
            break;
        }
        speakNow(request, voice, loaded, lock);
        // A newer utterance goes first; loading can wait.
        if (!request_) loadWanted_ = true;
    }
}

}  // namespace pokopon
