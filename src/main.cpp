// Builds the platform adapters, hands them to the player and runs the event loop.

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QMenuBar>
#include <QMessageBox>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "assembly/LateSound.h"
#include "assembly/SoundModuleLoader.h"
#include "base/ProcessEnd.h"
#include "core/AppLocations.h"
#include "core/Cp932Converter.h"
#include "core/HeldPreparation.h"
#include "core/HelpText.h"
#include "core/Player.h"
#include "core/Settings.h"
#include "core/StderrLog.h"
#include "core/TrackScan.h"
#include "dialogs/FolderDialog.h"
#include "dialogs/HelpWindow.h"
#include "dialogs/MainMenu.h"
#include "dialogs/NameDialog.h"
#include "dialogs/QtMessageBoxes.h"
#include "dialogs/SideWindowSet.h"
#include "input/KeyFilters.h"
#include "input/KeyPressWatcher.h"
#include "input/QpaPlatform.h"
#include "input/X11AutoRepeat.h"
#include "look/ExtensionIconStyle.h"
#include "look/FontconfigWarmUp.h"
#include "panel/DeferredStartup.h"
#include "panel/MainWindow.h"
#include "panel/QtPlatform.h"
#include "panel/SingleInstance.h"
#include "speech/OpenJTalkEngine.h"

using namespace pokopon;

namespace {

// However the threads stand at the end, the process is gone this long after the window.
constexpr auto kEndingGrace = std::chrono::seconds(1);

}  // namespace

