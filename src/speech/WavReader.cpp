/*
 * Walks the chunks of a RIFF/WAVE byte string and extracts the first channel as 16-bit samples.
 * parseWav() takes the channel count and rate from "fmt ", which must come before "data", and
 * returns at the first "data" chunk; chunks with other ids are skipped. readWav() loads a file and
 * hands its bytes to parseWav().
 */
#include "speech/WavReader.h"

#include <string>

#include "base/FileBytes.h"
#include "base/LittleEndian.h"
#include "base/Utf8Path.h"

namespace pokopon {

namespace {

std::uint32_t le32(std::string_view b, std::size_t at) {
    return static_cast<std::uint32_t>(readLittleEndian(b, at, 4));
}

std::uint16_t le16(std::string_view b, std::size_t at) {
    return static_cast<std::uint16_t>(readLittleEndian(b, at, 2));
}

}  // namespace

std::optional<PcmAudio> parseWav(std::string_view bytes) {
    if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE") {
        return std::nullopt;
    }
    int channels = 0;
    int rate = 0;
    std::size_t pos = 12;
    while (pos + 8 <= bytes.size()) {
        const std::string_view id = bytes.substr(pos, 4);
        const std::size_t size = le32(bytes, pos + 4);
        const std::size_t body = pos + 8;
        if (id == "fmt " && size >= 16 && body + 16 <= bytes.size()) {
            const int format = le16(bytes, body);
            channels = le16(bytes, body + 2);
            rate = static_cast<int>(le32(bytes, body + 4));
            const int bits = le16(bytes, body + 14);
            if (format != 1 || bits != 16 || channels < 1 || rate <= 0) return std::nullopt;
        } else if (id == "data") {
            // Zero channels means that no usable "fmt " chunk has been read yet, so the frame size
            // is unknown.
            if (channels == 0) return std::nullopt;
            // A writer that was cut off leaves a size larger than the file: keep what is there.
            const std::size_t available = std::min(size, bytes.size() - body);
            const std::size_t frameBytes = 2 * static_cast<std::size_t>(channels);
            PcmAudio audio;
            audio.sampleRate = rate;
            // The division drops an incomplete last frame: 10 bytes of stereo, at 4 bytes a frame,
            // give 2 samples.
            audio.samples.resize(available / frameBytes);
            for (std::size_t i = 0; i < audio.samples.size(); ++i) {
                audio.samples[i] = static_cast<std::int16_t>(le16(bytes, body + i * frameBytes));
            }
            return audio;
        }
        // Chunks are padded to an even length: one of 5 bytes with its body at 20 is followed by a
        // header at 26.
        pos = body + size + (size & 1);
    }
    return std::nullopt;
}

std::optional<PcmAudio> readWav(const std::filesystem::path& path) {
    const auto bytes = readFileBytes(utf8Of(path));
    if (!bytes) return std::nullopt;
    return parseWav(*bytes);
}

}  // namespace pokopon
