/*
 * Words the log line for a failed synthesis, with the text in quotation marks.
 */
#include "speech/SpeechLog.h"

#include "core/Log.h"

namespace pokopon {

void logFailedSynthesis(Log& log, const std::string& text, const std::string& cause) {
    log.line("speech: could not synthesize \"" + text + "\": " + cause);
}

}  // namespace pokopon
