#pragma once

// Fakes for every service the player logic reaches. They append what happens to one shared
// log, so a test can compare the whole order of beeps, speech, boxes and writes.

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/FocusFrame.h"
#include "core/Player.h"

namespace pokopon {

// Tests set up the player state directly where only a long run of handlers would reach it.
struct PlayerStateSeam {
    static PlayerState& of(Player& player) { return player.s_; }
};

}  // namespace pokopon

namespace pokopon::testing {

using Log = std::vector<std::string>;

struct FakeEngine : SpeechEngine {
    Log& log;
    bool available = true;
    std::string initError;  // when set, initialize() throws it
    bool refuse = false;
    std::vector<std::vector<std::string>> prepared;
    explicit FakeEngine(Log& l) : log(l) {}
    bool initialize() override {
        if (!initError.empty()) throw SpeechError(initError);
        return available;
    }
    void speak(const std::string& text) override {
        if (refuse) throw SpeechError("speech refused");
        log.push_back("say: " + text);
    }
    void prepare(const std::vector<std::string>& texts) override { prepared.push_back(texts); }
};

struct FakeMedia : MediaPlayer {
    Log& log;
    std::string fileName;
    std::string openFile;  // "" when nothing is open
    bool playing = false;
    std::set<std::string> broken;  // files whose open fails
    explicit FakeMedia(Log& l) : log(l) {}
    void setFileName(const std::string& path) override { fileName = path; }
    void open() override {
        openFile.clear();
        playing = false;
        if (broken.count(fileName)) {
            log.push_back("open failed: " + fileName);
            throw MediaError("cannot open " + fileName);
        }
        openFile = fileName;
        log.push_back("open: " + fileName);
    }
    void play() override {
        if (openFile.empty()) throw MediaError("nothing open");
        playing = true;
        log.push_back("play: " + openFile);
    }
    void stop() override {
        if (openFile.empty()) throw MediaError("nothing open");
        playing = false;
        log.push_back("stop");
    }
    bool isPlaying() const override { return playing; }
};

// The click keeps sounding until a test says it ended (or something stops it), so a test
// can press a key while it is still heard.
struct FakeClick : ClickSound {
    Log& log;
    bool sounding = false;
    std::set<std::string> missing;  // files whose play fails
    explicit FakeClick(Log& l) : log(l) {}
    void play(const std::string& path) override {
        sounding = false;
        if (missing.count(path)) {
            log.push_back("click failed: " + path);
            throw MediaError("cannot open " + path);
        }
        sounding = true;
        log.push_back("click: " + path);
    }
    void stop() override {
        sounding = false;
        log.push_back("click stop");
    }
    bool isPlaying() const override { return sounding; }
};

struct FakeBeeper : Beeper {
    Log& log;
    explicit FakeBeeper(Log& l) : log(l) {}
    void beep() override { log.push_back("beep"); }
};

struct FakeBoxes : MessageBoxes {
    Log& log;
    std::function<void()> whileOpen;  // runs while a box waits for the user
    explicit FakeBoxes(Log& l) : log(l) {}
    void errorBox(const std::string& t) override {
        log.push_back("error box: " + t);
        if (whileOpen) whileOpen();
    }
    void plainBox(const std::string& t) override {
        log.push_back("plain box: " + t);
        if (whileOpen) whileOpen();
    }
    void uncaughtErrorBox(const std::string& t) override { log.push_back("uncaught: " + t); }
};

struct FakeSettings : SettingsStore {
    Log& log;
    StartupSettings values{"月島　こはる", -3, "music"};
    bool failWrites = false;
    explicit FakeSettings(Log& l) : log(l) {}
    StartupSettings readStartup() override { return values; }
    void writeValue(const std::string& key, const std::string& value) override {
        if (failWrites) throw SettingsWriteError("cannot write pokopon.ini");
        log.push_back("write: " + key + "=" + value);
    }
};

// Folders as the scan sees them: a folder named here holds these track names, in this
// order; any other path is no folder at all.
struct FakeFolders : FolderScan {
    std::map<std::string, std::vector<std::string>> folders;
    bool isDirectory(const std::string& path) const override { return folders.count(path) > 0; }
    int scanTracks(const std::string& folder, TrackNames& names) const override {
        const auto found = folders.find(folder);
        if (found == folders.end()) return 0;
        const std::size_t count = std::min(found->second.size(), std::size_t{9});
        std::copy_n(found->second.begin(), count, names.begin());
        return static_cast<int>(count);
    }
};

struct FakeClock : Clock {
    int h = 10;
    int hour() const override { return h; }
};

struct FakeEnd : EndRequest {
    Log& log;
    bool requested = false;
    explicit FakeEnd(Log& l) : log(l) {}
    void requestEnd() override {
        requested = true;
        log.push_back("end requested");
    }
    bool endRequested() const override { return requested; }
};

// The main window as the logic sees it: it shows what it is told, and frames buttons by the
// window's own rule.
struct FakeView : TrackPanelView {
    Log& log;
    int focused = -1;  // the button that shows the focus; -1 none
    FocusFrame frame;
    PanelLayout layout;
    explicit FakeView(Log& l) : log(l) {}
    void showPanel(const PanelLayout& l) override {
        layout = l;
        focused = -1;
        frame.windowRepainted();
        log.push_back("panel: " + std::to_string(l.buttons.size()));
    }
    void showFocus(int index) override { focused = index; }
    void showFrame(int index) override { frame.focusMoved(index); }
    void showSelection(int index) override { frame.selectionMoved(index); }
    // The window system has the whole window repainted (an expose).
    void repaint() { frame.windowRepainted(); }
    int framed() const { return frame.framed(); }
    void closeMainWindow() override { log.push_back("close window"); }
};

// Diagnostics apart from the shared log: they go to standard error, not to the user.
struct FakeDiagnostics : pokopon::Log {
    std::vector<std::string> lines;
    void line(std::string_view text) override { lines.emplace_back(text); }
};

struct FakeSideWindows : SideWindows {
    Log& log;
    explicit FakeSideWindows(Log& l) : log(l) {}
    void showFolderChooserModal() override { log.push_back("folder chooser"); }
    void showNameDialogModal() override { log.push_back("name dialog"); }
    void showHelp() override { log.push_back("help"); }
};

// A player wired to fakes.
struct Rig {
    Log log;
    FakeEngine engine{log};
    FakeMedia media{log};
    FakeClick click{log};
    FakeBeeper beeper{log};
    FakeBoxes boxes{log};
    FakeSettings settings{log};
    FakeFolders folders;
    FakeClock clock;
    FakeEnd end{log};
    FakeView view{log};
    FakeSideWindows side{log};
    FakeDiagnostics diagnostics;
    Player player{PlayerServices{engine, media, click, beeper, boxes, settings, folders, clock, end,
                                 diagnostics}};
    Rig() {
        player.setView(&view);
        player.setSideWindows(&side);
    }
    PlayerState& s() { return PlayerStateSeam::of(player); }
    // A panel of n tracks named t1.mp3 ... without touching the file system.
    void withTracks(int n, const std::string& dir = "music") {
        s().music_dir = dir;
        for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i)
            s().mp3_names[i] = "t" + std::to_string(i + 1) + ".mp3";
        player.buildPanel(n);
        log.clear();
    }
    Log take() {
        Log out;
        out.swap(log);
        return out;
    }
};

}  // namespace pokopon::testing
