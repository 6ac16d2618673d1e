/*
 * Runs FcInit on a detached thread and drops its result, success or failure.
 */
#include "look/FontconfigWarmUp.h"

#include <fontconfig/fontconfig.h>

#include <thread>

namespace pokopon {

void warmFontconfigInBackground() {
    std::thread([] { static_cast<void>(FcInit()); }).detach();
}

}  // namespace pokopon
