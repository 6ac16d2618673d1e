/*
 * Builds WAV files byte by byte in memory and checks what parseWav makes of them. wav() lays out a
 * valid 16-bit mono file, and a test passes a function that changes the layout before it is
 * written, so each case departs from a good file in a known way. The results cover playable files,
 * files cut short that still yield samples, and files that must be refused.
 */
#include "speech/WavReader.h"

#include <gtest/gtest.h>

#include <string>

namespace pokopon {
namespace {

// WAV numbers are stored low byte first. Masking also handles negative samples: -1 becomes FF FF,
// and -32768 becomes 00 80.
void put16(std::string& b, int v) {
    b += static_cast<char>(v & 0xFF);
    b += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The defaults describe a file parseWav accepts; a test sets only the field it is about.
struct WavLayout {
    int format = 1;
    int channels = 1;
    int rate = 48000;
    int bits = 16;
    std::string before;                 // chunks placed between "fmt " and "data"
    std::uint32_t claimedDataSize = 0;  // 0: the real size
};

template <typename Change>
std::string wav(const std::vector<std::int16_t>& interleaved, Change change) {
    WavLayout layout;
    // The change has to come before the header is built, because the bytes per second and per
    // frame are worked out from the rate and channels. The samples themselves are written as 16
    // bits whatever the layout says.
    change(layout);
    std::string fmt;
    put16(fmt, layout.format);
    put16(fmt, layout.channels);
    put32(fmt, static_cast<std::uint32_t>(layout.rate));
    put32(fmt, static_cast<std::uint32_t>(layout.rate * layout.channels * 2));
    put16(fmt, layout.channels * 2);
    put16(fmt, layout.bits);
    // The space after "fmt" is part of the four-character chunk name.
    std::string body = "WAVEfmt ";
    put32(body, static_cast<std::uint32_t>(fmt.size()));
    body += fmt + layout.before + "data";
    const auto size = static_cast<std::uint32_t>(interleaved.size() * 2);
    put32(body, layout.claimedDataSize ? layout.claimedDataSize : size);
    for (auto s : interleaved) put16(body, s);
    std::string out = "RIFF";
    // The RIFF size covers everything after this field, starting with "WAVE", which is exactly the
    // body.
    put32(out, static_cast<std::uint32_t>(body.size()));
    return out + body;
}

std::string wav(const std::vector<std::int16_t>& interleaved) {
    return wav(interleaved, [](WavLayout&) {});
}

TEST(ParseWav, ReadsMonoSamplesAndRate) {
    auto audio = parseWav(wav({0, 1, -1, 32767, -32768}, [&](WavLayout& s) { s.rate = 22050; }));
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->sampleRate, 22050);
    EXPECT_EQ(audio->samples, (std::vector<std::int16_t>{0, 1, -1, 32767, -32768}));
}

TEST(ParseWav, KeepsTheFirstChannelOfStereo) {
    // Samples of the two channels alternate, so these six make three frames and the first of each
    // pair is kept.
    auto audio = parseWav(wav({10, -10, 20, -20, 30, -30}, [&](WavLayout& s) { s.channels = 2; }));
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->samples, (std::vector<std::int16_t>{10, 20, 30}));
}

TEST(ParseWav, SkipsOtherChunksIncludingOddSizedOnes) {
    std::string list = "LIST";
    // The size leaves out the pad byte that brings an odd chunk to an even length. A reader that
    // skips only three bytes would look for "data" one byte too early.
    put32(list, 3);
    list += "abc";
    // Added as a char, since the string literal "\0" would count as empty and append nothing.
    list += '\0';  // pad byte
    auto audio = parseWav(wav({5, 6}, [&](WavLayout& s) { s.before = list; }));
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->samples, (std::vector<std::int16_t>{5, 6}));
}

TEST(ParseWav, KeepsWhatIsThereWhenTheDataIsCutShort) {
    auto bytes = wav({1, 2, 3}, [&](WavLayout& s) { s.claimedDataSize = 1000; });
    // Five of the six data bytes remain while the header claims 1000. They hold two whole samples,
    // and the odd byte is dropped.
    bytes.pop_back();  // half a sample
    auto audio = parseWav(bytes);
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->samples, (std::vector<std::int16_t>{1, 2}));
}

TEST(ParseWav, RejectsWhatItCannotPlay) {
    // The sizes in the last two rows are places in the layout. 12 bytes of RIFF header, 8 of chunk
    // header and 16 of format make 36, which ends just before "data"; 20 ends just before the
    // format fields themselves.
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"not riff", "RIFX" + wav({1}).substr(4)},
        {"float", wav({1}, [&](WavLayout& s) { s.format = 3; })},
        {"8-bit", wav({1}, [&](WavLayout& s) { s.bits = 8; })},
        {"no channels", wav({1}, [&](WavLayout& s) { s.channels = 0; })},
        {"no data chunk", wav({}).substr(0, 36)},
        {"truncated header", wav({1}).substr(0, 20)},
    };
    for (const auto& [name, bytes] : cases) EXPECT_FALSE(parseWav(bytes)) << name;
}

}  // namespace
}  // namespace pokopon
