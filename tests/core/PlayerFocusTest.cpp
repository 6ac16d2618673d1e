// The focus frame and the spoken announcement.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "FakeServices.h"

namespace pokopon::testing {
namespace {

// Checks that a change of focus, whatever caused it, moves the frame and speaks the button once,
// and that no change means no speech. A rig gets its tracks, the window is activated so the first
// button has the focus, the log is cleared and one action follows; the log is then compared with
// the view's focused and framed buttons. The layout tests at the end need no rig: they call the
// layout function directly with a count and names.
const std::string R = "<rate absspeed=\"0\">";

TEST(PlayerFocus, FrameFollowsFocusAndRepaintFramesTheSelection) {
    Rig rig;
    rig.withTracks(3);
    EXPECT_EQ(rig.view.framed(), 0);  // the whole-window repaint after the build

    rig.player.windowActivated();  // the first button takes the focus
    EXPECT_EQ(rig.view.framed(), 0);
    rig.player.focusButton(2);  // a mouse click: cur_index stays
    EXPECT_EQ(rig.view.framed(), 2);
    EXPECT_EQ(rig.s().cur_index, 0);
    // The frame goes back to cur_index, which the click left at 0, while the focus stays on button
    // 2. Frame and focus can therefore differ, and the tests check them separately.
    rig.view.repaint();
    EXPECT_EQ(rig.view.framed(), 0);
    EXPECT_EQ(rig.log, (Log{"say: " + R + "1 t1", "say: " + R + "3 t3"}));
    // The repaint moved the frame, not the focus: the same button again raises nothing.
    rig.player.focusButton(2);
    // The log was not emptied after the previous comparison, so the same two lines mean that
    // nothing was added.
    EXPECT_EQ(rig.take(), (Log{"say: " + R + "1 t1", "say: " + R + "3 t3"}));
}

// Every cause of a focus change reaches the one rule, in the order the handlers give: the
// focus is shown, then the frame and the announcement, then anything that follows.
struct CauseCase {
    const char* name;
    std::function<void(Player&)> act;
    Log effects;
    // Expected for the focus and for the frame alike, as both have to land on the same button.
    int focusedAfter;
};

// Each row starts with three tracks and the first button focused and announced. Shift+Tab from
// index 0 wraps to index 2. The rows without a change still play if they are play commands; just
// the speech is left out.
TEST(PlayerFocus, OneRuleForEveryCause) {
    const CauseCase cases[] = {
        {"Tab", [](Player& p) { p.focusKeyPressed(FocusKey::Next); }, {"say: " + R + "2 t2"}, 1},
        {"Shift+Tab wraps",
         [](Player& p) { p.focusKeyPressed(FocusKey::Previous); },
         {"say: " + R + "3 t3"},
         2},
        {"mouse", [](Player& p) { p.focusButton(2); }, {"say: " + R + "3 t3"}, 2},
        {"keypad 2",
         [](Player& p) { p.keyReleased(vk::Numpad0 + 2); },
         {"say: " + R + "2 t2", "open: music/t2.mp3", "play: music/t2.mp3"},
         1},
        {"Enter after a count of 3",
         [](Player& p) {
             // Writes the count straight into the state, as three count keys would put their own
             // sounds in the log. A count of 3 means the button at index 2.
             PlayerStateSeam::of(p).counted = 3;
             p.keyReleased(vk::Return);
         },
         {"say: " + R + "3 t3", "open: music/t3.mp3", "play: music/t3.mp3"},
         2},
        // No change of focus: nothing is said.
        {"mouse on the focused button", [](Player& p) { p.focusButton(0); }, {}, 0},
        {"keypad 1 on the focused button",
         [](Player& p) { p.keyReleased(vk::Numpad0 + 1); },
         {"open: music/t1.mp3", "play: music/t1.mp3"},
         0},
        {"window active again", [](Player& p) { p.windowActivated(); }, {}, 0},
        {"Enter's press",
         [](Player& p) { p.focusKeyPressed(FocusKey::Activate); },
         {"open: music/t1.mp3", "play: music/t1.mp3"},
         0},
        {"Escape", [](Player& p) { p.focusKeyPressed(FocusKey::Swallow); }, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.withTracks(3);
        rig.player.windowActivated();
        // Drops the announcement that the activation itself caused.
        rig.log.clear();
        c.act(rig.player);
        EXPECT_EQ(rig.log, c.effects);
        EXPECT_EQ(rig.view.focused, c.focusedAfter);
        EXPECT_EQ(rig.view.framed(), c.focusedAfter);
    }
}

// Next and Previous both wrap round to the only button, which already has the focus, so this
// counts as no change.
TEST(PlayerFocus, WithOneTrackTheFocusKeysStayAndSayNothing) {
    Rig rig;
    rig.withTracks(1);
    rig.player.windowActivated();
    rig.log.clear();
    rig.player.focusKeyPressed(FocusKey::Next);
    rig.player.focusKeyPressed(FocusKey::Previous);
    EXPECT_EQ(rig.log, Log{});
    EXPECT_EQ(rig.view.focused, 0);
}

TEST(PlayerFocus, AfterARebuildTheActivationFocusesTheFirstButtonAgain) {
    Rig rig;
    rig.withTracks(9);
    rig.player.windowActivated();
    // Puts the focus on a button that the smaller panel will not have: index 8 of nine, then only
    // three.
    rig.player.focusButton(8);
    rig.s().mp3_names[0] = "a.mp3";
    rig.player.buildPanel(3);
    // The build alone puts the frame on the first button; the focus and its announcement wait for
    // the activation.
    EXPECT_EQ(rig.view.framed(), 0);
    EXPECT_EQ(rig.view.layout.buttons.size(), 3u);
    rig.log.clear();
    rig.player.windowActivated();
    // The first name was replaced in the state before the build, so "1 a" shows that the focus is
    // announced afresh with the new name.
    EXPECT_EQ(rig.log, (Log{"say: " + R + "1 a"}));
    EXPECT_EQ(rig.view.focused, 0);
}

TEST(PlayerFocus, NoTracksNoFrameAndNoFocus) {
    Rig rig;
    rig.view.repaint();
    // -1 stands for no button, both before any panel has been built and after one with no tracks.
    EXPECT_EQ(rig.view.framed(), -1);
    rig.withTracks(0);
    EXPECT_EQ(rig.view.framed(), -1);
    rig.player.windowActivated();
    rig.player.focusKeyPressed(FocusKey::Next);
    // Activating without a focused button does nothing at all, not even a beep.
    rig.player.focusKeyPressed(FocusKey::Activate);
    EXPECT_EQ(rig.log, Log{});
    EXPECT_EQ(rig.view.focused, -1);
}

// The extension is dropped whatever its case, and the negative speed goes into the rate as it
// stands.
TEST(PlayerFocus, AnnouncementUsesTheReadingSpeedAndTheDisplayName) {
    Rig rig;
    rig.withTracks(1);
    rig.s().speed = -12;
    rig.s().mp3_names[0] = "ぞう.MP3";
    rig.player.focusButton(0);
    EXPECT_EQ(rig.log, (Log{"say: <rate absspeed=\"-12\">1 ぞう"}));
}

TEST(PlayerFocus, RefusedAnnouncementLeavesTheFocusAndTheFrameMoved) {
    Rig rig;
    rig.withTracks(2);
    rig.player.windowActivated();
    rig.log.clear();
    rig.engine.refuse = true;
    // The guard turns the exception into an "uncaught" line in the log. Focus and frame were moved
    // before the speech was tried, so they keep their new place.
    runGuarded(rig.boxes, [&] { rig.player.focusButton(1); });
    EXPECT_EQ(rig.view.focused, 1);
    EXPECT_EQ(rig.view.framed(), 1);
    // The button counts as focused: the same button again raises nothing.
    rig.player.focusButton(1);
    // The second call runs without the guard: had it tried to speak again, the exception would
    // have ended the test.
    EXPECT_EQ(rig.log, (Log{"uncaught: speech refused"}));
}

struct LayoutCase {
    int tracks;
    int height;
    int pictureTop;
};

TEST(PlayerLayout, GeometryByTrackCount) {
    // Each track adds 60 to both numbers: the height is 120 + 60n and the picture's top 10 + 60n.
    // Three tracks give 300 and 190.
    const LayoutCase cases[] = {{0, 120, 10}, {1, 180, 70}, {3, 300, 190}, {9, 660, 550}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tracks);
        TrackNames names;
        // Fills just the names in use; with 0 tracks it writes nothing.
        std::fill_n(names.begin(), c.tracks, "n.mp3");
        PanelLayout l = Player::layoutFor(c.tracks, names);
        EXPECT_EQ(l.windowWidth, 320);
        EXPECT_EQ(l.windowHeight, c.height);
        EXPECT_EQ(l.pictureTop, c.pictureTop);
        ASSERT_EQ(static_cast<int>(l.buttons.size()), c.tracks);
        // back() must not be called on an empty list. For three tracks the last button sits at 2 *
        // 60 + 16 = 136, and 15 + 290 + 15 fills the width of 320.
        if (c.tracks > 0) {
            EXPECT_EQ(l.buttons.back().place, (Rect{15, (c.tracks - 1) * 60 + 16, 290, 40}));
            EXPECT_EQ(l.buttons.back().caption, " " + std::to_string(c.tracks) + " n");
        }
    }
}

TEST(PlayerLayout, FontSizeFollowsTheWholeFileNameInShiftJisBytes) {
    TrackNames names;
    names[0] = std::string(25, 'a') + ".mp3";     // 29 bytes
    names[1] = std::string(26, 'a') + ".mp3";     // 30 bytes
    names[2] = "ああああああああああああ.mp3";    // 12 full-width: 28 bytes
    names[3] = "あああああああああああああ.mp3";  // 13 full-width: 30 bytes
    names[4] = "ｱｲｳｴｵｱｲｳｴｵｱｲｳｴｵｱｲｳｴｵｱｲｳｴｵ.mp3";   // 25 half-width kana + 4 = 29
    // The larger font holds up to 29 bytes, and 30 already gives the smaller one. Bytes of UTF-8
    // would give other answers: the third name takes 12 * 3 + 4 = 40 there, and the half-width one
    // 25 * 3 + 4 = 79, yet both keep size 16.
    PanelLayout l = Player::layoutFor(5, names);
    EXPECT_EQ(l.buttons[0].pointSize, 16);
    EXPECT_EQ(l.buttons[1].pointSize, 12);
    EXPECT_EQ(l.buttons[2].pointSize, 16);
    EXPECT_EQ(l.buttons[3].pointSize, 12);
    EXPECT_EQ(l.buttons[4].pointSize, 16);
    // The caption leaves out ".mp3", although the size was chosen with it counted in.
    EXPECT_EQ(l.buttons[2].caption, " 3 ああああああああああああ");
}

}  // namespace
}  // namespace pokopon::testing
