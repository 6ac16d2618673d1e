/*
 * Works on 16-bit samples: cuts the silence around a clip, joins the clips of an utterance and
 * adds the pause after a number. Pauses are zero samples, counted from milliseconds at the clip's
 * own rate.
 */
#include "speech/SpeechAudio.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace pokopon {

namespace {

std::size_t samplesFor(int ms, int sampleRate) {
    // Multiplying before dividing keeps the precision: 2 ms at 22050 Hz is 44100 / 1000, so 44
    // samples.
    return static_cast<std::size_t>(ms) * static_cast<std::size_t>(sampleRate) / 1000;
}

}  // namespace

void trimSilence(PcmAudio& audio) {
    constexpr int kLeadThreshold = 100;
    constexpr int kTailThreshold = 32;
    auto& s = audio.samples;
    auto above = [](std::int16_t v, int threshold) { return v > threshold || v < -threshold; };
    std::size_t first = 0;
    while (first < s.size() && !above(s[first], kLeadThreshold)) ++first;
    // A clip that stays within -100..100 throughout counts as silence, even where it passes the
    // lower tail threshold.
    if (first == s.size()) {
        s.clear();
        return;
    }
    // The lower threshold keeps a soft fading end. The search stops at s[first] at the latest,
    // since that sample is above both thresholds.
    std::size_t last = s.size();
    while (last > first && !above(s[last - 1], kTailThreshold)) --last;
    const std::size_t lead = samplesFor(2, audio.sampleRate);
    const std::size_t tail = samplesFor(80, audio.sampleRate);
    last = std::min(s.size(), last + tail);
    first = first > lead ? first - lead : 0;
    // The end goes first: erasing the start would shift the samples, and last would no longer fit.
    s.erase(s.begin() + static_cast<std::ptrdiff_t>(last), s.end());
    s.erase(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(first));
}

PcmAudio joinPieces(const std::vector<UtterancePiece>& plan,
                    const std::vector<std::optional<PcmAudio>>& audio) {
    PcmAudio result;
    for (const auto& piece : audio) {
        if (piece && piece->sampleRate > 0) {
            result.sampleRate = piece->sampleRate;
            break;
        }
    }
    // Without a rate the pauses cannot be turned into samples.
    if (result.sampleRate == 0) return result;
    for (std::size_t i = 0; i < plan.size() && i < audio.size(); ++i) {
        if (audio[i] && audio[i]->sampleRate == result.sampleRate) {
            result.samples.insert(result.samples.end(), audio[i]->samples.begin(),
                                  audio[i]->samples.end());
        } else if (plan[i].text.empty() && plan[i].silenceMs > 0) {
            result.samples.insert(result.samples.end(),
                                  samplesFor(plan[i].silenceMs, result.sampleRate), 0);
        }
    }
    return result;
}

PcmAudio withNumberPause(const PcmAudio& number) {
    PcmAudio start = number;
    start.samples.insert(start.samples.end(), samplesFor(kNumberPauseMs, number.sampleRate), 0);
    return start;
}

}  // namespace pokopon
