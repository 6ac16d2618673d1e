#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "core/Bedtime.h"
#include "core/Beeper.h"
#include "core/ClickSound.h"
#include "core/Clock.h"
#include "core/EndRequest.h"
#include "core/FocusKey.h"
#include "core/FolderScan.h"
#include "core/Log.h"
#include "core/MediaPlayer.h"
#include "core/MessageBoxes.h"
#include "core/PlayerState.h"
#include "core/Settings.h"
#include "core/SpeechEngine.h"
#include "core/Timer.h"
#include "core/TrackPanelView.h"
#include "core/VirtualKeys.h"

namespace pokopon {

// The platform services the handlers reach. Tests hand in fakes that record every call.
struct PlayerServices {
    SpeechEngine& engine;
    MediaPlayer& media;
    ClickSound& click;
    Beeper& beeper;
    MessageBoxes& boxes;
    SettingsStore& settings;
    FolderScan& folders;
    Clock& clock;
    TimerFactory& timers;
    EndRequest& end;
    Log& log;  // one line for each failure that a box alone would leave unexplained
};

// The logic of every handler of the player. It holds the player state and talks to the
// platform only through the interfaces it was given. Handlers throw what their services
// throw (a failed settings write, a refused utterance); the caller runs them through
// runGuarded, which reports the error and lets the program go on.
class Player {
  public:
    // How long the quit key must be held when the guard is on.
    static constexpr std::chrono::milliseconds kQuitHold{2000};

    explicit Player(PlayerServices services);
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    void setView(TrackPanelView* view) { view_ = view; }
    void setSideWindows(SideWindows* windows) { side_ = windows; }
    // Read-only: only the handlers change the state, and the main window is told what to
    // show through the view.
    const PlayerState& state() const { return s_; }

    // Start-up of the main window: voice, settings, folder check, scan, panel.
    void start();
    void initVoice();
    void buildPanel(int count);
    static PanelLayout layoutFor(int count, const TrackNames& names);

    void say(const std::string& text);
    std::string ratePrefix() const;

    // Focus. Every change of focus comes here, whatever moved it: a key command, Tab or an
    // arrow, a mouse click, the window's activation. One rule decides: a change to the
    // button that has the focus raises nothing; any other is framed and announced.
    void focusButton(int index);
    // The press of a focus key at the focused button.
    void focusKeyPressed(FocusKey key);
    // The main window became active: with no button focused since the panel was built, the
    // first one takes the focus.
    void windowActivated();

    // Playback.
    void playTrack(int index);
    void playClick();
    void haltPlayback();

    // Key press on the main window or one of its buttons, before the focus keys act; only
    // the guarded quit key acts on a press. Repeats of a held key never come here.
    void keyPressed(int virtualKey);
    // Key release on the main window or one of its buttons; modifiers play no part.
    void keyReleased(int virtualKey);
    // The main window lost the keyboard: a key held now is let go where it cannot be seen.
    void windowDeactivated();

    // Menu.
    void chooseFolder();  // halts, then opens the folder chooser
    void stopPlayback();
    void exitProgram();
    void readSlower();
    void readFaster();
    void changeName();  // opens the name dialog
    void showHelp();
    void showVersion();
    // The quit key's guard, saved as "quit_key".
    void chooseQuitKey(QuitKey key);
    QuitKey quitKey() const { return quitKey_; }
    // The bedtime timer in minutes, 0 for none; kept for this run only.
    void chooseBedtime(int minutes);
    int bedtimeMinutes() const { return bedtime_.minutes(); }
    // How long a minute of the bedtime count lasts (tests shorten it).
    void setMinuteLength(std::chrono::milliseconds minute) { bedtime_.setMinute(minute); }

    // The folder chooser's OK step for the selected folder path. True when the panel was
    // rebuilt for it, false when it was refused; the chooser closes either way.
    bool folderOk(const std::string& folderPath);
    // The name dialog's OK: takes the text as user_name and saves it (throws on failure).
    void nameOk(const std::string& text);

  private:
    // Tests set up states that only a long run of handlers would reach.
    friend struct PlayerStateSeam;

    void buttonFocused(int index);  // the frame and the announcement
    // Moves the keyboard selection (cur_index) and tells the view, which frames it at its
    // next repaint.
    void moveSelection(int index);
    void startupFailure(const std::string& text);
    void speakTime();
    void quit();
    // At bedtime: a track is refused, with good night now and then.
    void refuseTrack();
    std::string bedtimeText(const char* sentence) const;
    bool fadeOutForBedtime();
    void confirmAndSaveSpeed();
    void saveSetting(const char* key, const std::string& value);
    void logPlayFailure(const std::string& file, const std::exception& error);
    // The "mode is playing" question: a track or the click is heard.
    bool soundPlaying() const;
    void stopWhatPlays();
    void prepareAnnouncements();
    std::string announcement(int index) const;

    PlayerServices sv_;
    PlayerState s_;
    TrackPanelView* view_ = nullptr;
    SideWindows* side_ = nullptr;
    QuitKey quitKey_ = QuitKey::Now;
    std::unique_ptr<Timer> quitHold_;
    std::unique_ptr<Timer> bedtimeTimer_;
    Bedtime bedtime_;
};

// Runs one handler; an error that escapes it is shown in the box for uncaught errors and
// the program goes on.
void runGuarded(MessageBoxes& boxes, const std::function<void()>& handler);

}  // namespace pokopon
