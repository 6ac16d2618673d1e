#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace pokopon {

// The reading speed: the menu steps it between these, and the voice reads any rate beyond
// them as the nearest of the two.
inline constexpr int kSlowestSpeed = -10;
inline constexpr int kQuickestSpeed = 10;

// The markup an utterance may carry, for the one who writes it and the one who reads it.
namespace markup {
inline constexpr std::string_view kRateTag = "rate";
inline constexpr std::string_view kRateSpeed = "absspeed";
inline constexpr std::string_view kSilenceTag = "silence";
inline constexpr std::string_view kSilenceMs = "msec";
// The characters that text in markup carries as entities.
inline constexpr std::pair<std::string_view, char> kEntities[] = {
    {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}};
}  // namespace markup

// "<rate absspeed=\"N\">" for any N, with a minus sign for negative values. The tag is never
// closed: it governs the rest of its utterance.
std::string ratePrefix(int speed);

// "<silence msec=\"N\"/>": a pause of N milliseconds.
std::string silenceTag(int ms);

// Escapes '&', '<' and '>' so that user-controlled text (track names, the user's name) put
// into markup is read out, never obeyed.
std::string escapeMarkup(const std::string& text);

}  // namespace pokopon
