#pragma once

#include <optional>
#include <string>

namespace pokopon {

// Where the program finds its files and keeps its settings. Two layouts:
//
// - portable: the program with its data beside it (the app folder, an unpacked archive).
//   Settings lie next to the executable and are named after it; relative names ("music",
//   a relative music_dir, "key.wav", "ReadMe_pkp.txt") mean the working folder.
// - installed: <prefix>/bin/<program> with its data in <prefix>/share/pokopon. Nothing may be
//   written beside the program (root could, and would spoil a system folder), so the
//   settings are the user's own, $XDG_CONFIG_HOME/pokopon/pokopon.ini, and the data folder
//   stands in for the working folder, whatever folder the program was started in.
//
// The layout follows from where the files are, never from who runs the program.
struct AppLocations {
    bool installed = false;
    std::string settingsFile;
    // installed only: the folder that relative names are resolved against.
    std::optional<std::string> dataFolder;
    // The folder whose voices/ subfolder is searched first for a voice.
    std::string voiceBase;
    // The top of the folder chooser's tree.
    std::string folderTreeRoot;
};

struct LocationInputs {
    std::string executablePath;  // absolute, as the system reports the running program
    std::string home;            // the user's home folder
    std::string xdgConfigHome;   // $XDG_CONFIG_HOME, empty when unset
};

// Looks at the file system (the data folder of the installed layout) to decide.
AppLocations resolveAppLocations(const LocationInputs& in);

// The user's home folder: $HOME, or the account's entry when HOME is unset or empty.
std::string userHomeFolder();

}  // namespace pokopon
