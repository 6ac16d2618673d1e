/*
 * Drives the name dialog through its widgets and checks its layout, its focus order and what each
 * way of ending it does to the typed text and the stored name. The fixture gives the dialog two
 * callbacks bound to itself, one that saves a text and one that reads the current name, so a test
 * can compare saved, userName and the edit box. Where the dialog should close, runModal() plays
 * the user from inside its event loop. Where it must stay up, the test calls open(), which returns
 * at once, and ends with reject().
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <stdexcept>
#include <string>
#include <vector>

#include "dialogs/NameDialog.h"
#include "dialogs_support.h"

namespace pokopon {
namespace {

using testing::WhenModalShows;

// The dialog with a user name and a settings store that records what it was asked to save.
class NameDialog : public ::testing::Test {
  protected:
    NameDialog()
        : dialog([this](const std::string& text) { return save(text); },
                 [this] { return userName; }) {
        dialog.setName(userName);
    }
    // The text is recorded before failSave is looked at, so saved lists refused attempts too,
    // while userName changes only on success.
    bool save(const std::string& text) {
        saved.push_back(text);
        if (failSave) return false;
        userName = text;
        return true;
    }
    // Shows the dialog, runs `act` inside it and returns exec()'s result.
    int runModal(const std::function<void()>& act) {
        // Must exist before showModal(), which blocks until the dialog closes; the watch's timer
        // then runs act inside that nested loop.
        const WhenModalShows watch([&](QWidget*) { act(); });
        // Here testing:: is pokopon::testing; gtest's own namespace needs the leading :: seen on
        // the base class.
        const testing::CloseModalsAfter safety(3000);
        const int result = dialog.showModal();
        EXPECT_FALSE(safety.fired()) << "the dialog did not close";
        return result;
    }
    // Japanese arrives from the input method as committed text.
    void type(const QString& text) {
        // With everything selected the commit replaces the old text instead of being inserted at
        // the cursor.
        dialog.nameEdit()->selectAll();
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(dialog.nameEdit(), &commit);
    }

    std::string userName = "月島　こはる";
    std::vector<std::string> saved;
    bool failSave = false;
    // Declared last because its callbacks use the members above: they are built before it and
    // destroyed after it.
    pokopon::NameDialog dialog;
};

TEST_F(NameDialog, LooksAsLaidOut) {
    EXPECT_EQ(dialog.objectName(), "nameDialog");
    EXPECT_EQ(dialog.windowTitle(), "名前の設定");
    EXPECT_EQ(dialog.pos(), QPoint(192, 107));
    EXPECT_EQ(dialog.font().pixelSize(), 12);
    EXPECT_EQ(dialog.palette().color(QPalette::Window),
              QApplication::palette().color(QPalette::Window));
    const Qt::WindowFlags flags = dialog.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(dialog.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));  // resizable

    QLineEdit* edit = dialog.findChild<QLineEdit*>("nameEdit");
    // findChild() gives null for a wrong object name, and the assert then ends the test before
    // edit is dereferenced.
    ASSERT_EQ(edit, dialog.nameEdit());
    EXPECT_EQ(edit->geometry(), QRect(8, 16, 169, 27));
    EXPECT_EQ(edit->font().pixelSize(), 19);
    EXPECT_EQ(edit->text(), "月島　こはる");
    EXPECT_EQ(edit->maxLength(), 32767);  // QLineEdit's own limit, none of ours
    EXPECT_TRUE(edit->testAttribute(Qt::WA_InputMethodEnabled));

    QPushButton* ok = dialog.findChild<QPushButton*>("okButton");
    ASSERT_EQ(ok, dialog.okButton());
    EXPECT_EQ(ok->text(), "OK");
    EXPECT_EQ(ok->geometry(), QRect(192, 8, 57, 41));
    EXPECT_TRUE(ok->isDefault());
    QPushButton* cancel = dialog.findChild<QPushButton*>("cancelButton");
    ASSERT_EQ(cancel, dialog.cancelButton());
    EXPECT_EQ(cancel->text(), "キャンセル");
    EXPECT_EQ(cancel->geometry(), QRect(264, 8, 57, 41));
    EXPECT_FALSE(cancel->isDefault());

    // The client holds every control.
    const QRect client = dialog.rect();
    for (QWidget* w :
         {static_cast<QWidget*>(edit), static_cast<QWidget*>(ok), static_cast<QWidget*>(cancel)}) {
        // contains() counts the edges in. Cancel spans x 264 to 320 and y 8 to 48, so the client
        // must be at least 321 by 49.
        EXPECT_TRUE(client.contains(w->geometry())) << w->objectName().toStdString();
    }
}

TEST_F(NameDialog, OuterSizeFollowsTheFrame) {
    dialog.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    testing::settle(50);
    // The offscreen platform draws a thin frame, so there is one to fit to.
    ASSERT_FALSE(dialog.windowHandle()->frameMargins().isNull());
    // frameGeometry() takes in the title bar and borders, so 334 by 89 is the outer size and the
    // client gets what the margins leave.
    EXPECT_EQ(dialog.frameGeometry(), QRect(192, 107, 334, 89));
    dialog.reject();
}

TEST_F(NameDialog, OpensWithTheFocusInTheBoxAndTabsToOkThenCancel) {
    dialog.open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    EXPECT_EQ(QApplication::focusWidget(), dialog.nameEdit());
    for (QWidget* next :
         {static_cast<QWidget*>(dialog.okButton()), static_cast<QWidget*>(dialog.cancelButton()),
          static_cast<QWidget*>(dialog.nameEdit())}) {
        // Each Tab goes to the widget that holds the focus now, so the loop walks from the box to
        // OK, to Cancel and back to the box.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
    }
    dialog.reject();
}

TEST_F(NameDialog, OkSavesExactlyWhatWasTyped) {
    const std::string longName(600, 'a');
    const std::vector<std::string> texts = {"たろう", "  spaced  ", "", longName};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        // The same dialog is shown again for each text; clearing makes the check below mean
        // exactly one save per round.
        saved.clear();
        const int result = runModal([&] {
            dialog.nameEdit()->setText(QString::fromStdString(text));
            dialog.okButton()->click();
        });
        EXPECT_EQ(result, QDialog::Accepted);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(saved, std::vector<std::string>{text});
    }
}

TEST_F(NameDialog, EnterInTheBoxIsOk) {
    const int result = runModal([&] {
        type("はなこ");
        QTest::keyClick(dialog.nameEdit(), Qt::Key_Return);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(saved, std::vector<std::string>{"はなこ"});
}

TEST_F(NameDialog, AFailedSaveKeepsTheDialogOpen) {
    failSave = true;
    // Not runModal(): a dialog that rightly stays up would block there until the safety timer hid
    // it and failed the test.
    dialog.open();
    dialog.nameEdit()->setText("じろう");
    dialog.okButton()->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.nameEdit()->text(), "じろう");
    EXPECT_EQ(saved, std::vector<std::string>{"じろう"});
    dialog.reject();
}

TEST_F(NameDialog, AThrowingSaveLeavesTheDialogOpenAndPropagates) {
    pokopon::NameDialog throwing(
        [](const std::string&) -> bool { throw std::runtime_error("disk full"); },
        [] { return std::string(); });
    throwing.open();
    // Called directly and not through a click, since Qt does not support exceptions passing
    // through its signal delivery.
    EXPECT_THROW(throwing.saveName(), std::runtime_error);
    EXPECT_TRUE(throwing.isVisible());
    throwing.reject();
}

TEST_F(NameDialog, CancelPutsBackTheCurrentNameWithoutSaving) {
    userName = "さくら";  // changed since the box was filled
    const int result = runModal([&] {
        type("いたずら");
        dialog.cancelButton()->click();
    });
    // Cancel ends with Accepted just as OK does, so only the empty saved list tells the two apart.
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_TRUE(saved.empty());
    EXPECT_EQ(dialog.nameEdit()->text(), "さくら");
}

TEST_F(NameDialog, EscDoesNothing) {
    dialog.open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    type("とちゅう");
    QTest::keyClick(dialog.nameEdit(), Qt::Key_Escape);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    // Gives a close that was queued, not done at once, time to happen before isVisible() is
    // checked.
    testing::settle();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.nameEdit()->text(), "とちゅう");
    EXPECT_TRUE(saved.empty());
    dialog.reject();
}

TEST_F(NameDialog, TheCloseBoxKeepsTheTypedTextUnsavedForNextTime) {
    const int result = runModal([&] {
        type("まだ");
        dialog.close();
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_TRUE(saved.empty());
    EXPECT_EQ(userName, "月島　こはる");

    QString shownNextTime;
    runModal([&] {
        // Read while the second showing is up, which proves that showing the dialog again does not
        // reload the stored name.
        shownNextTime = dialog.nameEdit()->text();
        dialog.close();
    });
    EXPECT_EQ(shownNextTime, "まだ");
}

}  // namespace
}  // namespace pokopon
