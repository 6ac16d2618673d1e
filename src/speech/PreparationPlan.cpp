/*
 * Turns a set of texts into three queues of work and hands them out one task at a time. reset()
 * drops what was planned before and asks the caller's two tests what need not be done again.
 * next() reaches a queue only once those before it are empty.
 */
#include "speech/PreparationPlan.h"

#include <algorithm>

#include "speech/Markup.h"

namespace pokopon {

void PreparationPlan::reset(const std::vector<std::string>& texts, const TextTest& prepared,
                            const NumberTest& kept) {
    numbers_.clear();
    texts_.clear();
    spareNumbers_.clear();
    auto add = [&](std::deque<LeadingNumber>& queue, int rate, const std::string& digits) {
        const LeadingNumber number{spokenRate(rate), digits};
        auto has = [&](const std::deque<LeadingNumber>& q) {
            return std::find(q.begin(), q.end(), number) != q.end();
        };
        // Looking in both queues, whichever is being filled, keeps a number from being planned
        // twice.
        if (!kept(number) && !has(numbers_) && !has(spareNumbers_)) queue.push_back(number);
    };
    std::vector<LeadingNumber> own;
    for (const auto& text : texts) {
        if (!prepared(text)) texts_.push_back(text);
        if (auto number = leadingNumber(text)) {
            own.push_back({spokenRate(number->rate), number->digits});
            add(numbers_, own.back().rate, own.back().digits);
        }
    }
    // A second pass, because numbers_ must be complete first. With the same digits at rates 0 and
    // 1, the neighbours are -1, 1, 0 and 2; 1 and 0 are found in numbers_, so only -1 and 2 become
    // spare.
    for (const auto& number : own) {
        add(spareNumbers_, number.rate - 1, number.digits);
        add(spareNumbers_, number.rate + 1, number.digits);
    }
}

bool PreparationPlan::empty() const {
    return numbers_.empty() && texts_.empty() && spareNumbers_.empty();
}

std::optional<PreparationPlan::Task> PreparationPlan::next() {
    auto take = [](auto& queue) {
        auto item = std::move(queue.front());
        queue.pop_front();
        return item;
    };
    if (!numbers_.empty()) return Task{take(numbers_), {}, false};
    if (!texts_.empty()) return Task{std::nullopt, take(texts_), false};
    if (!spareNumbers_.empty()) return Task{take(spareNumbers_), {}, true};
    return std::nullopt;
}

}  // namespace pokopon
