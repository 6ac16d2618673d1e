#include <windows.h>

#include <string>

#include "base/ThreadName.h"

namespace pokopon {

void setThreadName(const char* name) {
    // The names are plain ASCII.
    const std::string cut = std::string(name).substr(0, 15);
    const std::wstring wide(cut.begin(), cut.end());
    ::SetThreadDescription(::GetCurrentThread(), wide.c_str());
}

}  // namespace pokopon
