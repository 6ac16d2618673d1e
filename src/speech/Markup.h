#pragma once

#include <string>
#include <vector>

namespace pokopon {

// "<rate absspeed=\"N\">" for any N, with a minus sign for negative values. The tag is never
// closed: it governs the rest of its utterance.
std::string ratePrefix(int speed);

// Escapes '&', '<' and '>' so that user-controlled text (track names, the user's name) put
// into markup is read out, never obeyed.
std::string escapeMarkup(const std::string& text);

// One piece of an utterance.
struct SpeechSegment {
    enum class Kind { Text, Silence };
    Kind kind = Kind::Text;
    std::string text;   // Kind::Text: what to read, entities decoded
    int rate = 0;       // Kind::Text: the rate in force, as written in the markup
    int silenceMs = 0;  // Kind::Silence: the pause length
    bool operator==(const SpeechSegment&) const = default;
};

// Splits an utterance into what to read and where to pause. A text whose first character
// is '<' is markup: <rate absspeed="N"> sets the rate for the rest, <silence msec="N"/>
// pauses, other tags are ignored, and &lt; &gt; &amp; are decoded. Any other text is one
// plain segment at rate 0, read as it stands.
std::vector<SpeechSegment> parseSpeechText(const std::string& text);

// The rate as it is spoken: rates beyond -10..10 sound as the nearest limit.
int spokenRate(int rate);

// Open JTalk's speed factor for a rate: 3^(N/10), N clamped to -10..10.
double speedFactor(int rate);

}  // namespace pokopon
