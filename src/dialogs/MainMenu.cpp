/*
 * Builds the menu bar and wires each command to a Player method, always by way of guard. Two local
 * helpers do the work: item makes a plain command, and choices prepares a submenu of radio items
 * and returns a function that adds one choice to it. State stays in the player; the check marks
 * are only copied from it when a submenu opens. The lambdas keep a reference to the player, so it
 * has to outlive the menu.
 */
#include "dialogs/MainMenu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>

#include "core/Player.h"

namespace pokopon {

QMenuBar* createMainMenu(QWidget* window, Player& player,
                         const std::function<void(const std::function<void()>&)>& guard) {
    // Parenting lets the window delete the bar; putting it in the window's layout is left to the
    // caller.
    auto* bar = new QMenuBar(window);
    bar->setObjectName(QStringLiteral("mainMenu"));

    // owner is both the action's parent and the widget it is added to, so the same helper serves
    // drop-down menus and the bar itself.
    auto item = [&](QWidget* owner, const char* name, const char* caption,
                    void (Player::*handler)()) {
        auto* action = new QAction(QString::fromUtf8(caption), owner);
        action->setObjectName(QString::fromLatin1(name));
        // A held shortcut acts once, like every other key.
        action->setAutoRepeat(false);
        // guard is captured by copy because the parameter is a reference that may be gone when the
        // item is used.
        QObject::connect(action, &QAction::triggered, owner, [&player, guard, handler] {
            guard([&player, handler] { (player.*handler)(); });
        });
        owner->addAction(action);
        return action;
    };

    QMenu* file = bar->addMenu(QStringLiteral("ファイル(&F)"));
    file->setObjectName(QStringLiteral("fileMenu"));
    QAction* folder = item(file, "chooseFolder", "フォルダを指定...(&O)", &Player::chooseFolder);
    QAction* stop = item(file, "stopPlayback", "停止(&S)", &Player::stopPlayback);

    // Radio items: one group per submenu, and the marks follow the player whenever the
    // submenu opens (the saved quit key is read after the menu is built).
    auto choices = [&](QMenu* menu, auto choose, auto chosen) {
        auto* group = new QActionGroup(menu);
        group->setExclusive(true);
        QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, &player, chosen] {
            // setChecked does not emit triggered, so refreshing the marks never calls choose.
            for (QAction* a : menu->actions()) a->setChecked(chosen(player, a->data()));
        });
        // This function is used after choices has returned, so it copies the local pointers menu
        // and group; only the player is held by reference.
        return [menu, group, &player, guard, choose](const char* name, const char* caption,
                                                     const QVariant& value) {
            auto* action = new QAction(QString::fromUtf8(caption), menu);
            action->setObjectName(QString::fromLatin1(name));
            action->setCheckable(true);
            action->setData(value);
            action->setAutoRepeat(false);
            group->addAction(action);
            menu->addAction(action);
            QObject::connect(action, &QAction::triggered, menu, [&player, guard, choose, value] {
                guard([&player, choose, value] { choose(player, value); });
            });
        };
    };

    QMenu* quitKey = file->addMenu(QStringLiteral("おわるキー"));
    quitKey->setObjectName(QStringLiteral("quitKeyMenu"));
    auto quitChoice = choices(
        quitKey,
        [](Player& p, const QVariant& v) { p.chooseQuitKey(static_cast<QuitKey>(v.toInt())); },
        [](const Player& p, const QVariant& v) {
            return p.quitKey() == static_cast<QuitKey>(v.toInt());
        });
    // The enum travels through QVariant as an int and is cast back in both lambdas above.
    quitChoice("quitAtOnce", "すぐ", static_cast<int>(QuitKey::Now));
    quitChoice("quitWhenHeld", "ながおし", static_cast<int>(QuitKey::Hold));

    QMenu* bedtime = file->addMenu(QStringLiteral("おやすみタイマー"));
    bedtime->setObjectName(QStringLiteral("bedtimeMenu"));
    auto bedtimeChoice = choices(
        bedtime, [](Player& p, const QVariant& v) { p.chooseBedtime(v.toInt()); },
        [](const Player& p, const QVariant& v) { return p.bedtimeMinutes() == v.toInt(); });
    // The value is in minutes. Picking 15 calls chooseBedtime(15), and at the next opening the
    // item whose value equals bedtimeMinutes() gets the mark.
    bedtimeChoice("bedtimeNone", "なし", 0);
    bedtimeChoice("bedtime15", "15ふん", 15);
    bedtimeChoice("bedtime30", "30ぷん", 30);
    bedtimeChoice("bedtime60", "60ぷん", 60);

    item(file, "exitProgram", "終了(&X)", &Player::exitProgram);
    // The shortcuts act in the help window too, but not while a modal window is open.
    folder->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    folder->setShortcutContext(Qt::ApplicationShortcut);
    stop->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    stop->setShortcutContext(Qt::ApplicationShortcut);

    QMenu* speed = bar->addMenu(QStringLiteral("読む速さ"));
    speed->setObjectName(QStringLiteral("speedMenu"));
    item(speed, "readSlower", "ゆっくり", &Player::readSlower);
    item(speed, "readFaster", "はやく", &Player::readFaster);

    // A top-level item that acts at once, without a drop-down.
    item(bar, "changeName", "名前の設定", &Player::changeName);

    QMenu* help = bar->addMenu(QStringLiteral("ヘルプ(&H)"));
    help->setObjectName(QStringLiteral("helpMenu"));
    item(help, "showHelp", "ヘルプ...(&A)", &Player::showHelp);
    item(help, "showVersion", "バージョン情報...", &Player::showVersion);
    return bar;
}

}  // namespace pokopon
