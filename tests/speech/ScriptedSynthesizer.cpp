/*
 * Plays the part of the speech program under a test's control. The engine gets a Factory, whose
 * start adds a Record and returns a Fake that knows its record by index; the engine's calls on the
 * Fake and the test's calls on the script meet in those records. One mutex guards all shared
 * state, and changed_ wakes waiters on both sides when a record changes or a hold is lifted. A
 * result is worked out only in finish, from the record and the failures set by then.
 */
#include "ScriptedSynthesizer.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>

#include "speech/Markup.h"

namespace pokopon::testing {

// Keeps an index, not a reference, to its record: records_ grows with each start and may move its
// elements. The script must outlive it, since even the destructor writes there.
class SynthesisScript::Fake final : public Synthesizer {
  public:
    Fake(SynthesisScript& script, std::size_t index) : script_(script), index_(index) {}
    ~Fake() override {
        std::lock_guard lock(script_.mutex_);
        script_.records_[index_].destroyed = true;
        script_.changed_.notify_all();
    }

    bool send(const std::string& text) override {
        std::lock_guard lock(script_.mutex_);
        script_.records_[index_].text = text;
        script_.changed_.notify_all();
        return true;
    }
    bool hasEnded() const override {
        std::lock_guard lock(script_.mutex_);
        return endedLocked();
    }
    void waitUntilEnded() override {
        std::unique_lock lock(script_.mutex_);
        script_.changed_.wait(lock, [&] { return endedLocked(); });
    }
    // The wait comes before the lock because waitUntilEnded takes the same mutex, which is not
    // recursive. Cancelling is checked first: a cancelled synthesis may never have got a text, and
    // only past that check is record.text sure to be set. A cause for this very text goes before
    // the one for everything.
    std::optional<PcmAudio> finish() override {
        waitUntilEnded();
        std::lock_guard lock(script_.mutex_);
        Record& record = script_.records_[index_];
        record.finished = true;
        script_.changed_.notify_all();
        if (record.cancelled) {
            error_ = "cancelled";
            return std::nullopt;
        }
        if (auto failure = script_.failures_.find(*record.text);
            failure != script_.failures_.end()) {
            error_ = failure->second;
            return std::nullopt;
        }
        if (script_.failAll_) {
            error_ = *script_.failAll_;
            return std::nullopt;
        }
        return audioFor(*record.text, record.rate);
    }
    const std::string& error() const override { return error_; }
    void cancel() override {
        std::lock_guard lock(script_.mutex_);
        script_.records_[index_].cancelled = true;
        script_.changed_.notify_all();
    }

  private:
    // The caller must hold the mutex. Cancelling ends a synthesis even while its text is held or
    // before it has one; otherwise it needs a text that is not held.
    bool endedLocked() const {
        const Record& record = script_.records_[index_];
        return record.cancelled || (record.text && !script_.heldLocked(*record.text));
    }

    SynthesisScript& script_;
    const std::size_t index_;
    std::string error_;
};

class SynthesisScript::Factory final : public SynthesizerFactory {
  public:
    explicit Factory(SynthesisScript& script) : script_(script) {}
    // A refused start leaves no record, so tests see only synthesizers that were really made. The
    // lock is held until the Fake has its index, so that no other start can come between.
    std::unique_ptr<Synthesizer> start(const OpenJTalkFiles&, int rate,
                                       std::string& whyNot) override {
        std::lock_guard lock(script_.mutex_);
        if (script_.refusal_) {
            whyNot = *script_.refusal_;
            return nullptr;
        }
        script_.records_.push_back(Record{rate, std::nullopt});
        script_.changed_.notify_all();
        return std::make_unique<Fake>(script_, script_.records_.size() - 1);
    }

