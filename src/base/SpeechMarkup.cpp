/*
 * Writes the speech markup from the shared names in namespace markup, so that writer and reader
 * cannot drift apart.
 */
#include "base/SpeechMarkup.h"

#include <algorithm>
#include <iterator>

namespace pokopon {

std::string ratePrefix(int speed) {
    return "<" + std::string(markup::kRateTag) + " " + std::string(markup::kRateSpeed) + "=\"" +
           std::to_string(speed) + "\">";
}

std::string silenceTag(int ms) {
    return "<" + std::string(markup::kSilenceTag) + " " + std::string(markup::kSilenceMs) + "=\"" +
           std::to_string(ms) + "\"/>";
}

std::string escapeMarkup(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // One pass over the input, appending to a separate text: the ampersand that begins an inserted
    // entity is never looked at again, so nothing is escaped twice.
    for (char c : text) {
        const auto* entity =
            std::find_if(std::begin(markup::kEntities), std::end(markup::kEntities),
                         [c](const auto& e) { return e.second == c; });
        if (entity != std::end(markup::kEntities)) {
            out += entity->first;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace pokopon
