#include "playback/Mp3Probe.h"

#include <algorithm>
#include <optional>

#include "base/FileBytes.h"

namespace pokopon {

namespace {

// Real files may carry some padding or junk before the first frame.
constexpr std::size_t kSearchWindow = 64 * 1024;
constexpr int kFramesToChain = 3;
constexpr std::size_t kId3v1Size = 128;

// Kilobits per second by [version is MPEG-1][layer 1..3][index].
constexpr int kBitrates[2][3][16] = {
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}},
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
};
constexpr int kSampleRates[3] = {44100, 48000, 32000};

// Length in bytes of the frame whose header starts at p, or nullopt if p holds no valid
// header. Free-format frames are refused: their length cannot be known from the header.
std::optional<std::size_t> frameLength(const std::uint8_t* p) {
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return std::nullopt;
    const int version = (p[1] >> 3) & 3;  // 0: MPEG-2.5, 1: reserved, 2: MPEG-2, 3: MPEG-1
    const int layerBits = (p[1] >> 1) & 3;
    const int bitrateIndex = p[2] >> 4;
    const int rateIndex = (p[2] >> 2) & 3;
    const int padding = (p[2] >> 1) & 1;
    if (version == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 ||
        rateIndex == 3 || (p[3] & 3) == 2) {
        return std::nullopt;
    }
    const int layer = 4 - layerBits;
    const bool mpeg1 = version == 3;
    const int bitrate = kBitrates[mpeg1 ? 1 : 0][layer - 1][bitrateIndex] * 1000;
    int rate = kSampleRates[rateIndex];
    if (version == 2) rate /= 2;
    if (version == 0) rate /= 4;
    if (layer == 1) return static_cast<std::size_t>((12 * bitrate / rate + padding) * 4);
    const int factor = (layer == 3 && !mpeg1) ? 72 : 144;
    return static_cast<std::size_t>(factor * bitrate / rate + padding);
}

bool chainsFrom(std::span<const std::uint8_t> data, std::size_t start, bool wholeFile) {
    std::size_t pos = start;
    for (int frames = 0; frames < kFramesToChain; ++frames) {
        if (frames > 0 && wholeFile &&
            (pos == data.size() || (pos + kId3v1Size == data.size() && data[pos] == 'T' &&
                                    data[pos + 1] == 'A' && data[pos + 2] == 'G'))) {
            return true;  // a very short file whose frames end exactly at its end
        }
        if (pos + 4 > data.size()) return false;
        const auto length = frameLength(data.data() + pos);
        if (!length) return false;
        pos += *length;
    }
    return true;
}

std::size_t id3v2Size(const std::uint8_t* h) {
    if (h[0] != 'I' || h[1] != 'D' || h[2] != '3') return 0;
    for (int i = 6; i < 10; ++i) {
        if (h[i] & 0x80) return 0;  // not a synchsafe size: not a tag
    }
    const std::size_t size = (std::size_t{h[6]} << 21) | (std::size_t{h[7]} << 14) |
                             (std::size_t{h[8]} << 7) | std::size_t{h[9]};
    const bool footer = (h[5] & 0x10) != 0;
    return 10 + size + (footer ? 10 : 0);
}

std::span<const std::uint8_t> bytesOf(const std::string& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

}  // namespace

bool hasMpegAudioFrames(std::span<const std::uint8_t> data, bool wholeFile) {
    const std::size_t limit = std::min(data.size(), kSearchWindow);
    for (std::size_t start = 0; start + 4 <= limit; ++start) {
        if (data[start] == 0xFF && chainsFrom(data, start, wholeFile)) return true;
    }
    return false;
}

bool looksLikeMpegAudio(const ReadFileAt& readAt) {
    // Tags may be stacked and hold large cover pictures: skip over them.
    std::uint64_t offset = 0;
    for (;;) {
        const auto header = readAt(offset, 10);
        if (!header) return false;
        if (header->size() != 10) break;
        const std::size_t tag = id3v2Size(bytesOf(*header).data());
        if (tag == 0) break;
        offset += tag;
    }

    // Enough to find the first frame inside the window and chain a few frames past it.
    const std::size_t wanted = kSearchWindow + 16 * 1024;
    const auto data = readAt(offset, wanted);
    if (!data) return false;
    return hasMpegAudioFrames(bytesOf(*data), data->size() < wanted);
}

bool looksLikeMpegAudioFile(const InputFile& file) {
    return looksLikeMpegAudio(
        [&file](std::uint64_t offset, std::size_t count) { return file.readAt(offset, count); });
}

}  // namespace pokopon
