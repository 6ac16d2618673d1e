#include "speech/SpeechLog.h"

#include "core/Log.h"

namespace pokopon {

std::string oneLogLine(std::string text) {
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    }
    return text;
}

void logFailedSynthesis(Log& log, const std::string& text, const std::string& cause) {
    log.line("speech: could not synthesize \"" + oneLogLine(text) + "\": " + oneLogLine(cause));
}

}  // namespace pokopon