// Not in the unnamed namespace: Q_INIT_RESOURCE declares the resource's initializer where it
// stands.
static int runPlayer(int argc, char** argv) {
    // On the other core while the application object starts (it asks for fonts at its end).
    warmFontconfigInBackground();
    // Before the application object: it loads the platform plugin.
    if (auto platform = chosenQpaPlatform(std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"),
                                          std::getenv("WAYLAND_DISPLAY"))) {
        qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(*platform));
    }
    QApplication app(argc, argv);
    // Before the first widget, so that none is polished twice.
    QApplication::setStyle(new ExtensionIconStyle);
    Q_INIT_RESOURCE(pokopon);
    // The main window's close ends the program, even with the help window still open.
    app.setQuitOnLastWindowClosed(false);

    const std::string home = userHomeFolder();
    const char* xdgConfig = std::getenv("XDG_CONFIG_HOME");
    const AppLocations where = resolveAppLocations(
        {QCoreApplication::applicationFilePath().toStdString(), home, xdgConfig ? xdgConfig : ""});
    StderrLog log;
    // A second start with the same settings brings the running player to the front and
    // ends before it could write, say or play anything. The lock is taken now; answering
    // such a start waits until the window is up (see "After the window" below).
    SingleInstance instance(QString::fromStdString(where.settingsFile), {}, &log);
    if (!instance.claim(SingleInstance::Answering::fromListen)) return 0;
    // An installed program's data folder stands in for the working folder, so every relative
    // name the player uses ("music", music_dir, "key.wav", "ReadMe_pkp.txt") means it. Before
    // the sound is built on its own thread: it decodes "key.wav" from there.
    if (where.dataFolder && !QDir::setCurrent(QString::fromStdString(*where.dataFolder))) {
        log.line("cannot enter the data folder " + *where.dataFolder);
    }

    // The player and the speech engine are built with stand-ins that forward to the sound
    // once it is there (see LateSound).
    std::unique_ptr<SoundParts> sound;
    DiskFolderScan diskFolders;
    LateSound late(diskFolders);
    // Its threads are made before the sound module starts loading: a new thread's set-up
    // waits for the loader's lock, which the load holds for as long as it takes.
    OpenJTalkEngine engine(late.speechOutput(), log, where.voiceBase);
    // The panel's announcements are prepared once the window is up (see "After the window");
    // the first words do not need it.
    HeldPreparation speech(engine);

    // Before the sound module starts loading, what would otherwise wait for the loader's lock
    // while it loads: the desktop's bus (the menu bar asks it about a global menu bar, the
    // accessibility bridge about a screen reader), whose connection has a thread of its own;
    // and the system's Shift-JIS converter, which the settings and the help text are read
    // with and whose first use loads it as a library (held open, it stays loaded). Nothing
    // before the window loads Qt's image-format plugins (see ExtensionIconStyle).
    QDBusConnection::sessionBus();
    const sjis::Cp932Converter shiftJisLoaded(sjis::Cp932Converter::Direction::ToUtf8);
    // The sound's libraries load, and the sound is built, on the other core while the window
    // is built on this one (not before the application object, which would wait for them).
    std::function<void()> soundArrives;
    SoundModuleLoader soundModule(
        SoundModuleLoader::nextToProgram(POKOPON_SOUND_MODULE), log,
        [&app](std::function<void()> task) {
            QMetaObject::invokeMethod(&app, std::move(task), Qt::QueuedConnection);
        },
        [&app, &soundArrives] {
            QMetaObject::invokeMethod(&app, [&soundArrives] { soundArrives(); }, Qt::QueuedConnection);
        },
        {
#include "SoundModuleLibraries.inc"
        });
    bool soundTaken = false;
    soundArrives = [&] {
        // Once: the box below runs the event loop, which may bring the loader's own call.
        if (std::exchange(soundTaken, true)) return;
        sound = soundModule.take();
        if (!sound) {
            // A broken installation: without it the player could neither beep nor speak.
            log.line("cannot load the sound module: " + soundModule.error());
            QMessageBox::critical(
                nullptr, QString::fromUtf8(MainWindow::kCaption),
                QStringLiteral("音を出す部品が読み込めません。pokopon を入れ直してください。\n\n") +
                    QString::fromStdString(soundModule.error()));
            endProcess(1);
        }
        late.attach(*sound);
    };
    // A start-up failure beeps before its box, and a key can be pressed before the module is
    // in: either waits for it here. Otherwise it is attached when the loading thread is done.
    late.whenNeeded([&soundArrives] { soundArrives(); });

    QtEndRequest end;
    QtClock clock;
    QtTimerFactory timers;
    QtMessageBoxes boxes(end, MainWindow::kCaption);
    IniSettingsStore settings(where.settingsFile, /*makeFolders=*/where.installed, &log);
    Player player(PlayerServices{speech, late.media(), late.click(), late.beeper(), boxes, settings, late.folders(), clock,
                                 timers, end, log});
    player.setMinuteLength(Bedtime::minuteFrom(processEnvironment()));

    AutoRepeatFilter autoRepeat;
    LeftRightFilter leftRight;
    app.installEventFilter(&leftRight);
    app.installEventFilter(&autoRepeat);
    // After a quiet spell the device is closed: a key's press opens it again, so the click
    // at the release is heard at once.
    KeyPressWatcher soundAhead([&sound] {
        if (sound) sound->wake();
    });
    app.installEventFilter(&soundAhead);
    app.installNativeEventFilter(&autoRepeat);

    // The windows in their order: the main window (and its start-up), help, folder, name.
    MainWindow mainWindow(player, boxes, end);
    player.setView(&mainWindow);
    // Connected before the start-up sequence, whose boxes may already meet a second start.
    QObject::connect(&instance, &SingleInstance::showRequested, &mainWindow, [&mainWindow] {
        // A box that is open comes first: it holds the program until it is answered.
        QWidget* front = QApplication::activeModalWidget();
        if (!front) front = &mainWindow;
        if (!front->isVisible()) return;
        front->setWindowState(front->windowState() & ~Qt::WindowMinimized);
        front->raise();
        front->activateWindow();
    });
    auto guard = [&mainWindow](const std::function<void()>& handler) { mainWindow.guard(handler); };
    // After the window: what its first appearance and the first words do not need. A menu
    // command that opens a side window before then has what is left done first.
    DeferredStartup afterWindow(mainWindow);
    auto menuGuard = [&afterWindow, guard](const std::function<void()>& handler) {
        afterWindow.finishNow();
        guard(handler);
    };
    mainWindow.setMenuBar(createMainMenu(&mainWindow, player, menuGuard));

    // The player's start needs no sound unless something is wrong: then its beeps wait for the
    // module (see above).
    guard([&] { player.start(); });

    // The help text is read, and a failure told, in start-up's order; the help window that
    // shows it is built after the window, with the folder chooser and the name dialog (the
    // chooser alone took about a fifth of the time to the window). Until they are there, a
    // menu command has them built first.
    const std::optional<std::string> helpText = loadStartupHelpText(log, boxes);
    std::optional<HelpWindow> helpWindow;
    std::optional<FolderDialog> folderDialog;
    std::optional<NameDialog> nameDialog;
    std::optional<SideWindowSet> sideWindows;
    // Loading the icon loads Qt's image plugins; the first paint needs neither.
    // A held key as one press, asked of X (a round trip) once the window is up; until then,
    // and where X refuses, the keys known to be down tell a held key from a new press.
    afterWindow.add([&log] {
        if (const auto repeat = enableDetectableAutoRepeat(); repeat.x11 && !repeat.on) {
            log.line("keys: no detectable auto-repeat (" + repeat.whyNot +
                     "); a held key is told from a new press by the keys known to be down");
        }
    });
    afterWindow.add([&mainWindow] { mainWindow.showIcon(); });
    afterWindow.add([&] {
        helpWindow.emplace(&mainWindow);
        if (helpText) helpWindow->setHelpText(QString::fromStdString(*helpText));
    });
    afterWindow.add([&] {
        folderDialog.emplace(
            QString::fromStdString(where.folderTreeRoot),
            [&](const std::string& path) { guard([&] { player.folderOk(path); }); },
            &mainWindow);
    });
    afterWindow.add([&] {
        nameDialog.emplace(
            [&](const std::string& text) {
                bool saved = false;
                guard([&] {
                    player.nameOk(text);
                    saved = true;
                });
                return saved;
            },
            [&player] { return player.state().user_name; }, &mainWindow);
        nameDialog->setName(player.state().user_name);
        sideWindows.emplace(*folderDialog, *nameDialog, *helpWindow, mainWindow);
        player.setSideWindows(&*sideWindows);
    });
    // A later start keeps trying to reach this one meanwhile, for seconds.
    afterWindow.add([&instance] { instance.listen(); });
    afterWindow.add([&speech] { speech.release(); });

    // A module that is already in (or could not be found) is taken now: the first words need
    // not wait for a turn of the event loop, and a broken installation's box comes alone.
    if (soundModule.finished()) soundArrives();
    mainWindow.show();
    mainWindow.activateWindow();
    const int status = app.exec();

    // On the way out nothing may wait on a stuck read or a hung sound server: every thread
    // is asked to stop, a later start is no longer answered "shown" by a player that is
    // going, and the objects below then get a second to close; what is still running then
    // ends with the process.
    if (sound) sound->measurer().requestStop();
    engine.requestStop();
    late.giveUp();
    instance.close();
    log.line("ending");
    endProcessWithin(status, kEndingGrace,
                     "pokopon: a thread did not stop within a second; ending without it");
    return status;
}

int main(int argc, char** argv) {
    // No destructor or exit handler runs after this: they were all given their chance above.
    endProcess(runPlayer(argc, argv));
}
