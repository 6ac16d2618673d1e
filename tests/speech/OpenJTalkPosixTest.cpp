// What needs Linux's own open_jtalk: its trace written to a file named on a shell command
// line, and open_jtalk stand-ins that are shell scripts failing in their own ways.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "EngineTestKit.h"
#include "RealOpenJTalk.h"
#include "core/SpokenTime.h"
#include "core/StderrLog.h"
#include "speech/OpenJTalkProcess.h"

namespace fs = std::filesystem;

namespace pokopon::testing {
namespace {

// What Open JTalk's text analysis makes of a text: the pronunciation of each word up to
// "です", joined, as its trace (-ot) lists them, without the marks for unvoiced vowels.
std::string pronunciationBeforeDesu(const OpenJTalkFiles& files, const TempDir& dir,
                                    const std::string& text) {
    // The text goes in as a file given as the last argument. The added newline makes it one
    // complete line for open_jtalk to read.
    const auto input = dir.file("text.txt", text + "\n");
    const auto trace = dir.path() / "trace.txt";
    // The shell parses this line, so the dictionary, voice, trace and input paths stand in single
    // quotes and must contain none themselves. The program path is not quoted and must hold no
    // spaces. The sound goes to /dev/null because only the trace is read.
    const std::string command = files.program.string() + " -x '" + files.dictionary.string() +
                                "' -m '" + files.voice.string() + "' -ow /dev/null -ot '" +
                                trace.string() + "' '" + input.string() + "'";
    // A failed run comes back as text that matches no expected reading, so the caller's comparison
    // fails and shows the reason.
    if (std::system(command.c_str()) != 0) return "(open_jtalk failed)";
    std::ifstream in(trace);
    std::string line;
    // Skips ahead to the section that lists the words. If the heading never comes, the stream is
    // at its end, the loop below adds nothing and the result is empty.
    while (std::getline(in, line) && line != "[Text analysis result]") {
    }
    std::string said;
    while (std::getline(in, line) && !line.empty()) {
        // surface,part of speech,...,reading,pronunciation,accent,...
        std::vector<std::string> fields;
        std::stringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');) fields.push_back(cell);
        // Counted from 0, the pronunciation is field 9, so a line needs at least ten fields. A
        // shorter line ends the reading, just as "です" does.
        if (fields.size() < 10 || fields[0] == "です") break;
        // The mark takes several bytes in UTF-8, so its whole length is erased, not one char. A
        // word may hold more than one mark, hence the loop until none is found.
        for (std::size_t at; (at = fields[9].find("’")) != std::string::npos;)
            fields[9].erase(at, std::string("’").size());
        said += fields[9];
    }
    return said;
}

TEST(OpenJTalkReading, TheTimeKeysHoursAreReadAsAChildHearsThem) {
    const auto files = RealOpenJTalk().locator().locate();
    ASSERT_TRUE(files);
    TempDir dir;
    const char* expected[] = {"レイジ",   "イチジ",       "ニジ",      "サンジ", "ヨジ",
                              "ゴジ",     "ロクジ",       "シチジ",    "ハチジ", "クジ",
                              "ジュージ", "ジューイチジ", "ジューニジ"};
    // Each hour of the dial, and the afternoon's last, which goes by the same texts.
    for (int hour : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 23}) {
        SCOPED_TRACE(hour);
        // The table has 13 entries, 0 to 12, and only hours above 12 are folded back: 23 reads
        // entry 11, ジューイチジ, while 12 keeps its own entry, ジューニジ, and does not become 0.
        EXPECT_EQ(pronunciationBeforeDesu(*files, dir, spokenHour(hour) + "です。"),
                  expected[hour > 12 ? hour - 12 : hour]);
    }
}

// An open_jtalk that fails in its own way, with the real dictionary and voice.
class FailingOpenJTalk : public ::testing::Test {
  protected:
    // Writes the script under the name open_jtalk into bin_, which is the only program folder the
    // locator gets, so the script is run and not an installed program. Each call uses the same
    // path, so the loop below ends one engine before it makes the next.
    std::unique_ptr<OpenJTalkEngine> engineWith(const std::string& script) {
        const auto program = bin_.file("open_jtalk", script);
        makeExecutable(program);
        auto engine = std::make_unique<OpenJTalkEngine>(
            output_, log_,
            VoiceLocator({POKOPON_SHIPPED_VOICE_DIR}, {bin_.path()},
                         {RealOpenJTalk::kDictionaryDir}));
        EXPECT_TRUE(engine->initialize());
        return engine;
    }

