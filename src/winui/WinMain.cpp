// Builds the platform adapters, hands them to the player and runs the message loop: the
// Windows program, on the Windows API itself.

#include <windows.h>

// Needs the types of windows.h.
#include <commctrl.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "assembly/PlayerSound.h"
#include "base/Environment.h"
#include "base/ProcessEnd.h"
#include "base/WideText.h"
#include "core/AppLocations.h"
#include "core/FileLog.h"
#include "core/HeldPreparation.h"
#include "core/HelpText.h"
#include "core/MeasuringFolderScan.h"
#include "core/Player.h"
#include "core/Settings.h"
#include "core/TrackScan.h"
#include "playback/SdlAudio.h"
#include "speech/OpenJTalkEngine.h"
#include "winui/DeferredStartup.h"
#include "winui/FontChoice.h"
#include "winui/MainMenu.h"
#include "winui/MainWindow.h"
#include "winui/MessageLoop.h"
#include "winui/PanelPicture.h"
#include "winui/SideWindowSet.h"
#include "winui/SingleInstance.h"
#include "winui/TopWindow.h"
#include "winui/WinBeeper.h"
#include "winui/WinMessageBoxes.h"
#include "winui/WinPlatform.h"

using namespace pokopon;

namespace {

// However the threads stand at the end, the process is gone this long after the window.
constexpr auto kEndingGrace = std::chrono::seconds(1);

std::string executablePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n < path.size()) {
            path.resize(n);
            return utf8FromWide(path);
        }
        path.resize(path.size() * 2);
    }
}

int runPlayer(HINSTANCE instance) {
    // The folder chooser's tree is comctl32's; the library is loaded and its classes made.
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_TREEVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    const AppLocations where = resolveAppLocations({executablePath(), userHomeFolder(), ""});
    // A windowed program has no standard error to read: the log goes to a file.
    FileLog log(FileLog::standardPath(processEnvironment()));
    // A second start with the same settings brings the running player to the front and
    // ends before it could write, say or play anything.
    SingleInstance instanceLock(where.settingsFile);
    if (!instanceLock.claim()) return 0;
    // An installed program's data folder stands in for the working folder, so every relative
    // name the player uses ("music", music_dir, "key.wav", "ReadMe_pkp.txt") means it.
    if (where.dataFolder && !SetCurrentDirectoryW(wideFromUtf8(*where.dataFolder).c_str())) {
        log.line("cannot enter the data folder " + *where.dataFolder);
    }

    // Before the sound side: its threads post to this thread as long as they run.
    UiThreadPost post(instance);
    PlayerSound sound(log, [&post](std::function<void()> task) { post.post(std::move(task)); });
    SdlAudio& audio = sound.audio;
    OpenJTalkEngine engine(sound.speechOutput, log, where.voiceBase);
    // The panel's announcements are prepared once the window is up; the first words do not
    // need it.
    HeldPreparation speech(engine);

    WinEndRequest end;
    WinClock clock;
    WinTimerFactory timers;
    // The system's own beep, as every Windows program beeps.
    WinBeeper beeper(clock, timers);
    WinMessageBoxes boxes(end, MainWindow::kCaption);
    IniSettingsStore settings(where.settingsFile, /*makeFolders=*/where.installed, &log);
    DiskFolderScan diskFolders;
    MeasuringFolderScan folders(diskFolders, sound.measurer);
    Player player(PlayerServices{speech, sound.media, sound.click, beeper, boxes, settings, folders, clock,
                                 timers, end, log});
    player.setMinuteLength(Bedtime::minuteFrom(processEnvironment()));

    TopWindow::windowFace() = firstExistingFace(windowFaces(), fontFamilyExists);
    MainWindow mainWindow(instance, player, boxes, end,
                          {firstExistingFace(trackButtonFaces(), fontFamilyExists)});
    instanceLock.markWindow(mainWindow.handle());
    PanelPicture picture;
    mainWindow.setPicture(&picture);
    player.setView(&mainWindow);
    auto guard = [&mainWindow](const std::function<void()>& handler) { mainWindow.guard(handler); };
    // After the window: what its first appearance and the first words do not need. A menu
    // command that opens a side window before then has what is left done first.
    DeferredStartup afterWindow(post);
    MainMenu menu(player, [&afterWindow, guard](const std::function<void()>& handler) {
        afterWindow.finishNow();
        guard(handler);
    });
    mainWindow.setMenu(&menu);
    // After a quiet spell the device is closed: a key's press opens it again, so the click
    // at the release is heard at once.
    MessageLoop loop(mainWindow, menu.accelerators(), [&audio] { audio.wake(); });
    guard([&] { player.start(); });

    // The help text is read, and a failure told, in start-up's order.
    const std::optional<std::string> helpText = loadStartupHelpText(log, boxes);
    std::optional<SideWindowSet> sideWindows;
    afterWindow.add([&] {
        sideWindows.emplace(
            instance, mainWindow, loop, where.folderTreeRoot, helpText ? *helpText : std::string(),
            [&](const std::string& path) { guard([&] { player.folderOk(path); }); },
            [&](const std::string& text) {
                bool saved = false;
                guard([&] {
                    player.nameOk(text);
                    saved = true;
                });
                return saved;
            },
            [&player] { return player.state().user_name; });
        player.setSideWindows(&*sideWindows);
    });
    afterWindow.add([&speech] { speech.release(); });

    ShowWindow(mainWindow.handle(), SW_SHOW);
    SetForegroundWindow(mainWindow.handle());
    afterWindow.begin();
    const int status = loop.run();

    // On the way out nothing may wait on a stuck read or a hung sound server: every thread
    // is asked to stop, and the objects below then get a second to close; what is still
    // running then ends with the process.
    sound.measurer.requestStop();
    engine.requestStop();
    log.line("ending");
    endProcessWithin(status, kEndingGrace,
                     "pokopon: a thread did not stop within a second; ending without it");
    return status;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    // No destructor or exit handler runs after this: they were all given their chance above.
    endProcess(runPlayer(instance));
}
