#include "playback/BeepScheduler.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace pokopon {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

TEST(BeepSchedulerTest, BeepsQueueBehindEachOtherWithAGap) {
    // Length 100 ms, gap 50 ms, at most 400 ms of waiting.
    struct Step {
        milliseconds at;
        std::optional<milliseconds> delay;
    };
    const std::vector<Step> steps = {
        {0ms, 0ms},             // nothing sounding: at once, ends at 100
        {0ms, 150ms},           // same moment: after the first and the gap, 150..250
        {10ms, 290ms},          // behind the second, 300..400
        {20ms, std::nullopt},   // would wait 430 ms: dropped, and not counted
        {100ms, 350ms},         // the queue moved on: 450..550
        {110ms, std::nullopt},  // would wait 490 ms
        {600ms, 0ms},           // drained: the gap after 550 is just over, 600..700
        {720ms, 30ms},          // inside the gap after it: waits for the gap only
        {2000ms, 0ms},
    };
    BeepScheduler scheduler(100ms, 50ms, 400ms);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.at.count());
        const auto delay = scheduler.schedule(step.at);
        ASSERT_EQ(delay.has_value(), step.delay.has_value());
        if (delay) {
            EXPECT_EQ(*delay, *step.delay);
        }
    }
}

}  // namespace
}  // namespace pokopon
