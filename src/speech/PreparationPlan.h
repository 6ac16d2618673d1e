#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "speech/UtterancePlan.h"

namespace pokopon {

// What the background does for a prepared set, in this order: the leading numbers of its
// texts, since every announcement of a name not yet synthesized starts with one; then the
// texts themselves; then the same numbers at the reading speeds next to the set's, so that
// the first announcement after a speed step finds its number ready. Numbers are filed by the
// rate they are spoken at, and each is asked for once. Not thread-safe.
class PreparationPlan {
  public:
    using TextTest = std::function<bool(const std::string&)>;
    using NumberTest = std::function<bool(const LeadingNumber&)>;

    // One thing to do: a number to keep, or else a text to prepare.
    struct Task {
        std::optional<LeadingNumber> number;
        std::string text;
        bool forSpeedStep = false;  // a number at a speed next to the set's
    };

    // Plans the work for a new set, leaving out the texts already prepared and the numbers
    // already kept.
    void reset(const std::vector<std::string>& texts, const TextTest& prepared,
               const NumberTest& kept);
    bool empty() const;
    // The next thing to do, taken off the plan; nullopt when there is nothing left.
    std::optional<Task> next();

  private:
    std::deque<LeadingNumber> numbers_;
    std::deque<std::string> texts_;
    std::deque<LeadingNumber> spareNumbers_;
};

}  // namespace pokopon
