#include "speech/OpenJTalkEngine.h"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "core/Log.h"
#include "core/SpeechOutput.h"
#include "speech/Markup.h"
#include "speech/OpenJTalkProcess.h"
#include "speech/SpeechAudio.h"
#include "speech/SpeechKeys.h"
#include "speech/SpeechLevel.h"
#include "speech/UtteranceSynthesis.h"

namespace fs = std::filesystem;

namespace pokopon {

namespace {

// The rest of an utterance replaces its number this long before the number's audio ends,
// which only ever cuts into the pause: the mixer may start the number a buffer late.
constexpr auto kLeadOverlap = std::chrono::milliseconds(30);

fs::path tempFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
        std::error_code ec;
        if (fs::is_directory(runtime, ec) && ::access(runtime, W_OK) == 0) return runtime;
    }
    return "/tmp";
}

// A log line is one line, whatever the text holds.
std::string oneLine(std::string text) {
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    }
    return text;
}

}  // namespace

OpenJTalkEngine::OpenJTalkEngine(SpeechOutput& output, Log& log, const fs::path& executableDir)
    : OpenJTalkEngine(output, log, VoiceLocator::standard(executableDir),
                      DiskSpeechCache::standardFolder(processEnvironment())) {}

OpenJTalkEngine::OpenJTalkEngine(SpeechOutput& output, Log& log, VoiceLocator locator,
                                 fs::path cacheFolder)
    : output_(output), log_(log), locator_(std::move(locator)), disk_(std::move(cacheFolder)) {
    liveThread_ = std::thread([this] { liveLoop(); });
    prepareThread_ = std::thread([this] { prepareLoop(); });
}

OpenJTalkEngine::~OpenJTalkEngine() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (pid_t pid : liveChildren_) ::kill(pid, SIGKILL);
        for (pid_t pid : prepareChildren_) ::kill(pid, SIGKILL);
    }
    liveWake_.notify_all();
    prepareWake_.notify_all();
    liveThread_.join();
    prepareThread_.join();
}

bool OpenJTalkEngine::initialize() {
    auto files = locator_.locate();
    if (files) {
        log_.line("speech: voice " + files->voice.string() + ", spoken by " +
                  files->program.string() + " with the dictionary in " +
                  files->dictionary.string());
    } else {
        log_.line("speech: no voice, so nothing is spoken: " + locator_.whatIsMissing());
    }
    std::optional<Setup> setup;
    if (files) setup = Setup{*files, tempFolder(), voiceKey(*files)};
    {
        std::lock_guard lock(mutex_);
        setup_ = std::move(setup);
    }
    liveWake_.notify_one();
    prepareWake_.notify_one();
    return files.has_value();
}

void OpenJTalkEngine::speak(const std::string& text) {
    std::lock_guard lock(mutex_);
    if (!setup_) throw SpeechError("speech is not available: Open JTalk or its voice is missing");
    ++generation_;
    for (pid_t pid : liveChildren_) ::kill(pid, SIGKILL);
    // Only the worker touches the output: stopping the speech channel waits for SDL's audio
    // lock, and converting even prepared audio for the device takes milliseconds that the
    // user-interface thread should not spend.
    request_ = Request{generation_, text, cache_.find(text)};
    liveWake_.notify_one();
}

void OpenJTalkEngine::prepare(const std::vector<std::string>& texts) {
    {
        std::lock_guard lock(mutex_);
        plan_.reset(
            cache_.setWanted(texts),
            [&](const std::string& text) { return cache_.isPrepared(text); },
            [&](const LeadingNumber& number) { return cache_.hasNumber(number); });
        if (preparing_ && !cache_.isWanted(*preparing_)) {
            ++prepareGeneration_;
            for (pid_t pid : prepareChildren_) ::kill(pid, SIGKILL);
        }
    }
    prepareWake_.notify_one();
}

bool OpenJTalkEngine::isPrepared(const std::string& text) const {
    std::lock_guard lock(mutex_);
    return cache_.has(text);
}

bool OpenJTalkEngine::isIdle() const {
    std::lock_guard lock(mutex_);
    return !backgroundBusy_ && diskWrites_.empty() && (!setup_ || plan_.empty());
}

