// Measures how soon a focus announcement is heard: from say() to the first audible sample,
// with everything synthesized live, with only the name new (its number spoken before, as
// after a folder change), for the panel's pre-synthesized announcements, for the first
// announcement right after a reading-speed step, and for the first announcement of a freshly
// started engine with and without the speech an earlier run kept on disk; with the real Open
// JTalk engine and voice and SDL's audio (run it with SDL_AUDIODRIVER=dummy where there is no
// sound card). Also reports the longest time a say() call held its caller, which is the
// user-interface thread in the program.
//
//   bench/announce_latency [rounds]

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/StderrLog.h"
#include "playback/SdlAudio.h"
#include "playback/SdlSpeechOutput.h"
#include "speech/Markup.h"
#include "speech/OpenJTalkEngine.h"
#include "speech/VoiceLocator.h"
#include "support/TempDir.h"

using namespace pokopon;
using Clock = std::chrono::steady_clock;

namespace {

// Passes speech on to the real output and notes when it was handed over and where in it
// the first audible sample lies.
class TimedOutput : public SpeechOutput {
  public:
    explicit TimedOutput(SpeechOutput& inner) : inner_(inner) {}
    void play(std::vector<std::int16_t> samples, int rate) override {
        const auto now = Clock::now();
        size_t first = 0;
        while (first < samples.size() && std::abs(samples[first]) < 100) ++first;
        {
            std::lock_guard lock(m_);
            handedOver_ = now;
            leadMs_ = 1000.0 * static_cast<double>(first) / rate;
            done_ = true;
        }
        cv_.notify_all();
        inner_.play(std::move(samples), rate);
    }
    void stop() override { inner_.stop(); }

    void arm() {
        std::lock_guard lock(m_);
        done_ = false;
    }
    // Milliseconds from start to the first audible sample; negative on a time-out.
    double waitFrom(Clock::time_point start) {
        std::unique_lock lock(m_);
        if (!cv_.wait_for(lock, std::chrono::seconds(5), [&] { return done_; })) return -1;
        return std::chrono::duration<double, std::milli>(handedOver_ - start).count() + leadMs_;
    }

