// The main window on Qt's offscreen platform: geometry, captions, focus keys, key preview,
// the focus frame and the key filters.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include "core/FakeServices.h"
#include "dialogs/MainMenu.h"
#include "gothic_faces.h"
#include "input/KeyFilters.h"
#include "panel/MainWindow.h"
#include "panel/PanelArea.h"

namespace pokopon::testing {
namespace {

struct WindowRig {
    Rig rig;
    MainWindow window{rig.player, rig.boxes, rig.end};
    explicit WindowRig(int tracks) {
        rig.player.setView(&window);
        rig.s().music_dir = "music";
        for (std::size_t i = 0; i < static_cast<std::size_t>(tracks); ++i)
            rig.s().mp3_names[i] = "t" + std::to_string(i + 1) + ".mp3";
        rig.player.buildPanel(tracks);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        QTest::qWait(20);
    }
    QPushButton* button(int i) { return window.buttons().at(static_cast<std::size_t>(i)); }
    void press(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent e(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(w, &e);
    }
    void release(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent e(QEvent::KeyRelease, key, mods);
        QApplication::sendEvent(w, &e);
    }
};

TEST(Panel, GeometryAndCaptions) {
    for (int tracks : {1, 9}) {
        SCOPED_TRACE(tracks);
        WindowRig f(tracks);
        ASSERT_EQ(static_cast<int>(f.window.buttons().size()), tracks);
        for (int i = 0; i < tracks; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(f.button(i)->geometry(), QRect(15, i * 60 + 16, 290, 40));
            EXPECT_EQ(f.button(i)->text(), QString(" %1 t%1").arg(i + 1));
            EXPECT_TRUE(f.button(i)->font().bold());
            EXPECT_EQ(f.button(i)->font().pointSize(), 16);
            EXPECT_EQ(drawnFace(f.button(i)->font()), faceFound(f.button(i)->font(), kFixedGothic));
            EXPECT_EQ(f.button(i)->cursor().shape(), Qt::PointingHandCursor);
        }
        // The look the dialogs share: the children's yellow and the proportional Gothic.
        EXPECT_EQ(f.window.palette().color(QPalette::Window), QColor(255, 255, 0));
        EXPECT_EQ(f.window.panelArea()->palette().color(QPalette::Window), QColor(255, 255, 0));
        EXPECT_EQ(f.window.font().pixelSize(), 12);
        EXPECT_EQ(drawnFace(f.window.font()), faceFound(f.window.font(), kProportionalGothic));
        EXPECT_EQ(f.window.panelArea()->pictureTop(), (tracks - 1) * 60 + 70);
        EXPECT_EQ(f.window.windowTitle(), QString("ポコポン♪ かぞえっこ"));
        // Without a window manager the frame counts as nothing.
        EXPECT_EQ(f.window.frameGeometry().height(), tracks * 60 + 120);
        EXPECT_EQ(f.window.frameGeometry().width(), 320);
    }
}

TEST(Panel, ADecomposedNameIsCaptionedComposed) {
    WindowRig f(1);
    // As a Mac writes "ぶどうだんご": each voiced kana as the plain kana and a separate mark.
    f.rig.s().mp3_names[0] = "ふ\u3099と\u3099うた\u3099んこ\u3099.mp3";
    f.rig.player.buildPanel(1);
    ASSERT_EQ(f.window.buttons().size(), 1u);
    EXPECT_EQ(f.button(0)->text(), QString::fromUtf8(" 1 ぶどうだんご"));
    EXPECT_EQ(f.button(0)->font().pointSize(), 16);
}

TEST(Panel, RebuildFromNineToThree) {
    WindowRig f(9);
    QPointer<QPushButton> old = f.button(8);
    f.rig.s().mp3_names[0] = "a.mp3";
    f.rig.player.buildPanel(3);
    EXPECT_TRUE(old.isNull());
    ASSERT_EQ(f.window.buttons().size(), 3u);
    EXPECT_EQ(f.button(0)->text(), QString(" 1 a"));
    EXPECT_EQ(f.window.frameGeometry().height(), 300);
    EXPECT_EQ(f.window.panelArea()->pictureTop(), 190);
}

TEST(Panel, FirstButtonIsFocusedAndAnnouncedWhenShown) {
    WindowRig f(3);
    EXPECT_TRUE(f.button(0)->hasFocus());
    EXPECT_EQ(f.rig.log, (Log{"say: <rate absspeed=\"0\">1 t1"}));
}

TEST(Panel, FocusKeysMoveWithWrapAndEnterActivatesAtThePress) {
    WindowRig f(3);
    f.rig.log.clear();
    f.press(f.button(0), Qt::Key_Up);
    EXPECT_TRUE(f.button(2)->hasFocus());
    f.press(f.button(2), Qt::Key_Tab);
    EXPECT_TRUE(f.button(0)->hasFocus());
    f.press(f.button(0), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(f.button(2)->hasFocus());
    f.press(f.button(2), Qt::Key_Return);
    EXPECT_EQ(f.rig.log,
              (Log{"say: <rate absspeed=\"0\">3 t3", "say: <rate absspeed=\"0\">1 t1",
                   "say: <rate absspeed=\"0\">3 t3", "open: music/t3.mp3", "play: music/t3.mp3"}));
    EXPECT_EQ(f.rig.s().cur_index, 0);  // Tab and arrows at the press leave the selection
}

// The window reports what the user did and shows what the player decided, once each: a
// focus the window moved on the player's word is not reported back as another change.
TEST(Panel, EachCauseOfAFocusChangeAnnouncesOnce) {
    WindowRig f(3);
    f.rig.log.clear();
    QTest::mouseClick(f.button(1), Qt::LeftButton);
    EXPECT_TRUE(f.button(1)->hasFocus());
    EXPECT_EQ(f.rig.take(),
              (Log{"say: <rate absspeed=\"0\">2 t2", "open: music/t2.mp3", "play: music/t2.mp3"}));
    f.release(f.button(1), Qt::Key_3, Qt::KeypadModifier);
    EXPECT_TRUE(f.button(2)->hasFocus());
    EXPECT_EQ(f.rig.take(),
              (Log{"say: <rate absspeed=\"0\">3 t3", "open: music/t3.mp3", "play: music/t3.mp3"}));

    // Another window takes the keyboard and gives it back: the focus returns, unannounced.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    f.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.window));
    QTest::qWait(20);
    EXPECT_TRUE(f.button(2)->hasFocus());
    EXPECT_EQ(f.rig.take(), Log{});
}

TEST(Panel, ReleasesReachTheKeyCommandsOnceAndSpaceClicksAfterThem) {
    WindowRig f(3);
    f.rig.log.clear();
    f.release(f.button(0), Qt::Key_0, Qt::KeypadModifier);
    EXPECT_EQ(f.rig.take(), (Log{"click: key.wav"}));
    EXPECT_EQ(f.rig.s().counted, 1);
    f.rig.click.sounding = false;  // over long before the next key
    f.press(f.button(0), Qt::Key_Space);
    EXPECT_EQ(f.rig.take(), Log{});
    f.rig.s().counted = 2;  // Space has no command; the click follows the release
    f.release(f.button(0), Qt::Key_Space);
    EXPECT_EQ(f.rig.take(), (Log{"open: music/t1.mp3", "play: music/t1.mp3"}));
    EXPECT_EQ(f.rig.s().counted, 2);
}

TEST(Panel, FrameFollowsTheFocusAndARepaintPutsItOnTheSelection) {
    WindowRig f(3);
    auto blueAt = [&](int x, int y) {
        // grab() repaints the whole area, as the window system does on an expose.
        const QImage img = f.window.panelArea()->grab().toImage();
        return img.pixelColor(x, y) == QColor(0, 0, 255);
    };
    f.press(f.button(0), Qt::Key_Down);
    f.release(f.button(1), Qt::Key_Down);
    EXPECT_EQ(f.rig.s().cur_index, 1);
    EXPECT_EQ(f.window.framedButton(), 1);
    // The frame of track index 1 runs from (13, 74) to (307, 118).
    EXPECT_TRUE(blueAt(13, 100));
    EXPECT_TRUE(blueAt(307, 100));
    EXPECT_TRUE(blueAt(160, 74));
    EXPECT_TRUE(blueAt(160, 118));
    EXPECT_FALSE(blueAt(13, 40));  // the first button's frame is gone
    EXPECT_FALSE(blueAt(5, 200));

    f.press(f.button(1), Qt::Key_Tab);  // the focus moves, the selection stays
    QTest::qWait(30);                   // the paint the focus change asked for
    EXPECT_EQ(f.window.framedButton(), 2);
    EXPECT_TRUE(blueAt(13, 100));
    EXPECT_FALSE(blueAt(13, 160));
    EXPECT_EQ(f.window.framedButton(), 1);
}

// With Num Lock off the keypad's digits come as navigation keys marked as the keypad's: their
// presses move nothing, their releases play, and the separate arrow keys still move.
TEST(Panel, KeypadDigitsWithNumLockOffActAtTheReleaseOnly) {
    WindowRig f(9);
    f.rig.log.clear();
    const int numLockOff[] = {Qt::Key_Insert, Qt::Key_End,    Qt::Key_Down,  Qt::Key_PageDown,
                              Qt::Key_Left,   Qt::Key_Clear,  Qt::Key_Right, Qt::Key_Home,
                              Qt::Key_Up,     Qt::Key_PageUp, Qt::Key_Delete};
    for (int key : numLockOff) {
        f.press(f.button(0), key, Qt::KeypadModifier);
        EXPECT_TRUE(f.button(0)->hasFocus()) << key;
    }
    EXPECT_EQ(f.rig.take(), Log{});
    f.release(f.button(0), Qt::Key_PageDown, Qt::KeypadModifier);
    EXPECT_TRUE(f.button(2)->hasFocus());
    EXPECT_EQ(f.rig.take(),
              (Log{"say: <rate absspeed=\"0\">3 t3", "open: music/t3.mp3", "play: music/t3.mp3"}));
    f.release(f.button(2), Qt::Key_Up, Qt::KeypadModifier);
    EXPECT_TRUE(f.button(7)->hasFocus());
    f.rig.take();
    f.press(f.button(7), Qt::Key_Up);
    EXPECT_TRUE(f.button(6)->hasFocus());
    f.release(f.button(6), Qt::Key_Up);
    EXPECT_EQ(f.rig.s().cur_index, 6);
    EXPECT_EQ(f.rig.take(), (Log{"say: <rate absspeed=\"0\">7 t7"}));
}

// The press of "/" reaches the player, so a held key can quit before it is let go.
TEST(Panel, AHeldQuitKeyQuitsWhileStillDown) {
    WindowRig f(2);
    f.rig.player.chooseQuitKey(QuitKey::Hold);
    f.rig.log.clear();
    f.press(f.button(0), Qt::Key_Slash, Qt::KeypadModifier);
    f.rig.advance(std::chrono::milliseconds(Player::kQuitHold));
    EXPECT_EQ(f.rig.take(),
              (Log{"say: えんたーキーをおしてください。おわります。じゃまたね！バイバイ",
                   "plain box: おわります。", "end requested"}));
    EXPECT_FALSE(f.window.isVisible());
}

TEST(Panel, TheQuitKeyAndBedtimeChoicesInTheFileMenu) {
    WindowRig f(1);
    auto guard = [&f](const std::function<void()>& handler) { f.window.guard(handler); };
    f.window.setMenuBar(createMainMenu(&f.window, f.rig.player, guard));
    auto* file = f.window.menuBar()->findChild<QMenu*>("fileMenu");
    ASSERT_NE(file, nullptr);
    QStringList captions;
    for (QAction* a : file->actions()) captions << a->text();
    EXPECT_EQ(captions, (QStringList{"フォルダを指定...(&O)", "停止(&S)", "おわるキー",
                                     "おやすみタイマー", "終了(&X)"}));

    auto choices = [&](const char* menuName) {
        QStringList shown;
        auto* menu = file->findChild<QMenu*>(menuName);
        emit menu->aboutToShow();
        for (QAction* a : menu->actions()) {
            EXPECT_TRUE(a->isCheckable());
            shown << (a->isChecked() ? "(*) " : "( ) ") + a->text();
        }
        return shown;
    };
    EXPECT_EQ(choices("quitKeyMenu"), (QStringList{"(*) すぐ", "( ) ながおし"}));
    EXPECT_EQ(choices("bedtimeMenu"),
              (QStringList{"(*) なし", "( ) 15ふん", "( ) 30ぷん", "( ) 60ぷん"}));

    f.rig.log.clear();
    file->findChild<QAction*>("quitWhenHeld")->trigger();
    EXPECT_EQ(f.rig.take(), (Log{"write: quit_key=hold"}));
    EXPECT_EQ(f.rig.player.quitKey(), QuitKey::Hold);
    file->findChild<QAction*>("bedtime30")->trigger();
    EXPECT_EQ(f.rig.player.bedtimeMinutes(), 30);
    // The marks follow the player, also for what it read at start-up.
    f.rig.player.chooseQuitKey(QuitKey::Now);
    f.rig.player.chooseBedtime(0);
    EXPECT_EQ(choices("quitKeyMenu"), (QStringList{"(*) すぐ", "( ) ながおし"}));
    EXPECT_EQ(choices("bedtimeMenu"),
              (QStringList{"(*) なし", "( ) 15ふん", "( ) 30ぷん", "( ) 60ぷん"}));
}

TEST(KeyFilters, AutoRepeatAndLeftRightAreDroppedEverywhere) {
    AutoRepeatFilter repeat;
    LeftRightFilter leftRight;
    qApp->installEventFilter(&repeat);
    qApp->installEventFilter(&leftRight);
    QLineEdit edit;
    edit.setText("abc");
    edit.show();
    edit.setCursorPosition(1);
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(&edit, &left);
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(&edit, &right);
    EXPECT_EQ(edit.cursorPosition(), 1);
    QKeyEvent first(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x", false);
    QKeyEvent repeated(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x", true);
    QApplication::sendEvent(&edit, &first);
    QApplication::sendEvent(&edit, &repeated);
    QApplication::sendEvent(&edit, &repeated);
    EXPECT_EQ(edit.text(), QString("axbc"));
    qApp->removeEventFilter(&repeat);
    qApp->removeEventFilter(&leftRight);
}

// A key goes down in one window, then the focus moves to another window; whether its next
// press there is a repeat depends on what the window system holds down at that moment.
TEST(KeyFilters, AFocusChangeForgetsOnlyKeysThatAreNoLongerDown) {
    constexpr quint32 kKeycodeX = 53;
    KeysDown xHeld;
    xHeld.set(kKeycodeX);
    struct Case {
        const char* what;
        std::optional<KeysDown> held;
        QString typedInSecond;
    };
    const Case cases[] = {
        {"x released while the focus was elsewhere", KeysDown{}, "x"},
        {"x still held: the press is a repeat", xHeld, ""},
        {"no key state to read (not X11)", std::nullopt, "x"},
    };
    for (const auto& c : cases) {
        AutoRepeatFilter repeat([&c] { return c.held; });
        qApp->installEventFilter(&repeat);
        auto pressX = [](QWidget* w, quint64 time) {
            QKeyEvent e(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, kKeycodeX, 0, 0, "x");
            e.setTimestamp(time);
            QApplication::sendEvent(w, &e);
        };
        QLineEdit first;
        QLineEdit second;
        first.show();
        first.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&first));
        pressX(&first, 1);
        pressX(&first, 2);  // no release seen, the focus unchanged: a repeat
        EXPECT_EQ(first.text(), QString("x")) << c.what;

        second.show();
        second.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&second));
        pressX(&second, 3);
        EXPECT_EQ(second.text(), c.typedInSecond) << c.what;
        qApp->removeEventFilter(&repeat);
    }
}

}  // namespace
}  // namespace pokopon::testing