bool OpenJTalkEngine::cancelledLocked(Lane lane, std::uint64_t token) const {
    if (stopping_) return true;
    return lane == Lane::Live ? generation_ != token : prepareGeneration_ != token;
}

bool OpenJTalkEngine::cancelled(Lane lane, std::uint64_t token) const {
    std::lock_guard lock(mutex_);
    return cancelledLocked(lane, token);
}

bool OpenJTalkEngine::enlist(Lane lane, std::uint64_t token, pid_t pid) {
    std::lock_guard lock(mutex_);
    if (cancelledLocked(lane, token)) return false;
    (lane == Lane::Live ? liveChildren_ : prepareChildren_).push_back(pid);
    return true;
}

void OpenJTalkEngine::withdraw(Lane lane, pid_t pid) {
    std::lock_guard lock(mutex_);
    auto& children = lane == Lane::Live ? liveChildren_ : prepareChildren_;
    children.erase(std::remove(children.begin(), children.end(), pid), children.end());
}

void OpenJTalkEngine::logFailure(const std::string& text, const std::string& cause) {
    log_.line("speech: could not synthesize \"" + oneLine(text) + "\": " + oneLine(cause));
}

void OpenJTalkEngine::keepWarm(int rate, const OpenJTalkFiles& files, const fs::path& tempDir) {
    if (warm_ && (warm_->rate() != rate || warm_->files() != files || warm_->hasExited())) {
        warm_.reset();
    }
    if (!warm_) warm_ = OpenJTalkProcess::start(files, rate, tempDir);
}

// One utterance's synthesis on behalf of a lane: its cancellation, its number clips and, for
// live speech, the loaded process and the number heard ahead of the rest.
class OpenJTalkEngine::LaneHost final : public SynthesisHost {
  public:
    LaneHost(OpenJTalkEngine& engine, Lane lane, std::uint64_t token, const Setup& setup,
             Lead* lead)
        : engine_(engine), lane_(lane), token_(token), setup_(setup), lead_(lead) {}

    bool enlist(pid_t pid) override { return engine_.enlist(lane_, token_, pid); }
    void withdraw(pid_t pid) override { engine_.withdraw(lane_, pid); }
    bool cancelled() override { return engine_.cancelled(lane_, token_); }
    std::optional<PcmAudio> keptNumber(const LeadingNumber& number) override {
        return engine_.keptNumber(number, setup_);
    }
    void keepNumber(const LeadingNumber& number, const PcmAudio& audio) override {
        engine_.keepNumber(number, audio, numberKey(setup_.voiceKey, number));
    }

    void starting(int rate) override {
        if (lane_ == Lane::Live) return;
        std::lock_guard lock(engine_.mutex_);
        engine_.wantLoadedLocked(rate);
    }
    std::unique_ptr<OpenJTalkProcess> takeLoaded(int rate) override {
        auto& warm = engine_.warm_;  // owned by the live thread, which is this one
        if (lane_ != Lane::Live || !warm || warm->rate() != rate || warm->files() != setup_.files ||
            warm->hasExited()) {
            return nullptr;
        }
        return std::move(warm);
    }
    void loadedTaken(int rate) override { engine_.keepWarm(rate, setup_.files, setup_.tempDir); }
    bool numberReady(const PcmAudio& start) override {
        if (!lead_) return true;
        if (!engine_.playLive(start.samples, start.sampleRate, token_, true)) return false;
        lead_->samples = start.samples.size();
        lead_->endsAt = Clock::now() +
                        std::chrono::microseconds(static_cast<std::int64_t>(start.samples.size()) *
                                                  1'000'000 / start.sampleRate);
        return true;
    }

  private:
    OpenJTalkEngine& engine_;
    const Lane lane_;
    const std::uint64_t token_;
    const Setup& setup_;
    Lead* const lead_;
};

std::optional<PcmAudio> OpenJTalkEngine::render(const std::string& text, Lane lane,
                                                std::uint64_t token, const Setup& setup,
                                                Lead* lead) {
    LaneHost host(*this, lane, token, setup, lead);
    std::string failure;
    auto audio = synthesizeUtterance(text, setup.files, setup.tempDir, host, failure);
    // A cancelled utterance is no failure: its processes were killed on purpose.
    if (audio && !failure.empty()) logFailure(text, failure);
    return audio;
}

