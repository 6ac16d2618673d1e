/*
 * Checks that beeps are spaced out rather than overlapped or dropped, by driving a fake clock by
 * hand and comparing the times at which the play callback ran.
 */
#include "winui/WinBeeper.h"

#include <gtest/gtest.h>

#include "core/FakeServices.h"

namespace pokopon {
namespace {

using std::chrono::milliseconds;

struct WinBeeperTest : ::testing::Test {
    testing::FakeClock clock;
    testing::FakeTimers timers{clock};
    std::vector<milliseconds> played;  // when each beep started, on the fake clock
    // Members initialise in declaration order, so the clock, timers and list must stay above the
    // beeper that uses them.
    WinBeeper beeper{clock, timers, [this] { played.push_back(clock.now); }};
    const milliseconds t0 = clock.now;
};

TEST_F(WinBeeperTest, ABeepSoundsAtOnce) {
    beeper.beep();
    EXPECT_EQ(played, (std::vector<milliseconds>{t0}));
}

TEST_F(WinBeeperTest, BeepsInARowTakeTurnsAndNoneIsLost) {
    beeper.beep();
    beeper.beep();
    beeper.beep();
    timers.advance(WinBeeper::kSpacing - milliseconds(1));
    EXPECT_EQ(played.size(), 1u) << "a second beep would cut the first one off";
    // Runs past t0 + 3 * kSpacing, one slot more than needed, so an unwanted fourth beep would
    // show up in the list.
    timers.advance(WinBeeper::kSpacing * 3);
    EXPECT_EQ(played, (std::vector<milliseconds>{t0, t0 + WinBeeper::kSpacing,
                                                 t0 + 2 * WinBeeper::kSpacing}));
}

TEST_F(WinBeeperTest, ABeepSoonAfterAnotherWaitsOnlyForItsEnd) {
    beeper.beep();
    timers.advance(milliseconds(100));
    beeper.beep();
    // The wait counts from the first beep's start; counted from the second request, it would end
    // at t0 + 100 ms + kSpacing.
    timers.advance(WinBeeper::kSpacing);
    EXPECT_EQ(played, (std::vector<milliseconds>{t0, t0 + WinBeeper::kSpacing}));
    // Long after, a beep is at once again.
    timers.advance(milliseconds(5000));
    const milliseconds later = clock.now;
    beeper.beep();
    EXPECT_EQ(played.back(), later);
}

}  // namespace
}  // namespace pokopon
