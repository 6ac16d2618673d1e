// The mp3 probe on arbitrary bytes, read as a whole file.
//
// Invariants, with found(d, whole) = hasMpegAudioFrames(d, whole):
//  - frames found in some data are still found when more data follows, and in the same data
//    taken as the whole file (where fewer frames may end it);
//  - what is found holds at least one whole frame, and three frames' worth less the last
//    one's body when the data does not end the file: never fewer bytes than the smallest
//    frame a header can describe (24 bytes);
//  - ID3v2 tags in front of a file change nothing: a file behind one or two tags, of any
//    size, with or without a footer, is judged as it is alone, whatever the tags hold.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "playback/Mp3Probe.h"

namespace {

// MPEG-2 Layer III at 8 kbit/s and 24 kHz.
constexpr std::size_t kSmallestFrame = 24;

bool probe(const std::string& file) {
    return pokopon::looksLikeMpegAudio(
        [&file](std::uint64_t offset, std::size_t count) -> std::optional<std::string> {
            if (offset >= file.size()) return std::string();
            return file.substr(static_cast<std::size_t>(offset), count);
        });
}

bool found(std::string_view data, bool wholeFile) {
    return pokopon::hasMpegAudioFrames(
        std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()), wholeFile);
}

// An ID3v2.4 tag of `size` bytes after its header (synchsafe), filled from `fill`.
std::string tag(std::size_t size, bool footer, std::string_view fill) {
    std::string t = "ID3";
    t += '\x04';
    t += '\x00';
    t += static_cast<char>(footer ? 0x10 : 0x00);
    for (int shift : {21, 14, 7, 0}) t += static_cast<char>((size >> shift) & 0x7F);
    for (std::size_t i = 0; i < size; ++i) t += fill.empty() ? '\0' : fill[i % fill.size()];
    if (footer) t += "3DI\x04" + t.substr(4, 6);
    return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file(reinterpret_cast<const char*>(data), size);

    const bool partFound = found(file, false);
    const bool wholeFound = found(file, true);
    if (partFound) {
        POKOPON_FUZZ_CHECK(wholeFound);
        POKOPON_FUZZ_CHECK(found(file + file, false));
        POKOPON_FUZZ_CHECK(found(file + std::string(4096, '\0'), false));
        POKOPON_FUZZ_CHECK(size >= 2 * kSmallestFrame + 4);
    }
    if (wholeFound) POKOPON_FUZZ_CHECK(size >= kSmallestFrame);

    // The tags' sizes and footers come from the input's first bytes; what they hold is the
    // input itself, frames and all, which the probe must not look into.
    const unsigned char c0 = size > 0 ? data[0] : 0;
    const unsigned char c1 = size > 1 ? data[1] : 0;
    const std::size_t first = (std::size_t{c0} << 4) | (c1 & 0x0F);
    const std::string tagged = tag(first, (c1 & 0x10) != 0, file) + file;
    const bool alone = probe(file);
    POKOPON_FUZZ_CHECK(probe(tagged) == alone);
    if (c1 & 0x20) {
        POKOPON_FUZZ_CHECK(probe(tag(c1 >> 6, (c1 & 0x40) != 0, file.substr(1)) + tagged) == alone);
    }
    return 0;
}