std::optional<PcmAudio> OpenJTalkEngine::keptNumber(const LeadingNumber& number,
                                                    const Setup& setup) {
    {
        std::lock_guard lock(mutex_);
        if (auto kept = cache_.number(number)) return *kept;
    }
    auto stored = disk_.load(numberKey(setup.voiceKey, number));
    if (stored) keepNumber(number, *stored);
    return stored;
}

void OpenJTalkEngine::keepNumber(const LeadingNumber& number, const PcmAudio& audio,
                                 const std::string& diskKey) {
    std::lock_guard lock(mutex_);
    cache_.keepNumber(number, audio);
    if (!diskKey.empty()) storeLaterLocked(diskKey, std::make_shared<const PcmAudio>(audio));
}

void OpenJTalkEngine::storeLaterLocked(const std::string& key, const Audio& audio) {
    if (disk_.folder().empty()) return;
    diskWrites_.emplace_back(key, audio);
    prepareWake_.notify_one();
}

void OpenJTalkEngine::wantLoadedLocked(int rate) {
    warmRate_ = rate;
    warmRequested_ = true;
    liveWake_.notify_one();
}

void OpenJTalkEngine::prepareNumber(const LeadingNumber& number, std::uint64_t token,
                                    const Setup& setup, bool atTheSetsSpeed) {
    if (keptNumber(number, setup)) return;
    if (atTheSetsSpeed) {
        std::lock_guard lock(mutex_);
        wantLoadedLocked(number.rate);
    }
    std::string whyNot;
    auto process = OpenJTalkProcess::start(setup.files, number.rate, setup.tempDir, &whyNot);
    if (!process) {
        logFailure(number.digits, whyNot);
        return;
    }
    if (!enlist(Lane::Prepare, token, process->pid())) return;
    process->send(number.digits);
    process->waitUntilExited();
    withdraw(Lane::Prepare, process->pid());
    auto audio = process->finish();
    if (cancelled(Lane::Prepare, token)) return;
    if (!audio) {
        logFailure(number.digits, process->error());
        return;
    }
    SpeechLevel::level(*audio);
    trimSilence(*audio);
    keepNumber(number, *audio, numberKey(setup.voiceKey, number));
}

bool OpenJTalkEngine::playLive(const std::vector<std::int16_t>& samples, int sampleRate,
                               std::uint64_t token, bool firstPart) {
    if (cancelled(Lane::Live, token)) return false;
    // Played outside the lock so that speak() never waits for the conversion.
    if (firstPart) {
        output_.playFirstPart(samples, sampleRate);
    } else {
        output_.play(samples, sampleRate);
    }
    // A newer speak() came while this was being handed over: it must not be heard.
    if (!cancelled(Lane::Live, token)) return true;
    output_.stop();
    return false;
}

