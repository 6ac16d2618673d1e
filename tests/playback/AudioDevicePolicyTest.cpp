// When the audio device opens and closes, on a made-up clock.
#include "playback/AudioDevicePolicy.h"

#include <gtest/gtest.h>

namespace pokopon {
namespace {

using namespace std::chrono_literals;
using Step = AudioDevicePolicy::Step;
using TimePoint = AudioDevicePolicy::TimePoint;

class AudioDevicePolicyTest : public ::testing::Test {
  protected:
    AudioDevicePolicyTest() : policy_(timing()) {}

    static AudioDevicePolicy::Timing timing() {
        AudioDevicePolicy::Timing t;
        t.quietSpell = 30s;
        t.retryPeriod = 500ms;
        t.requestHold = 1s;
        return t;
    }

    TimePoint at(std::chrono::milliseconds ms) const { return t0_ + ms; }

    // The start: the first decision opens, and the open works.
    void openAtStart() {
        ASSERT_EQ(policy_.decide(at(0ms), false).step, Step::Open);
        policy_.opened(at(0ms));
    }

    // The device is lost at `when` and closed right away.
    void loseAt(std::chrono::milliseconds when, bool trackWanted) {
        policy_.lost();
        ASSERT_EQ(policy_.decide(at(when), trackWanted).step, Step::Close);
        policy_.closed(at(when));
    }

    const TimePoint t0_ = TimePoint(1000h);
    AudioDevicePolicy policy_;
};

TEST_F(AudioDevicePolicyTest, ClosesAfterTheQuietSpellAndSaysNothing) {
    openAtStart();
    auto d = policy_.decide(at(1s), false);
    EXPECT_EQ(d.step, Step::Wait);
    ASSERT_TRUE(d.wakeAt);
    EXPECT_EQ(*d.wakeAt, at(30s));  // one wake-up at the end of the spell, no polling

    policy_.sounded(at(10s));  // a click: the spell starts again
    d = policy_.decide(at(30s), false);
    EXPECT_EQ(d.step, Step::Wait);
    EXPECT_EQ(*d.wakeAt, at(40s));
    EXPECT_EQ(policy_.decide(at(40s), false).step, Step::Close);
    policy_.closed(at(40s));

    // Closed and quiet: nothing to wake for.
    d = policy_.decide(at(41s), false);
    EXPECT_EQ(d.step, Step::Wait);
    EXPECT_FALSE(d.wakeAt);
    // The next sound (or key press) opens it at once.
    policy_.asked(at(100s));
    EXPECT_EQ(policy_.decide(at(100s), false).step, Step::Open);
    policy_.opened(at(100s));
    EXPECT_TRUE(policy_.takeReports().empty());
}

TEST_F(AudioDevicePolicyTest, APlayingTrackKeepsItOpenAPausedOneDoesNot) {
    openAtStart();
    // Playing: it counts as sounding, whatever the mixer reported.
    for (auto t : {29s, 59s, 600s}) {
        const auto d = policy_.decide(at(t), true);
        EXPECT_EQ(d.step, Step::Wait);
        EXPECT_EQ(*d.wakeAt, at(t + 30s));
    }
    // Paused at 600 s: a child walked away; the device goes 30 s later.
    EXPECT_EQ(policy_.decide(at(629s), false).step, Step::Wait);
    EXPECT_EQ(policy_.decide(at(630s), false).step, Step::Close);
}

TEST_F(AudioDevicePolicyTest, ARequestKeepsTheSpellFromEndingUnderIt) {
    openAtStart();
    policy_.asked(at(20s));
    // The request counts for its hold too: the spell runs from 21 s.
    EXPECT_EQ(*policy_.decide(at(21s), false).wakeAt, at(51s));
}

TEST_F(AudioDevicePolicyTest, ANeverEndingSpellNeverCloses) {
    auto t = timing();
    t.quietSpell = 0s;
    AudioDevicePolicy policy(t);
    EXPECT_EQ(policy.decide(at(0ms), false).step, Step::Open);
    policy.opened(at(0ms));
    const auto d = policy.decide(at(1000h), false);
    EXPECT_EQ(d.step, Step::Wait);
    EXPECT_FALSE(d.wakeAt);
}

TEST_F(AudioDevicePolicyTest, LostWhilePlayingRetriesEveryHalfSecondUntilBack) {
    openAtStart();
    loseAt(5s, true);
    auto reports = policy_.takeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("went away"), std::string::npos) << reports[0];
    EXPECT_TRUE(policy_.inOutage());

