#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pokopon {

// open_jtalk reads at most 1023 bytes of its line and widens every ASCII character to three
// bytes in a buffer of that size (overflowing it crashes the program), so longer text is split
// and spoken in parts of at most this many widened bytes.
inline constexpr std::size_t kMaxLineBytes = 900;
// The longest pause the markup may ask for: a child's name must not silence the player.
inline constexpr int kMaxSilenceMs = 10'000;
// The pause after a leading number, about what Open JTalk makes of the space itself.
inline constexpr int kNumberPauseMs = 100;

// One piece of an utterance as Open JTalk is asked for it: a line to synthesize at a rate,
// or a pause.
struct UtterancePiece {
    std::string text;   // empty for a pause
    int rate = 0;       // the rate as written in the markup
    int silenceMs = 0;  // a pause, when text is empty
    bool number = false;
    bool operator==(const UtterancePiece&) const = default;
};

// The number an announcement starts with, as its clip is kept: by rate and digits.
struct LeadingNumber {
    int rate = 0;
    std::string digits;
    bool operator==(const LeadingNumber&) const = default;
};

// Cuts text into lines that open_jtalk can take, after the last punctuation or space that
// fits, else at the last whole UTF-8 character. Lines of only ASCII blanks are dropped.
std::vector<std::string> splitLines(std::string_view text);

// "3 きつね" -> {"3", "きつね"}: a count of up to four digits, spaces, then something to say.
std::optional<std::pair<std::string, std::string>> splitLeadingNumber(const std::string& line);

// The pieces of an utterance, in order. A leading number becomes a piece of its own followed
// by a kNumberPauseMs pause, so that it can be heard from a kept clip while the rest is
// synthesized. Pauses are limited to kMaxSilenceMs.
std::vector<UtterancePiece> planUtterance(const std::string& text);

// The number planUtterance() splits off the front of this utterance, if any.
std::optional<LeadingNumber> leadingNumber(const std::string& text);

}  // namespace pokopon
