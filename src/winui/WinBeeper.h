#pragma once

#include "core/Beeper.h"

namespace pokopon {

// The system's default beep (MessageBeep(0)): played by the system, asynchronously.
class WinBeeper : public Beeper {
  public:
    void beep() override;
};

}  // namespace pokopon
