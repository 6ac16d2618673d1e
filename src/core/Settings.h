#pragma once

#include <string>
#include <string_view>

#include "core/IniFile.h"
#include "core/Log.h"

namespace pokopon {

// The values kept between runs, in section "User" of the settings file.
namespace settings_keys {
inline constexpr const char* kSection = "User";
inline constexpr const char* kName = "Name";
inline constexpr const char* kSpeed = "speed";
inline constexpr const char* kMusicDir = "music_dir";
inline constexpr const char* kDefaultName = "月島　こはる";  // with U+3000
inline constexpr int kDefaultSpeed = -3;
inline constexpr const char* kDefaultMusicDir = "music";
// How the quit key acts: at once, or only when held (a guard a parent can turn on).
inline constexpr const char* kQuitKey = "quit_key";
inline constexpr const char* kQuitKeyNow = "now";
inline constexpr const char* kQuitKeyHold = "hold";
}  // namespace settings_keys

// How "/" ends the program: at its release, or only when held for a while.
enum class QuitKey { Now, Hold };

struct StartupSettings {
    std::string userName;
    int speed = settings_keys::kDefaultSpeed;
    std::string musicDir;
    QuitKey quitKey = QuitKey::Now;
};

// "quit_key" as stored: "hold" holds; anything else, a missing key included, is "now".
QuitKey parseQuitKey(std::string_view text);
const char* quitKeyText(QuitKey key);

// "speed" as stored: a signed decimal integer, or hexadecimal after "$" or after "0x"/"0X"
// followed by at least one more character; anything else (empty included) gives -3.
int parseSpeed(std::string_view text);

// The settings file of an executable: its full path with the extension replaced by ".ini"
// (or ".ini" appended where the name has none).
std::string settingsPathFor(const std::string& executablePath);

// Where the player's kept values are read and written. The handlers only see this.
class SettingsStore {
  public:
    virtual ~SettingsStore() = default;
    // One access: "Name", "speed", "music_dir", "quit_key", each with its default when
    // missing.
    virtual StartupSettings readStartup() = 0;
    // One access per write, under section "User". Throws SettingsWriteError on failure, its
    // text naming the file and the cause.
    virtual void writeValue(const std::string& key, const std::string& value) = 0;
};

class IniSettingsStore : public SettingsStore {
  public:
    // With makeFolders, a write first makes the folders above the file that are missing (a
    // user's configuration folder in a fresh home); without it, they must exist.
    // A settings file that is there but cannot be read is told to log (when given), and the
    // defaults are used.
    explicit IniSettingsStore(std::string path, bool makeFolders = false, Log* log = nullptr)
        : file_(std::move(path)), makeFolders_(makeFolders), log_(log) {}
    StartupSettings readStartup() override;
    void writeValue(const std::string& key, const std::string& value) override;
    const std::string& path() const { return file_.path(); }

  private:
    IniFile file_;
    bool makeFolders_;
    Log* log_;
};

}  // namespace pokopon
