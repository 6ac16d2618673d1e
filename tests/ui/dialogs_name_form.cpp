/*
 * Exercises TName_form, whose OK is button1() and whose Cancel is button2(), from its fixed
 * geometry to the effect of each way out. The form never touches a real store: it saves and reads
 * the name through two callbacks into the fixture, which keeps the current name, a log of save
 * attempts and a switch that makes saving fail. Closing cases go through runModal(), which acts on
 * the form from within its own event loop and returns the dialog result. Cases where the form must
 * survive use the non-blocking open() and then reject() it.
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

#include "dialogs/NameForm.h"
#include "dialogs_support.h"

namespace pokopon {
namespace {

using testing::WhenModalShows;

// The dialog with a user name and a settings store that records what it was asked to save.
class NameDialog : public ::testing::Test {
  protected:
    // The callbacks hold this, so they see later changes to userName and failSave made by a test.
    NameDialog()
        : form([this](const std::string& text) { return save(text); },
               [this] { return userName; }) {
        form.setName(userName);
    }
    // Returning false tells the form that the save was refused. The attempt is still logged, and
    // userName keeps its old value.
    bool save(const std::string& text) {
        saved.push_back(text);
        if (failSave) return false;
        userName = text;
        return true;
    }
    // Shows the dialog, runs `act` inside it and returns exec()'s result.
    int runModal(const std::function<void()>& act) {
        const WhenModalShows watch([&](QWidget*) { act(); });
        // Three seconds is a limit, not a wait: past it the form is hidden so that showModal() can
        // return, and fired() makes the test fail.
        const testing::CloseModalsAfter safety(3000);
        const int result = form.showModal();
        EXPECT_FALSE(safety.fired()) << "the dialog did not close";
        return result;
    }
    // Japanese arrives from the input method as committed text.
    void type(const QString& text) {
        form.nameEdit()->selectAll();
        QInputMethodEvent commit;
        commit.setCommitString(text);
        // sendEvent() delivers before it returns, so the event can live on the stack and the new
        // text can be read at once.
        QApplication::sendEvent(form.nameEdit(), &commit);
    }

    std::string userName = "月島　こはる";
    std::vector<std::string> saved;
    bool failSave = false;
    // Keep this below the other members. Its callbacks refer to them, and members are destroyed in
    // reverse order of declaration.
    TName_form form;
};

TEST_F(NameDialog, LooksAsLaidOut) {
    EXPECT_EQ(form.objectName(), "Name_form");
    EXPECT_EQ(form.windowTitle(), "名前の設定");
    EXPECT_EQ(form.pos(), QPoint(192, 107));
    EXPECT_EQ(form.font().pixelSize(), 12);
    EXPECT_EQ(form.palette().color(QPalette::Window),
              QApplication::palette().color(QPalette::Window));
    const Qt::WindowFlags flags = form.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    // QWIDGETSIZE_MAX is Qt's value for a widget with no maximum set.
    EXPECT_EQ(form.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));  // resizable

    QLineEdit* edit = form.findChild<QLineEdit*>("name_edit");
    ASSERT_EQ(edit, form.nameEdit());
    EXPECT_EQ(edit->geometry(), QRect(8, 16, 169, 27));
    EXPECT_EQ(edit->font().pixelSize(), 19);
    EXPECT_EQ(edit->text(), "月島　こはる");
    EXPECT_EQ(edit->maxLength(), 32767);  // QLineEdit's own limit, none of ours
    EXPECT_TRUE(edit->testAttribute(Qt::WA_InputMethodEnabled));

    QPushButton* ok = form.findChild<QPushButton*>("Button1");
    // Besides checking the accessor, this stops the test on a null pointer if the object name has
    // changed.
    ASSERT_EQ(ok, form.button1());
    EXPECT_EQ(ok->text(), "OK");
    EXPECT_EQ(ok->geometry(), QRect(192, 8, 57, 41));
    EXPECT_TRUE(ok->isDefault());
    QPushButton* cancel = form.findChild<QPushButton*>("Button2");
    ASSERT_EQ(cancel, form.button2());
    EXPECT_EQ(cancel->text(), "キャンセル");
    EXPECT_EQ(cancel->geometry(), QRect(264, 8, 57, 41));
    EXPECT_FALSE(cancel->isDefault());

    // The client holds every control.
    const QRect client = form.rect();
    for (QWidget* w :
         {static_cast<QWidget*>(edit), static_cast<QWidget*>(ok), static_cast<QWidget*>(cancel)}) {
        EXPECT_TRUE(client.contains(w->geometry())) << w->objectName().toStdString();
    }
}

TEST_F(NameDialog, OuterSizeFollowsTheFrame) {
    form.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Frame margins can arrive after the window is exposed, so the size is measured only once
    // pending events have run.
    testing::settle(50);
    // The offscreen platform draws a thin frame, so there is one to fit to.
    ASSERT_FALSE(form.windowHandle()->frameMargins().isNull());
    EXPECT_EQ(form.frameGeometry(), QRect(192, 107, 334, 89));
    form.reject();
}

TEST_F(NameDialog, OpensWithTheFocusInTheBoxAndTabsToOkThenCancel) {
    form.open();
    // Keyboard focus belongs to the active window, so being exposed is not enough for the checks
    // below.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_EQ(QApplication::focusWidget(), form.nameEdit());
    for (QWidget* next :
         {static_cast<QWidget*>(form.button1()), static_cast<QWidget*>(form.button2()),
          static_cast<QWidget*>(form.nameEdit())}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
    }
    form.reject();
}

TEST_F(NameDialog, OkSavesExactlyWhatWasTyped) {
    const std::string longName(600, 'a');
    // Spaces at the ends must survive, an empty text must still be saved as one empty entry, and
    // 600 characters must not be cut.
    const std::vector<std::string> texts = {"たろう", "  spaced  ", "", longName};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        saved.clear();
        const int result = runModal([&] {
            form.nameEdit()->setText(QString::fromStdString(text));
            form.button1()->click();
        });
        EXPECT_EQ(result, QDialog::Accepted);
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(saved, std::vector<std::string>{text});
    }
}

TEST_F(NameDialog, EnterInTheBoxIsOk) {
    const int result = runModal([&] {
        type("はなこ");
        // The key goes to the box and not to the button, so this covers how Enter gets from the
        // edit to a save.
        QTest::keyClick(form.nameEdit(), Qt::Key_Return);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(saved, std::vector<std::string>{"はなこ"});
}

TEST_F(NameDialog, AFailedSaveKeepsTheDialogOpen) {
    failSave = true;
    form.open();
    form.nameEdit()->setText("じろう");
    // save() logs じろう and returns false, so the form must stay visible with the text still in the
    // box.
    form.button1()->click();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.nameEdit()->text(), "じろう");
    EXPECT_EQ(saved, std::vector<std::string>{"じろう"});
    form.reject();
}

TEST_F(NameDialog, AThrowingSaveLeavesTheDialogOpenAndPropagates) {
    // The explicit -> bool is needed because a lambda whose body only throws is deduced to return
    // void.
    TName_form throwing([](const std::string&) -> bool { throw std::runtime_error("disk full"); },
                        [] { return std::string(); });
    throwing.open();
    EXPECT_THROW(throwing.Button1Click(), std::runtime_error);
    EXPECT_TRUE(throwing.isVisible());
    throwing.reject();
}

TEST_F(NameDialog, CancelPutsBackTheCurrentNameWithoutSaving) {
    userName = "さくら";  // changed since the box was filled
    const int result = runModal([&] {
        type("いたずら");
        form.button2()->click();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_TRUE(saved.empty());
    EXPECT_EQ(form.nameEdit()->text(), "さくら");
}

TEST_F(NameDialog, EscDoesNothing) {
    form.open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    type("とちゅう");
    QTest::keyClick(form.nameEdit(), Qt::Key_Escape);
    // Sent to the form as well, because the box gets the first press and could consume it before
    // the form saw it.
    QTest::keyClick(&form, Qt::Key_Escape);
    testing::settle();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.nameEdit()->text(), "とちゅう");
    EXPECT_TRUE(saved.empty());
    form.reject();
}

TEST_F(NameDialog, TheCloseBoxKeepsTheTypedTextUnsavedForNextTime) {
    const int result = runModal([&] {
        type("まだ");
        form.close();
    });
    // Rejected sets the close box apart from OK and Cancel, which both end with Accepted.
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_TRUE(saved.empty());
    EXPECT_EQ(userName, "月島　こはる");

    QString shownNextTime;
    runModal([&] {
        shownNextTime = form.nameEdit()->text();
        // The second showing has to be closed too, or runModal() would wait for the safety timer
        // and fail.
        form.close();
    });
    EXPECT_EQ(shownNextTime, "まだ");
}

}  // namespace
}  // namespace pokopon
