#pragma once

namespace pokopon {

// Asks the application to end. Deferred: the event loop ends when it next fetches
// events; code after the request runs on until its handler returns. Made during
// start-up, the loop still starts, shows the main window and ends without input.
class EndRequest {
  public:
    virtual ~EndRequest() = default;
    virtual void requestEnd() = 0;
    virtual bool endRequested() const = 0;
};

}  // namespace pokopon
