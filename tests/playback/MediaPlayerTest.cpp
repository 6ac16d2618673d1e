// SdlMediaPlayer against real SDL_mixer on the dummy driver (which plays in real time).
#include "base/Utf8Path.h"
#include "playback/MediaPlayerFixture.h"
#include "playback/TrackGain.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <vector>

namespace pokopon {
namespace {

using namespace std::chrono_literals;

TEST_F(MediaPlayerTest, OnlyOneAudioDevicePerProcess) {
    EXPECT_THROW(SdlAudio second, std::logic_error);
    // The refused second one must not have closed the first.
    openFile("short.wav");
    player_->play();
    EXPECT_TRUE(player_->isPlaying());
}

TEST_F(MediaPlayerTest, NothingOpenPlayAndStopThrowIsPlayingDoesNot) {
    EXPECT_THROW(player_->play(), MediaError);
    EXPECT_THROW(player_->stop(), MediaError);
    EXPECT_FALSE(player_->isPlaying());
    player_->setFileName(dir_->file("long.wav"));  // named but not opened yet
    EXPECT_THROW(player_->play(), MediaError);
    EXPECT_FALSE(player_->isPlaying());
}

TEST_F(MediaPlayerTest, OpenFailuresThrowAndLeaveNothingOpen) {
    const auto& d = *dir_;
    const auto tone = test::readBytes(d.file("long.mp3"));
    ASSERT_GT(tone.size(), 1000u);
    const auto wav = test::readBytes(d.file("long.wav"));

    test::writeBytes(d.file("empty.mp3"), {});
    test::writeBytes(d.file("text.mp3"), {'h', 'e', 'l', 'l', 'o', ' ', 'k', 'i', 'd', 's', '\n'});
    test::writeBytes(d.file("text.wav"), {'R', 'I', 'F', 'F', ' ', 'n', 'o', 't', '\n'});
    test::writeBytes(d.file("random.mp3"), test::randomBytes(20000, 7));
    test::writeBytes(d.file("random.bin"), test::randomBytes(20000, 8));
    test::writeBytes(d.file("truncated.mp3"), {tone.begin(), tone.begin() + 300});
    test::writeBytes(d.file("truncated.wav"), {wav.begin(), wav.begin() + 30});
    // One plausible frame header followed by text: mpg123 hunts for frames in such files.
    std::vector<std::uint8_t> fake = {0xFF, 0xFB, 0x90, 0x64};
    for (int i = 0; i < 200; ++i) fake.insert(fake.end(), {'l', 'a', ' ', 'l', 'a', ' '});
    test::writeBytes(d.file("fakeheader.mp3"), fake);
    std::filesystem::create_directory(utf8Path(d.file("folder.mp3")));

    for (const std::string name :
         {"missing.mp3", "folder.mp3", "empty.mp3", "text.mp3", "text.wav", "random.mp3",
          "random.bin", "truncated.mp3", "truncated.wav", "fakeheader.mp3"}) {
        ASSERT_NO_FATAL_FAILURE(expectRefused(name));
    }
    player_->setFileName("");
    EXPECT_THROW(player_->open(), MediaError);
}

TEST_F(MediaPlayerTest, OpenClosesThePreviousFile) {
    openFile("long.wav");
    player_->play();
    ASSERT_TRUE(player_->isPlaying());

    openFile("long.mp3");
    EXPECT_FALSE(player_->isPlaying());
    player_->play();
    EXPECT_TRUE(player_->isPlaying());

    // Reopening the same file starts over rather than continuing.
    std::this_thread::sleep_for(300ms);
    openFile("long.mp3");
    EXPECT_FALSE(player_->isPlaying());
    EXPECT_LT(player_->position(), 0.05);
}

class MediaPlayerFormatTest : public MediaPlayerTest,
                              public ::testing::WithParamInterface<std::string> {};

TEST_P(MediaPlayerFormatTest, StopKeepsThePositionAndPlayContinues) {
    openFile("long." + GetParam());
    player_->play();
    // Far enough in that a restart from 0 cannot be mistaken for continuing.
    ASSERT_TRUE(waitUntil([&] { return player_->position() > 0.4; }, 3000ms));
    player_->stop();
    EXPECT_FALSE(player_->isPlaying());  // SDL still calls paused music "playing"
    const double stoppedAt = player_->position();

    std::this_thread::sleep_for(200ms);
    EXPECT_NEAR(player_->position(), stoppedAt, 0.03);
    EXPECT_FALSE(player_->isPlaying());

    player_->play();
    EXPECT_TRUE(player_->isPlaying());
    EXPECT_GE(player_->position(), stoppedAt - 0.01);
    EXPECT_TRUE(waitUntil([&] { return player_->position() > stoppedAt + 0.1; }, 3000ms));

    // play() while playing carries on too.
    const double before = player_->position();
    player_->play();
    EXPECT_GE(player_->position(), before);
    EXPECT_TRUE(player_->isPlaying());
}

TEST_P(MediaPlayerFormatTest, PlayAfterTheEndStartsFromTheBeginning) {
    openFile("short." + GetParam());
    player_->play();
    ASSERT_TRUE(player_->isPlaying());
    ASSERT_TRUE(waitUntil([&] { return !player_->isPlaying(); }, 3000ms));
    EXPECT_TRUE(player_->isOpen());

    player_->stop();  // stopping a finished file is harmless
    EXPECT_FALSE(player_->isPlaying());
    player_->play();
    EXPECT_TRUE(player_->isPlaying());
    EXPECT_LT(player_->position(), 0.15);
    // And it really plays through once more.
    EXPECT_TRUE(waitUntil([&] { return !player_->isPlaying(); }, 3000ms));
}

TEST_P(MediaPlayerFormatTest, StopBeforePlayThenPlayStartsAtTheBeginning) {
    openFile("long." + GetParam());
    player_->stop();
    EXPECT_FALSE(player_->isPlaying());
    player_->play();
    EXPECT_TRUE(player_->isPlaying());
    EXPECT_LT(player_->position(), 0.15);
}

INSTANTIATE_TEST_SUITE_P(Formats, MediaPlayerFormatTest, ::testing::Values("wav", "mp3"));

TEST_F(MediaPlayerTest, AFadeHaltsTheTrackWhereItFellSilentAndPlayGoesOnAtItsLevel) {
    openFile("long.mp3");
    player_->fadeOut(300ms);  // nothing plays: nothing to fade
    player_->play();
    ASSERT_TRUE(waitUntil([&] { return player_->position() > 0.1; }, 3000ms));
    player_->fadeOut(300ms);
    EXPECT_TRUE(player_->isPlaying());
    ASSERT_TRUE(waitUntil([&] { return !player_->isPlaying(); }, 3000ms));
    const double haltedAt = player_->position();
    EXPECT_LT(haltedAt, 1.5) << "it played on to its end";
    std::this_thread::sleep_for(100ms);
    EXPECT_NEAR(player_->position(), haltedAt, 0.01) << "it halted as stop() does";

    player_->play();
    EXPECT_TRUE(player_->isPlaying());
    EXPECT_TRUE(waitUntil([&] { return player_->position() > haltedAt + 0.1; }, 3000ms));
}

TEST_F(MediaPlayerTest, FileNamesAreUtf8AndRelativeToTheWorkingFolder) {
    const std::string japaneseName = "ぞうさん.wav";
    std::filesystem::copy_file(utf8Path(dir_->file("short.wav")),
                               utf8Path(dir_->file(japaneseName)));
    openFile(japaneseName);
    player_->play();
    EXPECT_TRUE(player_->isPlaying());

    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir_->path());
    player_->setFileName("short.mp3");
    EXPECT_NO_THROW(player_->open());
    player_->setFileName("./" + japaneseName);
    EXPECT_NO_THROW(player_->open());
    std::filesystem::current_path(previous);
    EXPECT_EQ(player_->fileName(), "./" + japaneseName);
}

TEST_F(MediaPlayerTest, ATrackPlaysAtTheGainOfItsMeasureAndAnEffectAtItsOwnLevel) {
    const Loudness loud{-8.0, -0.5};
    std::vector<std::string> asked;
    player_->setLoudnessLookup([&](const std::string& path) -> std::optional<Loudness> {
        asked.push_back(path);
        if (path.ends_with("long.mp3")) return loud;
        return std::nullopt;
    });
    // Known at open: that gain from the first sample.
    openFile("long.mp3");
    EXPECT_EQ(player_->gainDb(), TrackGain::forLoudness(loud));
    // Not known yet: the cautious gain, until the measure comes.
    openFile("long.wav");
    EXPECT_EQ(player_->gainDb(), TrackGain::kCautiousDb);
    player_->loudnessMeasured(dir_->file("long.mp3"), Loudness{-30.0, -20.0});  // another file
    player_->loudnessMeasured(dir_->file("long.wav"), std::nullopt);            // unmeasurable
    player_->play();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(player_->gainDb(), TrackGain::kCautiousDb);
    // The measure arrives while it plays: the gain moves, over about a second, not at once.
    player_->loudnessMeasured(dir_->file("sub/../long.wav"), Loudness{-20.0, -10.0});
    ASSERT_TRUE(waitUntil([&] { return player_->gainDb() > TrackGain::kCautiousDb; }, 1000ms));
    EXPECT_LT(player_->gainDb(), TrackGain::kCautiousDb + 8.0);
    EXPECT_TRUE(waitUntil([&] { return player_->gainDb() == 2.0; }, 3000ms));
    // A short sound is an effect: never looked up, never levelled.
    asked.clear();
    openFile("short.wav");
    EXPECT_EQ(player_->gainDb(), 0.0);
    EXPECT_TRUE(asked.empty());
}

}  // namespace
}  // namespace pokopon
