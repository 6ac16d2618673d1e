#pragma once

// What the engine's tests drive it with: a voice whose synthesis the test scripts, and an
// output and logs that record what the engine does, in order.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <ebur128.h>
#include <gtest/gtest.h>

#include "OpenJTalkName.h"
#include "ScriptedSynthesizer.h"
#include "core/Log.h"
#include "core/SpeechOutput.h"
#include "speech/OpenJTalkEngine.h"
#include "support/TempDir.h"

namespace pokopon::testing {

using Clock = std::chrono::steady_clock;
// Only against a hang: nothing here waits for time to order events.
inline constexpr std::chrono::seconds kPatience{10};

// Records what the engine hands over, as the speech channel would hear it.
class RecordingOutput : public SpeechOutput {
  public:
    struct Event {
        bool play = false;
        bool firstPart = false;
        std::vector<std::int16_t> samples;
        int rate = 0;
        Clock::time_point at;
    };

    void play(std::vector<std::int16_t> samples, int sampleRate) override {
        add({true, false, std::move(samples), sampleRate, Clock::now()});
    }
    void playFirstPart(std::vector<std::int16_t> samples, int sampleRate) override {
        add({true, true, std::move(samples), sampleRate, Clock::now()});
    }
    void stop() override { add({false, false, {}, 0, Clock::now()}); }

    // The output's own account of the first part. Normally it sounds from the moment it was
    // handed over, on the wall clock; a test may hold it back from sounding (a device still
    // opening) and then have it heard to its end at once.
    enum class FirstPart { FromHandOver, NotStarted, Over };
    void setFirstPart(FirstPart state) {
        std::lock_guard lock(mutex_);
        firstPartState_ = state;
    }
    std::optional<std::chrono::nanoseconds> firstPartLeft() const override {
        std::lock_guard lock(mutex_);
        ++firstPartAsks_;
        changed_.notify_all();
        switch (firstPartState_) {
            case FirstPart::NotStarted:
                return std::nullopt;
            case FirstPart::Over:
                return std::chrono::nanoseconds::zero();
            case FirstPart::FromHandOver:
                break;
        }
        for (auto e = events_.rbegin(); e != events_.rend(); ++e) {
            if (!e->play || !e->firstPart) continue;
            const auto length = std::chrono::nanoseconds(
                static_cast<std::int64_t>(e->samples.size()) * 1'000'000'000 / e->rate);
            return std::max(std::chrono::nanoseconds::zero(),
                            std::chrono::duration_cast<std::chrono::nanoseconds>(
                                e->at + length - Clock::now()));
        }
        return std::chrono::nanoseconds::zero();
    }
    // Waits until the engine has asked about the first part more than `count` times.
    bool waitForFirstPartAsks(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kPatience, [&] { return firstPartAsks_ > count; });
    }

    // The play after `count` plays; nullopt when it does not come.
    std::optional<Event> waitForPlay(int count) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, kPatience, [&] { return plays_ > count; })) {
            return std::nullopt;
        }
        int seen = 0;
        for (const auto& e : events_) {
            if (e.play && seen++ == count) return e;
        }
        return std::nullopt;
    }
    // Waits until there are more than `count` events, plays and stops.
    bool waitForEvents(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kPatience, [&] { return events_.size() > count; });
    }
    int plays() const {
        std::lock_guard lock(mutex_);
        return plays_;
    }
    std::vector<Event> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }

  private:
    void add(Event event) {
        std::lock_guard lock(mutex_);
        plays_ += event.play ? 1 : 0;
        events_.push_back(std::move(event));
        changed_.notify_all();
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Event> events_;
    int plays_ = 0;
    FirstPart firstPartState_ = FirstPart::FromHandOver;
    mutable int firstPartAsks_ = 0;
};

