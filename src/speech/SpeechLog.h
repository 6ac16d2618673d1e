#pragma once

#include <string>

namespace pokopon {

class Log;

// The line for a synthesis that failed: the text it was for and the cause. The log itself
// keeps it one line, whatever either holds.
void logFailedSynthesis(Log& log, const std::string& text, const std::string& cause);

}  // namespace pokopon