    // The first try comes at once and records why it failed.
    EXPECT_EQ(policy_.decide(at(5s), true).step, Step::Open);
    policy_.openFailed(at(5s), "Connection refused");
    auto d = policy_.decide(at(5100ms), true);
    EXPECT_EQ(d.step, Step::Wait);
    EXPECT_EQ(*d.wakeAt, at(5500ms));
    EXPECT_EQ(policy_.decide(at(5500ms), true).step, Step::Open);
    policy_.openFailed(at(5500ms), "Access denied");
    EXPECT_EQ(*policy_.decide(at(5600ms), true).wakeAt, at(6000ms));
    EXPECT_EQ(policy_.decide(at(6000ms), true).step, Step::Open);
    EXPECT_TRUE(policy_.inOutage());  // this open starts the audio system afresh
    policy_.opened(at(6000ms));

    reports = policy_.takeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "the sound device is back (it was missing: Connection refused)");
    EXPECT_FALSE(policy_.inOutage());
}

TEST_F(AudioDevicePolicyTest, LostWhileQuietWaitsForTheNextSound) {
    openAtStart();
    loseAt(5s, false);
    policy_.takeReports();
    auto d = policy_.decide(at(5s), false);
    EXPECT_EQ(d.step, Step::Wait);
    EXPECT_FALSE(d.wakeAt);  // no polling while nothing should sound

    policy_.asked(at(60s));  // Tab: an announcement is coming
    EXPECT_EQ(policy_.decide(at(60s), false).step, Step::Open);
    policy_.openFailed(at(60s), "Connection refused");
    // The announcement is wanted for a second: tries at 60.5 s and 61 s, then stops.
    EXPECT_EQ(policy_.decide(at(60500ms), false).step, Step::Open);
    policy_.openFailed(at(60500ms), "Connection refused");
    d = policy_.decide(at(60700ms), false);
    EXPECT_EQ(*d.wakeAt, at(61000ms));
    d = policy_.decide(at(61000ms), false);
    EXPECT_EQ(d.step, Step::Wait);
    EXPECT_FALSE(d.wakeAt);
}

TEST_F(AudioDevicePolicyTest, AKeyDuringAFailedRetryTriesAgainAtOnce) {
    openAtStart();
    loseAt(5s, true);
    EXPECT_EQ(policy_.decide(at(5s), true).step, Step::Open);
    policy_.openFailed(at(5s), "Connection refused");
    policy_.asked(at(5100ms));
    EXPECT_EQ(policy_.decide(at(5100ms), true).step, Step::Open);
}

TEST_F(AudioDevicePolicyTest, AKeyDuringTheIdleCloseOpensRightAfter) {
    openAtStart();
    ASSERT_EQ(policy_.decide(at(30s), false).step, Step::Close);
    policy_.asked(at(30s) + 5ms);  // the key comes while the device is closing
    policy_.closed(at(30s) + 20ms);
    EXPECT_EQ(policy_.decide(at(30s) + 20ms, false).step, Step::Open);
}

TEST_F(AudioDevicePolicyTest, NoDeviceAtTheStartIsReportedOnceAndItsArrivalToo) {
    EXPECT_EQ(policy_.decide(at(0ms), false).step, Step::Open);
    policy_.openFailed(at(0ms), "No available audio device");
    policy_.asked(at(1s));
    EXPECT_EQ(policy_.decide(at(1s), false).step, Step::Open);
    policy_.openFailed(at(1s), "No available audio device");
    auto reports = policy_.takeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0],
              "no audio device: No available audio device; trying again when there is sound");
    policy_.asked(at(9s));
    EXPECT_EQ(policy_.decide(at(9s), false).step, Step::Open);
    policy_.opened(at(9s));
    reports = policy_.takeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("sound is on"), std::string::npos) << reports[0];
}

TEST_F(AudioDevicePolicyTest, ALossIsReportedOnceHoweverOftenSeen) {
    openAtStart();
    policy_.lost();
    policy_.lost();
    EXPECT_EQ(policy_.takeReports().size(), 1u);
}

}  // namespace
}  // namespace pokopon
