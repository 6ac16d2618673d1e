// The key commands of the main window as a table: key, state before, effects in order,
// state after.

#include <gtest/gtest.h>

#include "FakeServices.h"

namespace pokopon::testing {
namespace {

// Puts the player into a chosen state, releases one key and compares the effects in order and the
// state left behind. Most keys are rows of one table run by a single parameterized test; sequences
// of keys, the spoken time, escaping and a failing track have tests of their own. The count and
// the current track are written into the state directly, so a row can start from a combination
// without the keys that lead to it.
const std::string R = "<rate absspeed=\"0\">";

struct KeyCase {
    // Becomes the end of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char* name;
    int tracks;
    int counted;
    int cur;
    int focused;  // focused button before the key, -1 none
    bool playing;
    int key;
    Log effects;
    int countedAfter;
    int curAfter;
    // Last and with a default, so that rows which do not pause can leave it out. The rows are
    // filled by position: a new field in the middle would shift the values after it.
    bool pausedAfter = false;
};

class KeyTable : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyTable, Effects) {
    const KeyCase& c = GetParam();
    Rig rig;
    rig.withTracks(c.tracks);
    // Focusing announces the button and does not set cur_index, hence the cleared log and the
    // separate assignment below.
    if (c.focused >= 0) rig.player.focusButton(c.focused);
    rig.log.clear();
    rig.s().counted = c.counted;
    rig.s().cur_index = c.cur;
    // Starts the media directly and not through the player, so the count, focus and current track
    // stay as the row gave them. Its own open and play lines are cleared from the log.
    if (c.playing) {
        rig.media.setFileName("music/t1.mp3");
        rig.media.open();
        rig.media.play();
        rig.log.clear();
    }
    rig.player.keyReleased(c.key);
    EXPECT_EQ(rig.log, c.effects);
    // The window shows the focus where the player put it.
    EXPECT_EQ(rig.view.focused, rig.s().prev_button);
    EXPECT_EQ(rig.s().counted, c.countedAfter);
    EXPECT_EQ(rig.s().cur_index, c.curAfter);
    EXPECT_EQ(rig.s().paused, c.pausedAfter);
}

// Up and Down set the count to the new track's number: from index 0 of 4, Up wraps to index 3 and
// a count of 4; without tracks both give 1. The count key goes on counting past the last track, 3
// to 4 of 3, and beeps. Enter clears the count even when it is refused, while a direct key beyond
// the tracks leaves it alone. Subtract sets paused only if something was playing.
INSTANTIATE_TEST_SUITE_P(
    Player, KeyTable,
    ::testing::Values(
        KeyCase{"EnterCounted",
                5,
                3,
                0,
                0,
                false,
                vk::Return,
                {"say: " + R + "3 t3", "open: music/t3.mp3", "play: music/t3.mp3"},
                0,
                2},
        KeyCase{"EnterCountedOnFocusedButton",
                5,
                1,
                0,
                0,
                false,
                vk::Return,
                {"open: music/t1.mp3", "play: music/t1.mp3"},
                0,
                0},
        KeyCase{"EnterNothingCounted", 5, 0, 1, 1, false, vk::Return, {"beep"}, 0, 1},
        KeyCase{"EnterCountedTooFar", 9, 10, 0, 0, false, vk::Return, {"beep"}, 0, 0},
        KeyCase{"UpWraps", 4, 0, 0, 0, false, vk::Up, {}, 4, 3},
        KeyCase{"Up", 4, 0, 2, 2, false, vk::Up, {}, 2, 1},
        KeyCase{"DownWraps", 4, 0, 3, 3, false, vk::Down, {}, 1, 0},
        KeyCase{"DownOneTrack", 1, 5, 0, 0, false, vk::Down, {}, 1, 0},
        KeyCase{"UpNoTracks", 0, 0, 0, -1, false, vk::Up, {}, 1, 0},
        KeyCase{"DownNoTracks", 0, 0, 0, -1, false, vk::Down, {}, 1, 0},
        KeyCase{"CountClicks", 3, 2, 0, 0, false, vk::Numpad0, {"click: key.wav"}, 3, 0},
        KeyCase{"CountAsInsert", 3, 0, 0, 0, false, vk::Insert, {"click: key.wav"}, 1, 0},
        KeyCase{"CountPastTracksBeeps", 3, 3, 0, 0, false, vk::Numpad0, {"beep"}, 4, 0},
        KeyCase{"CountNoTracksBeeps", 0, 0, 0, -1, false, vk::Numpad0, {"beep"}, 1, 0},
        KeyCase{"DirectKey",
                4,
                2,
                0,
                0,
                false,
                vk::Numpad0 + 3,
                {"say: " + R + "3 t3", "open: music/t3.mp3", "play: music/t3.mp3"},
                0,
                2},
        KeyCase{"DirectKeyOnFocusedButton",
                4,
                0,
                0,
                0,
                false,
                vk::Numpad0 + 1,
                {"open: music/t1.mp3", "play: music/t1.mp3"},
                0,
                0},
        // The last track's own key is the highest that plays.
        KeyCase{"DirectKeyOfTheLastTrack",
                4,
                2,
                0,
                0,
                false,
                vk::Numpad0 + 4,
                {"say: " + R + "4 t4", "open: music/t4.mp3", "play: music/t4.mp3"},
                0,
                3},
        KeyCase{"DirectKeyBeyondKeepsCount", 4, 2, 1, 1, false, vk::Numpad0 + 5, {"beep"}, 2, 1},
        KeyCase{"DirectKeyNoTracks", 0, 0, 0, -1, false, vk::Numpad0 + 1, {"beep"}, 0, 0},
        KeyCase{"NameKey", 3, 0, 1, 1, false, vk::Add, {"say: " + R + "t2"}, 0, 1},
        KeyCase{"NameKeyNoTracks", 0, 0, 0, -1, false, vk::Add, {"say: " + R}, 0, 0},
        KeyCase{"PauseWhilePlaying", 3, 1, 0, 0, true, vk::Subtract, {"stop"}, 1, 0, true},
        KeyCase{"PauseWhileSilent", 3, 1, 0, 0, false, vk::Subtract, {}, 1, 0},
        KeyCase{"Separator", 3, 1, 0, 0, false, vk::Separator, {}, 1, 0},
        KeyCase{"Decimal", 3, 1, 0, 0, false, vk::Decimal, {}, 1, 0},
        KeyCase{"LeftHasNoCommand", 3, 1, 1, 1, false, vk::Left, {}, 1, 1},
        KeyCase{"MainKeyboardDigit", 3, 1, 1, 1, false, '1', {}, 1, 1},
        KeyCase{"Quit",
                3,
                0,
                0,
                0,
                false,
                vk::Divide,
                {"say: えんたーキーをおしてください。おわります。じゃまたね！バイバイ",
                 "plain box: おわります。", "close window"},
                0,
                0}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(PlayerKeys, ThreeCountsThenEnterWhileTheFirstButtonHasTheFocus) {
    Rig rig;
    rig.withTracks(4);
    rig.player.windowActivated();
    rig.log.clear();
    for (int i = 0; i < 3; ++i) rig.player.keyReleased(vk::Numpad0);
    rig.click.sounding = false;  // a click is long over when the next key comes
    // The press of Enter activates the focused button; its release runs the Enter command.
    rig.player.focusKeyPressed(FocusKey::Activate);
    rig.player.keyReleased(vk::Return);
    EXPECT_EQ(rig.log, (Log{"click: key.wav", "click: key.wav", "click: key.wav",
                            "open: music/t1.mp3", "play: music/t1.mp3", "say: " + R + "3 t3",
                            "open: music/t3.mp3", "play: music/t3.mp3"}));
    // Cleared by the release, not by the press that came before it.
    EXPECT_EQ(rig.s().counted, 0);
    EXPECT_EQ(rig.s().cur_index, 2);
    EXPECT_EQ(rig.view.focused, 2);
    EXPECT_EQ(rig.s().last_played, 2);
}

TEST(PlayerKeys, QuitWithoutAWindowStillSaysGoodbye) {
    Rig rig;
    rig.withTracks(1);
    // The goodbye and its box do not depend on the view. Only the "close window" line is missing,
    // so the player has to check for a null view before closing.
    rig.player.setView(nullptr);
    rig.player.keyReleased(vk::Divide);
    EXPECT_EQ(rig.take(),
              (Log{"say: えんたーキーをおしてください。おわります。じゃまたね！バイバイ",
                   "plain box: おわります。"}));
}

TEST(PlayerKeys, TenCountsWithNineTracks) {
    Rig rig;
    rig.withTracks(9);
    // The first nine keys match a track and click; the tenth passes the last one and beeps, yet
    // still counts.
    for (int i = 0; i < 10; ++i) rig.player.keyReleased(vk::Numpad0);
    Log clicks;
    for (int i = 0; i < 9; ++i) clicks.push_back("click: key.wav");
    clicks.push_back("beep");
    EXPECT_EQ(rig.take(), clicks);
    // A count of 10 names no track, so Enter beeps. It also clears the count, and the child can
    // start again from one.
    rig.player.keyReleased(vk::Return);
    EXPECT_EQ(rig.take(), (Log{"beep"}));
    EXPECT_EQ(rig.s().counted, 0);
}

TEST(PlayerKeys, CountIsResetOnlyAfterTheActivationsBox) {
    Rig rig;
    rig.withTracks(3);
    // A count of 2 leads to this track, whose failure to open puts up a box.
    rig.media.broken.insert("music/t2.mp3");
    rig.s().counted = 2;
    // Would stay -1 if no box had opened, so the check for 2 also proves that the box was shown.
    int seen = -1;
    // Runs while the box is open, the only moment when the count can be seen between the
    // activation and the reset.
    rig.boxes.whileOpen = [&] { seen = rig.s().counted; };
    rig.player.keyReleased(vk::Return);
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(rig.s().counted, 0);
}

// One row for each branch of the twelve-hour reading: midnight has its own words, 12 stays 12, and
// later hours lose 12, so 13 becomes 1 and 23 becomes 11.
struct TimeCase {
    int hour;
    const char* name;
    std::string spoken;
};

TEST(PlayerKeys, TimeKeySpeaksTheHourByName) {
    const TimeCase cases[] = {
        // Open JTalk reads 「0時」 as ゼロジ; midnight is said れいじ.
        {0, "月島　こはる", "れいじです。"},
        {12, "月島　こはる", "12時です。"},
        {13, "月島　こはる", "1時です。"},
        {23, "", "11時です。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hour);
        Rig rig;
        rig.s().speed = -3;
        rig.s().user_name = c.name;
        rig.clock.h = c.hour;
        rig.player.keyReleased(vk::Multiply);
        // The polite ending stays even when the name is empty, and the pause separates it from the
        // time.
        EXPECT_EQ(rig.log, (Log{"say: <rate absspeed=\"-3\">" + std::string(c.name) +
                                "さん<silence msec=\"500\"/>" + c.spoken}));
    }
}

TEST(PlayerKeys, UserControlledTextIsEscapedInMarkup) {
    Rig rig;
    // A name that looks like a real tag of the markup: unescaped, it would be obeyed as a very
    // long silence.
    rig.s().user_name = "<silence msec=\"99999\"/>&";
    rig.clock.h = 9;
    rig.player.keyReleased(vk::Multiply);
    rig.s().music_dir = "m";
    rig.s().mp3_names[0] = "<b>.mp3";
    // The name was put in the state by hand, and it takes a build to hand the announcements to the
    // engine.
    rig.player.buildPanel(1);
    rig.player.keyReleased(vk::Add);
    // The quotes in the name stay as they are; just the angle brackets and the ampersand are
    // replaced. The player's own silence tag after the name must not be escaped.
    EXPECT_EQ(
        rig.log[0],
        "say: " + R + "&lt;silence msec=\"99999\"/&gt;&amp;さん<silence msec=\"500\"/>9時です。");
    EXPECT_EQ(rig.log.back(), "say: " + R + "&lt;b&gt;");
    // The prepared text needs the same escaping as the spoken one. It carries the track's number,
    // which the name key leaves out.
    EXPECT_EQ(rig.engine.prepared.back(), (std::vector<std::string>{R + "1 &lt;b&gt;"}));
}

}  // namespace
}  // namespace pokopon::testing
