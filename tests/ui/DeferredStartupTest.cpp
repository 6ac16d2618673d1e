// Work left until the window is on the screen: never before it is drawn, then each task once,
// in order, also when a command asks for it early.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <string>
#include <vector>

#include "panel/DeferredStartup.h"

namespace pokopon {
namespace {

TEST(DeferredStartupTest, WaitsForTheWindowThenRunsEachTaskOnceInOrder) {
    QWidget window;
    DeferredStartup later(window);
    std::vector<std::string> ran;
    later.add([&] { ran.push_back("folder chooser"); });
    later.add([&] { ran.push_back("name dialog"); });
    QTest::qWait(DeferredStartup::kActivationPatienceMs + 100);
    EXPECT_TRUE(ran.empty()) << "ran before the window was shown";

    window.show();
    // A task added once the window is up runs after the others.
    later.add([&] { ran.push_back("listening"); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return later.finished(); }, 2000));
    EXPECT_EQ(ran, (std::vector<std::string>{"folder chooser", "name dialog", "listening"}));

    later.add([&] { ran.push_back("late"); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return later.finished(); }, 2000));
    EXPECT_EQ(ran.back(), "late");
    EXPECT_EQ(ran.size(), 4u);
}

TEST(DeferredStartupTest, OneTaskPerTurnSoThatEventsInBetweenAreNotHeldUp) {
    QWidget window;
    DeferredStartup later(window);
    std::vector<std::string> ran;
    later.add([&] {
        ran.push_back("first");
        // Posted while the first task runs: handled before the second task.
        QTimer::singleShot(0, &window, [&] { ran.push_back("a key"); });
    });
    later.add([&] { ran.push_back("second"); });
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return later.finished(); }, 2000));
    QTest::qWait(10);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "a key", "second"}));
}

TEST(DeferredStartupTest, ACommandBeforeTheWindowIsUpHasTheRestDoneAtOnceAndNotAgain) {
    QWidget window;
    DeferredStartup later(window);
    std::vector<std::string> ran;
    later.add([&] { ran.push_back("folder chooser"); });
    later.add([&] { ran.push_back("name dialog"); });
    later.finishNow();
    EXPECT_EQ(ran, (std::vector<std::string>{"folder chooser", "name dialog"}));
    EXPECT_TRUE(later.finished());

    window.show();
    QTest::qWait(DeferredStartup::kActivationPatienceMs + 100);
    EXPECT_EQ(ran.size(), 2u);
}

}  // namespace
}  // namespace pokopon
