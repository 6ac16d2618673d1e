/*
 * Prepares speech ahead of need on one background thread, which also writes finished audio to
 * disk. prepare() and setVoice() change the plan and the voice under mutex_ and wake run(), which
 * takes one task at a time and lets go of the lock while it synthesizes or writes. Each synthesis
 * carries a generation number from work_, so that a new list of texts or a stop can cancel it and
 * its late result is dropped. requestStop() comes before finish(), which joins the thread and
 * writes what is still queued.
 */
#include "speech/PreparationLane.h"

#include <memory>

#include "base/ThreadName.h"
#include "base/ThreadPriority.h"
#include "core/Log.h"
#include "speech/SpeechAudio.h"
#include "speech/SpeechKeys.h"
#include "speech/SpeechLevel.h"
#include "speech/SpeechLog.h"
#include "speech/UtteranceSynthesis.h"

namespace pokopon {

// One prepared text's synthesis: cancelled with its generation, its number clips kept.
class PreparationLane::Host final : public SynthesisHost {
  public:
    // Holds references to the lane and the voice, so it must not outlive the loadOrRender() call
    // that creates it.
    Host(PreparationLane& lane, std::uint64_t generation, const VoiceSetup& voice)
        : lane_(lane), generation_(generation), voice_(voice) {}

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
        // storeLater() locks mutex_, so this may only be called while run() has released it, as it
        // has during loadOrRender().
        lane_.storeLater(numberKey(voice_.key, number), std::make_shared<const PcmAudio>(audio));
    }
    // Nothing was kept, so the background synthesizes: live speech will want a process.
    void starting(int rate) override { lane_.wantLoaded_(rate); }

  private:
    PreparationLane& lane_;
    const std::uint64_t generation_;
    const VoiceSetup& voice_;
};

PreparationLane::PreparationLane(SynthesizerFactory& factory, KeptSpeech& kept, Log& log,
                                 WantLoaded wantLoaded)
    : factory_(factory), kept_(kept), log_(log), wantLoaded_(std::move(wantLoaded)) {}

PreparationLane::~PreparationLane() {
    // Does no harm after an earlier stop: finish() skips a thread already joined and finds the
    // queue empty.
    requestStop();
    finish();
}

void PreparationLane::start() {
    thread_ = std::jthread([this] {
        setThreadName("pokopon-prepare");
        run();
    });
}

void PreparationLane::requestStop() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so that run() cannot miss it between testing its condition and going
        // to sleep.
        stopping_ = true;
    }
    work_.stop();
    wake_.notify_all();
}

void PreparationLane::finish() {
    // Joined without mutex_, which the thread needs to take again before it can leave run().
    if (thread_.joinable()) thread_.join();
    std::deque<std::pair<std::string, KeptSpeech::Audio>> pending;
    {
        std::lock_guard lock(mutex_);
        // run() looks at stopping_ before the queue, so writes may be left over here. They are
        // moved out and stored with the lock released.
        pending = std::move(diskWrites_);
        diskWrites_.clear();
    }
    // Each entry takes about a millisecond.
    for (const auto& [key, audio] : pending) kept_.disk().store(key, *audio);
}

void PreparationLane::setVoice(std::optional<VoiceSetup> voice) {
    {
        std::lock_guard lock(mutex_);
        // Without a voice the plan is kept but rests. A task already under way goes on with its
        // own copy of the old voice.
        voice_ = std::move(voice);
    }
    wake_.notify_one();
}

void PreparationLane::prepare(const std::vector<std::string>& texts) {
    {
        std::lock_guard lock(mutex_);
        // Runs with mutex_ held, so nothing inside may call a method that locks it, such as
        // storeLater().
        const bool dropsCurrent = kept_.withMemory([&](SpeechCache& memory) {
            plan_.reset(
                memory.setWanted(texts),
                [&](const std::string& text) { return memory.isPrepared(text); },
                [&](const LeadingNumber& number) { return memory.hasNumber(number); });
            // preparing_ is set only for texts, so a number clip being made survives a new list,
            // as does a current text that is still wanted.
            return preparing_ && !memory.isWanted(*preparing_);
        });
        if (dropsCurrent) work_.renew();
    }
    wake_.notify_one();
}

void PreparationLane::storeLater(const std::string& key, const KeptSpeech::Audio& audio) {
    if (!kept_.keepsOnDisk()) return;
    {
        std::lock_guard lock(mutex_);
        diskWrites_.emplace_back(key, audio);
    }
    wake_.notify_one();
}

bool PreparationLane::isIdle() const {
    std::lock_guard lock(mutex_);
    return idleLocked();
}

bool PreparationLane::waitUntilIdle(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return idleChanged_.wait_for(lock, timeout, [&] { return idleLocked(); });
}

bool PreparationLane::idleLocked() const {
    // Mirrors the condition run() waits on: a plan without a voice counts as idle, since otherwise
    // waitUntilIdle() would wait for work that cannot begin. busy_ covers a task already taken.
    // Call with mutex_ held.
    return !busy_ && diskWrites_.empty() && (!voice_ || plan_.empty());
}

void PreparationLane::storeOnDisk(const std::string& key, const PcmAudio& audio) {
    std::string whyNot;
    if (kept_.disk().store(key, audio, &whyNot)) return;
    // Logged with no lock held: a log that blocks must not hold up speak().
    if (!diskFailureTold_.exchange(true)) {
        log_.line("speech: cannot keep speech on disk: " + whyNot);
    }
}

