#include "core/ShiftJis.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>

#include "base/Utf8.h"

namespace pokopon::sjis {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

class Converter {
  public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts as much of in as it can, appending to out and advancing in. Returns 0 when
    // everything was converted, else the errno that stopped it (EILSEQ or EINVAL).
    int convert(std::string_view& in, std::string& out) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char buffer[1024];
        while (true) {
            char* src = const_cast<char*>(in.data());
            std::size_t srcLeft = in.size();
            char* dst = buffer;
            std::size_t dstLeft = sizeof buffer;
            std::size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            int err = r == static_cast<std::size_t>(-1) ? errno : 0;
            out.append(buffer, static_cast<std::size_t>(dst - buffer));
            in.remove_prefix(in.size() - srcLeft);
            if (err == E2BIG) continue;
            if (err != 0) return err;
            // Flush any shift state (none for these encodings, but cheap to be sure).
            dst = buffer;
            dstLeft = sizeof buffer;
            iconv(cd_, nullptr, nullptr, &dst, &dstLeft);
            out.append(buffer, static_cast<std::size_t>(dst - buffer));
            return 0;
        }
    }

  private:
    iconv_t cd_;
};

// One character at the front of utf8: its length in UTF-8 and in CP932 bytes. A byte that
// starts no valid sequence is a character of its own, read as U+FFFD (two CP932 bytes).
struct Character {
    std::size_t utf8Bytes;
    std::size_t cp932Bytes;
};
Character frontCharacter(std::string_view utf8) {
    char32_t cp = 0;
    const std::size_t len = decodeUtf8(utf8, cp);
    if (len == 0) return {1, 2};
    const bool singleByte = cp < 0x80 || (cp >= 0xFF61 && cp <= 0xFF9F);
    return {len, singleByte ? 1u : 2u};
}

}  // namespace

bool stripUtf8Bom(std::string_view& bytes) {
    if (!bytes.starts_with(kUtf8Bom)) return false;
    bytes.remove_prefix(kUtf8Bom.size());
    return true;
}

std::optional<std::string> toUtf8(std::string_view cp932) {
    Converter conv("UTF-8", "CP932");
    if (!conv.ok()) return std::nullopt;
    std::string out;
    if (conv.convert(cp932, out) != 0) return std::nullopt;
    return out;
}

std::string toUtf8Lossy(std::string_view cp932) {
    Converter conv("UTF-8", "CP932");
    std::string out;
    if (!conv.ok()) return utf8Lossy(cp932);
    while (!cp932.empty()) {
        if (conv.convert(cp932, out) == 0) break;
        // Skip only the offending byte: a bad trail byte may still start a good character.
        out.append(kReplacement);
        cp932.remove_prefix(1);
    }
    return out;
}

std::string utf8Lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        std::size_t len = utf8SequenceLength(bytes);
        if (len == 0) {
            out.append(kReplacement);
            bytes.remove_prefix(1);
        } else {
            out.append(bytes.substr(0, len));
            bytes.remove_prefix(len);
        }
    }
    return out;
}

std::optional<std::string> fromUtf8(std::string_view utf8) {
    if (!isValidUtf8(utf8)) return std::nullopt;
    Converter conv("CP932", "UTF-8");
    if (!conv.ok()) return std::nullopt;
    std::string out;
    std::string_view in = utf8;
    if (conv.convert(in, out) != 0) return std::nullopt;
    // glibc maps a few characters one way only (U+00A5 to '\', U+301C to the CP932 tilde);
    // such a character would come back as another one, so it has no CP932 form here.
    auto back = toUtf8(out);
    if (!back || *back != utf8) return std::nullopt;
    return out;
}

bool isValidUtf8(std::string_view bytes) {
    while (!bytes.empty()) {
        std::size_t len = utf8SequenceLength(bytes);
        if (len == 0) return false;
        bytes.remove_prefix(len);
    }
    return true;
}

std::size_t byteLength(std::string_view utf8) {
    std::size_t total = 0;
    while (!utf8.empty()) {
        const Character c = frontCharacter(utf8);
        total += c.cp932Bytes;
        utf8.remove_prefix(c.utf8Bytes);
    }
    return total;
}

std::size_t prefixWithin(std::string_view utf8, std::size_t limit, Measure measure) {
    std::size_t taken = 0;
    std::size_t used = 0;
    while (taken < utf8.size()) {
        const Character c = frontCharacter(utf8.substr(taken));
        const std::size_t cost = measure == Measure::Cp932Bytes ? c.cp932Bytes : c.utf8Bytes;
        if (used + cost > limit) break;
        used += cost;
        taken += c.utf8Bytes;
    }
    return taken;
}

std::string decodeFileName(std::string_view bytes) {
    if (isValidUtf8(bytes)) return std::string(bytes);
    if (auto text = toUtf8(bytes)) return *text;
    return utf8Lossy(bytes);
}

}  // namespace pokopon::sjis
