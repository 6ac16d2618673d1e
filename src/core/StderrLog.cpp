#include "core/StderrLog.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/Utf8.h"

namespace pokopon {

namespace {

constexpr std::string_view kPrefix = "pokopon: ";

void appendHexEscape(std::string& out, unsigned char byte) {
    static constexpr char kDigits[] = "0123456789abcdef";
    out += "\\x";
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0xF];
}

// C1 controls (U+0080 to U+009F) are two bytes in UTF-8, C2 80 to C2 9F. Some terminals act
// on them (U+009B starts a command) and some viewers break the line at U+0085.
bool isC1Control(std::string_view sequence) {
    return sequence.size() == 2 && static_cast<unsigned char>(sequence[0]) == 0xC2 &&
           static_cast<unsigned char>(sequence[1]) < 0xA0;
}

}  // namespace

StderrLog::StderrLog(int fd) : fd_(fd) {}

std::string StderrLog::lineFor(std::string_view text) {
    std::string out;
    out.reserve(kPrefix.size() + text.size() + 1);
    out += kPrefix;
    while (!text.empty()) {
        const auto byte = static_cast<unsigned char>(text.front());
        if (byte < 0x80) {
            switch (byte) {
                case '\\':
                    out += "\\\\";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                default:
                    if (byte < 0x20 || byte == 0x7F) {
                        appendHexEscape(out, byte);
                    } else {
                        out += static_cast<char>(byte);
                    }
            }
            text.remove_prefix(1);
            continue;
        }
        const std::size_t length = utf8SequenceLength(text);
        if (length == 0) {
            // Only this byte: the next one may start a good character.
            appendHexEscape(out, byte);
            text.remove_prefix(1);
            continue;
        }
        const std::string_view sequence = text.substr(0, length);
        if (isC1Control(sequence)) {
            for (char c : sequence) appendHexEscape(out, static_cast<unsigned char>(c));
        } else {
            out += sequence;
        }
        text.remove_prefix(length);
    }
    out += '\n';
    return out;
}

void StderrLog::line(std::string_view text) {
    const std::string bytes = lineFor(text);
    std::lock_guard lock(mutex_);
    // No stdio buffer in between: the line is out when this returns, also before a crash.
    std::string_view rest = bytes;
    while (!rest.empty()) {
        // Windows' write takes an unsigned int; a log line is never near that.
        const auto chunk = static_cast<unsigned>(std::min<std::size_t>(rest.size(), 1u << 20));
        const auto written = ::write(fd_, rest.data(), chunk);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;  // nowhere to tell that the log itself failed
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace pokopon