// Runs with mutex_ released, as storeLater() takes it at the end.
void PreparationLane::prepareNumber(const LeadingNumber& number, std::uint64_t generation,
                                    const VoiceSetup& voice, bool atTheSetsSpeed) {
    if (kept_.number(number, voice.key)) return;
    if (atTheSetsSpeed) wantLoaded_(number.rate);
    std::string whyNot;
    auto synthesizer = factory_.start(voice.files, number.rate, whyNot);
    if (!synthesizer) {
        logFailedSynthesis(log_, number.digits, whyNot);
        return;
    }
    // From here until withdraw() the wait can be cut short through work_; withdrawing comes before
    // finish() so that work_ no longer refers to a synthesizer about to be destroyed.
    if (!work_.enlist(generation, *synthesizer)) return;
    synthesizer->send(number.digits);
    synthesizer->waitUntilEnded();
    work_.withdraw(*synthesizer);
    auto audio = synthesizer->finish();
    // Tested before the missing audio, so that a cancelled process is not logged as a failure.
    if (work_.cancelled(generation)) return;
    if (!audio) {
        logFailedSynthesis(log_, number.digits, synthesizer->error());
        return;
    }
    SpeechLevel::level(*audio);
    trimSilence(*audio);
    // Must come before the next line, which moves the samples away.
    kept_.keepNumber(number, *audio);
    storeLater(numberKey(voice.key, number), std::make_shared<const PcmAudio>(std::move(*audio)));
}

std::optional<PcmAudio> PreparationLane::loadOrRender(const std::string& text,
                                                      std::uint64_t generation,
                                                      const VoiceSetup& voice, bool& fromDisk) {
    // Speech found on disk needs no process; fromDisk then tells run() not to write it back.
    auto stored = kept_.disk().load(utteranceKey(voice.key, text));
    fromDisk = stored.has_value();
    if (stored) return stored;
    Host host(*this, generation, voice);
    std::string failure;
    auto audio = synthesizeUtterance(text, voice.files, factory_, host, failure);
    // A cancelled utterance is no failure: its processes were killed on purpose.
    if (audio && !failure.empty()) logFailedSynthesis(log_, text, failure);
    return audio;
}

void PreparationLane::run() {
    // Preparation yields to live speech; the processes started from here inherit this.
    lowerThisThreadBelowNormal();
    std::unique_lock lock(mutex_);
    // Call with the lock held; it is held again on return. Anything guarded by mutex_ may have
    // changed in between, so tasks work on copies taken beforehand.
    auto busyWith = [&](auto&& task) {
        busy_ = true;
        lock.unlock();
        task();
        lock.lock();
        busy_ = false;
    };
    while (true) {
        idleChanged_.notify_all();
        wake_.wait(lock, [&] {
            return stopping_ || !diskWrites_.empty() || (voice_ && !plan_.empty());
        });
        if (stopping_) break;
        // Finished audio is written before the next synthesis starts.
        if (!diskWrites_.empty()) {
            // A pair, not a structured binding: clang 14 refuses to capture one in a lambda.
            const std::pair<std::string, KeptSpeech::Audio> write = std::move(diskWrites_.front());
            diskWrites_.pop_front();
            busyWith([&] { storeOnDisk(write.first, *write.second); });
            continue;
        }
        // The wait above and the branch for disk writes ensure that there is a voice and a plan
        // here. Copied, since setVoice() may replace it during the task.
        const VoiceSetup voice = *voice_;
        const auto task = plan_.next();
        if (task->number) {
            const LeadingNumber number = *task->number;
            // The clip may have been kept since the plan was made, for instance by a text rendered
            // through Host.
            if (kept_.withMemory(
                    [&](const SpeechCache& memory) { return memory.hasNumber(number); })) {
                continue;
            }
            // Read under the same lock under which prepare() renews it, so a renewal after this
            // point cancels the task.
            const std::uint64_t generation = work_.current();
            const bool atTheSetsSpeed = !task->forSpeedStep;
            busyWith([&] { prepareNumber(number, generation, voice, atTheSetsSpeed); });
            continue;
        }
        const std::string text = task->text;
        // True when nothing is left to do: the text is no longer wanted, is already prepared, or
        // was found in memory and is now marked as prepared.
        const bool settled = kept_.withMemory([&](SpeechCache& memory) {
            if (!memory.isWanted(text) || memory.isPrepared(text)) return true;
            if (auto known = memory.find(text)) {
                memory.keepPrepared(text, known);
                return true;
            }
            return false;
        });
        if (settled) continue;
        const std::uint64_t generation = work_.current();
        // Set before the lock is released, so that prepare() can tell whether the text under way
        // is still wanted.
        preparing_ = text;
        std::optional<PcmAudio> audio;
        bool fromDisk = false;
        busyWith([&] { audio = loadOrRender(text, generation, voice, fromDisk); });
        preparing_.reset();
        // Checked again with the lock held, since prepare() may have dropped the text meanwhile.
        // Empty audio is not kept.
        if (audio && !audio->samples.empty() && !work_.cancelled(generation)) {
            auto shared = std::make_shared<const PcmAudio>(std::move(*audio));
            kept_.withMemory([&](SpeechCache& memory) { memory.keepPrepared(text, shared); });
            if (!fromDisk && kept_.keepsOnDisk()) {
                // Queued directly, because storeLater() would lock mutex_ a second time. No
                // wake-up is needed: this thread checks the queue before it sleeps.
                diskWrites_.emplace_back(utteranceKey(voice.key, text), shared);
            }
        }
    }
    idleChanged_.notify_all();
}

}  // namespace pokopon
