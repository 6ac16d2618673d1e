#pragma once

#include <chrono>

namespace pokopon {

// The local clock, as far as the handlers need it.
class Clock {
  public:
    virtual ~Clock() = default;
    // The current local hour, 0 to 23. Never throws.
    virtual int hour() const = 0;
    // A steady count of time, for spacing repeated answers; unaffected by changes of the
    // wall clock. Never throws.
    virtual std::chrono::milliseconds steadyNow() const = 0;
};

}  // namespace pokopon
