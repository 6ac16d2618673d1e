/*
 * Checks the modal message boxes: how their text is prepared, how they look, and how a pending or
 * arriving end of the program closes or suppresses them. Each box call blocks until its box is
 * closed, so a WhenModalShows watcher is set up beforehand and acts from inside the call. The
 * watcher copies what it sees into a SeenBox, which the test examines after the call has returned.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>

#include "dialogs/QtMessageBoxes.h"
#include "dialogs_support.h"

namespace pokopon {
namespace {

using testing::WhenModalShows;

// The flag is public so that a test can start with an end already pending, without going through
// requestEnd().
class FakeEnd : public EndRequest {
  public:
    void requestEnd() override { requested = true; }
    bool endRequested() const override { return requested; }
    bool requested = false;
};

const std::string kTitle = "ポコポン♪ かぞえっこ";

// CR LF counts as one break, while a lone CR or LF counts as one each. In "a\r\r\nb" the first CR
// is a break and the following CR LF is a second, which gives two newlines.
TEST(QtMessageBoxesText, LineBreaksOfEveryKindBecomeNewlines) {
    struct Case {
        std::string in;
        QString out;
    };
    const Case cases[] = {
        {"一行目\r\n二行目", "一行目\n二行目"},
        {"a\rb", "a\nb"},
        {"a\nb", "a\nb"},
        {"a\r\n\r\nb", "a\n\nb"},  // an empty line stays
        {"a\n\rb", "a\n\nb"},      // LF then CR is two breaks, not one pair
        {"a\r\r\nb", "a\n\nb"},
        {"end\r\n", "end\n"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QtMessageBoxes::displayText(c.in), c.out) << c.in;
    }
}

// Holds copies rather than a pointer to the box, because it is read after the box call has
// returned. The shown flag stays false if no box came up.
struct SeenBox {
    bool shown = false;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString caption;
    QString text;
    QStringList buttons;
    Qt::WindowModality modality = Qt::NonModal;
    QPoint centre;
};

// Looks at the box that comes up, then presses its OK button.
WhenModalShows inspectAndClose(SeenBox& seen) {
    // Keeps a reference to seen, so the SeenBox must be declared before the watcher and outlive
    // it.
    return WhenModalShows([&seen](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        seen.shown = true;
        // The frame and its final position are only reliable once the window is on screen, so wait
        // before taking the centre.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(box));
        seen.icon = box->icon();
        seen.caption = box->windowTitle();
        seen.text = box->text();
        seen.modality = box->windowModality();
        seen.centre = box->frameGeometry().center();
        for (QAbstractButton* b : box->buttons()) seen.buttons << b->text();
        // Comes last, since the click closes the box and lets the blocked call return.
        box->buttons().value(0)->click();
    });
}

TEST(QtMessageBoxes, EachKindShowsItsIconCaptionTextAndOneOkButton) {
    FakeEnd end;
    QtMessageBoxes boxes(end, kTitle);
    struct Case {
        const char* name;
        std::function<void(const std::string&)> call;
        QMessageBox::Icon icon;
        QString caption;
    };
    const Case cases[] = {
        {"error", [&](const std::string& t) { boxes.errorBox(t); }, QMessageBox::Critical,
         "エラー"},
        {"plain", [&](const std::string& t) { boxes.plainBox(t); }, QMessageBox::NoIcon,
         "ポコポン♪ かぞえっこ"},
        {"uncaught", [&](const std::string& t) { boxes.uncaughtErrorBox(t); },
         QMessageBox::Critical, "ポコポン♪ かぞえっこ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SeenBox seen;
        // Must be in place before the call below, which does not return until something closes the
        // box.
        const auto watch = inspectAndClose(seen);
        c.call("フォルダ <music> が\r\nありません");
        ASSERT_TRUE(seen.shown);
        EXPECT_EQ(seen.icon, c.icon);
        EXPECT_EQ(seen.caption, c.caption);
        // Shown as typed: a "<...>" in a name must not turn the text into markup.
        EXPECT_EQ(seen.text, "フォルダ <music> が\nありません");
        EXPECT_EQ(seen.buttons, QStringList{"OK"});
        EXPECT_EQ(seen.modality, Qt::ApplicationModal);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

TEST(QtMessageBoxes, ErrorBoxIsCentredOnTheScreen) {
    FakeEnd end;
    QtMessageBoxes boxes(end, kTitle);
    SeenBox seen;
    const auto watch = inspectAndClose(seen);
    boxes.errorBox("x");
    ASSERT_TRUE(seen.shown);
    const QPoint screenCentre = QGuiApplication::primaryScreen()->geometry().center();
    EXPECT_LE((seen.centre - screenCentre).manhattanLength(), 4);
}

// An end that is already pending makes all three kinds return without a box.
TEST(QtMessageBoxes, WithAnEndPendingNoBoxIsShown) {
    FakeEnd end;
    end.requested = true;
    QtMessageBoxes boxes(end, kTitle);
    SeenBox seen;
    // Closes a wrongly shown box, so that the test fails instead of hanging.
    const auto watch = inspectAndClose(seen);
    boxes.errorBox("a");
    boxes.plainBox("b");
    boxes.uncaughtErrorBox("c");
    // Runs events for a while, so that a box shown late would still be noticed.
    testing::settle(50);
    EXPECT_FALSE(seen.shown);
}

// Nobody presses a button here: the end request alone must close the box. The 2000 ms limit lies
// below the 3000 of the safety net, so a close by the net cannot pass for a prompt one.
TEST(QtMessageBoxes, AnEndRequestedWhileTheBoxIsOpenClosesIt) {
    FakeEnd end;
    QtMessageBoxes boxes(end, kTitle);
    const WhenModalShows watch([&](QWidget*) { end.requestEnd(); });
    const testing::CloseModalsAfter safety(3000);
    QElapsedTimer clock;
    clock.start();
    boxes.plainBox("待っています");
    EXPECT_TRUE(watch.fired());
    EXPECT_FALSE(safety.fired());
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// Must stay last: it runs and quits the application's main loop.
TEST(QtMessageBoxesZLast, QuittingTheApplicationClosesAnOpenBox) {
    FakeEnd end;
    QtMessageBoxes boxes(end, kTitle);
    bool returned = false;
    // Delayed so that the box opens from within the main loop started below. Its own loop is then
    // nested in the main one, and quitting has to end both.
    QTimer::singleShot(0, [&] {
        boxes.errorBox("開いたまま");
        returned = true;
    });
    const WhenModalShows watch([](QWidget*) { QCoreApplication::quit(); });
    // Stops the main loop if the box ignored the quit, so a failure cannot hang.
    QTimer::singleShot(5000, [] {
        // The box is closed first, because exec() cannot return while the nested call is still
        // running.
        if (auto* w = QApplication::activeModalWidget()) w->close();
        QCoreApplication::exit(1);
    });
    const int rc = QApplication::exec();
    EXPECT_TRUE(watch.fired());
    EXPECT_TRUE(returned);
    // quit() gives 0 and the fallback timer gives 1, so the code shows which of them ended the
    // loop.
    EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace pokopon
