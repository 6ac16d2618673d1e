#include <windows.h>

#include "base/ThreadPriority.h"

namespace pokopon {

void lowerThisThreadToIdle() {
    ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_IDLE);
}

}  // namespace pokopon