  private:
    SpeechOutput& inner_;
    std::mutex m_;
    std::condition_variable cv_;
    bool done_ = false;
    Clock::time_point handedOver_;
    double leadMs_ = 0;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

VoiceLocator shippedVoice() {
    return VoiceLocator({POKOPON_SHIPPED_VOICE_DIR},
                        VoiceLocator::standardProgramDirs(processEnvironment()),
                        {VoiceLocator::kDictionaryDir});
}

bool waitUntilIdle(const OpenJTalkEngine& engine) {
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (!engine.isIdle()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

const char* const kNames[] = {"ぞう", "うさぎ", "ねこ",   "ことり", "きりん",   "いぬ",   "さる",
                              "くま", "たぬき", "きつね", "ぱんだ", "らいおん", "かえる", "ひよこ",
                              "りす", "ぶた",   "うし",   "ひつじ", "やぎ",     "あひる"};

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;
    StderrLog audioLog;
    SdlAudio audio(audioLog);  // says so itself when there is no device
    if (!audio.waitUntilOpen(std::chrono::seconds(5)))
        std::fprintf(stderr, "note: no audio device, timing the path to a silent mixer\n");
    SdlSpeechOutput sdlOutput(audio);
    TimedOutput output(sdlOutput);
    // The voice that ships with the program, whatever else the machine has.
    StderrLog log;
    OpenJTalkEngine engine(output, log, shippedVoice());
    if (!engine.initialize()) {
        std::fprintf(stderr, "Open JTalk, its dictionary or the voice is missing\n");
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // let the engine settle

    std::vector<double> cold, coldName, warm, speedStep, startCold, startKept, callMs;
    auto measure = [&](const std::string& text, std::vector<double>& into) {
        output.arm();
        const auto start = Clock::now();
        engine.speak(text);
        callMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        const double ms = output.waitFrom(start);
        if (ms >= 0) into.push_back(ms);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    };

    // Cold: a text never spoken before, not even its number (multi-digit numbers are never
    // kept), as for the very first announcement after start-up.
    for (int i = 0; i < rounds; ++i) {
        const std::string name = kNames[i % 20] + std::to_string(i / 20 + 2);
        measure(ratePrefix(-4) + std::to_string(i + 11) + " " + name, cold);
    }

    // The panel's announcements, prepared ahead as the player does after a build.
    std::vector<std::string> panel;
    for (int i = 0; i < 9; ++i)
        panel.push_back(ratePrefix(-4) + std::to_string(i + 1) + " " + kNames[i]);
    engine.prepare(panel);
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < deadline && !std::all_of(panel.begin(), panel.end(),
                                                   [&](auto& t) { return engine.isPrepared(t); })) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    for (int i = 0; i < rounds; ++i) measure(panel[static_cast<std::size_t>(i % 9)], warm);

    // Cold names after a folder change: the numbers are known from the panel before.
    for (int i = 0; i < rounds; ++i) {
        const std::string name = kNames[(i + 9) % 20] + std::to_string(i / 20 + 5);
        measure(ratePrefix(-4) + std::to_string(i % 9 + 1) + " " + name, coldName);
    }

    // The first announcement after a reading-speed step, as the player makes it: the
    // confirmation at the new speed, the panel prepared again, and a quick child's next key.
    // Before the step the engine has done all it does in the background at the old speed.
    auto panelAt = [&](int speed) {
        std::vector<std::string> texts;
        for (int i = 0; i < 9; ++i)
            texts.push_back(ratePrefix(speed) + std::to_string(i + 1) + " " + kNames[i]);
        return texts;
    };
    for (int i = 0; i < rounds; ++i) {
        const int speed = -9 + i % 19;
        engine.prepare(panelAt(speed));
        if (!waitUntilIdle(engine)) std::fprintf(stderr, "note: preparation did not finish\n");
        engine.speak(ratePrefix(speed + 1) + "読む速さを" + std::to_string(speed + 1) +
                     "にしました");
        const auto next = panelAt(speed + 1);
        engine.prepare(next);
        measure(next[static_cast<std::size_t>(i % 9)], speedStep);
    }

    // A freshly started engine's first announcement, prepared and spoken at once as at
    // start-up: with an empty cache folder, and with the one an earlier run filled.
    auto startUp = [&](const std::filesystem::path& cacheFolder, std::vector<double>& into) {
        OpenJTalkEngine fresh(output, log, shippedVoice(), cacheFolder);
        if (!fresh.initialize()) return;
        const auto texts = panelAt(-3);
        fresh.prepare(texts);
        output.arm();
        const auto start = Clock::now();
        fresh.speak(texts[0]);
        const double ms = output.waitFrom(start);
        if (ms >= 0) into.push_back(ms);
        waitUntilIdle(fresh);
    };
    for (int i = 0; i < std::max(3, rounds / 3); ++i) {
        pokopon::testing::TempDir empty;
        startUp(empty.path(), startCold);
    }
    pokopon::testing::TempDir kept;
    std::vector<double> filling;
    startUp(kept.path(), filling);
    for (int i = 0; i < std::max(3, rounds / 3); ++i) startUp(kept.path(), startKept);

    std::printf("| measure | median | runs |\n|---|---|---|\n");
    std::printf("| focus announcement, cold (number and name synthesized) | %.0f ms | %zu |\n",
                median(cold), cold.size());
    std::printf("| focus announcement, cold name after a folder change | %.1f ms | %zu |\n",
                median(coldName), coldName.size());
    std::printf("| focus announcement, pre-synthesized | %.1f ms | %zu |\n", median(warm),
                warm.size());
    std::printf("| focus announcement, first after a reading-speed step | %.1f ms | %zu |\n",
                median(speedStep), speedStep.size());
    std::printf("| first announcement of a new engine, nothing on disk | %.0f ms | %zu |\n",
                median(startCold), startCold.size());
    std::printf(
        "| first announcement of a new engine, kept on disk by an earlier run | %.1f ms | %zu |\n",
        median(startKept), startKept.size());
    std::printf("| say() call on the caller's thread | %.2f ms | %zu |\n", median(callMs),
                callMs.size());
    std::printf("| longest say() call on the caller's thread | %.2f ms | %zu |\n",
                *std::max_element(callMs.begin(), callMs.end()), callMs.size());
    return 0;
}