    // Engines get output_ and log_ from here. Tests keep their engines in local variables, which
    // are destroyed before these members.
    TempDir bin_;
    RecordingOutput output_;
    RecordingLog log_;
};

TEST_F(FailingOpenJTalk, EachFailureIsLoggedWithItsCauseAndWhatTheProgramSaid) {
    struct Case {
        const char* script;
        const char* cause;
    };
    // The scripts with a working interpreter first read their whole input, so that the text is
    // delivered and the failure that follows is the one reported. The third walks its arguments to
    // the file after -ow, writes junk there and ends with status 0, so a good exit status alone
    // must not count as success. In the fourth the file exists and is executable, but its
    // interpreter does not exist, so running it fails.
    const Case cases[] = {
        {"#!/bin/sh\ncat >/dev/null\nexit 3\n", "exited with status 3"},
        {"#!/bin/sh\ncat >/dev/null\nkill -TERM $$\n", "signal 15"},
        {"#!/bin/sh\ncat >/dev/null\nwhile [ $# -gt 0 ]; do\n"
         "  if [ \"$1\" = -ow ]; then echo not-a-wav >\"$2\"; fi; shift\ndone\n",
         "no readable WAV"},
        {"#!/nonexistent/interpreter\n", "cannot start"},
        {"#!/bin/sh\ncat >/dev/null\necho 'Error: cannot load the voice' >&2\n"
         "printf 'line two\\n' >&2\nexit 1\n",
         "status 1; it said: Error: cannot load the voice\nline two"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cause);
        // Without this, the lines of the case before would satisfy the wait below at once and be
        // counted with this case's failures.
        log_.clear();
        auto engine = engineWith(c.script);
        engine->speak("こんにちは");
        ASSERT_TRUE(log_.waitFor("could not"));
        engine.reset();  // its threads are done: every line it would write is written
        const auto failures = log_.with("could not");
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_NE(failures[0].find("\"こんにちは\""), std::string::npos) << failures[0];
        EXPECT_NE(failures[0].find(c.cause), std::string::npos) << failures[0];
        // The last case's message has a line break inside it. The first break found in the written
        // line must also be its last character, which shows that the inner one was replaced.
        const std::string written = StderrLog::lineFor(failures[0]);
        EXPECT_EQ(written.find('\n'), written.size() - 1) << written << " (one line)";
        EXPECT_EQ(output_.plays(), 0);
    }
}

TEST_F(FailingOpenJTalk, ADamagedVoiceIsLoggedWithOpenJTalksOwnWords) {
    TempDir voices;
    voices.file("damaged.htsvoice", "not a voice");
    OpenJTalkEngine engine(
        output_, log_,
        VoiceLocator({voices.path()}, VoiceLocator::standardProgramDirs(processEnvironment()),
                     {RealOpenJTalk::kDictionaryDir}));
    // Initializing succeeds even with the damaged voice; the damage shows only when open_jtalk
    // tries to load it for a text.
    ASSERT_TRUE(engine.initialize());
    engine.speak("こんにちは");
    ASSERT_TRUE(log_.waitFor("could not"));
    const auto failure = log_.with("could not").front();
    EXPECT_NE(failure.find("it said: Error: Dictionary or HTS voice cannot be loaded."),
              std::string::npos)
        << failure;
}

TEST_F(FailingOpenJTalk, WhatTheProgramSaysIsQuotedFromItsEndOnly) {
    // The script writes about 25,000 bytes of chatter to stderr before its last line, so both the
    // reading of stderr and the length of the log message are put to the test.
    auto engine = engineWith(
        "#!/bin/sh\ncat >/dev/null\ni=0\nwhile [ $i -lt 2000 ]; do echo \"chatter $i\" >&2; "
        "i=$((i+1)); done\necho 'the last word' >&2\nexit 2\n");
    engine->speak("こんにちは");
    ASSERT_TRUE(log_.waitFor("could not"));
    const auto failure = log_.with("could not").front();
    EXPECT_NE(failure.find("the last word"), std::string::npos) << failure;
    EXPECT_EQ(failure.find("chatter 0 "), std::string::npos) << "bounded";
    // Allows kMaxSaidBytes for the quoted output and fewer than 200 bytes for the rest of the
    // message.
    EXPECT_LT(failure.size(), 200 + OpenJTalkProcess::kMaxSaidBytes);
}

}  // namespace
}  // namespace pokopon::testing
