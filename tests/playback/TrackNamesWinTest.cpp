// A track whose name lies outside Shift-JIS and outside the ANSI code page is opened by its
// UTF-16 name, decoded by libmpg123 from the opened file and measured, as on Linux.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <vector>

#include "base/FileBytes.h"
#include "base/Utf8Path.h"
#include "playback/Mpg123Decoder.h"
#include "playback/Mpg123LoudnessMeter.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace pokopon {
namespace {

using testing::TempDir;

// Korean and a musical sign have no Shift-JIS code; the accents none in code page 932.
constexpr const char* kName = "노래 ♫ Ünïcødé.mp3";

TEST(TrackNamesWin, ATrackNamedOutsideShiftJisIsDecodedAndMeasured) {
    TempDir tmp;
    const fs::path track = tmp.path() / utf8Path(kName);
    fs::copy_file(utf8Path(POKOPON_TEST_TONE), track);
    const std::string name = utf8Of(track);

    std::string whyNot;
    auto file = InputFile::open(name, &whyNot);
    ASSERT_TRUE(file) << whyNot;
    Mpg123Decoder decoder;
    ASSERT_TRUE(decoder.open(std::move(*file), whyNot)) << whyNot;
    EXPECT_EQ(decoder.rate(), 44100);
    EXPECT_EQ(decoder.channels(), 2);
    std::vector<float> samples(4096 * 2);
    std::size_t frames = 0;
    float peak = 0;
    for (std::size_t n; (n = decoder.read(samples.data(), 4096)) > 0; frames += n) {
        for (std::size_t i = 0; i < 2 * n; ++i) peak = std::max(peak, std::abs(samples[i]));
    }
    EXPECT_NEAR(static_cast<double>(frames) / 44100, 2.0, 0.1);
    EXPECT_GT(peak, 0.05f) << "audible";
    ASSERT_TRUE(decoder.rewind());
    EXPECT_GT(decoder.read(samples.data(), 4096), 0u) << "from the start again";

    std::atomic<bool> cancel{false};
    const auto loudness = Mpg123LoudnessMeter().measure(name, cancel, whyNot);
    ASSERT_TRUE(loudness) << whyNot;
    EXPECT_NEAR(loudness->integratedLufs, -20.0, 1.5);
}

}  // namespace
}  // namespace pokopon
