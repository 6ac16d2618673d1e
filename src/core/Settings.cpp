/*
 * Turns the text of the settings file into typed start-up values and writes single values back.
 * readStartup takes one snapshot of the file, fills each missing key with its default and passes
 * speed and quit_key through the parsers here, which answer bad text with a default instead of an
 * error. writeValue stores its text as given, so the caller does the formatting; quitKeyText gives
 * the spelling that parseQuitKey reads back.
 */
#include "core/Settings.h"

#include <cstdint>
#include <limits>

#include "base/IntegerText.h"

namespace pokopon {

int parseSpeed(std::string_view text) {
    constexpr int kInvalid = settings_keys::kDefaultSpeed;
    // Like the classic string-to-integer conversion: leading blanks skipped, then a sign,
    // then "$" or "0x" for hexadecimal; anything left over makes it not a number.
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    // The sign is read before the prefix, so "-$10" gives -16.
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 2 < text.size() && text[i] == '0' &&
               (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    const auto magnitude = parseDigits(text.substr(i), base);
    // The negative side reaches one further: with a 32-bit int, "-2147483648" is accepted but
    // "2147483648" gives -3. The minimum is widened before it is negated, because its negation
    // does not fit an int.
    const std::int64_t limit = negative
                                   ? -static_cast<std::int64_t>(std::numeric_limits<int>::min())
                                   : std::numeric_limits<int>::max();
    if (!magnitude || *magnitude > static_cast<std::uint64_t>(limit)) return kInvalid;
    const auto value = static_cast<std::int64_t>(*magnitude);
    return static_cast<int>(negative ? -value : value);
}

QuitKey parseQuitKey(std::string_view text) {
    return text == settings_keys::kQuitKeyHold ? QuitKey::Hold : QuitKey::Now;
}

const char* quitKeyText(QuitKey key) {
    return key == QuitKey::Hold ? settings_keys::kQuitKeyHold : settings_keys::kQuitKeyNow;
}

std::string settingsPathFor(const std::string& executablePath) {
    std::size_t slash = executablePath.rfind('/');
    std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::size_t dot = executablePath.rfind('.');
    // Only a dot inside the file name starts an extension: "/opt/a.b/player" becomes
    // "/opt/a.b/player.ini", while "/opt/player.exe" becomes "/opt/player.ini".
    if (dot != std::string::npos && dot >= nameStart) {
        return executablePath.substr(0, dot) + ".ini";
    }
    return executablePath + ".ini";
}

StartupSettings IniSettingsStore::readStartup() {
    using namespace settings_keys;
    std::string whyNot;
    const IniFile::Snapshot snapshot = file_.load(&whyNot);
    if (log_ && !whyNot.empty()) {
        log_->line("cannot read the settings file " + file_.path() + " (" + whyNot +
                   "); the defaults are used");
    }
    StartupSettings result;
    result.userName = snapshot.value(kSection, kName).value_or(kDefaultName);
    auto speed = snapshot.value(kSection, kSpeed);
    // No clamping here: a stored "50" comes through as 50.
    result.speed = speed ? parseSpeed(*speed) : kDefaultSpeed;
    result.musicDir = snapshot.value(kSection, kMusicDir).value_or(kDefaultMusicDir);
    result.quitKey = parseQuitKey(snapshot.value(kSection, kQuitKey).value_or(kQuitKeyNow));
    return result;
}

void IniSettingsStore::writeValue(const std::string& key, const std::string& value) {
    if (makeFolders_) file_.makeFolders();
    file_.writeString(settings_keys::kSection, key, value);
}

}  // namespace pokopon
