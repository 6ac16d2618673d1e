#pragma once

namespace pokopon {

// Names the calling thread as debuggers, top and ThreadSanitizer's reports show it. A name
// is at most 15 characters (Linux keeps no more); a longer one is cut.
void setThreadName(const char* name);

}  // namespace pokopon
