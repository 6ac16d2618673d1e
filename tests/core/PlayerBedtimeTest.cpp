// The bedtime timer: warning, fade, good night, and the refusals after it, on the fake clock.

#include <gtest/gtest.h>

#include <map>

#include "FakeServices.h"

namespace pokopon::testing {
namespace {

using namespace std::chrono_literals;

// Runs a player through a whole bedtime on a clock that moves only when a test advances it, and
// compares the effects with an exact list. A rig starts with the second of three tracks playing; a
// test chooses the minutes, advances the time and takes the log. Taking the log also empties it,
// so each comparison covers just what happened since the one before. The times sit one millisecond
// either side of a deadline, which pins the moment as well as the text.
const std::string R = "<rate absspeed=\"0\">";
// Built from R, so it has to stay below it: globals in one file are initialized from top to
// bottom.
const std::string kWarning = "say: " + R + "たろうさん、もうすぐ おやすみの じかんです。";
const std::string kGoodNight = "say: " + R + "たろうさん、おやすみなさい。";

// Three tracks, the second one playing, the name たろう.
struct BedtimeRig : Rig {
    // Goes through the player's own key command, so that focus, current track and media agree as
    // they would in use. The log is cleared last, and a test sees only its own effects.
    BedtimeRig() {
        withTracks(3);
        s().user_name = "たろう";
        player.keyReleased(vk::Numpad0 + 2);
        log.clear();
    }
    // Chooses minutes and runs the clock to just after the good night.
    void fallAsleep(int minutes = 15) {
        // The log is cleared at the end, which drops the warning, the fade, the stop and the good
        // night. With 15 the clock moves 15 minutes and ten seconds. The sum uses real minutes, so
        // it does not fit a rig whose minute length was changed.
        player.chooseBedtime(minutes);
        advance(std::chrono::minutes(minutes) + Bedtime::kFade);
        log.clear();
    }
};

TEST(PlayerBedtime, WarnsAMinuteAheadFadesAndSaysGoodNight) {
    BedtimeRig rig;
    rig.player.chooseBedtime(15);
    EXPECT_EQ(rig.player.bedtimeMinutes(), 15);
    // The warning is due one minute before the end: 15 - 1 = 14 minutes after the choice. One
    // millisecond earlier the log must still be empty.
    rig.advance(14min - 1ms);
    EXPECT_EQ(rig.take(), Log{});
    rig.advance(1ms);
    EXPECT_EQ(rig.take(), Log{kWarning});
    // At 15:00 the fade begins, and the good night has to wait until it is over.
    rig.advance(1min);
    EXPECT_EQ(rig.take(), (Log{"fade out: 10000 ms"}));
    // The music is still fading: a track asked for now is refused without a word.
    rig.player.keyReleased(vk::Numpad0 + 3);
    // The two steps add up to exactly ten seconds, so the good night falls at 15:10 and the
    // refused key has not moved it.
    rig.advance(10s - 1ms);
    EXPECT_EQ(rig.take(), Log{});
    rig.advance(1ms);
    // A player whose fade could not run (no sound device) is halted all the same.
    EXPECT_EQ(rig.take(), (Log{"stop", kGoodNight}));
}

// The engine is handed a complete list each time, and the latest one counts: the tracks in order,
// then the warning, then the good night.
TEST(PlayerBedtime, BothSentencesAreSynthesizedAheadWhileABedtimeIsSet) {
    BedtimeRig rig;
    const std::vector<std::string> announcements = {R + "1 t1", R + "2 t2", R + "3 t3"};
    rig.player.chooseBedtime(15);
    auto withSentences = announcements;
    // Drops the five characters of "say: ", which belong to the log and not to the markup the
    // engine receives.
    withSentences.push_back(kWarning.substr(5));
    withSentences.push_back(kGoodNight.substr(5));
    EXPECT_EQ(rig.engine.prepared.back(), withSentences);
    // A new name makes the prepared sentences out of date, so the list has to be handed over again
    // while the bedtime is running.
    rig.player.nameOk("はなこ");
    EXPECT_EQ(rig.engine.prepared.back().back(), R + "はなこさん、おやすみなさい。");
    // Choosing 0 takes both sentences out again and leaves just the three announcements.
    rig.player.chooseBedtime(0);
    EXPECT_EQ(rig.engine.prepared.back(), announcements);
}

// Silence leaves nothing to fade, so the good night comes at 30:00 and not ten seconds later, with
// neither a fade nor a stop in the log. One jump of the clock passes both deadlines, 29:00 and
// 30:00, and they must still fire in order.
TEST(PlayerBedtime, WithNothingPlayingGoodNightComesAtTheEnd) {
    BedtimeRig rig;
    rig.player.haltPlayback();
    rig.player.chooseBedtime(30);
    rig.log.clear();
    rig.advance(30min);
    EXPECT_EQ(rig.take(), (Log{kWarning, kGoodNight}));
}

// Markup characters in the name have to be escaped, or the voice would take them for tags. The
// name and speed are set before the bedtime is chosen; the test does not cover changing them
// directly afterwards.
TEST(PlayerBedtime, TheNameIsSpokenAsTextAndTheRateFollowsTheSpeed) {
    BedtimeRig rig;
    rig.s().user_name = "<b>";
    rig.s().speed = -4;
    rig.player.haltPlayback();
    rig.player.chooseBedtime(15);
    rig.log.clear();
    rig.advance(15min);
    EXPECT_EQ(rig.take(),
              (Log{"say: <rate absspeed=\"-4\">&lt;b&gt;さん、もうすぐ おやすみの じかんです。",
                   "say: <rate absspeed=\"-4\">&lt;b&gt;さん、おやすみなさい。"}));
}

struct AfterCase {
    const char* name;
    std::function<void(Player&)> act;
    Log effects;
    // Stays 0 for the refused count key too: a refusal does not count. Down moves from the second
    // track to the third and sets the count to its number, 3.
    int countedAfter = 0;
};

// After good night (and past the ten seconds that follow it), each way to a track.
TEST(PlayerBedtime, AfterGoodNightTracksAreRefusedAndOtherKeysAct) {
    const AfterCase cases[] = {
        {"a number key", [](Player& p) { p.keyReleased(vk::Numpad0 + 3); }, {kGoodNight}},
        {"a number beyond the tracks", [](Player& p) { p.keyReleased(vk::Numpad9); }, {kGoodNight}},
        {"the count key", [](Player& p) { p.keyReleased(vk::Numpad0); }, {kGoodNight}},
        {"Insert", [](Player& p) { p.keyReleased(vk::Insert); }, {kGoodNight}},
        {"Enter", [](Player& p) { p.keyReleased(vk::Return); }, {kGoodNight}},
        {"Enter's press", [](Player& p) { p.focusKeyPressed(FocusKey::Activate); }, {kGoodNight}},
        {"a click or Space", [](Player& p) { p.playTrack(0); }, {kGoodNight}},
        {"Tab moves the frame quietly", [](Player& p) { p.focusKeyPressed(FocusKey::Next); }, {}},
        {"Down", [](Player& p) { p.keyReleased(vk::Down); }, {}, 3},
        {"minus", [](Player& p) { p.keyReleased(vk::Subtract); }, {}},
        {"the time",
         [](Player& p) { p.keyReleased(vk::Multiply); },
         {"say: " + R + "たろうさん<silence msec=\"500\"/>10時です。"}},
        {"the name", [](Player& p) { p.keyReleased(vk::Add); }, {"say: " + R + "t2"}},
        {"quit",
         [](Player& p) { p.keyReleased(vk::Divide); },
         {"say: えんたーキーをおしてください。おわります。じゃまたね！バイバイ",
          "plain box: おわります。", "close window"}},
    };
    // Each case gets a fresh rig, since a spoken refusal would silence the one in the next case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BedtimeRig rig;
        rig.fallAsleep();
        // Without this wait the refusals would be silent, being too close to the good night
        // itself, and could not be told from keys that do nothing.
        rig.advance(Bedtime::kGoodNightSpacing);
        c.act(rig.player);
        EXPECT_EQ(rig.take(), c.effects);
        EXPECT_EQ(rig.s().counted, c.countedAfter);
        // Holds for the keys that act as well: none of them may bring the music back.
        EXPECT_EQ(rig.media.isPlaying(), false);
    }
}

TEST(PlayerBedtime, GoodNightIsRepeatedAtMostEveryTenSeconds) {
    BedtimeRig rig;
    rig.player.chooseBedtime(15);
    rig.advance(15min + Bedtime::kFade);
    EXPECT_EQ(rig.take().back(), kGoodNight);
    // Hard on the heels of the good night itself: nothing more.
    rig.player.keyReleased(vk::Numpad0 + 1);
    // Counted from the good night, the keys come at 0 and 9.999 seconds and are both silent. The
    // next one, at 10 seconds, speaks, so a silent refusal does not start the wait again.
    rig.advance(9999ms);
    rig.player.keyReleased(vk::Numpad0 + 2);
    EXPECT_EQ(rig.take(), Log{});
    rig.advance(1ms);
    // Five keys at 10, 11, 12, 13 and 14 seconds give one good night, from the first. The loop
    // ends at 15, and five more seconds make ten since that sentence.
    for (int i = 0; i < 5; ++i) {
        rig.player.keyReleased(vk::Numpad0 + 1);
        rig.advance(1s);
    }
    EXPECT_EQ(rig.take(), Log{kGoodNight});
    rig.advance(5s);
    rig.player.keyReleased(vk::Return);
    EXPECT_EQ(rig.take(), Log{kGoodNight});
}

TEST(PlayerBedtime, NoneOrANewTimeLiftsIt) {
    BedtimeRig rig;
    rig.fallAsleep();
    rig.player.chooseBedtime(0);
    EXPECT_EQ(rig.player.bedtimeMinutes(), 0);
    rig.player.keyReleased(vk::Numpad0 + 3);
    EXPECT_EQ(rig.take(), (Log{"say: " + R + "3 t3", "open: music/t3.mp3", "play: music/t3.mp3"}));
    // Two hours pass without a warning or fade, so the old bedtime is gone and not merely put off.
    rig.advance(2h);
    EXPECT_EQ(rig.take(), Log{});

    // Falls asleep again on the same rig, this time to show that a new time lifts the refusal just
    // as 0 does.
    rig.fallAsleep();
    rig.player.chooseBedtime(60);
    rig.player.keyReleased(vk::Numpad0 + 1);
    EXPECT_EQ(rig.take(), (Log{"say: " + R + "1 t1", "open: music/t1.mp3", "play: music/t1.mp3"}));
    // Counted afresh from the new choice.
    rig.advance(59min - 1ms);
    EXPECT_EQ(rig.take(), Log{});
    rig.advance(1ms);
    EXPECT_EQ(rig.take(), Log{kWarning});
}

TEST(PlayerBedtime, ANewTimeWhileCountingStartsAfresh) {
    BedtimeRig rig;
    rig.player.chooseBedtime(15);
    rig.advance(10min);
    rig.player.chooseBedtime(15);
    // The first choice would have warned 4 minutes after the second one (14 - 10). Silence up to
    // 14 minutes shows that it was replaced.
    rig.advance(14min - 1ms);
    EXPECT_EQ(rig.take(), Log{});
    rig.advance(1ms);
    EXPECT_EQ(rig.take(), Log{kWarning});
}

TEST(PlayerBedtime, AShorterMinuteForTests) {
    BedtimeRig rig;
    // Set before the bedtime is chosen. With a one-second minute, 15 gives the warning at 14
    // seconds and the fade at 15.
    rig.player.setMinuteLength(1s);
    rig.player.chooseBedtime(15);
    rig.advance(14s);
    EXPECT_EQ(rig.take(), Log{kWarning});
    rig.advance(1s);
    EXPECT_EQ(rig.take(), (Log{"fade out: 10000 ms"}));  // the fade keeps its ten seconds
}

TEST(PlayerBedtime, TheMinuteComesFromTheEnvironment) {
    // Shares its keys with the table of expected lengths. A name missing there makes at() throw,
    // so a new case needs a row in both.
    const std::map<std::string, std::optional<std::string>> cases = {
        {"unset", std::nullopt},
        {"1", "1"},
        {"90", "90"},
        {"0", "0"},
        {"-5", "-5"},
        {"empty", ""},
        {"x1", "x1"},
        {"1.5", "1.5"},
        {"a day", "86400"},
        {"past a day", "86401"},
    };
    // Whole numbers from 1 to 86400 are taken as seconds. Everything else, including 0, negatives,
    // fractions and 86401, falls back to the usual 60 seconds.
    const std::map<std::string, std::chrono::milliseconds> expected = {
        {"unset", 60s}, {"1", 1s},   {"90", 90s},  {"0", 60s},        {"-5", 60s},
        {"empty", 60s}, {"x1", 60s}, {"1.5", 60s}, {"a day", 86400s}, {"past a day", 60s},
    };
    for (const auto& [name, value] : cases) {
        SCOPED_TRACE(name);
        // Answers for this one variable name and treats any other as unset, so the numeric rows
        // also prove which name is read.
        const Environment env = [value = value](const std::string& variable) {
            return variable == "POKOPON_MINUTE_SECONDS" ? value : std::nullopt;
        };
        EXPECT_EQ(Bedtime::minuteFrom(env), expected.at(name));
    }
}

}  // namespace
}  // namespace pokopon::testing
