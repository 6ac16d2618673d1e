#pragma once

// Fakes for every service the player logic reaches. They append what happens to one shared
// log, so a test can compare the whole order of beeps, speech, boxes and writes.

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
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
    // The fade is heard out by the test: it stays playing until the test halts it.
    void fadeOut(std::chrono::milliseconds duration) override {
        if (!playing) return;
        log.push_back("fade out: " + std::to_string(duration.count()) + " ms");
    }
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
    std::chrono::milliseconds now{1'000'000};
    int hour() const override { return h; }
    std::chrono::milliseconds steadyNow() const override { return now; }
};

// Timers on the fake clock: nothing fires until the test moves the clock on.
struct FakeTimers : TimerFactory {
    struct Pending {
        std::chrono::milliseconds due{-1};  // negative: not started
        std::function<void()> fire;
    };
    struct FakeTimer : Timer {
        FakeTimers& timers;
        std::shared_ptr<Pending> pending = std::make_shared<Pending>();
        explicit FakeTimer(FakeTimers& t) : timers(t) { timers.all.push_back(pending); }
        void start(std::chrono::milliseconds delay, std::function<void()> fire) override {
            pending->due = timers.clock.now + delay;
            pending->fire = std::move(fire);
        }
        void stop() override {
            pending->due = std::chrono::milliseconds(-1);
            pending->fire = nullptr;
        }
    };
    FakeClock& clock;
    std::vector<std::shared_ptr<Pending>> all;
    explicit FakeTimers(FakeClock& c) : clock(c) {}
    std::unique_ptr<Timer> makeTimer() override { return std::make_unique<FakeTimer>(*this); }

    // Moves the clock on by `by`, firing each timer that falls due on the way, in order of
    // its time, with the clock at that time.
    void advance(std::chrono::milliseconds by) {
        const auto until = clock.now + by;
        for (;;) {
            std::shared_ptr<Pending> next;
            for (const auto& p : all) {
                if (p->due.count() >= 0 && p->due <= until && (!next || p->due < next->due))
                    next = p;
            }
            if (!next) break;
            clock.now = next->due;
            next->due = std::chrono::milliseconds(-1);
            auto fire = std::move(next->fire);
            next->fire = nullptr;
            fire();
        }
        clock.now = until;
    }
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
    FakeTimers timers{clock};
    FakeEnd end{log};
    FakeView view{log};
    FakeSideWindows side{log};
    FakeDiagnostics diagnostics;
    Player player{PlayerServices{engine, media, click, beeper, boxes, settings, folders, clock,
                                 timers, end, diagnostics}};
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
    void advance(std::chrono::milliseconds by) { timers.advance(by); }
    Log take() {
        Log out;
        out.swap(log);
        return out;
    }
};

}  // namespace pokopon::testing
