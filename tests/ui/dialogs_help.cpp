/*
 * Checks the help window's fixed layout, its keyboard handling, and that closing only hides it.
 * The fixture owns one window as a plain member, and the tests show it, hide it and show it again
 * to see what it remembers. Tests about focus go through showActive(), since focus can only be
 * read while the window is active.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>

#include "dialogs/HelpWindow.h"
#include "dialogs_support.h"
#include "gothic_faces.h"

namespace pokopon {
namespace {

// 200 lines overflow the text box by far, which gives the scroll bar the range and the text the
// character positions that the scrolling test needs.
QString longHelpText() {
    QString text;
    for (int i = 1; i <= 200; ++i) {
        text += QStringLiteral("%1 行目: テンキーの 1 から 9 で曲をえらびます。\n").arg(i);
    }
    return text;
}

// The fixture has the same name as the class it tests, so the window's type has to be written as
// pokopon::HelpWindow inside it. The window is a member and not a heap object, so it must not
// delete itself when closed.
class HelpWindow : public ::testing::Test {
  protected:
    void showActive() {
        help.showAndRaise();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&help));
    }
    pokopon::HelpWindow help;
};

TEST_F(HelpWindow, LooksAsLaidOut) {
    EXPECT_EQ(help.objectName(), "helpWindow");
    EXPECT_EQ(help.windowTitle(), "ヘルプ");
    EXPECT_TRUE(help.isWindow());
    EXPECT_EQ(help.windowModality(), Qt::NonModal);
    EXPECT_EQ(help.size(), QSize(410, 417));
    EXPECT_EQ(help.pos(), QPoint(494, 154));
    EXPECT_EQ(help.palette().color(QPalette::Window), QColor(Qt::yellow));
    // Resizable: no fixed size.
    EXPECT_EQ(help.minimumSize(), QSize(0, 0));
    // These are Qt's defaults for a widget without size limits.
    EXPECT_EQ(help.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));

    const Qt::WindowFlags flags = help.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);

    QPushButton* button = help.findChild<QPushButton*>("closeButton");
    ASSERT_EQ(button, help.closeButton());
    EXPECT_EQ(button->text(), "おわる");
    EXPECT_EQ(button->geometry(), QRect(152, 373, 81, 41));
    EXPECT_EQ(button->font().pixelSize(), 16);
    EXPECT_TRUE(button->font().bold());
    EXPECT_TRUE(button->isDefault());

    QPlainTextEdit* memo = help.findChild<QPlainTextEdit*>("helpText");
    ASSERT_EQ(memo, help.helpText());
    EXPECT_EQ(memo->geometry(), QRect(14, 7, 385, 361));
    EXPECT_EQ(memo->font().pixelSize(), 15);
    EXPECT_EQ(drawnFace(memo->font()), faceFound(memo->font(), kProportionalGothic));
    EXPECT_TRUE(memo->isReadOnly());
    EXPECT_TRUE(memo->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_NE(memo->palette().color(QPalette::Base), QColor(Qt::yellow));
    EXPECT_NE(memo->palette().color(QPalette::Window), QColor(Qt::yellow));
}

// Growing from 410x417 to 600x700 moves and stretches nothing: the controls sit at fixed
// coordinates and the extra room stays empty.
TEST_F(HelpWindow, ControlsKeepTheirPlacesWhenResized) {
    help.resize(600, 700);
    EXPECT_EQ(help.closeButton()->geometry(), QRect(152, 373, 81, 41));
    EXPECT_EQ(help.helpText()->geometry(), QRect(14, 7, 385, 361));
}

// Two Tabs make the full circle, so the read-only text must let Tab move the focus on.
TEST_F(HelpWindow, OpensWithFocusOnTheButtonAndTabsToTheText) {
    showActive();
    EXPECT_EQ(QApplication::focusWidget(), help.closeButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), help.helpText());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), help.closeButton());
}

// The button is the default one, yet Return in the text must not press it. The window hides only
// when the button has the focus.
TEST_F(HelpWindow, EnterHidesItUnlessTheTextHasTheFocus) {
    showActive();
    help.helpText()->setFocus();
    QTest::keyClick(help.helpText(), Qt::Key_Return);
    EXPECT_TRUE(help.isVisible());

    help.closeButton()->setFocus();
    QTest::keyClick(help.closeButton(), Qt::Key_Return);
    EXPECT_FALSE(help.isVisible());
}

TEST_F(HelpWindow, ButtonAndCloseBoxHideWithoutDestroying) {
    // Becomes null if the window is destroyed, so the last check can tell hidden from deleted.
    QPointer<pokopon::HelpWindow> alive(&help);
    showActive();
    help.closeButton()->click();
    EXPECT_FALSE(help.isVisible());

    showActive();
    EXPECT_TRUE(help.close());  // a refused close would block the application's quit
    EXPECT_FALSE(help.isVisible());
    // A deletion put off with deleteLater() would only happen once events run, so give it the
    // chance before looking.
    testing::settle();
    EXPECT_FALSE(alive.isNull());
}

TEST_F(HelpWindow, ShowingAgainKeepsScrollPositionAndSelection) {
    help.setHelpText(longHelpText());
    showActive();
    QScrollBar* bar = help.helpText()->verticalScrollBar();
    // setValue() clamps to the range, so 50 can only be kept and compared if the maximum lies
    // above it.
    ASSERT_GT(bar->maximum(), 60);
    bar->setValue(50);
    QTextCursor cursor = help.helpText()->textCursor();
    cursor.setPosition(100);
    // The anchor stays at 100 and the cursor goes to 130, so the selection covers exactly 100 to
    // 130.
    cursor.setPosition(130, QTextCursor::KeepAnchor);
    help.helpText()->setTextCursor(cursor);
    bar->setValue(50);  // selecting may scroll to the cursor

    help.closeButton()->click();
    help.showAndRaise();
    testing::settle();
    EXPECT_TRUE(help.isVisible());
    EXPECT_EQ(bar->value(), 50);
    EXPECT_EQ(help.helpText()->textCursor().selectionStart(), 100);
    EXPECT_EQ(help.helpText()->textCursor().selectionEnd(), 130);
}

// The other window has to take the activation first. Otherwise help would still be active and the
// last wait would succeed even if showAndRaise() did nothing.
TEST_F(HelpWindow, ShowAndRaiseOnAVisibleWindowActivatesIt) {
    showActive();
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    help.showAndRaise();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&help));
}

}  // namespace
}  // namespace pokopon
