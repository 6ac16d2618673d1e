#pragma once

#include <string>
#include <vector>

// What the markup is and how it is written.
#include "base/SpeechMarkup.h"

namespace pokopon {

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

// The rate as it is spoken: rates beyond kSlowestSpeed..kQuickestSpeed sound as the nearest
// limit.
int spokenRate(int rate);

// Open JTalk's speed factor for a rate: 3^(N/10), N clamped as spokenRate does.
double speedFactor(int rate);

}  // namespace pokopon
