/*
 * Checks which tasks a PreparationPlan hands out, and in what order, once reset has given it a set
 * of texts and two tests for what already exists. drain takes tasks until none is left and writes
 * each as a short string, so that a whole plan is compared at once. Numbers at the texts' own rate
 * come first, then whole texts, then the same numbers at the neighbouring rates.
 */
#include "speech/PreparationPlan.h"

#include <gtest/gtest.h>

#include <set>

#include "speech/Markup.h"

namespace pokopon {
namespace {

// The plan's tasks in order, written "number R D", "spare R D" (for a speed step) or
// "text T".
std::vector<std::string> drain(PreparationPlan& plan) {
    std::vector<std::string> done;
    while (auto task = plan.next()) {
        done.push_back(task->number
                           ? (task->forSpeedStep ? "spare " : "number ") +
                                 std::to_string(task->number->rate) + " " + task->number->digits
                           : "text " + task->text);
    }
    EXPECT_TRUE(plan.empty());
    return done;
}

const PreparationPlan::TextTest kNothingPrepared = [](const std::string&) { return false; };
const PreparationPlan::NumberTest kNothingKept = [](const LeadingNumber&) { return false; };

// The greeting has no leading number, so it gives a text task only. Each number at rate -3 gives
// two spares, -4 before -2, and both spares of 1 come before those of 2.
TEST(PreparationPlan, NumbersThenTextsThenTheNumbersForASpeedStep) {
    PreparationPlan plan;
    const std::string a = ratePrefix(-3) + "1 ぞう", b = ratePrefix(-3) + "2 きりん";
    plan.reset({a, b, "こんにちは"}, kNothingPrepared, kNothingKept);
    EXPECT_EQ(drain(plan), (std::vector<std::string>{"number -3 1", "number -3 2", "text " + a,
                                                     "text " + b, "text こんにちは", "spare -4 1",
                                                     "spare -2 1", "spare -4 2", "spare -2 2"}));
}

TEST(PreparationPlan, LeavesOutWhatIsKeptAndAsksForEachNumberOnce) {
    PreparationPlan plan;
    const std::string a = ratePrefix(-3) + "1 ぞう", b = ratePrefix(-3) + "1 ぞう!";
    const std::set<std::string> prepared = {a};
    // Text a is prepared, so only b gets a text task. Both share number 1 at rate -3, which is
    // asked for once, and of its spares -4 is kept already, leaving -2.
    plan.reset(
        {a, b}, [&](const std::string& t) { return prepared.count(t) > 0; },
        [](const LeadingNumber& n) { return n.rate == -4; });
    EXPECT_EQ(drain(plan), (std::vector<std::string>{"number -3 1", "text " + b, "spare -2 1"}));
}

TEST(PreparationPlan, RatesBeyondTheLimitsAreFiledAtTheLimit) {
    struct Case {
        int speed;
        std::vector<std::string> numbers;
    };
    // At a limit only one neighbour is left: 10 gives the spare 9, and -20, filed as -10, gives
    // -9.
    const Case cases[] = {
        {10, {"number 10 3", "spare 9 3"}},
        {15, {"number 10 3", "spare 9 3"}},  // a step from 15 gives 14 or 10: both sound as 10
        {-20, {"number -10 3", "spare -9 3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        PreparationPlan plan;
        const std::string text = ratePrefix(c.speed) + "3 さる";
        // The text counts as prepared, so no text task is expected, yet its number and the spare
        // are still planned.
        plan.reset(
            {text}, [](const std::string&) { return true; }, kNothingKept);
        EXPECT_EQ(drain(plan), c.numbers);
    }
}

TEST(PreparationPlan, ANewSetReplacesThePlan) {
    PreparationPlan plan;
    plan.reset({ratePrefix(0) + "1 a", ratePrefix(0) + "2 b"}, kNothingPrepared, kNothingKept);
    // One task is taken first, so the second reset meets a half-used plan; neither the rest of its
    // numbers nor its spares may come out afterwards.
    ASSERT_TRUE(plan.next());
    plan.reset({"はい"}, kNothingPrepared, kNothingKept);
    EXPECT_EQ(drain(plan), std::vector<std::string>{"text はい"});
}

}  // namespace
}  // namespace pokopon