  private:
    SynthesisScript& script_;
};

std::unique_ptr<SynthesizerFactory> SynthesisScript::factory() {
    return std::make_unique<Factory>(*this);
}

// The text must also leave released_, because a released text counts as free whatever else is set.
void SynthesisScript::hold(const std::string& text) {
    std::lock_guard lock(mutex_);
    held_.insert(text);
    released_.erase(text);
}

void SynthesisScript::holdEverything() {
    std::lock_guard lock(mutex_);
    holdEverything_ = true;
}

// Remembering the text lets later syntheses of it finish too, even under holdEverything, until
// hold names it again.
void SynthesisScript::release(const std::string& text) {
    std::lock_guard lock(mutex_);
    held_.erase(text);
    released_.insert(text);
    changed_.notify_all();
}

// released_ is left as it is, so after another holdEverything the texts once released by name
// still finish at once.
void SynthesisScript::releaseEverything() {
    std::lock_guard lock(mutex_);
    holdEverything_ = false;
    held_.clear();
    changed_.notify_all();
}

void SynthesisScript::failOn(const std::string& text, const std::string& cause) {
    std::lock_guard lock(mutex_);
    failures_[text] = cause;
}

void SynthesisScript::failEverything(const std::string& cause) {
    std::lock_guard lock(mutex_);
    failAll_ = cause;
}

void SynthesisScript::refuseToStart(const std::string& whyNot) {
    std::lock_guard lock(mutex_);
    refusal_ = whyNot;
}

// The caller must hold the mutex. A release by name is asked first and so wins over both kinds of
// hold.
bool SynthesisScript::heldLocked(const std::string& text) const {
    if (released_.count(text)) return false;
    return holdEverything_ || held_.count(text) > 0;
}

// The condition runs with the mutex held, so it must look only at the records passed to it;
// calling back into the script would lock the mutex twice. The result is false if the time runs
// out first.
bool SynthesisScript::waitUntil(const std::function<bool(const std::vector<Record>&)>& done) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return done(records_); });
}

bool SynthesisScript::waitForText(const std::string& text) const {
    return waitUntil([&](const std::vector<Record>& records) {
        for (const auto& r : records) {
            if (r.text == text) return true;
        }
        return false;
    });
}

// Returns a copy, so that callers can go through it without the lock while the engine carries on.
std::vector<SynthesisScript::Record> SynthesisScript::records() const {
    std::lock_guard lock(mutex_);
    return records_;
}

// The order is that in which the synthesizers were started, not that in which their texts came.
std::vector<std::string> SynthesisScript::texts() const {
    std::vector<std::string> texts;
    for (const auto& r : records()) {
        if (r.text) texts.push_back(*r.text);
    }
    return texts;
}

std::size_t SynthesisScript::count(const std::string& text) const {
    std::size_t n = 0;
    for (const auto& t : texts()) n += t == text ? 1u : 0u;
    return n;
}

std::vector<int> SynthesisScript::loadedRates() const {
    std::vector<int> rates;
    for (const auto& r : records()) {
        if (!r.text && !r.cancelled && !r.destroyed) rates.push_back(r.rate);
    }
    return rates;
}

// For いち at rate 0 this gives 4,800 silent samples (100 ms) and then about 5,760 of tone (2
// characters of 60 ms).
PcmAudio SynthesisScript::audioFor(const std::string& text, int rate) {
    std::size_t characters = 0;
    for (char c : text) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so the six
        // bytes of いち count as 2.
        characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1u : 0u;
    }
    // Pitch and level both come from the hash, so different texts mostly sound different: 200 to
    // 790 Hz, with amplitudes from 2,000 to 9,000, well within 16 bits. Dividing by 60 first keeps
    // the level from following the pitch.
    const auto hash = std::hash<std::string>{}(text);
    const double frequency = 200.0 + static_cast<double>(hash % 60) * 10.0;
    // Peaks from about -24 to -11 dBFS: levels as far apart as Open JTalk's.
    const double amplitude = 2'000.0 + static_cast<double>((hash / 60) % 8) * 1'000.0;
    const double seconds =
        static_cast<double>(characters) * kMsPerCharacter / 1000.0 / speedFactor(rate);
    const auto silence = static_cast<std::size_t>(kSampleRate * kLeadingSilenceMs / 1000);
    const auto voiced = static_cast<std::size_t>(seconds * kSampleRate);
    PcmAudio audio{std::vector<std::int16_t>(silence + voiced, 0), kSampleRate};
    for (std::size_t i = 0; i < voiced; ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        audio.samples[silence + i] =
            static_cast<std::int16_t>(amplitude * std::sin(2 * std::numbers::pi * frequency * t));
    }
    return audio;
}

}  // namespace pokopon::testing
