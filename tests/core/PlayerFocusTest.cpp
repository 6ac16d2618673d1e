// The focus frame and the spoken announcement.

#include <gtest/gtest.h>

#include <algorithm>

#include "FakeServices.h"

namespace pokopon::testing {
namespace {

TEST(PlayerFocus, FrameFollowsFocusAndRepaintFramesTheSelection) {
    Rig rig;
    rig.withTracks(3);
    EXPECT_EQ(rig.s().framed, 0);  // the whole-window repaint after the build
    EXPECT_EQ(rig.s().prev_button, -1);

    rig.view.focusButton(0);  // the window's activation focuses the first button
    EXPECT_EQ(rig.s().framed, 0);
    EXPECT_EQ(rig.s().prev_button, 0);
    rig.view.focusButton(2);  // Tab or a mouse click: cur_index stays
    EXPECT_EQ(rig.s().framed, 2);
    EXPECT_EQ(rig.s().prev_button, 2);
    EXPECT_EQ(rig.s().cur_index, 0);
    rig.player.formPaint();
    EXPECT_EQ(rig.s().framed, 0);
    EXPECT_EQ(rig.s().prev_button, 2);  // a repaint does not touch it
    EXPECT_EQ(rig.log, (Log{"say: <rate absspeed=\"0\">1 t1", "say: <rate absspeed=\"0\">3 t3"}));
}

TEST(PlayerFocus, RebuildForgetsThePreviousFrame) {
    Rig rig;
    rig.withTracks(9);
    rig.view.focusButton(8);
    rig.s().mp3_names[0] = "a.mp3";
    rig.player.build_panel(3);
    EXPECT_EQ(rig.s().prev_button, -1);
    EXPECT_EQ(rig.s().framed, 0);
    EXPECT_EQ(rig.view.layout.buttons.size(), 3u);
}

TEST(PlayerFocus, NoTracksNoFrame) {
    Rig rig;
    rig.player.formPaint();
    EXPECT_EQ(rig.s().framed, -1);
    rig.withTracks(0);
    EXPECT_EQ(rig.s().framed, -1);
}

TEST(PlayerFocus, AnnouncementUsesTheReadingSpeedAndTheDisplayName) {
    Rig rig;
    rig.withTracks(1);
    rig.s().speed = -12;
    rig.s().mp3_names[0] = "ぞう.MP3";
    rig.player.buttonFocused(0);
    EXPECT_EQ(rig.log, (Log{"say: <rate absspeed=\"-12\">1 ぞう"}));
}

TEST(PlayerFocus, RefusedAnnouncementLeavesTheFrameDrawn) {
    Rig rig;
    rig.withTracks(2);
    rig.engine.refuse = true;
    runGuarded(rig.boxes, [&] { rig.player.buttonFocused(1); });
    EXPECT_EQ(rig.s().framed, 1);
    EXPECT_EQ(rig.s().prev_button, 1);
    EXPECT_EQ(rig.log, (Log{"uncaught: speech refused"}));
}

struct LayoutCase {
    int tracks;
    int height;
    int pictureTop;
};

TEST(PlayerLayout, GeometryByTrackCount) {
    const LayoutCase cases[] = {{0, 120, 10}, {1, 180, 70}, {3, 300, 190}, {9, 660, 550}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tracks);
        TrackNames names;
        std::fill_n(names.begin(), c.tracks, "n.mp3");
        PanelLayout l = Player::layoutFor(c.tracks, names);
        EXPECT_EQ(l.windowWidth, 320);
        EXPECT_EQ(l.windowHeight, c.height);
        EXPECT_EQ(l.pictureTop, c.pictureTop);
        ASSERT_EQ(static_cast<int>(l.buttons.size()), c.tracks);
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
    PanelLayout l = Player::layoutFor(5, names);
    EXPECT_EQ(l.buttons[0].pointSize, 16);
    EXPECT_EQ(l.buttons[1].pointSize, 12);
    EXPECT_EQ(l.buttons[2].pointSize, 16);
    EXPECT_EQ(l.buttons[3].pointSize, 12);
    EXPECT_EQ(l.buttons[4].pointSize, 16);
    EXPECT_EQ(l.buttons[2].caption, " 3 ああああああああああああ");
}

}  // namespace
}  // namespace pokopon::testing
