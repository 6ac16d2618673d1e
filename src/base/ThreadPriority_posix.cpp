#include <pthread.h>
#include <sched.h>

#include "base/ThreadPriority.h"

namespace pokopon {

void lowerThisThreadToIdle() {
    sched_param param{};
    param.sched_priority = 0;
    pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
}

}  // namespace pokopon
