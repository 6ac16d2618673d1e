// Activation, resume after the pause key, the click sound and their failures.

#include <gtest/gtest.h>

#include "FakeServices.h"

namespace pokopon::testing {
namespace {

struct Step {
    enum Kind { Click, Pause, Count, End } kind;
    int index = 0;
};

struct ResumeCase {
    const char* name;
    std::vector<Step> steps;
    Log last;  // effects of the last step
    bool pausedAfter;
    int lastPlayedAfter;
};

class ResumeTable : public ::testing::TestWithParam<ResumeCase> {};

TEST_P(ResumeTable, Effects) {
    const ResumeCase& c = GetParam();
    Rig rig;
    rig.withTracks(3);
    for (const Step& step : c.steps) {
        rig.log.clear();
        switch (step.kind) {
            case Step::Click:
                rig.player.buttonClick(step.index);
                break;
            case Step::Pause:
                rig.player.formKeyUp(vk::Subtract);
                break;
            case Step::Count:
                rig.player.formKeyUp(vk::Numpad0);
                break;
            case Step::End:
                rig.media.playing = false;
                break;  // played to its end
        }
    }
    EXPECT_EQ(rig.log, c.last);
    EXPECT_EQ(rig.diagnostics.lines, Log{});
    EXPECT_EQ(rig.s().paused, c.pausedAfter);
    EXPECT_EQ(rig.s().last_played, c.lastPlayedAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Player, ResumeTable,
    ::testing::Values(
        ResumeCase{"SameTrackRestarts",
                   {{Step::Click, 1}, {Step::Click, 1}},
                   {"open: music/t2.mp3", "play: music/t2.mp3"},
                   false,
                   1},
        ResumeCase{"PauseThenSameTrackResumes",
                   {{Step::Click, 1}, {Step::Pause}, {Step::Click, 1}},
                   {"play: music/t2.mp3"},
                   false,
                   1},
        ResumeCase{"ResumeTwiceRestartsTheSecondTime",
                   {{Step::Click, 1}, {Step::Pause}, {Step::Click, 1}, {Step::Click, 1}},
                   {"open: music/t2.mp3", "play: music/t2.mp3"},
                   false,
                   1},
        ResumeCase{"PauseThenOtherTrackKeepsPaused",
                   {{Step::Click, 1}, {Step::Pause}, {Step::Click, 2}},
                   {"open: music/t3.mp3", "play: music/t3.mp3"},
                   true,
                   2},
        ResumeCase{"PauseOtherTrackThenItResumes",
                   {{Step::Click, 1}, {Step::Pause}, {Step::Click, 2}, {Step::Click, 2}},
                   {"play: music/t3.mp3"},
                   false,
                   2},
        // The click sound is the open file now, so the resume plays it.
        ResumeCase{"PauseClickThenResumePlaysTheClick",
                   {{Step::Click, 0}, {Step::Pause}, {Step::Count}, {Step::Click, 0}},
                   {"play: key.wav"},
                   false,
                   0},
        ResumeCase{"ResumeAfterTheEnd",
                   {{Step::Click, 0},
                    {Step::Pause},
                    {Step::Click, 1},
                    {Step::Click, 0},
                    {Step::End},
                    {Step::Click, 0}},
                   {"play: music/t1.mp3"},
                   false,
                   0},
        ResumeCase{"PauseWithNothingPlayingKeepsFlag",
                   {{Step::Click, 0}, {Step::End}, {Step::Pause}},
                   {},
                   false,
                   0}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(PlayerPlayback, MissingTrackIsSpokenThenShown) {
    Rig rig;
    rig.withTracks(2, "/abs/dir");
    rig.s().last_played = 0;
    rig.media.broken.insert("/abs/dir/t2.mp3");
    rig.player.buttonClick(1);
    const std::string text = "/abs/dirフォルダ内に\r\n\r\nt2.mp3 がありません。";
    EXPECT_EQ(rig.log, (Log{"open failed: /abs/dir/t2.mp3", "say: " + text, "error box: " + text}));
    // The box says only that the file is missing; the line says why it did not play.
    EXPECT_EQ(rig.diagnostics.lines,
              (Log{"cannot play /abs/dir/t2.mp3: cannot open /abs/dir/t2.mp3"}));
    EXPECT_EQ(rig.s().last_played, 0);
    EXPECT_TRUE(rig.media.openFile.empty());
}

TEST(PlayerPlayback, ResumeWithNothingOpenIsReportedLikeAMissingFile) {
    Rig rig;
    rig.withTracks(2);
    rig.s().paused = true;
    rig.s().last_played = 0;
    rig.player.buttonClick(0);
    const std::string text = "musicフォルダ内に\r\n\r\nt1.mp3 がありません。";
    EXPECT_EQ(rig.log, (Log{"say: " + text, "error box: " + text}));
    EXPECT_EQ(rig.diagnostics.lines, (Log{"cannot play music/t1.mp3: nothing open"}));
    EXPECT_FALSE(rig.s().paused);
}

TEST(PlayerPlayback, MissingClickSound) {
    Rig rig;
    rig.withTracks(3);
    rig.media.broken.insert("key.wav");
    rig.player.formKeyUp(vk::Numpad0);
    EXPECT_EQ(rig.log, (Log{"open failed: key.wav", "say: key.wav がありません。",
                            "error box: key.wav がありません。"}));
    EXPECT_EQ(rig.diagnostics.lines, (Log{"cannot play key.wav: cannot open key.wav"}));
    EXPECT_EQ(rig.s().counted, 1);
}

TEST(PlayerPlayback, WithoutVoiceOnlyTheBox) {
    Rig rig;
    rig.withTracks(1);
    rig.s().no_voice = true;
    rig.media.broken.insert("music/t1.mp3");
    rig.player.buttonClick(0);
    EXPECT_EQ(rig.log, (Log{"open failed: music/t1.mp3",
                            "error box: musicフォルダ内に\r\n\r\nt1.mp3 がありません。"}));
}

TEST(PlayerPlayback, ARefusedUtteranceEndsTheHandlerAndIsReported) {
    Rig rig;
    rig.withTracks(1);
    rig.engine.refuse = true;
    rig.media.broken.insert("music/t1.mp3");
    runGuarded(rig.boxes, [&] { rig.player.buttonClick(0); });
    EXPECT_EQ(rig.log, (Log{"open failed: music/t1.mp3", "uncaught: speech refused"}));
}

TEST(PlayerPlayback, HaltStopsOnlyWhatPlays) {
    Rig rig;
    rig.withTracks(1);
    rig.player.halt_playback();
    EXPECT_EQ(rig.take(), Log{});
    rig.player.buttonClick(0);
    rig.log.clear();
    rig.player.halt_playback();
    EXPECT_EQ(rig.take(), (Log{"stop"}));
    EXPECT_FALSE(rig.s().paused);
}

}  // namespace
}  // namespace pokopon::testing
