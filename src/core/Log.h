#pragma once

#include <cstdio>
#include <mutex>
#include <string_view>

namespace pokopon {

// Diagnostics, for a parent asking "why is it silent?": one line per event, naming what
// failed and why. What the user is told (boxes, speech) does not change; this only records.
// Lines may come from any thread.
class Log {
  public:
    virtual ~Log() = default;
    virtual void line(std::string_view text) = 0;
};

// Standard error, which a desktop session keeps in its journal. Whole lines only, so lines
// from the speech threads and the user-interface thread never interleave.
class StderrLog : public Log {
  public:
    void line(std::string_view text) override {
        std::lock_guard lock(mutex_);
        std::fprintf(stderr, "pokopon: %.*s\n", static_cast<int>(text.size()), text.data());
        std::fflush(stderr);
    }

  private:
    std::mutex mutex_;
};

// For code and tests that have nothing to say it to.
class NullLog : public Log {
  public:
    void line(std::string_view) override {}
};

}  // namespace pokopon
