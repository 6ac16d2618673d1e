// The quit key's guard: with "ながおし" chosen, "/" quits only when held for two seconds,
// driven by the fake clock and timers.

#include <gtest/gtest.h>

#include "FakeServices.h"

namespace pokopon::testing {
namespace {

using namespace std::chrono_literals;

// The three effects of quitting in their fixed order. The table below picks them out by index to
// put a marker after them.
const Log kGoodbye = {"say: えんたーキーをおしてください。おわります。じゃまたね！バイバイ",
                      "plain box: おわります。", "close window"};

// The keys function drives the rig through presses, releases and time; effects is everything
// logged while it runs.
struct HoldCase {
    const char* name;
    std::function<void(Rig&)> keys;
    Log effects;
};

// The limit is tested from both sides: 1999 ms gives nothing, 2000 ms gives the goodbye. Each case
// then runs the clock on for five more seconds, so a timer left pending would go off and show up
// in the log.
TEST(PlayerQuitKey, HeldLongEnoughOrNotAtAll) {
    const HoldCase cases[] = {
        {"a tap does nothing",
         [](Rig& r) {
             r.player.keyPressed(vk::Divide);
             r.advance(200ms);
             r.player.keyReleased(vk::Divide);
             r.advance(5s);
         },
         {}},
        {"let go just before two seconds",
         [](Rig& r) {
             r.player.keyPressed(vk::Divide);
             r.advance(1999ms);
             r.player.keyReleased(vk::Divide);
             r.advance(5s);
         },
         {}},
        // The goodbye comes while the key is still down; its release later changes nothing.
        {"held two seconds",
         [](Rig& r) {
             r.player.keyPressed(vk::Divide);
             r.advance(2000ms);
             // The marker goes into the same log as the effects, so the comparison also proves on
             // which side of the release each line fell.
             r.log.push_back("-- released");
             r.player.keyReleased(vk::Divide);
             r.advance(5s);
         },
         {kGoodbye[0], kGoodbye[1], kGoodbye[2], "-- released"}},
        // A release the window never saw (another window took the keyboard) must not
        // leave the goodbye pending.
        {"the window loses the keyboard while it is held",
         [](Rig& r) {
             r.player.keyPressed(vk::Divide);
             r.advance(500ms);
             r.player.windowDeactivated();
             r.advance(5s);
         },
         {}},
        {"a release without its press",
         [](Rig& r) {
             r.player.keyReleased(vk::Divide);
             r.advance(5s);
         },
         {}},
        {"other keys held do not quit",
         [](Rig& r) {
             r.player.keyPressed(vk::Multiply);
             r.player.keyPressed(vk::Numpad0 + 3);
             r.advance(5s);
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.withTracks(3);
        rig.player.chooseQuitKey(QuitKey::Hold);
        // Choosing the key logs a settings write, which must not be mixed with the effects of the
        // keys.
        rig.log.clear();
        c.keys(rig);
        EXPECT_EQ(rig.log, c.effects);
    }
}

// Three seconds is past the two-second limit, so the silence shows that a press starts no wait in
// this mode.
TEST(PlayerQuitKey, AtOnceThePressDoesNothingAndTheReleaseQuits) {
    Rig rig;
    rig.withTracks(1);
    EXPECT_EQ(rig.player.quitKey(), QuitKey::Now);
    rig.player.keyPressed(vk::Divide);
    rig.advance(3s);
    EXPECT_EQ(rig.log, Log{});
    rig.player.keyReleased(vk::Divide);
    EXPECT_EQ(rig.take(), kGoodbye);
}

// The first rig shows what is written for each choice. The second starts with the value already in
// its settings and shows that start() takes it over; it is given a track so that start-up meets no
// missing files.
TEST(PlayerQuitKey, TheChoiceIsSavedAndReadAtStartUp) {
    Rig rig;
    rig.player.chooseQuitKey(QuitKey::Hold);
    rig.player.chooseQuitKey(QuitKey::Now);
    EXPECT_EQ(rig.take(), (Log{"write: quit_key=hold", "write: quit_key=now"}));

    Rig next;
    next.folders.folders["music"] = {"a.mp3"};
    next.settings.values.quitKey = QuitKey::Hold;
    next.player.start();
    EXPECT_EQ(next.player.quitKey(), QuitKey::Hold);
}

// The key is never released here. The wait begun under Hold must end with the change of mode, or
// the goodbye would come at two seconds.
TEST(PlayerQuitKey, SwitchingToAtOnceWhileHeldDropsTheWait) {
    Rig rig;
    rig.withTracks(1);
    rig.player.chooseQuitKey(QuitKey::Hold);
    rig.player.keyPressed(vk::Divide);
    rig.player.chooseQuitKey(QuitKey::Now);
    rig.log.clear();
    rig.advance(3s);
    EXPECT_EQ(rig.log, Log{});
}

// The failed write throws out of chooseQuitKey and is reported by runGuarded, but the choice is in
// force for this run.
TEST(PlayerQuitKey, AFailedSaveIsReportedAndTheChoiceStillHolds) {
    Rig rig;
    rig.settings.failWrites = true;
    runGuarded(rig.boxes, [&] { rig.player.chooseQuitKey(QuitKey::Hold); });
    EXPECT_EQ(rig.take(), (Log{"uncaught: cannot write pokopon.ini"}));
    EXPECT_EQ(rig.player.quitKey(), QuitKey::Hold);
}

}  // namespace
}  // namespace pokopon::testing
