// A synthesis that fails leaves one log line naming the text and the cause; the rest of the
// utterance is still spoken.

#include <algorithm>
#include <functional>

#include "EngineTestKit.h"
#include "core/StderrLog.h"
#include "speech/Markup.h"

namespace pokopon::testing {
namespace {

using FailureTest = ScriptedEngineTest;

TEST_F(FailureTest, EachFailedSynthesisLeavesOneLineNamingTheTextOnOneLineAndTheCause) {
    const std::string text = "こんにちは\r\nさようなら";
    struct Case {
        const char* name;
        std::function<void(SynthesisScript&)> fail;
        const char* cause;
    };
    const Case cases[] = {
        {"fails", [](SynthesisScript& s) { s.failEverything("open_jtalk exited with status 3"); },
         "exited with status 3"},
        {"cannot start", [](SynthesisScript& s) { s.refuseToStart("cannot start /x/open_jtalk"); },
         "cannot start /x/open_jtalk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SynthesisScript script;
        RecordingOutput out;
        RecordingLog log;
        c.fail(script);
        auto engine = makeEngine(out, log, script);
        engine->speak(text);
        ASSERT_TRUE(log.waitFor("could not"));
        engine.reset();  // its threads are done: every line it would write is written
        const auto failures = log.with("could not");
        ASSERT_EQ(failures.size(), 1u);
        // The text goes to the log as it is; the log writes it as one line.
        const std::string written = StderrLog::lineFor(failures[0]);
        EXPECT_EQ(written.find('\n'), written.size() - 1) << written;
        EXPECT_NE(written.find("\"こんにちは\\r\\nさようなら\""), std::string::npos)
            << written << " (the text, on one line)";
        EXPECT_NE(failures[0].find(c.cause), std::string::npos) << failures[0];
        EXPECT_EQ(out.plays(), 0);
    }
}

TEST_F(FailureTest, TheRestOfAnUtteranceIsSpokenWhenOnePieceFails) {
    script_.failOn("きつね", "open_jtalk was ended by signal 11");
    const auto e = say(ratePrefix(0) + "きつね<silence msec=\"200\"/><rate absspeed=\"3\">うさぎ");
    ASSERT_TRUE(e);
    const auto rest = reference("<rate absspeed=\"3\">うさぎ");
    ASSERT_FALSE(rest.empty());
    ASSERT_GE(e->samples.size(), rest.size());
    EXPECT_TRUE(std::equal(rest.rbegin(), rest.rend(), e->samples.rbegin()));
    const auto failures = log_.with("could not");
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("signal 11"), std::string::npos) << failures[0];
}

TEST_F(FailureTest, AFailedNumberIsLoggedWhilePreparing) {
    script_.failOn("4", "open_jtalk exited with status 1");
    engine_->prepare({"4 くま"});
    ASSERT_TRUE(engine_->waitUntilIdle(kPatience));
    EXPECT_EQ(log_.with("could not synthesize \"4\"").size(), 3u)
        << "at the set's speed and the two next to it";
    EXPECT_FALSE(log_.with("status 1").empty());
}

}  // namespace
}  // namespace pokopon::testing
