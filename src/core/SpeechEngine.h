#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace pokopon {

// Raised when the engine refuses an utterance.
struct SpeechError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A text-to-speech engine with a Japanese voice.
//
//  - initialize() connects to the engine and selects a Japanese voice. It answers
//    whether speech can be used at all; it may also throw. It must not wait for a
//    synthesis.
//  - speak() is asynchronous and purges: it cuts off whatever is being spoken or
//    prepared for speaking and starts the new text. It returns at once. A text whose
//    first character is '<' is read as markup (rate and silence tags); any other
//    text is read as it stands. Throws SpeechError when the engine refuses the text.
//  - prepare() synthesizes the given texts ahead, in the background, so that a later
//    speak() of exactly one of them starts without synthesis delay. A new call
//    replaces the set prepared before. Never blocks the caller.
class SpeechEngine {
  public:
    virtual ~SpeechEngine() = default;
    virtual bool initialize() = 0;
    virtual void speak(const std::string& text) = 0;
    virtual void prepare(const std::vector<std::string>& texts) = 0;
};

}  // namespace pokopon
