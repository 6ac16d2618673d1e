#pragma once

#include <string>

namespace pokopon {

class Log;

// A log line is one line, whatever the text holds: control characters become spaces.
std::string oneLogLine(std::string text);

// The line for a synthesis that failed: the text it was for and the cause.
void logFailedSynthesis(Log& log, const std::string& text, const std::string& cause);

}  // namespace pokopon
