#include "dialogs/MainMenu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "core/Player.h"

namespace pokopon {

QMenuBar* createMainMenu(QWidget* window, Player& player,
                         const std::function<void(const std::function<void()>&)>& guard) {
    auto* bar = new QMenuBar(window);
    bar->setObjectName(QStringLiteral("MainMenu1"));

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
    file->setObjectName(QStringLiteral("Exit1"));
    QAction* folder = item(file, "N4", "フォルダを指定...(&O)", &Player::N4Click);
    QAction* stop = item(file, "N1", "停止(&S)", &Player::N1Click);
    item(file, "Exit2", "終了(&X)", &Player::Exit2Click);
    // The shortcuts act in the help window too, but not while a modal window is open.
    folder->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    folder->setShortcutContext(Qt::ApplicationShortcut);
    stop->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    stop->setShortcutContext(Qt::ApplicationShortcut);

    QMenu* speed = bar->addMenu(QStringLiteral("読む速さ"));
    speed->setObjectName(QStringLiteral("N5"));
    item(speed, "N6", "ゆっくり", &Player::N6Click);
    item(speed, "N7", "はやく", &Player::N7Click);

    // A top-level item that acts at once, without a drop-down.
    item(bar, "N8", "名前の設定", &Player::N8Click);

    QMenu* help = bar->addMenu(QStringLiteral("ヘルプ(&H)"));
    help->setObjectName(QStringLiteral("Help1"));
    item(help, "N2", "ヘルプ...(&A)", &Player::N2Click);
    item(help, "N3", "バージョン情報...", &Player::N3Click);
    return bar;
}

}  // namespace pokopon
