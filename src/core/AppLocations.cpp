/*
 * Chooses the installed or the portable layout from the executable's place on disk, then derives
 * the other locations from that one choice. The installed layout takes its settings from the
 * user's configuration folder and its data from the shared folder. The portable one builds on the
 * executable's own path and leaves dataFolder unset.
 */
#include "core/AppLocations.h"

#include <filesystem>
#include <system_error>

#include "base/Utf8Path.h"
#include "core/Settings.h"

namespace pokopon {

namespace {

namespace fs = std::filesystem;

constexpr const char* kProgramFolder = "pokopon";
constexpr const char* kInstalledSettingsName = "pokopon.ini";

// The user's configuration folder as the XDG base-directory rules give it: a relative
// $XDG_CONFIG_HOME is to be ignored.
std::string configHome(const LocationInputs& in) {
    if (!in.xdgConfigHome.empty() && in.xdgConfigHome.front() == '/') return in.xdgConfigHome;
    return utf8Of(utf8Path(in.home) / ".config");
}

// <prefix>/share/pokopon when the program lies in <prefix>/bin and that folder exists.
std::optional<fs::path> installedDataFolder(const fs::path& executable) {
    // For example, /usr/bin/pokopon leads to /usr/share/pokopon, while /opt/game/pokopon fails the
    // name test and counts as portable.
    const fs::path binFolder = executable.parent_path();
    if (binFolder.filename() != "bin") return std::nullopt;
    const fs::path data = binFolder.parent_path() / "share" / kProgramFolder;
    // With an error_code the test does not throw: a folder that cannot be examined counts as
    // absent.
    std::error_code ec;
    if (!fs::is_directory(data, ec)) return std::nullopt;
    return data;
}

}  // namespace

AppLocations resolveAppLocations(const LocationInputs& in) {
    const fs::path executable = utf8Path(in.executablePath);
    AppLocations where;
    if (auto data = installedDataFolder(executable)) {
        where.installed = true;
        where.settingsFile =
            utf8Of(utf8Path(configHome(in)) / kProgramFolder / kInstalledSettingsName);
        where.dataFolder = utf8Of(*data);
        where.voiceBase = utf8Of(*data);
        where.folderTreeRoot = in.home;
    } else {
        where.settingsFile = settingsPathFor(in.executablePath);
        where.voiceBase = utf8Of(executable.parent_path());
        where.folderTreeRoot = utf8Of(executable.parent_path());
    }
    return where;
}

}  // namespace pokopon
