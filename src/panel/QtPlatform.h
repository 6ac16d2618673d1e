#pragma once

#include "core/Clock.h"
#include "core/EndRequest.h"

namespace pokopon {

// The end of the program as a queued quit: it takes effect when the event loop next
// fetches events, and ends every nested loop of open boxes with it.
class QtEndRequest : public EndRequest {
  public:
    void requestEnd() override;
    bool endRequested() const override { return requested_; }

  private:
    bool requested_ = false;
};

class QtClock : public Clock {
  public:
    int hour() const override;
};

}  // namespace pokopon
