#include "speech/UtteranceSynthesis.h"

#include <algorithm>
#include <thread>
#include <vector>

#include "speech/SpeechAudio.h"
#include "speech/SpeechLevel.h"

namespace pokopon {

std::optional<PcmAudio> synthesizeUtterance(const std::string& text, const OpenJTalkFiles& files,
                                            SynthesizerFactory& factory, SynthesisHost& host,
                                            std::string& failure) {
    const std::vector<UtterancePiece> plan = planUtterance(text);
    std::vector<std::size_t> spoken;  // indices of the pieces with text
    for (std::size_t i = 0; i < plan.size(); ++i) {
        if (!plan[i].text.empty()) spoken.push_back(i);
    }
    if (spoken.empty()) return PcmAudio{};
    const int firstRate = plan[spoken.front()].rate;
    host.starting(firstRate);
    std::vector<std::optional<PcmAudio>> audio(plan.size());
    std::vector<std::unique_ptr<Synthesizer>> processes(plan.size());
    if (plan.front().number) audio.front() = host.keptNumber({firstRate, plan.front().text});

    auto abandon = [&] {
        for (auto& process : processes) {
            if (process) {
                host.withdraw(*process);
                process.reset();
            }
        }
        return std::nullopt;
    };

    const std::size_t window = std::max(2u, std::thread::hardware_concurrency());
    bool tookLoaded = false;
    std::size_t started = 0;
    for (std::size_t done = 0; done < spoken.size(); ++done) {
        for (; started < spoken.size() && started < done + window; ++started) {
            const std::size_t i = spoken[started];
            if (audio[i]) continue;  // a kept number
            auto process = host.takeLoaded(plan[i].rate);
            if (process) {
                tookLoaded = true;
            } else {
                std::string whyNot;
                process = factory.start(files, plan[i].rate, whyNot);
                if (!process && failure.empty()) failure = whyNot;
            }
            if (!process) continue;  // it says nothing; the rest may still speak
            if (!host.enlist(*process)) return abandon();
            process->send(plan[i].text);
            processes[i] = std::move(process);
        }
        const std::size_t i = spoken[done];
        if (auto& process = processes[i]) {
            process->waitUntilEnded();
            host.withdraw(*process);
            audio[i] = process->finish();
            if (audio[i]) {
                // Levelled first, so that the trim finds the voice where it is heard.
                SpeechLevel::level(*audio[i]);
                trimSilence(*audio[i]);
            } else if (failure.empty()) {
                failure = process->error();
            }
            process.reset();
            // Load the next process while the rest is synthesized and spoken, so that a quick
            // next key is served warm; not earlier, where it would slow down this piece.
            if (tookLoaded) {
                host.loadedTaken(firstRate);
                tookLoaded = false;
            }
            if (plan[i].number && audio[i])
                host.keepNumber({plan[i].rate, plan[i].text}, *audio[i]);
        }
        if (host.cancelled()) return abandon();
        // The number is heard while the rest is still being synthesized.
        if (plan[i].number && audio[i] && !audio[i]->samples.empty() &&
            !host.numberReady(withNumberPause(*audio[i]))) {
            return abandon();
        }
    }
    return joinPieces(plan, audio);
}

}  // namespace pokopon
