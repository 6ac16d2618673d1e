// The watcher that opens the sound device early: called at a key's press and at a focus
// change, before the widget's own handling, and not at a release or an auto-repeat.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <string>
#include <vector>

#include "input/KeyPressWatcher.h"

namespace pokopon {
namespace {

// Notes what reached it, after the watcher had its look.
class Recorder : public QPushButton {
  public:
    explicit Recorder(std::vector<std::string>& seen, QWidget* parent = nullptr)
        : QPushButton(parent), seen_(seen) {}

  protected:
    // Taken here, so the parent does not see them again.
    void keyPressEvent(QKeyEvent* e) override {
        seen_.push_back("press reached the widget");
        e->accept();
    }
    void keyReleaseEvent(QKeyEvent* e) override {
        seen_.push_back("release reached the widget");
        e->accept();
    }

  private:
    std::vector<std::string>& seen_;
};

TEST(KeyPressWatcher, CallsBackAtPressesAndFocusChangesFirst) {
    std::vector<std::string> seen;
    KeyPressWatcher watcher([&seen] { seen.push_back("wake"); });
    qApp->installEventFilter(&watcher);
    QWidget window;
    auto* first = new Recorder(seen, &window);
    auto* second = new Recorder(seen, &window);
    second->move(0, 40);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    first->setFocus();
    QTest::qWait(10);
    seen.clear();

    QKeyEvent press(QEvent::KeyPress, Qt::Key_0, Qt::KeypadModifier);
    QApplication::sendEvent(first, &press);
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_0, Qt::KeypadModifier, QString(), true);
    QApplication::sendEvent(first, &repeat);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_0, Qt::KeypadModifier);
    QApplication::sendEvent(first, &release);
    EXPECT_EQ(seen,
              (std::vector<std::string>{"wake", "press reached the widget",
                                        "press reached the widget", "release reached the widget"}));

    seen.clear();
    second->setFocus();
    EXPECT_FALSE(seen.empty());
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "wake"), static_cast<long>(seen.size()));
    qApp->removeEventFilter(&watcher);
}

}  // namespace
}  // namespace pokopon
