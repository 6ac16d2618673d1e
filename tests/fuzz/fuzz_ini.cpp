// The settings file on arbitrary bytes: read it, then write one value and read it back.
//
// The input is the whole file. Its last byte also picks the section and key to write, and
// its last line (after the final CR or LF, without that byte) made valid UTF-8 is the value,
// so the value never holds a line break, which the format cannot carry.
//
// Invariants:
//  - every value read is valid UTF-8 of at most 2047 bytes in the file's encoding (CP932
//    bytes as byteLength counts them; UTF-8 bytes in a file with a byte-order mark), and
//    readStartup agrees with the snapshot, with the defaults for missing keys;
//  - after the write, reading the key gives back exactly the value written;
//  - the file's other lines keep their bytes and order: at most one line is replaced (by
//    one) or one or two are inserted. A last line without a line end may gain one. When the
//    write turns a CP932 file into UTF-8, lines that were valid CP932 keep their text (now
//    UTF-8) and the others keep either their bytes or the text they were read as;
//  - a file with a byte-order mark keeps it, and a value with no CP932 form gives one;
//  - where every line was valid in its encoding, the other startup values read as before
//    (unless long enough to meet the limit, which depends on the encoding);
//  - no temporary file is left beside the settings file.

#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/IniFile.h"
#include "core/Settings.h"
#include "core/ShiftJis.h"
#include "fuzz/FuzzCheck.h"

