/*
 * Keeps shared audio in three stores: prepared texts, recent texts and number clips. setWanted()
 * decides which texts keepPrepared() accepts, so it has to come first, and preparedSamples_
 * follows each change to prepared_. find() looks among the prepared texts before the recent ones.
 * Numbers go by the rate they are spoken at, and the counter uses_ tells which was used last.
 */
#include "speech/SpeechCache.h"

#include <algorithm>

#include "speech/Markup.h"

namespace pokopon {

SpeechCache::Audio SpeechCache::find(const std::string& text) {
    if (auto it = prepared_.find(text); it != prepared_.end()) return it->second;
    for (auto it = recent_.begin(); it != recent_.end(); ++it) {
        if (it->first == text) {
            // Moves the entry to the front without copying it, so that it is the last to be
            // dropped.
            recent_.splice(recent_.begin(), recent_, it);
            return recent_.front().second;
        }
    }
    return nullptr;
}

bool SpeechCache::has(const std::string& text) const {
    if (prepared_.count(text)) return true;
    return std::any_of(recent_.begin(), recent_.end(),
                       [&](const auto& entry) { return entry.first == text; });
}

const std::vector<std::string>& SpeechCache::setWanted(const std::vector<std::string>& texts) {
    wanted_.clear();
    for (const auto& text : texts) {
        if (wanted_.size() >= kMaxPreparedTexts) break;
        // isWanted() looks at the list as built so far, so a repeated text takes up no place.
        if (!isWanted(text)) wanted_.push_back(text);
    }
    for (auto it = prepared_.begin(); it != prepared_.end();) {
        if (isWanted(it->first)) {
            ++it;
        } else {
            // Must come before the erase, which destroys the entry the count is read from.
            preparedSamples_ -= it->second->samples.size();
            it = prepared_.erase(it);
        }
    }
    return wanted_;
}

bool SpeechCache::isWanted(const std::string& text) const {
    return std::find(wanted_.begin(), wanted_.end(), text) != wanted_.end();
}

void SpeechCache::keepPrepared(const std::string& text, const Audio& audio) {
    // Keeping a text twice would count its samples twice. A clip that does not fit is passed over,
    // and a shorter one may still fit later.
    if (isWanted(text) && !prepared_.count(text) &&
        preparedSamples_ + audio->samples.size() <= kMaxPreparedSamples) {
        prepared_.emplace(text, audio);
        preparedSamples_ += audio->samples.size();
    }
}

void SpeechCache::keepSpoken(const std::string& text, const Audio& audio) {
    keepPrepared(text, audio);
    // A long utterance may still have been kept as prepared just above.
    if (audio->samples.size() > kMaxRecentSamples) return;
    // Without this a repeated text would fill several places and push others out.
    recent_.remove_if([&](const auto& entry) { return entry.first == text; });
    recent_.emplace_front(text, audio);
    if (recent_.size() > kMaxRecentTexts) recent_.pop_back();
}

LeadingNumber SpeechCache::spoken(const LeadingNumber& number) {
    return {spokenRate(number.rate), number.digits};
}

SpeechCache::Audio SpeechCache::number(const LeadingNumber& number) {
    auto it = numbers_.find(spoken(number));
    if (it == numbers_.end()) return nullptr;
    it->second.used = ++uses_;
    return it->second.audio;
}

bool SpeechCache::hasNumber(const LeadingNumber& number) const {
    return numbers_.count(spoken(number)) > 0;
}

void SpeechCache::keepNumber(const LeadingNumber& number, const PcmAudio& audio) {
    if (audio.samples.empty() || hasNumber(number)) return;
    // Room is made only once the clip is sure to be added. Each use gets a new count from uses_,
    // so the smallest belongs to the clip unused for longest.
    if (numbers_.size() >= kMaxNumbers) {
        numbers_.erase(std::min_element(
            numbers_.begin(), numbers_.end(),
            [](const auto& a, const auto& b) { return a.second.used < b.second.used; }));
    }
    numbers_.emplace(spoken(number), KeptNumber{std::make_shared<const PcmAudio>(audio), ++uses_});
}

}  // namespace pokopon