// Keeps every line, for tests that read what a parent would find in the journal. A line
// that contains the blocking part waits in line() until the test unblocks it, as a full
// standard error would hold its writer.
class RecordingLog : public Log {
  public:
    void line(std::string_view text) override {
        std::unique_lock lock(mutex_);
        lines_.emplace_back(text);
        changed_.notify_all();
        if (!blocking_.empty() && text.find(blocking_) != std::string_view::npos) {
            ++blocked_;
            changed_.notify_all();
            changed_.wait(lock, [&] { return blocking_.empty(); });
            --blocked_;
        }
    }
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }
    // The lines that contain `part`.
    std::vector<std::string> with(const std::string& part) const {
        std::vector<std::string> found;
        for (const auto& l : lines()) {
            if (l.find(part) != std::string::npos) found.push_back(l);
        }
        return found;
    }
    bool waitFor(const std::string& part) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kPatience, [&] {
            for (const auto& l : lines_) {
                if (l.find(part) != std::string::npos) return true;
            }
            return false;
        });
    }

    void blockOn(const std::string& part) {
        std::lock_guard lock(mutex_);
        blocking_ = part;
    }
    bool waitUntilBlocked() const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kPatience, [&] { return blocked_ > 0; });
    }
    void unblock() {
        std::lock_guard lock(mutex_);
        blocking_.clear();
        changed_.notify_all();
    }

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> lines_;
    std::string blocking_;
    int blocked_ = 0;
};

// A voice, dictionary and program that the locator accepts; the script speaks for them.
class ScriptedVoice {
  public:
    ScriptedVoice() {
        dir_.file("voices/scripted.htsvoice");
        dir_.file("dic/sys.dic");
        const auto program = dir_.file(std::string("bin/") + kOpenJTalkName, "#!/bin/sh\nexit 1\n");
        makeExecutable(program);
    }
    VoiceLocator locator() const {
        return VoiceLocator({dir_.path() / "voices"}, {dir_.path() / "bin"}, {dir_.path() / "dic"});
    }

  private:
    TempDir dir_;
};

// An engine whose syntheses the test drives.
class ScriptedEngineTest : public ::testing::Test {
  protected:
    void SetUp() override { engine_ = makeEngine(output_, log_, script_); }

    std::unique_ptr<OpenJTalkEngine> makeEngine(SpeechOutput& output, Log& log,
                                                SynthesisScript& script,
                                                const std::filesystem::path& cache = {}) {
        auto engine = std::make_unique<OpenJTalkEngine>(output, log, voice_.locator(), cache,
                                                        script.factory());
        EXPECT_TRUE(engine->initialize());
        return engine;
    }

    // Speaks and returns what is played next.
    std::optional<RecordingOutput::Event> say(const std::string& text) {
        const int before = output_.plays();
        engine_->speak(text);
        return output_.waitForPlay(before);
    }

    // What a fresh engine says for this text.
    std::vector<std::int16_t> reference(const std::string& text) {
        SynthesisScript script;
        RecordingOutput output;
        NullLog log;
        auto engine = makeEngine(output, log, script);
        engine->speak(text);
        const auto e = output.waitForPlay(0);
        EXPECT_TRUE(e) << text;
        return e ? e->samples : std::vector<std::int16_t>{};
    }

    // The plays so far, once the lane has played everything it was asked for before: a
    // marker is spoken and waited for, as the live lane works in order. Only once the last
    // utterance is under way, since the marker would cancel it otherwise.
    std::vector<RecordingOutput::Event> playsSettled() {
        const auto marker =
            say("おしまい" + std::string(static_cast<std::size_t>(++markers_), '!'));
        EXPECT_TRUE(marker);
        std::vector<RecordingOutput::Event> plays;
        for (const auto& e : output_.events()) {
            if (e.play) plays.push_back(e);
        }
        if (!plays.empty()) plays.pop_back();
        return plays;
    }

    ScriptedVoice voice_;
    TempDir scratch_;
    SynthesisScript script_;
    RecordingOutput output_;
    RecordingLog log_;
    std::unique_ptr<OpenJTalkEngine> engine_;
    int markers_ = 0;
};

inline double seconds(const RecordingOutput::Event& e) {
    return static_cast<double>(e.samples.size()) / e.rate;
}

// EBU R128 loudness of speech as the output gets it, heard on both speakers.
inline double loudness(const std::vector<std::int16_t>& samples, int rate) {
    ebur128_state* state = ebur128_init(1, static_cast<unsigned long>(rate), EBUR128_MODE_I);
    ebur128_set_channel(state, 0, EBUR128_DUAL_MONO);
    ebur128_add_frames_short(state, samples.data(), samples.size());
    double lufs = -HUGE_VAL;
    ebur128_loudness_global(state, &lufs);
    ebur128_destroy(&state);
    return lufs;
}

}  // namespace pokopon::testing
