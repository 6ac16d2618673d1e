#include "dialogs/MainMenu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "core/Player.h"

namespace pokopon {

QMenuBar* createMainMenu(QWidget* window, Player& player,
                         const std::function<void(const std::function<void()>&)>& guard) {
    auto* bar = new QMenuBar(window);
    bar->setObjectName(QStringLiteral("mainMenu"));

    auto item = [&](QWidget* owner, const char* name, const char* caption,
                    void (Player::*handler)()) {
        auto* action = new QAction(QString::fromUtf8(caption), owner);
        action->setObjectName(QString::fromLatin1(name));
        // A held shortcut acts once, like every other key.
        action->setAutoRepeat(false);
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
