/*
 * Checks how MPEG audio is told from other data, first on byte buffers, then on files. frames()
 * and concat() build the buffers from one fixed header, and a table gives the verdict
 * hasMpegAudioFrames() owes for each. The second test opens encoded tracks and files written to a
 * scratch folder and passes them to looksLikeMpegAudioFile().
 */
#include "playback/Mp3Probe.h"

#include "base/FileBytes.h"
#include "playback/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pokopon {
namespace {

using Bytes = std::vector<std::uint8_t>;

// MPEG-1 Layer III, 128 kbit/s, 44.1 kHz, no padding: 417-byte frames.
const Bytes kHeader = {0xFF, 0xFB, 0x90, 0x64};
constexpr std::size_t kFrameLength = 417;

Bytes frames(int count) {
    Bytes data;
    for (int i = 0; i < count; ++i) {
        data.insert(data.end(), kHeader.begin(), kHeader.end());
        // The filler holds no 0xFF, the byte a header starts with, so headers stand only at
        // multiples of 417.
        data.resize(data.size() + kFrameLength - kHeader.size(), 0x55);
    }
    return data;
}

Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(Mp3ProbeTest, FramesMustFollowOneAnother) {
    struct Case {
        const char* what;
        Bytes data;
        bool wholeFile;
        bool expected;
    };
    Bytes oneHeaderThenJunk = kHeader;
    oneHeaderThenJunk.resize(5000, 'x');
    Bytes brokenChain = concat(frames(3), Bytes(100, 'x'));
    // The first frame now ends at 417 on no header, and the third, at 834, ends at 1251 on an 'x':
    // no two headers are chained.
    brokenChain[kFrameLength] = 0x00;  // second header destroyed
    Bytes truncated = frames(1);
    truncated.resize(200);
    Bytes freeFormat = frames(3);
    // The high four bits of this byte are the bitrate index; 0 means free format, which leaves no
    // bitrate to work out a frame length from.
    for (std::size_t at = 0; at < freeFormat.size(); at += kFrameLength) freeFormat[at + 2] = 0x04;

    // wholeFile says the data ends where the file does: the same 834 bytes of two frames pass with
    // it and fail without it.
    const std::vector<Case> cases = {
        {"three chained frames", frames(3), false, true},
        {"many frames after zero padding", concat(Bytes(1000, 0), frames(10)), false, true},
        {"frames after 70 KiB of junk", concat(Bytes(70 * 1024, 'j'), frames(10)), false, false},
        {"one header then junk", oneHeaderThenJunk, true, false},
        {"every chain broken", brokenChain, true, false},
        {"free-format frames", freeFormat, true, false},
        {"two frames ending the file", frames(2), true, true},
        {"two frames, more data follows", frames(2), false, false},
        {"truncated first frame", truncated, true, false},
        {"empty", {}, true, false},
        {"random bytes", test::randomBytes(60000, 3), true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hasMpegAudioFrames(c.data, c.wholeFile), c.expected) << c.what;
    }
}

TEST(Mp3ProbeTest, RealEncodedFilesPass) {
    test::TempDir dir;
    const auto looksLikeMpegAudioFile = [](const std::string& path) {
        const auto file = InputFile::open(path);
        return file && pokopon::looksLikeMpegAudioFile(*file);
    };
    // Made by lame: plain, MPEG-2 and MPEG-2.5 frame sizes, behind an ID3v2 tag, VBR, and a
    // click of only a few frames.
    for (const char* name : {"probe-plain.mp3", "probe-mpeg2.mp3", "probe-mpeg25.mp3",
                             "probe-tagged.mp3", "probe-vbr.mp3", "probe-tiny.mp3"}) {
        EXPECT_TRUE(looksLikeMpegAudioFile(test::track(name))) << name;
    }
    // A big tag in front (cover picture) is skipped, not searched through.
    auto tagged = test::readBytes(test::track("probe-tagged.mp3"));
    const std::size_t pad = 200 * 1024;
    Bytes bigTag = {'I', 'D', '3', 3, 0, 0};
    // An ID3v2 size has seven bits per byte and leaves out the 10-byte header: 204800 becomes 0,
    // 12, 64, 0, as 12 * 16384 + 64 * 128 = 204800.
    bigTag.push_back(static_cast<std::uint8_t>((pad >> 21) & 0x7F));
    bigTag.push_back(static_cast<std::uint8_t>((pad >> 14) & 0x7F));
    bigTag.push_back(static_cast<std::uint8_t>((pad >> 7) & 0x7F));
    bigTag.push_back(static_cast<std::uint8_t>(pad & 0x7F));
    bigTag.resize(10 + pad, 0xFF);
    test::writeBytes(dir.file("cover.mp3"), concat(bigTag, tagged));
    EXPECT_TRUE(looksLikeMpegAudioFile(dir.file("cover.mp3")));

    test::writeBytes(dir.file("text.mp3"), Bytes(3000, 'a'));
    EXPECT_FALSE(looksLikeMpegAudioFile(dir.file("text.mp3")));
    EXPECT_FALSE(looksLikeMpegAudioFile(dir.file("missing.mp3")));
}

}  // namespace
}  // namespace pokopon
