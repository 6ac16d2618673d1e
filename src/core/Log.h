#pragma once

#include <string_view>

namespace pokopon {

// Diagnostics, for a parent asking "why is it silent?": one line per event, naming what
// failed and why. What the user is told (boxes, speech) does not change; this only records.
// Lines may come from any thread. Callers pass the text as it is, file names and error texts
// included: the adapter that writes the line keeps it to one line.
class Log {
  public:
    virtual ~Log() = default;
    virtual void line(std::string_view text) = 0;
};

// For code and tests that have nothing to say it to.
class NullLog : public Log {
  public:
    void line(std::string_view) override {}
};

}  // namespace pokopon
