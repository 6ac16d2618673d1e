/*
 * Builds the arguments and the input line for open_jtalk and turns what it printed into a short
 * quote. outputOrError() makes the result of an ended run: the audio, or one message that joins
 * the failure with that quote. The factory settles its temporary folder once, when constructed,
 * and passes it to every start.
 */
#include <charconv>

#include "speech/Markup.h"
#include "speech/OpenJTalkProcess.h"

namespace pokopon::open_jtalk {

namespace {

std::string formatFactor(double factor) {
    // Locale-independent: the GUI may run under a locale with a decimal comma.
    char buffer[64];
    // Gives the shortest digits that read back as the same double, such as 1.5, without a
    // terminating zero, so the string must end at result.ptr.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, factor);
    return std::string(buffer, result.ptr);
}

}  // namespace

std::vector<std::string> arguments(const std::string& dictionary, const std::string& voice,
                                   int rate, const std::string& wav) {
    return {"-x", dictionary, "-m", voice, "-r", formatFactor(speedFactor(rate)), "-ow", wav};
}

std::string inputLine(const std::string& text) {
    // Open JTalk reads one line only.
    std::string line = text;
    for (char& c : line) {
        // Each break becomes its own space: "a\r\nb" gives two spaces between a and b.
        if (c == '\r' || c == '\n') c = ' ';
    }
    return line + '\n';
}

std::string quoteOfSaid(std::string text, bool cut) {
    // Cut from the end, it may start inside a character: that character goes.
    std::size_t from = 0;
    if (cut) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so a cut tail of 0x82 'A' 'B' is
        // quoted as "...AB".
        while (from < text.size() && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) {
            ++from;
        }
    }
    const std::string blanks = " \t\r\n";
    const auto first = text.find_first_not_of(blanks, from);
    if (first == std::string::npos) return {};
    text = text.substr(first, text.find_last_not_of(blanks) - first + 1);
    return cut ? "..." + text : text;
}

}  // namespace pokopon::open_jtalk

namespace pokopon {

std::optional<PcmAudio> OpenJTalkProcess::outputOrError(std::string failure) {
    if (failure.empty()) {
        // error_ is left untouched when the audio can be read.
        if (auto audio = readWav(wav_)) return audio;
        failure = "open_jtalk wrote no readable WAV file";
    }
    error_ = std::move(failure);
    if (const std::string text = said(); !text.empty()) error_ += "; it said: " + text;
    return std::nullopt;
}

OpenJTalkProcessFactory::OpenJTalkProcessFactory(std::filesystem::path tempDir)
    : tempDir_(tempDir.empty() ? defaultTempFolder() : std::move(tempDir)) {}

std::unique_ptr<Synthesizer> OpenJTalkProcessFactory::start(const OpenJTalkFiles& files, int rate,
                                                            std::string& whyNot) {
    return OpenJTalkProcess::start(files, rate, tempDir_, &whyNot);
}

}  // namespace pokopon
