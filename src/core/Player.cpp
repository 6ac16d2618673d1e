#include "core/Player.h"

#include <algorithm>

#include "base/SpeechMarkup.h"
#include "core/ComposedText.h"
#include "core/ShiftJis.h"
#include "core/SpokenTime.h"
#include "core/TrackScan.h"

namespace pokopon {

namespace {

// The speech engine this build uses is Open JTalk with an HTS voice; naming another
// platform here would send a parent looking for the wrong thing.
constexpr const char* kNoVoiceText =
    "音声合成エンジン（Open JTalk と日本語の音声）がありません。音声は使えません。";
constexpr const char* kNoMusicFolderText = "musicフォルダがありません。終了します。";
constexpr const char* kNoTracksEndText = "にmp3ファイルがありません。終了します。";
constexpr const char* kNoTracksChangeText =
    "にmp3ファイルがありません。フォルダを変更してください。";
constexpr const char* kClickFile = "key.wav";
constexpr const char* kClickMissingText = "key.wav がありません。";
constexpr const char* kQuitSpoken =
    "えんたーキーをおしてください。おわります。じゃまたね！バイバイ";
constexpr const char* kQuitBox = "おわります。";
constexpr const char* kBedtimeWarning = "さん、もうすぐ おやすみの じかんです。";
constexpr const char* kGoodNight = "さん、おやすみなさい。";
constexpr const char* kFolderRefusedText = "mp3ファイルがみつかりません。";
// The version is the build's project version, handed in by CMake.
constexpr const char* kVersionSpoken = "ポコポン かぞえっこ Ver" POKOPON_VERSION;
// Two carriage returns leave an empty line before the credit.
constexpr const char* kVersionBox =
    "ポコポン　かぞえっこ Ver" POKOPON_VERSION
    "\r\r音声: Open JTalk と HTS voice tohoku-f01（東北大学 伊藤・能勢研究室, CC BY 4.0）";

}  // namespace

Player::Player(PlayerServices services)
    : sv_(services),
      quitHold_(sv_.timers.makeTimer()),
      bedtimeTimer_(sv_.timers.makeTimer()),
      bedtime_(*bedtimeTimer_, sv_.clock,
               Bedtime::Steps{
                   [this] { runGuarded(sv_.boxes, [this] { say(bedtimeText(kBedtimeWarning)); }); },
                   [this] { return fadeOutForBedtime(); },
                   [this] {
                       runGuarded(sv_.boxes, [this] {
                           // Where there was no sound device the fade could not run.
                           stopWhatPlays();
                           say(bedtimeText(kGoodNight));
                       });
                   }}) {}

Player::~Player() = default;

// ---- start-up ----

void Player::initVoice() {
    bool ready = false;
    try {
        ready = sv_.engine.initialize();
    } catch (const std::exception& e) {
        // The box says only that there is no voice; the cause is for whoever looks into it.
        sv_.log.line(std::string("speech: the voice cannot start: ") + e.what());
        ready = false;
    }
    if (!ready) {
        s_.no_voice = true;
        sv_.boxes.plainBox(kNoVoiceText);
    }
}

void Player::startupFailure(const std::string& text) {
    sv_.beeper.beep();
    sv_.beeper.beep();
    say(text);
    sv_.boxes.errorBox(text);
}

void Player::start() {
    initVoice();

    StartupSettings settings = sv_.settings.readStartup();
    s_.user_name = settings.userName;
    s_.speed = settings.speed;
    s_.music_dir = settings.musicDir;
    quitKey_ = settings.quitKey;

    // The literal folder "music" must exist, whatever music_dir names.
    if (!sv_.folders.isDirectory("music")) {
        startupFailure(kNoMusicFolderText);
        sv_.end.requestEnd();
    }

    const int count = sv_.folders.scanTracks(s_.music_dir, s_.mp3_names);
    if (count == 0) {
        if (s_.music_dir == settings_keys::kDefaultMusicDir) {
            startupFailure(toNfc(s_.music_dir) + kNoTracksEndText);
            sv_.end.requestEnd();
        } else {
            // Keep running without tracks: the parent can pick another folder.
            startupFailure(toNfc(s_.music_dir) + kNoTracksChangeText);
            return;
        }
    }
    buildPanel(count);
}

// ---- panel ----

PanelLayout Player::layoutFor(int count, const TrackNames& names) {
    PanelLayout layout;
    const int maxIndex = count - 1;
    layout.windowWidth = 320;
    layout.windowHeight = maxIndex * 60 + 180;
    layout.pictureTop = maxIndex * 60 + 70;
    for (int i = 0; i <= maxIndex; ++i) {
        TrackButtonSpec button;
        button.place = Rect{15, i * 60 + 16, 290, 40};
        const std::string& name = names[static_cast<std::size_t>(i)];
        // The size follows the whole file name, extension included.
        const std::size_t bytes = sjis::byteLength(shownFileName(name));
        button.pointSize = bytes < 30 ? 16 : 12;
        button.caption = " " + std::to_string(i + 1) + " " + displayName(name);
        layout.buttons.push_back(std::move(button));
    }
    return layout;
}

void Player::buildPanel(int count) {
    s_.prev_button = -1;  // the button it named is gone
    s_.max_index = count - 1;
    s_.last_played = -1;
    moveSelection(0);
    // The whole window is repainted, so only the frame at cur_index remains.
    if (view_) view_->showPanel(layoutFor(count, s_.mp3_names));
    prepareAnnouncements();
}

std::string Player::announcement(int index) const {
    return std::to_string(index + 1) + " " + escapeMarkup(displayName(s_.mp3_name(index)));
}

void Player::prepareAnnouncements() {
    if (s_.no_voice) return;
    std::vector<std::string> texts;
    for (int i = 0; i <= s_.max_index; ++i) texts.push_back(ratePrefix() + announcement(i));
    // A new sentence takes a moment to synthesize; prepared, the warning is heard on time.
    if (bedtime_.minutes() > 0) {
        texts.push_back(bedtimeText(kBedtimeWarning));
        texts.push_back(bedtimeText(kGoodNight));
    }
    sv_.engine.prepare(texts);
}

// prev_button is the button buttonFocused framed last, and so the one that has the focus:
// every change of focus to a button comes through here, and a rebuild that destroys the
// focused button sets it to none.
void Player::focusButton(int index) {
    if (index < 0 || index > s_.max_index || index == s_.prev_button) return;
    // The platform moves the focus before its handler runs, so a refused announcement
    // still leaves the focus where it went.
    if (view_) view_->showFocus(index);
    buttonFocused(index);
}

void Player::focusKeyPressed(FocusKey key) {
    const int n = s_.max_index + 1;
    const int at = s_.prev_button;
    if (n == 0 || at < 0) return;
    switch (key) {
        case FocusKey::Next:
            focusButton((at + 1) % n);
            break;
        case FocusKey::Previous:
            focusButton((at + n - 1) % n);
            break;
        case FocusKey::Activate:
            playTrack(at);
            break;
        case FocusKey::Swallow:
        case FocusKey::None:
            break;
    }
}

void Player::windowActivated() {
    if (s_.prev_button < 0) focusButton(0);
}

void Player::buttonFocused(int index) {
    // The frame moves: the old one goes as the window repaints it.
    if (view_) view_->showFrame(index);
    s_.prev_button = index;
    // After good night the frame still moves, but quietly.
    if (!bedtime_.refusing()) say(ratePrefix() + announcement(index));
}

void Player::moveSelection(int index) {
    s_.cur_index = index;
    if (view_) view_->showSelection(s_.max_index < 0 ? -1 : index);
}

// ---- speech ----

void Player::say(const std::string& text) {
    if (s_.no_voice) return;
    sv_.engine.speak(text);
}

std::string Player::ratePrefix() const {
    return pokopon::ratePrefix(s_.speed);
}

// ---- playback ----

void Player::playTrack(int index) {
    if (bedtime_.refusing()) {
        refuseTrack();
        return;
    }
    bool resume = false;
    if (s_.paused && s_.last_played == index) {
        resume = true;
        s_.paused = false;
    }
    const std::string file = s_.music_dir + "/" + s_.mp3_name(index);
    // One sound at a time: the track takes over from a click still sounding.
    if (sv_.click.isPlaying()) sv_.click.stop();
    sv_.media.setFileName(file);
    try {
        if (!resume) sv_.media.open();
        sv_.media.play();
        s_.last_played = index;
        return;
    } catch (const std::exception& e) {
        logPlayFailure(file, e);
    }
    // The folder and the name as a parent reads them; the bytes above stay what is opened.
    const std::string text = toNfc(s_.music_dir) + "フォルダ内に\r\n\r\n" +
                             shownFileName(s_.mp3_name(index)) + " がありません。";
    say(text);
    sv_.boxes.errorBox(text);
}

// The click stops a playing track but leaves it open where it stopped, so the track's
// number can still resume it: a child who pauses, counts and presses the number again wants
// the song back, not the click.
void Player::playClick() {
    if (sv_.media.isPlaying()) sv_.media.stop();
    try {
        sv_.click.play(kClickFile);
        return;
    } catch (const std::exception& e) {
        logPlayFailure(kClickFile, e);
    }
    say(kClickMissingText);
    sv_.boxes.errorBox(kClickMissingText);
}

// The box names the file only; the cause (a missing file, a broken one, no sound device) is
// what a parent asking "why is it silent?" needs.
void Player::logPlayFailure(const std::string& file, const std::exception& error) {
    sv_.log.line("cannot play " + sjis::decodeFileName(file) + ": " + error.what());
}

bool Player::soundPlaying() const {
    return sv_.media.isPlaying() || sv_.click.isPlaying();
}

// Halts a track where it is, so that it can resume from there, and silences the click.
void Player::stopWhatPlays() {
    if (sv_.media.isPlaying()) sv_.media.stop();
    if (sv_.click.isPlaying()) sv_.click.stop();
}

void Player::haltPlayback() {
    stopWhatPlays();
}

bool Player::fadeOutForBedtime() {
    if (sv_.click.isPlaying()) sv_.click.stop();
    if (!sv_.media.isPlaying()) return false;
    sv_.media.fadeOut(Bedtime::kFade);
    return true;
}

void Player::refuseTrack() {
    if (!bedtime_.goodNightAgain()) return;
    say(bedtimeText(kGoodNight));
}

std::string Player::bedtimeText(const char* sentence) const {
    return ratePrefix() + escapeMarkup(s_.user_name) + sentence;
}

// ---- keys ----

void Player::speakTime() {
    say(ratePrefix() + escapeMarkup(s_.user_name) + "さん" + silenceTag(500) +
        spokenHour(sv_.clock.hour()) + "です。");
}

void Player::quit() {
    say(kQuitSpoken);
    sv_.boxes.plainBox(kQuitBox);
    if (view_) view_->closeMainWindow();
}

void Player::keyPressed(int key) {
    if (key != vk::Divide || quitKey_ != QuitKey::Hold) return;
    // The goodbye comes while the key is still down, once it has been held long enough; the
    // box then takes the keyboard, and the release goes to it.
    quitHold_->start(kQuitHold, [this] { runGuarded(sv_.boxes, [this] { quit(); }); });
}

void Player::windowDeactivated() {
    quitHold_->stop();
}

void Player::keyReleased(int key) {
    const int n = s_.max_index + 1;
    if (bedtime_.refusing()) {
        // Every way to start a track is refused; pausing has nothing left to pause. The
        // arrows still move the selection, and time, name and quit work as ever.
        switch (key) {
            case vk::Return:
                s_.counted = 0;
                refuseTrack();
                return;
            case vk::Insert:
            case vk::Numpad0:
                refuseTrack();
                return;
            case vk::Subtract:
                return;
            default:
                if (key > vk::Numpad0 && key <= vk::Numpad9) {
                    refuseTrack();
                    return;
                }
                break;
        }
    }
    if (key >= vk::Numpad0 + 1 && key <= vk::Numpad9) {
        const int k = key - vk::Numpad0;
        if (k > n) {
            sv_.beeper.beep();
            return;
        }
        s_.counted = 0;
        moveSelection(k - 1);
        focusButton(k - 1);
        playTrack(k - 1);
        return;
    }
    switch (key) {
        case vk::Return:
            if (s_.counted >= 1 && s_.counted <= n) {
                const int index = s_.counted - 1;
                focusButton(index);
                moveSelection(index);
                playTrack(index);
            } else {
                sv_.beeper.beep();
            }
            // Only after the activation (and any box it showed) has returned.
            s_.counted = 0;
            break;
        case vk::Up:
            // Without tracks the selection stays on 0.
            moveSelection(s_.cur_index > 0 ? s_.cur_index - 1 : std::max(s_.max_index, 0));
            s_.counted = s_.cur_index + 1;
            break;
        case vk::Down:
            moveSelection(s_.cur_index < s_.max_index ? s_.cur_index + 1 : 0);
            s_.counted = s_.cur_index + 1;
            break;
        case vk::Insert:
        case vk::Numpad0:
            s_.counted += 1;
            if (s_.counted <= n) {
                playClick();
            } else {
                sv_.beeper.beep();
            }
            break;
        case vk::Multiply:
            speakTime();
            break;
        case vk::Add:
            say(ratePrefix() + escapeMarkup(displayName(s_.mp3_name(s_.cur_index))));
            break;
        case vk::Subtract:
            // A pause during a click counts as well: the track the click stopped then
            // resumes where the click left it.
            if (soundPlaying()) {
                stopWhatPlays();
                s_.paused = true;
            }
            break;
        case vk::Divide:
            // Guarded, a short press does nothing: only a hold quits, at its press.
            if (quitKey_ == QuitKey::Hold) {
                quitHold_->stop();
            } else {
                quit();
            }
            break;
        default:
            break;  // the separator, the decimal point and every other key: nothing
    }
}

// ---- menu ----

void Player::chooseFolder() {
    haltPlayback();
    if (side_) side_->showFolderChooserModal();
}

void Player::stopPlayback() {
    haltPlayback();
}

void Player::exitProgram() {
    sv_.end.requestEnd();
}

void Player::readSlower() {
    if (s_.speed <= kSlowestSpeed) {
        sv_.beeper.beep();
        s_.speed = kSlowestSpeed;
    } else {
        s_.speed -= 1;
    }
    confirmAndSaveSpeed();
}

void Player::readFaster() {
    if (s_.speed >= kQuickestSpeed) {
        sv_.beeper.beep();
        s_.speed = kQuickestSpeed;
    } else {
        s_.speed += 1;
    }
    confirmAndSaveSpeed();
}

// Spoken at the new rate, then written on every step, also at a limit.
void Player::confirmAndSaveSpeed() {
    const std::string value = std::to_string(s_.speed);
    say(ratePrefix() + "読む速さを" + value + "にしました");
    prepareAnnouncements();
    saveSetting(settings_keys::kSpeed, value);
}

// A failed write still ends the handler and reaches the box for uncaught errors; the line
// says which value was lost.
void Player::saveSetting(const char* key, const std::string& value) {
    try {
        sv_.settings.writeValue(key, value);
    } catch (const std::exception& e) {
        sv_.log.line(std::string("cannot save ") + key + ": " + e.what());
        throw;
    }
}

void Player::changeName() {
    if (side_) side_->showNameDialogModal();
}

void Player::showHelp() {
    if (side_) side_->showHelp();
}

void Player::chooseQuitKey(QuitKey key) {
    quitKey_ = key;
    quitHold_->stop();
    saveSetting(settings_keys::kQuitKey, quitKeyText(key));
}

void Player::chooseBedtime(int minutes) {
    bedtime_.choose(minutes);
    prepareAnnouncements();
}

void Player::showVersion() {
    say(ratePrefix() + kVersionSpoken);
    sv_.boxes.plainBox(kVersionBox);
}

// ---- dialogs ----

bool Player::folderOk(const std::string& folderPath) {
    const int count = sv_.folders.scanTracks(folderPath, s_.mp3_names);
    if (count == 0) {
        sv_.beeper.beep();
        sv_.beeper.beep();
        sv_.boxes.plainBox(kFolderRefusedText);
        return false;
    }
    s_.music_dir = folderPath;
    saveSetting(settings_keys::kMusicDir, s_.music_dir);
    buildPanel(count);
    return true;
}

void Player::nameOk(const std::string& text) {
    s_.user_name = text;
    // The bedtime sentences name the child.
    if (bedtime_.minutes() > 0) prepareAnnouncements();
    saveSetting(settings_keys::kName, s_.user_name);
}

void runGuarded(MessageBoxes& boxes, const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        boxes.uncaughtErrorBox(e.what());
    } catch (...) {
        boxes.uncaughtErrorBox("予期しないエラーが起きました。");
    }
}

}  // namespace pokopon
