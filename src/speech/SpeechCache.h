#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "speech/UtterancePlan.h"
#include "speech/WavReader.h"

namespace pokopon {

// The synthesized audio the engine keeps in memory, by exact utterance text, under three
// rules of its own:
//  - prepared: the texts of the current set, at most kMaxPreparedTexts of them and
//    kMaxPreparedSamples in all; a new set drops what it no longer holds.
//  - recent: the last kMaxRecentTexts utterances spoken, each up to kMaxRecentSamples,
//    because a child presses the same keys again and again.
//  - numbers: the clips of leading numbers by rate and digits, since the same few start
//    every announcement, at the current reading speed and the speeds next to it; rates
//    beyond -10..10 share the clips of the nearest limit, which they sound like. Beyond
//    kMaxNumbers, the clip used longest ago goes.
// Not thread-safe: the engine guards it with its own lock.
class SpeechCache {
  public:
    using Audio = std::shared_ptr<const PcmAudio>;

    static constexpr std::size_t kMaxPreparedTexts = 16;
    static constexpr std::size_t kMaxPreparedSamples = 48'000 * 120;
    static constexpr std::size_t kMaxRecentTexts = 8;
    static constexpr std::size_t kMaxRecentSamples = 48'000 * 10;  // per utterance
    static constexpr std::size_t kMaxNumbers = 64;

    // The audio for this text, prepared or recently spoken; null when there is none. A
    // recent one counts as spoken again.
    Audio find(const std::string& text);
    // Whether find(text) would have audio.
    bool has(const std::string& text) const;

    // Replaces the prepared set with the first kMaxPreparedTexts distinct texts and drops
    // the audio of those it no longer holds. Returns the new set.
    const std::vector<std::string>& setWanted(const std::vector<std::string>& texts);
    bool isWanted(const std::string& text) const;
    bool isPrepared(const std::string& text) const { return prepared_.count(text) > 0; }
    // Keeps audio for a text of the prepared set, while the set's budget allows.
    void keepPrepared(const std::string& text, const Audio& audio);
    // Keeps the audio of an utterance just spoken: among the recent ones, and among the
    // prepared ones when the set holds its text.
    void keepSpoken(const std::string& text, const Audio& audio);

    // The kept clip, which counts as used; null when there is none.
    Audio number(const LeadingNumber& number);
    bool hasNumber(const LeadingNumber& number) const;
    // An empty clip is not kept, nor a second one for the same number.
    void keepNumber(const LeadingNumber& number, const PcmAudio& audio);

  private:
    struct NumberOrder {
        bool operator()(const LeadingNumber& a, const LeadingNumber& b) const {
            return std::pair(a.rate, a.digits) < std::pair(b.rate, b.digits);
        }
    };

    std::vector<std::string> wanted_;
    std::map<std::string, Audio> prepared_;
    std::size_t preparedSamples_ = 0;
    std::list<std::pair<std::string, Audio>> recent_;  // newest first
    struct KeptNumber {
        Audio audio;
        std::uint64_t used = 0;
    };
    static LeadingNumber spoken(const LeadingNumber& number);

    std::map<LeadingNumber, KeptNumber, NumberOrder> numbers_;
    std::uint64_t uses_ = 0;
};

}  // namespace pokopon
