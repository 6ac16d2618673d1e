#include "core/HelpText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "core/ShiftJis.h"

namespace pokopon {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::optional<std::string> readBytes(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string bytes;
    char buffer[8192];
    while (true) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

std::string unifyLineEnds(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

std::optional<std::string> loadHelpText(const std::string& path) {
    auto bytes = readBytes(path);
    if (!bytes) return std::nullopt;
    std::string_view raw = *bytes;
    std::string text;
    if (raw.substr(0, kBom.size()) == kBom) {
        text = sjis::utf8Lossy(raw.substr(kBom.size()));
    } else {
        text = sjis::toUtf8Lossy(raw);
    }
    return unifyLineEnds(text);
}

}  // namespace pokopon
