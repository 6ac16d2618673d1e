// The stand-ins the player is built with while its sound module loads.

#include "assembly/LateSound.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/LoudnessMeasurer.h"
#include "support/TempDir.h"

namespace pokopon {
namespace {

using namespace std::chrono_literals;

// Every call it receives, by name; the speech may come from another thread.
struct Calls : SpeechOutput, MediaPlayer, ClickSound, Beeper {
    // Mutable because all() is const and must lock too.
    mutable std::mutex mutex;
    std::vector<std::string> seen;
    void note(std::string what) {
        std::lock_guard lock(mutex);
        seen.push_back(std::move(what));
    }
    std::vector<std::string> all() const {
        std::lock_guard lock(mutex);
        return seen;
    }
    void play(std::vector<std::int16_t>, int) override { note("speech play"); }
    void playFirstPart(std::vector<std::int16_t>, int) override { note("speech first"); }
    // This one function overrides stop() of the speech, media and click interfaces alike, so all
    // three are noted as a plain "stop".
    void stop() override { note("stop"); }
    void setFileName(const std::string& path) override { note("file " + path); }
    void open() override { note("open"); }
    void play() override { note("media play"); }
    // The opposite of what LateSound answers before it has its parts, so a true shows that the
    // question came through to here.
    bool isPlaying() const override { return true; }
    void fadeOut(std::chrono::milliseconds) override { note("fade"); }
    void play(const std::string& path) override { note("click " + path); }
    void beep() override { note("beep"); }
};

// Two tracks in every folder.
struct TwoTracks : FolderScan {
    bool isDirectory(const std::string&) const override { return true; }
    int scanTracks(const std::string&, TrackNames& names) const override {
        names[0] = "a.mp3";
        names[1] = "b.mp3";
        return 2;
    }
};

// What the measurer was asked to measure.
struct SeenMeter : LoudnessMeter {
    std::mutex mutex;
    std::vector<std::string> paths;
    std::optional<Loudness> measure(const std::string& path, const std::atomic<bool>&,
                                    std::string&) override {
        // The test's thread reads paths as well, so both sides take the lock.
        std::lock_guard lock(mutex);
        paths.push_back(path);
        return std::nullopt;
    }
};

// A LateSound whose parts note what reaches them. The member order matters: measurer is built from
// meter, kept and log, and parts refers to calls and measurer, so each comes after what it uses
// and is destroyed before it.
struct Fixture : ::testing::Test {
    TwoTracks disk;
    LateSound late{disk};
    Calls calls;
    testing::TempDir store;
    SeenMeter meter;
    LoudnessStore kept{store.str()};
    NullLog log;
    LoudnessMeasurer measurer{meter, kept, log};
    // One Calls serves as all four outputs, so its list shows the order of calls across speech,
    // media, click and beep.
    struct Parts : SoundParts {
        Calls& c;
        LoudnessMeasurer& m;
        Parts(Calls& calls, LoudnessMeasurer& measurer) : c(calls), m(measurer) {}
        SpeechOutput& speechOutput() override { return c; }
        MediaPlayer& media() override { return c; }
        ClickSound& click() override { return c; }
        Beeper& beeper() override { return c; }
        LoudnessMeasurer& measurer() override { return m; }
        // Leaves no note, so the expected lists hold whether or not it is called.
        void wake() override {}
    } parts{calls, measurer};
    int asked = 0;

