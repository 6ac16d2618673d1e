// Activation, resume after the pause key, the click sound and their failures.

#include <gtest/gtest.h>

#include "FakeServices.h"

namespace pokopon::testing {
namespace {

// One input to the player. Only Activate reads index; the other kinds leave it at 0, which is why
// the tables can write {S::Pause} alone.
struct Step {
    // Activate a track button; the pause key; the count key (a click); the track plays to
    // its end; the click sound ends by itself.
    enum Kind { Activate, Pause, Count, TrackEnds, ClickEnds } kind;
    // Counted from 0 while the file names count from 1, so index 1 plays music/t2.mp3.
    int index = 0;
};

// A sequence of steps and what must hold after it. The expected log covers the last step alone,
// while the flag, the track index and the open file are the sum of all steps. GoogleTest builds
// the test's name from the name field, so it must be unique in the table and hold only letters,
// digits and underscores.
struct ResumeCase {
    const char* name;
    std::vector<Step> steps;
    Log last;  // effects of the last step
    bool pausedAfter;
    // -1 means that no track has been played yet, as after a lone click.
    int lastPlayedAfter;
    std::string openAfter;  // the media player's open file at the end
};

// Turns a step into a call on the player or a change in a fake. The two "ends" steps only flip a
// flag in the fake and call nothing on the player, so it has to find out by itself at the next
// step that the sound is over.
void run(Rig& rig, const Step& step) {
    switch (step.kind) {
        case Step::Activate:
            rig.player.playTrack(step.index);
            break;
        case Step::Pause:
            // These keys act when they are let go, so the release alone is sent, without a press
            // before it.
            rig.player.keyReleased(vk::Subtract);
            break;
        case Step::Count:
            rig.player.keyReleased(vk::Numpad0);
            break;
        case Step::TrackEnds:
            // The file stays open after its end: the fake's openFile is not touched, and the table
            // still expects the track's path there.
            rig.media.playing = false;
            break;
        case Step::ClickEnds:
            rig.click.sounding = false;
            break;
    }
}

class ResumeTable : public ::testing::TestWithParam<ResumeCase> {};

TEST_P(ResumeTable, Effects) {
    const ResumeCase& c = GetParam();
    Rig rig;
    rig.withTracks(3);
    for (const Step& step : c.steps) {
        // Cleared before every step, not once before the loop, so that what is left at the end
        // belongs to the last step.
        rig.log.clear();
        run(rig, step);
    }
    EXPECT_EQ(rig.log, c.last);
    // The diagnostics are not cleared between steps, so this covers the whole sequence: none of
    // these inputs may count as a failure.
    EXPECT_EQ(rig.diagnostics.lines, Log{});
    // A pause sets the flag when a track or a click is sounding, and leaves it alone when nothing
    // is. Starting a different track does not reset it; only a resume does.
    EXPECT_EQ(rig.s().paused, c.pausedAfter);
    EXPECT_EQ(rig.s().last_played, c.lastPlayedAfter);
    // Pausing, clicking and reaching the end all leave the track's file open, which is what lets a
    // later activation go on with "play" and no "open".
    EXPECT_EQ(rig.media.openFile, c.openAfter);
}

using S = Step;

// A track resumes, with "play" alone, when paused is set and its index equals last_played;
// otherwise it is opened afresh. Take PauseOtherTrackThenItResumes: track 1 is paused, then 2 is
// activated. 2 differs from last_played 1, so t3.mp3 is opened, last_played becomes 2 and paused
// stays true. The second activation of 2 now meets both conditions, so it only plays, and paused
// is cleared. ResumeAfterTheEnd takes the same route: that the track has reached its end does not
// matter to the choice.
INSTANTIATE_TEST_SUITE_P(
    Player, ResumeTable,
    ::testing::Values(
        ResumeCase{"SameTrackRestarts",
                   {{S::Activate, 1}, {S::Activate, 1}},
                   {"open: music/t2.mp3", "play: music/t2.mp3"},
                   false,
                   1,
                   "music/t2.mp3"},
        ResumeCase{"PauseThenSameTrackResumes",
                   {{S::Activate, 1}, {S::Pause}, {S::Activate, 1}},
                   {"play: music/t2.mp3"},
                   false,
                   1,
                   "music/t2.mp3"},
        ResumeCase{"ResumeTwiceRestartsTheSecondTime",
                   {{S::Activate, 1}, {S::Pause}, {S::Activate, 1}, {S::Activate, 1}},
                   {"open: music/t2.mp3", "play: music/t2.mp3"},
                   false,
                   1,
                   "music/t2.mp3"},
        ResumeCase{"PauseThenOtherTrackKeepsPaused",
                   {{S::Activate, 1}, {S::Pause}, {S::Activate, 2}},
                   {"open: music/t3.mp3", "play: music/t3.mp3"},
                   true,
                   2,
                   "music/t3.mp3"},
        ResumeCase{"PauseOtherTrackThenItResumes",
                   {{S::Activate, 1}, {S::Pause}, {S::Activate, 2}, {S::Activate, 2}},
                   {"play: music/t3.mp3"},
                   false,
                   2,
                   "music/t3.mp3"},
        // Clicks never take the paused track's place: its number plays on from the pause.
        ResumeCase{"PauseClickClickThenTheTrackResumes",
                   {{S::Activate, 0},
                    {S::Pause},
                    {S::Count},
                    {S::Count},
                    {S::ClickEnds},
                    {S::Activate, 0}},
                   {"play: music/t1.mp3"},
                   false,
                   0,
                   "music/t1.mp3"},
        // With paused still set from an earlier pause, the track a click stopped goes on
        // from where the click stopped it.
        ResumeCase{"PausedFromEarlierResumesWhereTheClickStopped",
                   {{S::Activate, 0},
                    {S::Pause},
                    {S::Activate, 1},
                    {S::Count},
                    {S::ClickEnds},
                    {S::Activate, 1}},
                   {"play: music/t2.mp3"},
                   false,
                   1,
                   "music/t2.mp3"},
        // A pause during the click that stopped a track: the track resumes, not the click.
        ResumeCase{"PauseDuringTheClickThenTheTrackResumes",
                   {{S::Activate, 0}, {S::Count}, {S::Pause}, {S::Activate, 0}},
                   {"play: music/t1.mp3"},
                   false,
                   0,
                   "music/t1.mp3"},
        ResumeCase{"PauseDuringTheClickHaltsIt",
                   {{S::Activate, 0}, {S::Count}, {S::Pause}},
                   {"click stop"},
                   true,
                   0,
                   "music/t1.mp3"},
        ResumeCase{"AnotherTrackBetweenPauseClickAndTheNumber",
                   {{S::Activate, 0},
                    {S::Pause},
                    {S::Count},
                    {S::ClickEnds},
                    {S::Activate, 1},
                    {S::Activate, 0}},
                   {"open: music/t1.mp3", "play: music/t1.mp3"},
                   true,
                   0,
                   "music/t1.mp3"},
        ResumeCase{"ClickWithNoTrackEverPlayed", {{S::Count}}, {"click: key.wav"}, false, -1, ""},
        ResumeCase{"PauseDuringAClickWithNoTrackThenANumberStartsIt",
                   {{S::Count}, {S::Pause}, {S::Activate, 0}},
                   {"open: music/t1.mp3", "play: music/t1.mp3"},
                   true,
                   0,
                   "music/t1.mp3"},
        // The click still stops a playing track, and without a pause its number starts it
        // afresh.
        ResumeCase{"ClickStopsAPlayingTrack",
                   {{S::Activate, 0}, {S::Count}},
                   {"stop", "click: key.wav"},
                   false,
                   0,
                   "music/t1.mp3"},
        ResumeCase{"ClickWithoutPauseThenTheNumberRestarts",
                   {{S::Activate, 0}, {S::Count}, {S::ClickEnds}, {S::Activate, 0}},
                   {"open: music/t1.mp3", "play: music/t1.mp3"},
                   false,
                   0,
                   "music/t1.mp3"},
        ResumeCase{"ATrackTakesOverFromASoundingClick",
                   {{S::Count}, {S::Activate, 2}},
                   {"click stop", "open: music/t3.mp3", "play: music/t3.mp3"},
                   false,
                   2,
                   "music/t3.mp3"},
        ResumeCase{"ResumeAfterTheEnd",
                   {{S::Activate, 0},
                    {S::Pause},
                    {S::Activate, 1},
                    {S::Activate, 0},
                    {S::TrackEnds},
                    {S::Activate, 0}},
                   {"play: music/t1.mp3"},
                   false,
                   0,
                   "music/t1.mp3"},
        ResumeCase{"PauseWithNothingPlayingKeepsFlag",
                   {{S::Activate, 0}, {S::TrackEnds}, {S::Pause}},
                   {},
                   false,
                   0,
                   "music/t1.mp3"}),
    [](const auto& test) { return std::string(test.param.name); });

// The whole path of a failed open: the error is logged, spoken, then boxed, and the player's
// record of the last track is left as it was.
TEST(PlayerPlayback, MissingTrackIsSpokenThenShown) {
    Rig rig;
    rig.withTracks(2, "/abs/dir");
    rig.s().last_played = 0;
    // The fake is keyed by the full path the player builds, folder, slash and file name, so this
    // entry must be spelled the same way to take effect.
    rig.media.broken.insert("/abs/dir/t2.mp3");
    rig.player.playTrack(1);
    const std::string text = "/abs/dirフォルダ内に\r\n\r\nt2.mp3 がありません。";
    EXPECT_EQ(rig.log, (Log{"open failed: /abs/dir/t2.mp3", "say: " + text, "error box: " + text}));
    // The box says only that the file is missing; the line says why it did not play.
    EXPECT_EQ(rig.diagnostics.lines,
              (Log{"cannot play /abs/dir/t2.mp3: cannot open /abs/dir/t2.mp3"}));
    // Still 0 although track 1 was asked for: last_played moves only when a track really starts,
    // or the next resume would be tied to a file that was never opened.
    EXPECT_EQ(rig.s().last_played, 0);
    EXPECT_TRUE(rig.media.openFile.empty());
}

// Paused and last_played are set by hand with no file open, so playTrack takes the resume route.
// That is why the log has no "open failed" line and the diagnostics give "nothing open" as the
// reason.
TEST(PlayerPlayback, ResumeWithNothingOpenIsReportedLikeAMissingFile) {
    Rig rig;
    rig.withTracks(2);
    rig.s().paused = true;
    rig.s().last_played = 0;
    rig.player.playTrack(0);
    const std::string text = "musicフォルダ内に\r\n\r\nt1.mp3 がありません。";
    EXPECT_EQ(rig.log, (Log{"say: " + text, "error box: " + text}));
    EXPECT_EQ(rig.diagnostics.lines, (Log{"cannot play music/t1.mp3: nothing open"}));
    // The flag is dropped even though the resume failed. The next activation therefore opens the
    // file instead of trying to resume nothing again.
    EXPECT_FALSE(rig.s().paused);
}

// The first press also stops the playing track, so its log is "stop" followed by the three failure
// lines. The second press finds nothing playing and gives the three lines alone.
TEST(PlayerPlayback, MissingClickSoundIsToldAtEveryPress) {
    Rig rig;
    rig.withTracks(3);
    rig.player.playTrack(0);
    rig.log.clear();
    rig.click.missing.insert("key.wav");
    const Log told{"click failed: key.wav", "say: key.wav がありません。",
                   "error box: key.wav がありません。"};
    rig.player.keyReleased(vk::Numpad0);
    Log first{"stop"};
    first.insert(first.end(), told.begin(), told.end());
    EXPECT_EQ(rig.take(), first);
    rig.player.keyReleased(vk::Numpad0);
    EXPECT_EQ(rig.take(), told);
    EXPECT_EQ(rig.diagnostics.lines, (Log{"cannot play key.wav: cannot open key.wav",
                                          "cannot play key.wav: cannot open key.wav"}));
    // A press is counted whether or not its sound could be played.
    EXPECT_EQ(rig.s().counted, 2);
    // The track the failed click stopped is still open where it was.
    EXPECT_EQ(rig.media.openFile, "music/t1.mp3");
}

// With no_voice set the "say" line is left out, while the box and its text stay the same as with a
// voice.
TEST(PlayerPlayback, WithoutVoiceOnlyTheBox) {
    Rig rig;
    rig.withTracks(1);
    rig.s().no_voice = true;
    rig.media.broken.insert("music/t1.mp3");
    rig.player.playTrack(0);
    EXPECT_EQ(rig.log, (Log{"open failed: music/t1.mp3",
                            "error box: musicフォルダ内に\r\n\r\nt1.mp3 がありません。"}));
}

// The refused speech throws out of playTrack, and runGuarded turns the exception into the
// "uncaught" line. Speech comes before the error box, so the box for the missing file is never
// reached.
TEST(PlayerPlayback, ARefusedUtteranceEndsTheHandlerAndIsReported) {
    Rig rig;
    rig.withTracks(1);
    rig.engine.refuse = true;
    rig.media.broken.insert("music/t1.mp3");
    runGuarded(rig.boxes, [&] { rig.player.playTrack(0); });
    EXPECT_EQ(rig.log, (Log{"open failed: music/t1.mp3", "uncaught: speech refused"}));
}

// Goes through the three states in turn: nothing sounding, a track playing, a click sounding. Only
// the matching stop may be logged in each, and nothing at all in the first.
TEST(PlayerPlayback, HaltStopsOnlyWhatPlays) {
    Rig rig;
    rig.withTracks(1);
    rig.player.haltPlayback();
    EXPECT_EQ(rig.take(), Log{});
    rig.player.playTrack(0);
    rig.log.clear();
    rig.player.haltPlayback();
    EXPECT_EQ(rig.take(), (Log{"stop"}));
    rig.player.keyReleased(vk::Numpad0);
    rig.log.clear();
    rig.player.haltPlayback();
    EXPECT_EQ(rig.take(), (Log{"click stop"}));
    // Halting is not pausing: with the flag still false, the track's next activation starts it
    // afresh.
    EXPECT_FALSE(rig.s().paused);
}

}  // namespace
}  // namespace pokopon::testing
