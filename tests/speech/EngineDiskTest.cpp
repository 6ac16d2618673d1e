// Speech kept on disk between runs, and a disk or a log that fails or blocks.

#include "EngineTestKit.h"
#include "speech/Markup.h"

namespace pokopon::testing {
namespace {

using DiskTest = ScriptedEngineTest;

// Two engines share one cache folder, each with its own script and output, so the second script
// shows what the second run alone had to synthesize.
TEST_F(DiskTest, TheNextRunSpeaksWhatThisOneSynthesizedFromDisk) {
    TempDir cache;
    const std::vector<std::string> panel = {ratePrefix(-3) + "1 ぞう", ratePrefix(-3) + "2 きりん"};
    std::vector<std::int16_t> heard;
    {
        SynthesisScript script;
        RecordingOutput out;
        auto run = makeEngine(out, log_, script, cache.path());
        run->prepare(panel);
        ASSERT_TRUE(run->waitUntilIdle(kPatience));
        run->speak(panel[0]);
        const auto e = out.waitForPlay(0);
        ASSERT_TRUE(e);
        heard = e->samples;
        // The last words, and the run ends at once.
        run->speak("またね");
        // This waits only for the hand-over, not for idle, so the clip of these last words must
        // reach the disk even though the engine is destroyed right after.
        ASSERT_TRUE(out.waitForPlay(1));
    }
    SynthesisScript script;
    RecordingOutput out;
    auto next = makeEngine(out, log_, script, cache.path());
    next->prepare(panel);
    next->speak(panel[0]);
    const auto e = out.waitForPlay(0);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->samples, heard);
    next->speak("またね");
    ASSERT_TRUE(out.waitForPlay(1));
    // Idle first, so that a late synthesis in the background would show in the script too.
    ASSERT_TRUE(next->waitUntilIdle(kPatience));
    EXPECT_EQ(script.texts(), std::vector<std::string>{}) << "nothing synthesized again";
    // A stop is recorded as an event as well, and the engine stops the channel before it
    // synthesizes.
    EXPECT_TRUE(out.events().front().play) << "played as kept, without stopping to synthesize";
    EXPECT_EQ(log_.with("could not"), std::vector<std::string>{});
}

TEST_F(DiskTest, NothingIsLoadedAtAStartThatFindsEverythingOnDisk) {
    TempDir cache;
    const std::vector<std::string> panel = {"1 ぞう", "2 きりん"};
    {
        SynthesisScript script;
        RecordingOutput out;
        auto run = makeEngine(out, log_, script, cache.path());
        run->prepare(panel);
        ASSERT_TRUE(run->waitUntilIdle(kPatience));
    }
    SynthesisScript script;
    RecordingOutput out;
    auto next = makeEngine(out, log_, script, cache.path());
    next->prepare(panel);
    ASSERT_TRUE(next->waitUntilIdle(kPatience));
    EXPECT_TRUE(next->isPrepared(panel[1]));
    // A synthesizer loaded ahead leaves a record without a text, so empty records rule out loading
    // as well as synthesis.
    EXPECT_TRUE(script.records().empty()) << "the window has both cores at start-up";
}

TEST_F(DiskTest, SpeechThatCannotBeKeptOnDiskIsStillSpokenAndLoggedOnce) {
    // The parent is a regular file, so no folder can be made beneath it.
    const auto blocked = scratch_.file("not-a-folder") / "speech";
    SynthesisScript script;
    RecordingOutput out;
    auto engine = makeEngine(out, log_, script, blocked);
    for (const std::string text : {"いち", "に", "さん"}) {
        // Counted before speaking, so the wait is for this text's own play and the next text
        // cannot replace it too early.
        const int before = out.plays();
        engine->speak(text);
        ASSERT_TRUE(out.waitForPlay(before)) << text;
    }
    ASSERT_TRUE(engine->waitUntilIdle(kPatience));
    const auto lines = log_.with("disk");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(blocked.string()), std::string::npos) << lines[0];
}

TEST_F(DiskTest, ALogThatBlocksDoesNotHoldUpSpeech) {
    // A full standard error holds whoever writes to it; the window's thread must still be
    // able to speak.
    const auto blocked = scratch_.file("not-a-folder") / "speech";
    SynthesisScript script;
    RecordingOutput out;
    RecordingLog log;
    auto engine = makeEngine(out, log, script, blocked);
    // Declared after the engine and so destroyed before it, also when an ASSERT returns early: the
    // engine's threads could not finish while one is held in line().
    struct Unblock {
        RecordingLog& log;
        ~Unblock() { log.unblock(); }
    } unblockAtTheEnd{log};
    log.blockOn("disk");
    engine->speak("いち");
    ASSERT_TRUE(out.waitForPlay(0));
    // From here a thread of the engine is inside line(); the calls below would hang if they needed
    // something it holds.
    ASSERT_TRUE(log.waitUntilBlocked());
    engine->speak("に");
    engine->prepare({"さん"});
    EXPECT_TRUE(engine->isPrepared("いち"));
    EXPECT_TRUE(out.waitForPlay(1)) << "spoken while the log is held";
}

}  // namespace
}  // namespace pokopon::testing
