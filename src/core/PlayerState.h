#pragma once

#include <string>

#include "core/FolderScan.h"

namespace pokopon {

// The player state shared by every window, alive for the whole run. Only buildPanel resets
// part of it; speed, user_name and music_dir change only through their menu commands.
struct PlayerState {
    int max_index = -1;      // last track button's index; -1: no tracks, no buttons; never above 8
    int speed = 0;           // reading speed, -10..10 by the menu, any value from the file
    std::string user_name;   // spoken by the time key
    std::string music_dir;   // folder of the tracks, relative to the working folder or absolute
    int prev_button = -1;    // button framed last by a focus change, the focused one; -1 none
    int counted = 0;         // number counted with the count key
    bool no_voice = false;   // speech unavailable: say does nothing
    bool paused = false;     // playback halted with the pause key
    TrackNames mp3_names{};  // track file names (bytes) by index
    int last_played = -1;    // track last started successfully; -1 none
    int cur_index = 0;       // track selected with the keyboard

    // The file name of track index, an index of the state's signed kind.
    const std::string& mp3_name(int index) const {
        return mp3_names[static_cast<std::size_t>(index)];
    }
};

}  // namespace pokopon