namespace {

namespace fs = std::filesystem;
namespace sjis = pokopon::sjis;
using pokopon::IniFile;

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::size_t kValueLimit = 2047;

const char* const kSections[] = {"User", "user", " USER\t", "Other"};
const char* const kKeys[] = {"Name", "speed",      "music_dir", " name ",
                             "NAME", "新しいキー", "x",         "Music_Dir\t"};
const char* const kStartupKeys[] = {"Name", "speed", "music_dir"};

// A private folder on a RAM disk where there is one: every write ends in fsync().
class Folder {
  public:
    Folder() {
        const fs::path base = fs::is_directory("/dev/shm") && ::access("/dev/shm", W_OK) == 0
                                  ? fs::path("/dev/shm")
                                  : fs::temp_directory_path();
        std::string tmpl = (base / "pokopon-fuzz-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) std::abort();
        path_ = tmpl;
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// Also removed when the run ends in a crash, which skips destructors.
Folder& folder() {
    static Folder f;
    static const bool hooked = [] {
        auto cleanUp = [] {
            std::error_code ec;
            fs::remove_all(f.path(), ec);
        };
        pokopon::fuzz::beforeAbort = cleanUp;
        __sanitizer_set_death_callback(cleanUp);
        return true;
    }();
    (void)hooked;
    return f;
}

std::string readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Line {
    std::string body;
    std::string end;
    std::string otherBody;  // another form the line may take after the write, if any
};

std::vector<Line> splitLines(std::string_view bytes) {
    std::vector<Line> lines;
    while (!bytes.empty()) {
        const std::size_t pos = bytes.find_first_of("\r\n");
        if (pos == std::string_view::npos) {
            lines.push_back({std::string(bytes), "", ""});
            break;
        }
        const std::size_t len = bytes.substr(pos, 2) == "\r\n" ? 2 : 1;
        lines.push_back(
            {std::string(bytes.substr(0, pos)), std::string(bytes.substr(pos, len)), ""});
        bytes.remove_prefix(pos + len);
    }
    return lines;
}

bool sameLine(const Line& before, const Line& after) {
    return (before.body == after.body ||
            (!before.otherBody.empty() && before.otherBody == after.body)) &&
           (before.end == after.end || (before.end.empty() && after.end == "\r\n"));
}

std::string cutToCodePoints(const std::string& text, std::size_t count) {
    std::size_t i = 0;
    for (std::size_t n = 0; i < text.size() && n < count; ++n) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    }
    return text.substr(0, i);
}

void checkValue(const std::optional<std::string>& value, bool utf8File) {
    if (!value) return;
    POKOPON_FUZZ_CHECK(sjis::isValidUtf8(*value));
    POKOPON_FUZZ_CHECK(sjis::byteLength(*value) <= kValueLimit);
    if (utf8File) POKOPON_FUZZ_CHECK(value->size() <= kValueLimit);
}

// Section and key names compare trimmed of blanks and without regard to ASCII case.
bool sameName(std::string_view a, std::string_view b) {
    auto trim = [](std::string_view s) {
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
        return s;
    };
    a = trim(a);
    b = trim(b);
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

bool allLinesValid(const std::vector<Line>& lines, bool utf8File) {
    return std::all_of(lines.begin(), lines.end(), [&](const Line& line) {
        return utf8File ? sjis::isValidUtf8(line.body) : sjis::toUtf8(line.body).has_value();
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const fs::path path = folder().path() / "pokopon.ini";
    std::error_code ec;
    fs::remove(path, ec);
    if (!input.empty()) std::ofstream(path, std::ios::binary) << input;

    const unsigned char control = input.empty() ? 0 : static_cast<unsigned char>(input.back());
    const std::string section = kSections[(control >> 3) & 3];
    const std::string key = kKeys[control & 7];
    const std::string_view head = std::string_view(input).substr(0, input.empty() ? 0 : size - 1);
    const std::size_t lastBreak = head.find_last_of("\r\n");
    const std::string value = cutToCodePoints(
        sjis::utf8Lossy(lastBreak == std::string_view::npos ? head : head.substr(lastBreak + 1)),
        500);

    // Reading.
    const bool utf8Before = input.substr(0, kBom.size()) == kBom;
    IniFile ini(path.string());
    const IniFile::Snapshot snapshot = ini.load();
    for (const char* s : kSections) {
        for (const char* k : kKeys) checkValue(snapshot.value(s, k), utf8Before);
    }
    POKOPON_FUZZ_CHECK(ini.readString(section, key) == snapshot.value(section, key));
    pokopon::IniSettingsStore store(path.string());
    const pokopon::StartupSettings startup = store.readStartup();
    POKOPON_FUZZ_CHECK(startup.userName == snapshot.value("User", "Name").value_or("月島　こはる"));
    POKOPON_FUZZ_CHECK(startup.musicDir == snapshot.value("User", "music_dir").value_or("music"));
    if (const auto speed = snapshot.value("User", "speed")) {
        POKOPON_FUZZ_CHECK(startup.speed == pokopon::parseSpeed(*speed));
    } else {
        POKOPON_FUZZ_CHECK(startup.speed == -3);
    }

    // Writing, and reading back.
    ini.writeString(section, key, value);
    POKOPON_FUZZ_CHECK(ini.readString(section, key) == value);

    const std::string output = readBytes(path);
    const bool utf8After = output.substr(0, kBom.size()) == kBom;
    if (utf8Before) POKOPON_FUZZ_CHECK(utf8After);
    if (!sjis::fromUtf8(value)) POKOPON_FUZZ_CHECK(utf8After);

    std::vector<Line> before = splitLines(std::string_view(input).substr(utf8Before ? 3 : 0));
    const std::vector<Line> after = splitLines(std::string_view(output).substr(utf8After ? 3 : 0));
    const bool valid = allLinesValid(before, utf8Before);
    if (utf8After && !utf8Before) {
        for (Line& line : before) {
            if (auto text = sjis::toUtf8(line.body)) {
                line.body = std::move(*text);
            } else {
                line.otherBody = sjis::toUtf8Lossy(line.body);
            }
        }
    }
    std::size_t same = 0;
    while (same < before.size() && same < after.size() && sameLine(before[same], after[same]))
        ++same;
    std::size_t sameTail = 0;
    while (same + sameTail < before.size() && same + sameTail < after.size() &&
           sameLine(before[before.size() - 1 - sameTail], after[after.size() - 1 - sameTail]))
        ++sameTail;
    const std::size_t removed = before.size() - same - sameTail;
    const std::size_t added = after.size() - same - sameTail;
    POKOPON_FUZZ_CHECK(removed <= 1);
    POKOPON_FUZZ_CHECK(removed == 1 ? added == 1 : added <= 2);

    if (valid) {
        const IniFile::Snapshot now = ini.load();
        for (const char* other : kStartupKeys) {
            if (sameName(section, "User") && sameName(key, other)) continue;
            const auto old = snapshot.value("User", other);
            if (old && old->size() >= kValueLimit) continue;
            POKOPON_FUZZ_CHECK(now.value("User", other) == old);
        }
    }

    for (const auto& entry : fs::directory_iterator(folder().path()))
        POKOPON_FUZZ_CHECK(entry.path() == path);
    return 0;
}
