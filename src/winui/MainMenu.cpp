/*
 * Builds the menu bar and files an action on the player under each item's id. A click or a
 * shortcut arrives as that id in command, which looks up the action and runs it through the guard.
 * The radio marks are not updated when a choice is made; aboutToShow sets them from the player's
 * state each time a drop-down opens.
 */
#include "winui/MainMenu.h"

#include "base/WideText.h"
#include "core/Player.h"

namespace pokopon {

namespace {

// The two quit-key ids and the four bedtime ids must each stay consecutive, because
// CheckMenuRadioItem takes a first and a last id and treats what lies between as one group.
enum CommandId : int {
    kChooseFolder = 100,
    kStopPlayback,
    kQuitAtOnce,
    kQuitWhenHeld,
    kBedtimeNone,
    kBedtime15,
    kBedtime30,
    kBedtime60,
    kExitProgram,
    kReadSlower,
    kReadFaster,
    kChangeName,
    kShowHelp,
    kShowVersion,
};

// Once attached, the popup belongs to its parent menu and is destroyed with it, so callers keep
// the handle only to add items or to recognize the popup.
HMENU addPopup(HMENU bar, const char* caption) {
    HMENU popup = CreatePopupMenu();
    AppendMenuW(bar, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(popup),
                wideFromUtf8(caption).c_str());
    return popup;
}

}  // namespace

MainMenu::MainMenu(Player& player, Guard guard) : player_(player), guard_(std::move(guard)) {
    bar_ = CreateMenu();

    HMENU file = addPopup(bar_, "ファイル(&F)");
    // The text after the tab is only shown beside the caption; the key itself works through the
    // accelerator table below.
    add(file, kChooseFolder, "フォルダを指定...(&O)\tCtrl+O", [](Player& p) { p.chooseFolder(); });
    add(file, kStopPlayback, "停止(&S)\tCtrl+S", [](Player& p) { p.stopPlayback(); });
    quitKeyMenu_ = addPopup(file, "おわるキー");
    add(quitKeyMenu_, kQuitAtOnce, "すぐ", [](Player& p) { p.chooseQuitKey(QuitKey::Now); });
    add(quitKeyMenu_, kQuitWhenHeld, "ながおし", [](Player& p) { p.chooseQuitKey(QuitKey::Hold); });
    bedtimeMenu_ = addPopup(file, "おやすみタイマー");
    add(bedtimeMenu_, kBedtimeNone, "なし", [](Player& p) { p.chooseBedtime(0); });
    add(bedtimeMenu_, kBedtime15, "15ふん", [](Player& p) { p.chooseBedtime(15); });
    add(bedtimeMenu_, kBedtime30, "30ぷん", [](Player& p) { p.chooseBedtime(30); });
    add(bedtimeMenu_, kBedtime60, "60ぷん", [](Player& p) { p.chooseBedtime(60); });
    add(file, kExitProgram, "終了(&X)", [](Player& p) { p.exitProgram(); });

    HMENU speed = addPopup(bar_, "読む速さ");
    add(speed, kReadSlower, "ゆっくり", [](Player& p) { p.readSlower(); });
    add(speed, kReadFaster, "はやく", [](Player& p) { p.readFaster(); });

    // A top-level item that acts at once, without a drop-down.
    add(bar_, kChangeName, "名前の設定", [](Player& p) { p.changeName(); });

    HMENU help = addPopup(bar_, "ヘルプ(&H)");
    add(help, kShowHelp, "ヘルプ...(&A)", [](Player& p) { p.showHelp(); });
    add(help, kShowVersion, "バージョン情報...", [](Player& p) { p.showVersion(); });

    // The shortcuts carry the ids of their menu items, so both lead to the same entry in
    // commands_.
    ACCEL keys[] = {{FVIRTKEY | FCONTROL, 'O', kChooseFolder},
                    {FVIRTKEY | FCONTROL, 'S', kStopPlayback}};
    accelerators_ = CreateAcceleratorTableW(keys, 2);
}

MainMenu::~MainMenu() {
    if (accelerators_) DestroyAcceleratorTable(accelerators_);
    // The bar is destroyed with the window it belongs to; alone, it goes here.
    if (bar_ && IsMenu(bar_)) DestroyMenu(bar_);
}

void MainMenu::add(HMENU menu, int id, const char* caption, std::function<void(Player&)> act) {
    AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(id), wideFromUtf8(caption).c_str());
    // A second item with the same id would replace the first one's action.
    commands_[id] = std::move(act);
}

bool MainMenu::command(int id) {
    const auto found = commands_.find(id);
    if (found == commands_.end()) return false;
    auto& act = found->second;
    // act refers into commands_, which is filled only during construction, so the reference holds
    // while the action runs.
    guard_([this, &act] { act(player_); });
    // True means the id was known; it does not say that the action succeeded.
    return true;
}

void MainMenu::aboutToShow(HMENU popup) {
    // Popups are told apart by handle; the others have no marks and are left alone.
    if (popup == quitKeyMenu_) {
        const int chosen = player_.quitKey() == QuitKey::Hold ? kQuitWhenHeld : kQuitAtOnce;
        CheckMenuRadioItem(popup, kQuitAtOnce, kQuitWhenHeld, static_cast<UINT>(chosen),
                           MF_BYCOMMAND);
    } else if (popup == bedtimeMenu_) {
        // Stays the choice for 0 and for a number of minutes without an item, such as 45.
        int chosen = kBedtimeNone;
        switch (player_.bedtimeMinutes()) {
            case 15:
                chosen = kBedtime15;
                break;
            case 30:
                chosen = kBedtime30;
                break;
            case 60:
                chosen = kBedtime60;
                break;
            default:
                break;
        }
        CheckMenuRadioItem(popup, kBedtimeNone, kBedtime60, static_cast<UINT>(chosen),
                           MF_BYCOMMAND);
    }
}

}  // namespace pokopon
