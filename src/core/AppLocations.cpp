#include "core/AppLocations.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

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
    return (fs::path(in.home) / ".config").string();
}

// <prefix>/share/pokopon when the program lies in <prefix>/bin and that folder exists.
std::optional<fs::path> installedDataFolder(const fs::path& executable) {
    const fs::path binFolder = executable.parent_path();
    if (binFolder.filename() != "bin") return std::nullopt;
    const fs::path data = binFolder.parent_path() / "share" / kProgramFolder;
    std::error_code ec;
    if (!fs::is_directory(data, ec)) return std::nullopt;
    return data;
}

}  // namespace

AppLocations resolveAppLocations(const LocationInputs& in) {
    const fs::path executable(in.executablePath);
    AppLocations where;
    if (auto data = installedDataFolder(executable)) {
        where.installed = true;
        where.settingsFile =
            (fs::path(configHome(in)) / kProgramFolder / kInstalledSettingsName).string();
        where.dataFolder = data->string();
        where.voiceBase = data->string();
        where.folderTreeRoot = in.home;
    } else {
        where.settingsFile = settingsPathFor(in.executablePath);
        where.voiceBase = executable.parent_path().string();
        where.folderTreeRoot = executable.parent_path().string();
    }
    return where;
}

std::string userHomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* account = ::getpwuid(::getuid()); account && account->pw_dir) {
        return account->pw_dir;
    }
    return "/";
}

}  // namespace pokopon