    Fixture() {
        // Plays a module that loads at once: the parts are attached within the request itself, so
        // the call that asked can go on to reach them.
        late.whenNeeded([this] {
            ++asked;
            late.attach(parts);
        });
    }
    // A destructor's body runs before the members are destroyed, so the measurer is asked to stop
    // while everything it uses still exists.
    ~Fixture() override { measurer.requestStop(); }
};

using LateSoundTest = Fixture;

TEST_F(LateSoundTest, StopsAndQuestionsAreAnsweredAtOnceAndASoundAsksForTheModule) {
    late.media().stop();
    late.media().fadeOut(10ms);
    late.click().stop();
    EXPECT_FALSE(late.media().isPlaying());
    EXPECT_FALSE(late.click().isPlaying());
    EXPECT_EQ(late.speechOutput().firstPartLeft(), std::chrono::nanoseconds::zero());
    EXPECT_EQ(asked, 0) << "nothing that only stops or asks waits for the module";

    // Each call that must sound, alone: it asks for the module and then reaches it.
    struct Case {
        const char* name;
        std::function<void(LateSound&)> call;
        std::vector<std::string> heard;
    };
    for (const Case& c : {Case{"beep", [](LateSound& l) { l.beeper().beep(); }, {"beep"}},
                          Case{"click", [](LateSound& l) { l.click().play("key.wav"); },
                               {"click key.wav"}},
                          Case{"track", [](LateSound& l) { l.media().setFileName("a.mp3"); },
                               {"file a.mp3"}},
                          Case{"speech on the window's thread",
                               [](LateSound& l) { l.speechOutput().play({1}, 48000); },
                               {"speech play"}}}) {
        SCOPED_TRACE(c.name);
        // Each case needs a LateSound without parts: one that already has them does not ask again,
        // and otherAsked would stay 0.
        Calls fresh;
        TwoTracks disk2;
        LateSound other(disk2);
        Parts freshParts(fresh, measurer);
        int otherAsked = 0;
        other.whenNeeded([&] {
            ++otherAsked;
            other.attach(freshParts);
        });
        c.call(other);
        // Compared without any wait: on this thread the request, the attaching and the call itself
        // are all over when c.call returns.
        EXPECT_EQ(otherAsked, 1);
        EXPECT_EQ(fresh.all(), c.heard);
    }

    // Once there, every call reaches it, in order, and the module is not asked for again.
    late.beeper().beep();
    late.speechOutput().play({1, 2}, 48000);
    late.speechOutput().playFirstPart({1}, 48000);
    late.speechOutput().stop();
    late.media().setFileName("a.mp3");
    late.media().open();
    late.media().play();
    late.media().fadeOut(10ms);
    late.media().stop();
    late.click().play("key.wav");
    late.click().stop();
    EXPECT_TRUE(late.media().isPlaying());
    EXPECT_TRUE(late.click().isPlaying());
    EXPECT_EQ(asked, 1);
    // The list begins with the beep: the stops and the fade made at the top of the test, before
    // the parts were there, are dropped and not caught up on later.
    EXPECT_EQ(calls.all(), (std::vector<std::string>{"beep", "speech play", "speech first", "stop",
                                                     "file a.mp3", "open", "media play", "fade",
                                                     "stop", "click key.wav", "stop"}));
}

TEST_F(LateSoundTest, SpeechFromTheEngineWaitsForTheModuleUnlessStoppedOrGivenUp) {
    // The first words: said before the module is in, heard once it is.
    auto first = std::async(std::launch::async, [this] { late.speechOutput().playFirstPart({1}, 48000); });
    // The call comes from another thread. That the wait runs out shows it blocks there, and does
    // not attach the parts through the fixture's whenNeeded callback.
    EXPECT_EQ(first.wait_for(50ms), std::future_status::timeout);
    late.attach(parts);
    // Five seconds is only the upper bound; wait_for returns as soon as the call is through.
    ASSERT_EQ(first.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(calls.all(), std::vector<std::string>{"speech first"});

    // Stopped while it waits (a newer utterance): never heard.
    TwoTracks disk2;
    // Shared by both rounds, so a sound let through in the first would fail the second as well.
    Calls heard;
    Parts later(heard, measurer);
    for (const bool giveUp : {false, true}) {
        SCOPED_TRACE(giveUp ? "given up" : "stopped");
        // It gets no whenNeeded callback, so it has no parts until the attach at the end of the
        // round.
        LateSound other(disk2);
        auto waiting = std::async(std::launch::async, [&] { other.speechOutput().play({1}, 48000); });
        EXPECT_EQ(waiting.wait_for(50ms), std::future_status::timeout);
        if (giveUp) {
            other.giveUp();
        } else {
            // Stopped from a third thread and joined at once: stop() has to return while play() is
            // still waiting, or the join would hang.
            std::thread([&] { other.speechOutput().stop(); }).join();
        }
        ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
        // Attached only after the waiting call has returned: had the speech been kept for later,
        // it would turn up in heard now.
        other.attach(later);
        EXPECT_TRUE(heard.all().empty());
    }
}

TEST_F(LateSoundTest, AFolderScannedBeforeTheModuleIsMeasuredOnceItIsThere) {
    // Files the measurer will open.
    testing::TempDir music;
    // Each stream is a temporary, so its file is written and closed before the scan.
    for (const char* name : {"/a.mp3", "/b.mp3"}) std::ofstream(music.str() + name) << "ID3";
    TrackNames names;
    // The count and the names come from TwoTracks, not from the disk; the files above carry the
    // same names so that the joined paths exist.
    EXPECT_EQ(late.folders().scanTracks(music.str(), names), 2);
    late.attach(parts);
    // Without this wait the list could be compared before both tracks had been measured.
    measurer.waitUntilIdle();
    std::lock_guard lock(meter.mutex);
    EXPECT_EQ(meter.paths, (std::vector<std::string>{music.str() + "/a.mp3", music.str() + "/b.mp3"}));
}

}  // namespace
}  // namespace pokopon
