/*
 * Turns marked-up speech text into an ordered list of lines to synthesize and pauses.
 * planUtterance() takes the segments from parseSpeechText(), turns silences into capped pauses and
 * cuts spoken segments with splitLines(). While the list is still empty, it also tries to split a
 * number off the line. leadingNumber() builds the same plan and looks at its front, so both agree
 * on what counts as a leading number.
 */
#include "speech/UtterancePlan.h"

#include <algorithm>
#include <iterator>

#include "base/Utf8.h"
#include "speech/Markup.h"

namespace pokopon {

namespace {

bool isBreak(std::string_view ch) {
    static constexpr std::string_view kBreaks[] = {"。", "、", "！", "？", "，", "．", "　",
                                                   " ",  ".",  ",",  "!",  "?",  "\t"};
    return std::find(std::begin(kBreaks), std::end(kBreaks), ch) != std::end(kBreaks);
}

bool isAsciiBlank(std::string_view s) {
    return s.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

}  // namespace

std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        std::size_t widened = 0;
        std::size_t lastBreak = 0;
        std::size_t lastChar = 0;
        std::size_t i = 0;
        while (i < text.size()) {
            // A byte that starts no sequence is a character of its own.
            const std::size_t len = std::min(
                std::max<std::size_t>(utf8LeadLength(static_cast<unsigned char>(text[i])), 1),
                text.size() - i);
            // A one-byte character counts as three, a longer one as its own length. So 300 ASCII
            // letters make exactly 900 and fit, and the 301st ends the loop.
            widened += len == 1 ? 3 : len;
            if (widened > kMaxLineBytes) break;
            i += len;
            lastChar = i;
            if (isBreak(text.substr(i - len, len))) lastBreak = i;
        }
        std::size_t cut = text.size();
        // The loop stops early only when the next character does not fit. The break character
        // stays at the end of the line it closes. At least one byte goes each round, so the outer
        // loop ends.
        if (i < text.size()) cut = lastBreak > 0 ? lastBreak : std::max<std::size_t>(lastChar, 1);
        if (!isAsciiBlank(text.substr(0, cut))) lines.emplace_back(text.substr(0, cut));
        text.remove_prefix(cut);
    }
    return lines;
}

std::optional<std::pair<std::string, std::string>> splitLeadingNumber(const std::string& line) {
    std::size_t digits = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
    // "12345 x" (five digits) and "3" (nothing after it) both stay ordinary lines, as does a
    // number followed by a full-width space.
    if (digits == 0 || digits > 4 || digits == line.size() || line[digits] != ' ') return {};
    const std::size_t rest = line.find_first_not_of(' ', digits);
    if (rest == std::string::npos || isAsciiBlank(std::string_view(line).substr(rest))) return {};
    return std::pair{line.substr(0, digits), line.substr(rest)};
}

std::vector<UtterancePiece> planUtterance(const std::string& text) {
    std::vector<UtterancePiece> pieces;
    for (const auto& segment : parseSpeechText(text)) {
        if (segment.kind == SpeechSegment::Kind::Silence) {
            pieces.push_back({"", 0, std::min(segment.silenceMs, kMaxSilenceMs), false});
            continue;
        }
        for (auto& line : splitLines(segment.text)) {
            // Holds only until something is in the list, so a number after an opening silence
            // stays in its line. "3 きつね" becomes "3", a 100 ms pause and "きつね".
            if (pieces.empty()) {
                if (auto split = splitLeadingNumber(line)) {
                    pieces.push_back({std::move(split->first), segment.rate, 0, true});
                    pieces.push_back({"", 0, kNumberPauseMs, false});
                    line = std::move(split->second);
                }
            }
            pieces.push_back({std::move(line), segment.rate, 0, false});
        }
    }
    return pieces;
}

std::optional<LeadingNumber> leadingNumber(const std::string& text) {
    auto pieces = planUtterance(text);
    if (pieces.empty() || !pieces.front().number) return std::nullopt;
    return LeadingNumber{pieces.front().rate, std::move(pieces.front().text)};
}

}  // namespace pokopon
