#include "core/IniFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "base/AsciiCase.h"
#include "base/AtomicFile.h"
#include "base/ErrorText.h"
#include "base/FileBytes.h"
#include "base/Folders.h"
#include "base/Utf8Path.h"
#include "core/ShiftJis.h"

namespace pokopon {

namespace {

constexpr std::string_view kNewLine = "\r\n";
constexpr std::size_t kValueLimit = 2047;  // what a 2048-byte buffer holds

// One line of the file as bytes, with its own line end ("\r\n", "\n", "\r" or none).
struct RawLine {
    std::string body;
    std::string end;
};

struct RawFile {
    bool utf8 = false;
    std::vector<RawLine> lines;
};

std::vector<RawLine> splitLines(std::string_view bytes) {
    // CR and LF never occur inside a CP932 or UTF-8 character, so bytes split safely.
    std::vector<RawLine> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t pos = bytes.find_first_of("\r\n", start);
        if (pos == std::string_view::npos) {
            lines.push_back({std::string(bytes.substr(start)), ""});
            break;
        }
        std::size_t endLen =
            (bytes[pos] == '\r' && pos + 1 < bytes.size() && bytes[pos + 1] == '\n') ? 2 : 1;
        lines.push_back({std::string(bytes.substr(start, pos - start)),
                         std::string(bytes.substr(pos, endLen))});
        start = pos + endLen;
    }
    return lines;
}

RawFile parseRaw(std::string_view bytes) {
    RawFile file;
    file.utf8 = sjis::stripUtf8Bom(bytes);
    file.lines = splitLines(bytes);
    return file;
}

std::string decodeLine(const std::string& body, bool utf8) {
    return utf8 ? sjis::utf8Lossy(body) : sjis::toUtf8Lossy(body);
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// What a decoded line is: "[name]", "key=value", or anything else (kept as it is).
struct LineInfo {
    enum Kind { kOther, kSection, kKey } kind = kOther;
    std::string_view name;       // section or key name, trimmed
    std::size_t valueStart = 0;  // for a key: the offset just past the '='
};

LineInfo classify(std::string_view line) {
    LineInfo info;
    std::string_view s = line;
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    if (s.empty() || s.front() == ';') return info;
    if (s.front() == '[') {
        std::size_t close = s.rfind(']');
        if (close == std::string_view::npos) return info;
        info.kind = LineInfo::kSection;
        info.name = trim(s.substr(1, close - 1));
        return info;
    }
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return info;
    info.kind = LineInfo::kKey;
    info.name = trim(line.substr(0, eq));
    info.valueStart = eq + 1;
    return info;
}

// Cuts a value to what the reader's buffer holds, counted in the file's encoding and
// never in the middle of a character.
std::string limitValue(std::string_view value, bool utf8) {
    const auto measure = utf8 ? sjis::Measure::Utf8Bytes : sjis::Measure::Cp932Bytes;
    return std::string(value.substr(0, sjis::prefixWithin(value, kValueLimit, measure)));
}

std::string errorMessage(const std::string& path, int err) {
    return "Cannot write the settings file " + path + ": " + fileErrorText(err);
}

[[noreturn]] void fail(const std::string& path, int err) {
    throw SettingsWriteError(errorMessage(path, err));
}

std::string parentOf(const std::string& path) {
    return utf8Of(utf8Path(path).parent_path());
}

void makeFolderTree(const std::string& dir, const std::string& file) {
    if (dir.empty() || isFolder(dir)) return;
    const std::string parent = parentOf(dir);
    if (parent != dir) makeFolderTree(parent, file);
    if (const int err = makeFolder(dir); err != 0 && err != EEXIST) fail(file, err);
}

}  // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)) {}

void IniFile::makeFolders() const {
    makeFolderTree(parentOf(path_), path_);
}

std::optional<std::string> IniFile::Snapshot::value(const std::string& section,
                                                    const std::string& key) const {
    const std::string_view wantSection = trim(section);
    const std::string_view wantKey = trim(key);
    bool inSection = false;
    std::string_view rest = text_;
    while (!rest.empty()) {
        std::size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        LineInfo info = classify(line);
        if (info.kind == LineInfo::kSection) {
            inSection = equalsIgnoreAsciiCase(info.name, wantSection);
        } else if (info.kind == LineInfo::kKey && inSection &&
                   equalsIgnoreAsciiCase(info.name, wantKey)) {
            return limitValue(line.substr(info.valueStart), utf8_);
        }
    }
    return std::nullopt;
}

IniFile::Snapshot IniFile::load(std::string* whyNot) const {
    Snapshot snapshot;
    std::string why;
    const auto bytes = readFileBytes(path_, nullptr, kNoSizeLimit, &why);
    if (!bytes) {
        if (whyNot && errno != ENOENT) *whyNot = why;
        return snapshot;
    }
    RawFile file = parseRaw(*bytes);
    snapshot.utf8_ = file.utf8;
    for (std::size_t i = 0; i < file.lines.size(); ++i) {
        if (i > 0) snapshot.text_ += '\n';
        snapshot.text_ += decodeLine(file.lines[i].body, file.utf8);
    }
    return snapshot;
}

std::optional<std::string> IniFile::readString(const std::string& section,
                                               const std::string& key) const {
    return load().value(section, key);
}

void IniFile::writeString(const std::string& section, const std::string& key,
                          const std::string& value) {
    struct stat st;
    const auto bytes = readFileBytes(path_, &st);
    const bool existed = bytes.has_value();
    if (!existed && errno != ENOENT) fail(path_, errno);
    if (existed) {
        // rename() would replace a read-only file without complaint; refuse as a write would.
        if (const int err = checkWritable(path_); err != 0) fail(path_, err);
    }

    RawFile file = parseRaw(bytes.value_or(""));
    std::vector<std::string> decoded;
    decoded.reserve(file.lines.size());
    for (const RawLine& line : file.lines) decoded.push_back(decodeLine(line.body, file.utf8));

    const std::string cleanSection = sjis::utf8Lossy(section);
    const std::string cleanKey = sjis::utf8Lossy(key);
    const std::string cleanValue = sjis::utf8Lossy(value);
    const std::string_view wantSection = trim(cleanSection);
    const std::string_view wantKey = trim(cleanKey);

    // Where the key goes: its own line, or after the last key of the section's first block.
    std::optional<std::size_t> keyLine;
    std::optional<std::size_t> insertAfter;
    bool inSection = false;
    bool firstBlock = false;
    for (std::size_t i = 0; i < decoded.size() && !keyLine; ++i) {
        LineInfo info = classify(decoded[i]);
        if (info.kind == LineInfo::kSection) {
            inSection = equalsIgnoreAsciiCase(info.name, wantSection);
            firstBlock = inSection && !insertAfter;
            if (firstBlock) insertAfter = i;
        } else if (info.kind == LineInfo::kKey && inSection) {
            if (equalsIgnoreAsciiCase(info.name, wantKey)) {
                keyLine = i;
            } else if (firstBlock) {
                insertAfter = i;
            }
        }
    }

    // The new lines as UTF-8 text, and where they go.
    std::vector<std::string> newText;
    std::size_t at;
    std::size_t replaced = 0;
    if (keyLine) {
        const std::string& line = decoded[*keyLine];
        newText.push_back(line.substr(0, classify(line).valueStart) + cleanValue);
        at = *keyLine;
        replaced = 1;
    } else if (insertAfter) {
        newText.push_back(cleanKey + "=" + cleanValue);
        at = *insertAfter + 1;
    } else {
        newText.push_back("[" + cleanSection + "]");
        newText.push_back(cleanKey + "=" + cleanValue);
        at = file.lines.size();
    }

    // CP932 unless something new has no CP932 form; a file once in UTF-8 stays so.
    std::vector<std::string> encoded;
    bool utf8 = file.utf8;
    if (!utf8) {
        for (const std::string& text : newText) {
            auto cp932 = sjis::fromUtf8(text);
            if (!cp932) {
                utf8 = true;
                break;
            }
            encoded.push_back(std::move(*cp932));
        }
    }
    if (utf8) {
        encoded = newText;
        if (!file.utf8) {
            // Every old line is rewritten as the program read it. Keeping the raw bytes of an
            // invalid CP932 line would let them read differently as UTF-8 (a lead byte can
            // hide a ']' and so move the keys after it out of their section).
            for (RawLine& line : file.lines) line.body = sjis::toUtf8Lossy(line.body);
        }
    }

    std::vector<RawLine> added;
    for (std::string& body : encoded) added.push_back({std::move(body), std::string(kNewLine)});
    if (replaced) {
        added.front().end = file.lines[at].end;
        file.lines.erase(file.lines.begin() + static_cast<std::ptrdiff_t>(at));
    } else if (at > 0 && file.lines[at - 1].end.empty()) {
        file.lines[at - 1].end = kNewLine;
    }
    file.lines.insert(file.lines.begin() + static_cast<std::ptrdiff_t>(at), added.begin(),
                      added.end());

    std::string out;
    if (utf8) out += sjis::kUtf8Bom;
    for (const RawLine& line : file.lines) out += line.body + line.end;
    ReplaceOptions options;
    options.old = existed ? &st : nullptr;
    if (const auto failure = replaceFileAtomically(path_, out, options)) fail(path_, failure.error);
}

}  // namespace pokopon
