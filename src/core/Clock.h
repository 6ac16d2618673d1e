#pragma once

namespace pokopon {

// The local clock, as far as the time key needs it.
class Clock {
  public:
    virtual ~Clock() = default;
    // The current local hour, 0 to 23. Never throws.
    virtual int hour() const = 0;
};

}  // namespace pokopon
