// Builds the platform adapters, hands them to the player and runs the event loop.

#include <QApplication>
#include <QDir>
#include <QMenuBar>
#include <cstdio>
#include <cstdlib>

#include "core/AppLocations.h"
#include "core/HelpText.h"
#include "core/Log.h"
#include "core/LoudnessMeasurer.h"
#include "core/LoudnessStore.h"
#include "core/MeasuringFolderScan.h"
#include "core/Player.h"
#include "core/Settings.h"
#include "core/TrackScan.h"
#include "dialogs/Folder.h"
#include "dialogs/HelpF.h"
#include "dialogs/MainMenu.h"
#include "dialogs/NameForm.h"
#include "dialogs/QtMessageBoxes.h"
#include "dialogs/SideWindowSet.h"
#include "input/KeyFilters.h"
#include "input/KeyPressWatcher.h"
#include "input/QpaPlatform.h"
#include "input/X11AutoRepeat.h"
#include "panel/Mp3Form.h"
#include "panel/QtPlatform.h"
#include "panel/SingleInstance.h"
#include "playback/Mpg123LoudnessMeter.h"
#include "playback/SdlAudio.h"
#include "playback/SdlBeeper.h"
#include "playback/SdlClickSound.h"
#include "playback/SdlMediaPlayer.h"
#include "playback/SdlMusicDucker.h"
#include "playback/SdlSpeechOutput.h"
#include "speech/OpenJTalkEngine.h"

using namespace pokopon;

int main(int argc, char** argv) {
    // Before the application object: it loads the platform plugin.
    if (auto platform = chosenQpaPlatform(std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"),
                                          std::getenv("WAYLAND_DISPLAY"))) {
        qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(*platform));
    }
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(pokopon);
    // The main window's close ends the program, even with the help window still open.
    app.setQuitOnLastWindowClosed(false);

    const std::string home = userHomeFolder();
    const char* xdgConfig = std::getenv("XDG_CONFIG_HOME");
    const AppLocations where = resolveAppLocations(
        {QCoreApplication::applicationFilePath().toStdString(), home, xdgConfig ? xdgConfig : ""});
    // A second start with the same settings brings the running player to the front and
    // ends before it could write, say or play anything.
    SingleInstance instance(QString::fromStdString(where.settingsFile));
    if (!instance.claim()) return 0;
    // An installed program's data folder stands in for the working folder, so every relative
    // name the player uses ("music", music_dir, "key.wav", "ReadMe_pkp.txt") means it.
    if (where.dataFolder && !QDir::setCurrent(QString::fromStdString(*where.dataFolder))) {
        std::fprintf(stderr, "pokopon: cannot enter the data folder %s\n",
                     where.dataFolder->c_str());
    }

    StderrLog log;
    // Opens the sound device on a thread of its own: a missing or hung sound server never
    // holds up the window, and the player comes back to sound when the server does.
    SdlAudio audio(log);
    SdlSpeechOutput speechOutput(audio);
    // Tracks go on under the voice, lowered while it speaks.
    SdlMusicDucker ducker(audio, speechOutput);
    SdlMediaPlayer media(audio, &ducker);
    SdlClickSound click(audio);
    // Every track at one loudness: measured in the background, kept on disk.
    Mpg123LoudnessMeter loudnessMeter;
    LoudnessStore loudnessStore(LoudnessStore::standardFolder(processEnvironment()));
    LoudnessMeasurer measurer(loudnessMeter, loudnessStore, log);
    measurer.setListener([&media](const std::string& path, std::optional<Loudness> loudness) {
        media.loudnessMeasured(path, loudness);
    });
    media.setLoudnessLookup([&measurer](const std::string& path) { return measurer.known(path); });
    SdlBeeper beeper(audio);
    OpenJTalkEngine engine(speechOutput, log, where.voiceBase);

    QtEndRequest end;
    QtClock clock;
    QtMessageBoxes boxes(end, TMp3Form::kCaption);
    IniSettingsStore settings(where.settingsFile, /*makeFolders=*/where.installed);
    DiskFolderScan diskFolders;
    MeasuringFolderScan folders(diskFolders, measurer);
    Player player(
        PlayerServices{engine, media, click, beeper, boxes, settings, folders, clock, end, log});

    enableDetectableAutoRepeat();
    AutoRepeatFilter autoRepeat;
    LeftRightFilter leftRight;
    app.installEventFilter(&leftRight);
    app.installEventFilter(&autoRepeat);
    // After a quiet spell the device is closed: a key's press opens it again, so the click
    // at the release is heard at once.
    KeyPressWatcher soundAhead([&audio] { audio.wake(); });
    app.installEventFilter(&soundAhead);
    app.installNativeEventFilter(&autoRepeat);

    // The windows in their order: the main window (and its start-up), help, folder, name.
    TMp3Form Mp3Form(player, boxes, end);
    player.setView(&Mp3Form);
    // Connected before the start-up sequence, whose boxes may already meet a second start.
    QObject::connect(&instance, &SingleInstance::showRequested, &Mp3Form, [&Mp3Form] {
        // A box that is open comes first: it holds the program until it is answered.
        QWidget* front = QApplication::activeModalWidget();
        if (!front) front = &Mp3Form;
        if (!front->isVisible()) return;
        front->setWindowState(front->windowState() & ~Qt::WindowMinimized);
        front->raise();
        front->activateWindow();
    });
    auto guard = [&Mp3Form](const std::function<void()>& handler) { Mp3Form.guard(handler); };
    Mp3Form.setMenuBar(createMainMenu(&Mp3Form, player, guard));
    guard([&] { player.formCreate(); });

    THelpF HelpF(&Mp3Form);
    if (auto text = loadHelpText("ReadMe_pkp.txt")) {
        HelpF.setHelpText(QString::fromStdString(*text));
    } else {
        boxes.uncaughtErrorBox("ファイル ReadMe_pkp.txt は開けません");
    }

    TFolder Folder(
        QString::fromStdString(where.folderTreeRoot),
        [&](const std::string& path) {
            bool rebuilt = false;
            guard([&] { rebuilt = player.folderOk(path); });
            return rebuilt;
        },
        &Mp3Form);

    TName_form Name_form(
        [&](const std::string& text) {
            bool saved = false;
            guard([&] {
                player.nameOk(text);
                saved = true;
            });
            return saved;
        },
        [&player] { return player.state().user_name; }, &Mp3Form);
    Name_form.setName(player.state().user_name);

    SideWindowSet sideWindows(Folder, Name_form, HelpF, Mp3Form);
    player.setSideWindows(&sideWindows);

    Mp3Form.show();
    Mp3Form.activateWindow();
    return app.exec();
}
