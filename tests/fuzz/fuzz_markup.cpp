// Speech markup on arbitrary bytes.
//
// Invariants for parseSpeechText(x):
//  - a Text segment has text that is not blank (blank: only ' ', '\t', '\r', '\n', '\f' and
//    U+3000, the empty text included) and no pause; a Silence segment has no text and a
//    pause of at least 0 ms;
//  - when x does not start with '<' it is plain text: no segment when x is blank, else
//    exactly one Text segment holding x unchanged at rate 0.
// Escaped text is read out, never obeyed. With e(s) = escapeMarkup(s):
//  - ratePrefix(r) + e(x) gives no segment when x is blank, else exactly one Text segment
//    whose text is x byte for byte, at rate r;
//  - ratePrefix(r) + e(a) + "<silence msec=\"m\"/>" + e(b), with m > 0, gives the Text
//    segment of a (if not blank), one Silence segment of m ms, then that of b (if not
//    blank), both at rate r. No whitespace is trimmed or merged anywhere.

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "speech/Markup.h"

namespace {

using pokopon::SpeechSegment;

bool isBlank(std::string_view text) {
    static constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";
    while (!text.empty()) {
        if (std::string_view(" \t\r\n\f").find(text.front()) != std::string_view::npos) {
            text.remove_prefix(1);
        } else if (text.substr(0, kIdeographicSpace.size()) == kIdeographicSpace) {
            text.remove_prefix(kIdeographicSpace.size());
        } else {
            return false;
        }
    }
    return true;
}

void checkShape(const std::vector<SpeechSegment>& segments) {
    for (const SpeechSegment& s : segments) {
        if (s.kind == SpeechSegment::Kind::Text) {
            POKOPON_FUZZ_CHECK(!isBlank(s.text));
            POKOPON_FUZZ_CHECK(s.silenceMs == 0);
        } else {
            POKOPON_FUZZ_CHECK(s.kind == SpeechSegment::Kind::Silence);
            POKOPON_FUZZ_CHECK(s.text.empty());
            POKOPON_FUZZ_CHECK(s.silenceMs >= 0);
        }
    }
}

SpeechSegment textAt(const std::string& text, int rate) {
    SpeechSegment s;
    s.text = text;
    s.rate = rate;
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string x(reinterpret_cast<const char*>(data), size);

    const std::vector<SpeechSegment> parsed = pokopon::parseSpeechText(x);
    checkShape(parsed);
    if (x.empty() || x.front() != '<') {
        if (isBlank(x)) {
            POKOPON_FUZZ_CHECK(parsed.empty());
        } else {
            POKOPON_FUZZ_CHECK(parsed == std::vector<SpeechSegment>{textAt(x, 0)});
        }
    }

    // The rate and the pause come from the input too, so that extreme numbers are covered.
    std::uint32_t bits = 0;
    std::memcpy(&bits, x.data(), std::min<std::size_t>(sizeof bits, x.size()));
    const int rate = static_cast<int>(bits);
    const int pause = static_cast<int>(bits % INT_MAX) + 1;

    const std::string prefix = pokopon::ratePrefix(rate);
    const std::vector<SpeechSegment> escaped =
        pokopon::parseSpeechText(prefix + pokopon::escapeMarkup(x));
    checkShape(escaped);
    if (isBlank(x)) {
        POKOPON_FUZZ_CHECK(escaped.empty());
    } else {
        POKOPON_FUZZ_CHECK(escaped == std::vector<SpeechSegment>{textAt(x, rate)});
    }

    const std::string a = x.substr(0, x.size() / 2);
    const std::string b = x.substr(x.size() / 2);
    const std::vector<SpeechSegment> paused =
        pokopon::parseSpeechText(prefix + pokopon::escapeMarkup(a) + "<silence msec=\"" +
                                 std::to_string(pause) + "\"/>" + pokopon::escapeMarkup(b));
    checkShape(paused);
    std::vector<SpeechSegment> expected;
    if (!isBlank(a)) expected.push_back(textAt(a, rate));
    SpeechSegment silence;
    silence.kind = SpeechSegment::Kind::Silence;
    silence.silenceMs = pause;
    expected.push_back(silence);
    if (!isBlank(b)) expected.push_back(textAt(b, rate));
    POKOPON_FUZZ_CHECK(paused == expected);
    return 0;
}
