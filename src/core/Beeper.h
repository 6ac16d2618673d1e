#pragma once

namespace pokopon {

// The default beep. Asynchronous: returns at once and never throws. Two calls in a row are
// heard as two separate beeps, one after the other, never merged into one. Without a sound
// device it is silent.
class Beeper {
  public:
    virtual ~Beeper() = default;
    virtual void beep() = 0;
};

}  // namespace pokopon
