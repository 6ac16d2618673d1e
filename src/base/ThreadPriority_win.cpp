/*
 * Both functions act on the calling thread through GetCurrentThread's pseudo-handle, which needs
 * no closing.
 */
#include <windows.h>

#include "base/ThreadPriority.h"

namespace pokopon {

void lowerThisThreadToIdle() {
    ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_IDLE);
}

void lowerThisThreadBelowNormal() {
    ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
}

}  // namespace pokopon
