/*
 * Cuts the name to 15 bytes first, because pthread_setname_np refuses a longer one outright.
 */
#include <pthread.h>

#include <string>

#include "base/ThreadName.h"

namespace pokopon {

void setThreadName(const char* name) {
    const std::string cut = std::string(name).substr(0, 15);
    ::pthread_setname_np(::pthread_self(), cut.c_str());
}

}  // namespace pokopon
