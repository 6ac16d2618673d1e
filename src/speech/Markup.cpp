/*
 * Splits an utterance into segments of text and silence, and turns a rate into a speed factor.
 * parseSpeechText() walks from tag to tag and hands the text between them to a SegmentBuilder,
 * which gathers it until a change of rate, a pause or the end closes the segment. Malformed markup
 * raises no error: a rate or pause that cannot be read is skipped, and the text around it is still
 * spoken.
 */
#include "speech/Markup.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/AsciiCase.h"
#include "base/IntegerText.h"

namespace pokopon {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

// Whitespace, including the ideographic space, says nothing and makes Open JTalk fail.
bool isBlank(std::string_view text) {
    static constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";
    std::size_t i = 0;
    while (i < text.size()) {
        if (isSpace(text[i])) {
            // substr() stops at the end of the text, so a sequence cut short compares unequal
            // instead of being read past the end.
            ++i;
        } else if (text.substr(i, kIdeographicSpace.size()) == kIdeographicSpace) {
            i += kIdeographicSpace.size();
        } else {
            return false;
        }
    }
    return true;
}

// A signed decimal integer between blanks, saturated to int: markup may carry any number.
std::optional<int> parseInt(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    const auto value = parseDecimal(s);
    if (!value) return std::nullopt;
    // Clamped before the narrowing cast: 3000000000 becomes 2147483647 instead of wrapping to a
    // negative number.
    return static_cast<int>(std::clamp<std::int64_t>(*value, INT_MIN, INT_MAX));
}

struct Tag {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;

    // The first attribute of that name wins when a tag repeats it.
    std::optional<std::string> attribute(std::string_view key) const {
        for (const auto& [k, v] : attributes) {
            if (equalsIgnoreAsciiCase(k, key)) return v;
        }
        return std::nullopt;
    }
};

bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == ':' || c == '.';
}

// The inside of "<...>". Closing tags and comments get a name nothing matches.
Tag parseTag(std::string_view body) {
    Tag tag;
    std::size_t i = 0;
    while (i < body.size() && isSpace(body[i])) ++i;
    while (i < body.size() && isNameChar(body[i])) tag.name += body[i++];
    // "/rate" and "!-- x --" end here with an empty name, since neither '/' nor '!' is a name
    // character. A closing tag therefore does not bring back the rate that was in force before.
    if (tag.name.empty()) return tag;
    while (i < body.size()) {
        while (i < body.size() && (isSpace(body[i]) || body[i] == '/')) ++i;
        std::string key;
        while (i < body.size() && isNameChar(body[i])) key += body[i++];
        // Also reached after trailing blanks or a final '/', where the extra step merely ends the
        // loop.
        if (key.empty()) {
            ++i;  // stray character: skip it rather than give up on the tag
            continue;
        }
        while (i < body.size() && isSpace(body[i])) ++i;
        std::string value;
        if (i < body.size() && body[i] == '=') {
            ++i;
            while (i < body.size() && isSpace(body[i])) ++i;
            if (i < body.size() && (body[i] == '"' || body[i] == '\'')) {
                const char quote = body[i++];
                const std::size_t end = body.find(quote, i);
                // Without its closing quote a value runs to the end of the tag: the body rate
                // absspeed="3 still yields 3.
                const std::size_t stop = end == std::string_view::npos ? body.size() : end;
                value = std::string(body.substr(i, stop - i));
                i = end == std::string_view::npos ? body.size() : end + 1;
            } else {
                while (i < body.size() && !isSpace(body[i]) && body[i] != '/') value += body[i++];
            }
        }
        // An attribute without '=' is kept with an empty value.
        tag.attributes.emplace_back(std::move(key), std::move(value));
    }
    return tag;
}

// Goes through the text once and never looks at its own output again, so "&amp;lt;" becomes "&lt;"
// and not "<". An '&' that starts no known entity is copied as it stands.
void decodeEntitiesInto(std::string_view text, std::string& out) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '&') {
            bool decoded = false;
            for (const auto& [entity, c] : markup::kEntities) {
                if (text.substr(i, entity.size()) == entity) {
                    out += c;
                    i += entity.size();
                    decoded = true;
                    break;
                }
            }
            if (decoded) continue;
        }
        out += text[i++];
    }
}

// All of text_ belongs to rate_, so whatever ends that run of text has to flush it first.
class SegmentBuilder {
  public:
    void setRate(int rate) {
        // Setting the rate already in force does not split the text, which stays one segment.
        if (rate != rate_) flushText();
        rate_ = rate;
    }
    void addText(std::string_view markupText) { decodeEntitiesInto(markupText, text_); }
    void addSilence(int ms) {
        // Flushed before the length is looked at: a pause of 0 adds no silence but still divides
        // the text around it into two segments.
        flushText();
        if (ms <= 0) return;
        SpeechSegment s;
        s.kind = SpeechSegment::Kind::Silence;
        s.silenceMs = ms;
        segments_.push_back(std::move(s));
    }
    std::vector<SpeechSegment> finish() {
        flushText();
        return std::move(segments_);
    }

  private:
    void flushText() {
        // Blank text between tags makes no segment.
        if (!isBlank(text_)) {
            SpeechSegment s;
            s.text = std::move(text_);
            s.rate = rate_;
            segments_.push_back(std::move(s));
        }
        // Drops blanks that were not worth a segment, and gives the moved-from string a known
        // state before more text is added.
        text_.clear();
    }

    std::vector<SpeechSegment> segments_;
    std::string text_;
    int rate_ = 0;
};

}  // namespace

std::vector<SpeechSegment> parseSpeechText(const std::string& text) {
    // The first character alone decides: with a blank before its first tag, a text is plain and
    // its tags stay in it.
    if (text.empty() || text.front() != '<') {
        if (isBlank(text)) return {};
        SpeechSegment s;
        s.text = text;
        return {s};
    }

    SegmentBuilder builder;
    const std::string_view input(text);
    std::size_t i = 0;
    while (i < input.size()) {
        const std::size_t open = input.find('<', i);
        if (open == std::string_view::npos) {
            builder.addText(input.substr(i));
            break;
        }
        builder.addText(input.substr(i, open - i));
        // The first '>' ends the tag, even one inside a quoted value.
        const std::size_t close = input.find('>', open + 1);
        if (close == std::string_view::npos) {
            // An unterminated tag: better read it out than lose the rest of the utterance.
            builder.addText(input.substr(open));
            break;
        }
        const Tag tag = parseTag(input.substr(open + 1, close - open - 1));
        if (equalsIgnoreAsciiCase(tag.name, markup::kRateTag)) {
            if (auto v = tag.attribute(markup::kRateSpeed)) {
                // A value that is no number leaves the earlier rate in force. The rate is stored
                // unclamped; spokenRate() applies the limits.
                if (auto rate = parseInt(*v)) builder.setRate(*rate);
            }
        } else if (equalsIgnoreAsciiCase(tag.name, markup::kSilenceTag)) {
            if (auto v = tag.attribute(markup::kSilenceMs)) {
                if (auto ms = parseInt(*v)) builder.addSilence(*ms);
            }
        }
        // An unknown tag closes no segment, so the text on both sides of it runs together: "a<b>c"
        // adds up to "ac".
        i = close + 1;
    }
    return builder.finish();
}

int spokenRate(int rate) {
    return std::clamp(rate, kSlowestSpeed, kQuickestSpeed);
}

double speedFactor(int rate) {
    // The divisor must be floating-point: in integer division every rate from -9 to 9 would give
    // 3^0, the same factor of 1.
    return std::pow(3.0, spokenRate(rate) / 10.0);
}

}  // namespace pokopon