void OpenJTalkEngine::liveLoop() {
    std::unique_lock lock(mutex_);
    while (true) {
        liveWake_.wait(lock, [&] { return stopping_ || request_ || warmRequested_; });
        if (stopping_) break;
        warmRequested_ = false;
        if (!setup_) {
            request_.reset();
            continue;
        }
        const Setup setup = *setup_;
        if (!request_) {
            const int rate = warmRate_;
            lock.unlock();
            keepWarm(rate, setup.files, setup.tempDir);
            lock.lock();
            continue;
        }
        const Request request = std::move(*request_);
        request_.reset();
        // The next utterance most likely reads at the same rate: the process loaded after
        // this one is for it.
        for (const auto& piece : planUtterance(request.text)) {
            if (piece.text.empty()) continue;
            warmRate_ = piece.rate;
            break;
        }
        Audio shared = request.ready;
        Lead lead;
        if (!shared) {
            lock.unlock();
            const std::string key = utteranceKey(setup.voiceKey, request.text);
            auto stored = disk_.load(key);
            std::optional<PcmAudio> audio;
            if (!stored) {
                output_.stop();  // cut off what is speaking while the new text is synthesized
                audio = render(request.text, Lane::Live, request.generation, setup, &lead);
            }
            lock.lock();
            if (stored) {
                shared = std::make_shared<const PcmAudio>(std::move(*stored));
            } else if (audio && !audio->samples.empty()) {
                shared = std::make_shared<const PcmAudio>(std::move(*audio));
                storeLaterLocked(key, shared);
            }
        }
        if (shared && !stopping_) {
            // Kept first: the same text asked for again while this one is being handed over
            // must find it.
            cache_.keepSpoken(request.text, shared);
            if (lead.samples > 0) {
                // The number is sounding: the rest follows when it is over, unless a newer
                // utterance comes first.
                liveWake_.wait_until(lock, lead.endsAt - kLeadOverlap, [&] {
                    return stopping_ || generation_ != request.generation;
                });
            }
            if (!stopping_ && lead.samples < shared->samples.size()) {
                const std::vector<std::int16_t> rest(
                    shared->samples.begin() + static_cast<std::ptrdiff_t>(lead.samples),
                    shared->samples.end());
                lock.unlock();
                playLive(rest, shared->sampleRate, request.generation);
                lock.lock();
            }
        }
        // A newer utterance goes first; the warm process can wait.
        if (!request_) warmRequested_ = true;
    }
    lock.unlock();
    warm_.reset();
}

std::optional<PcmAudio> OpenJTalkEngine::loadOrRender(const std::string& text, std::uint64_t token,
                                                      const Setup& setup, bool& fromDisk) {
    auto stored = disk_.load(utteranceKey(setup.voiceKey, text));
    fromDisk = stored.has_value();
    if (stored) return stored;
    return render(text, Lane::Prepare, token, setup);
}

void OpenJTalkEngine::prepareLoop() {
    // Preparation yields to live speech; the processes started from here inherit this.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
    std::unique_lock lock(mutex_);
    auto work = [&](auto&& task) {
        backgroundBusy_ = true;
        lock.unlock();
        task();
        lock.lock();
        backgroundBusy_ = false;
    };
    while (true) {
        prepareWake_.wait(
            lock, [&] { return stopping_ || !diskWrites_.empty() || (setup_ && !plan_.empty()); });
        if (stopping_) break;
        if (!diskWrites_.empty()) {
            // A pair, not a structured binding: clang 14 refuses to capture one in a lambda.
            const std::pair<std::string, Audio> write = std::move(diskWrites_.front());
            diskWrites_.pop_front();
            std::string whyNot;
            bool stored = true;
            work([&] { stored = disk_.store(write.first, *write.second, &whyNot); });
            if (!stored && !diskFailureTold_) {
                diskFailureTold_ = true;
                log_.line("speech: cannot keep speech on disk: " + oneLine(whyNot));
            }
            continue;
        }
        const Setup setup = *setup_;
        const auto task = plan_.next();
        if (task->number) {
            if (cache_.hasNumber(*task->number)) continue;
            const std::uint64_t token = prepareGeneration_;
            work([&] { prepareNumber(*task->number, token, setup, !task->forSpeedStep); });
            continue;
        }
        const std::string& text = task->text;
        if (!cache_.isWanted(text) || cache_.isPrepared(text)) continue;
        if (Audio known = cache_.find(text)) {
            cache_.keepPrepared(text, known);
            continue;
        }
        const std::uint64_t token = prepareGeneration_;
        preparing_ = text;
        std::optional<PcmAudio> audio;
        bool fromDisk = false;
        work([&] { audio = loadOrRender(text, token, setup, fromDisk); });
        preparing_.reset();
        if (audio && !audio->samples.empty() && !cancelledLocked(Lane::Prepare, token)) {
            auto shared = std::make_shared<const PcmAudio>(std::move(*audio));
            cache_.keepPrepared(text, shared);
            if (!fromDisk) storeLaterLocked(utteranceKey(setup.voiceKey, text), shared);
        }
    }
    // What was just synthesized, such as the words before the program ends, is there next
    // time; each entry takes about a millisecond.
    auto pending = std::move(diskWrites_);
    lock.unlock();
    for (const auto& [key, audio] : pending) disk_.store(key, *audio);
}

}  // namespace pokopon
