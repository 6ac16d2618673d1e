/*
 * Drives a FolderDialog built on a throw-away folder tree on disk and compares what its tree
 * widget shows with what it hands out as a path. FolderChooser makes the disk tree and a test then
 * calls make() for the dialog, so folders must exist before make() unless late creation is the
 * point. DesktopRoot adds a private home and config folder through the environment. Item pointers
 * serve as identity: an unchanged pointer shows that the tree was kept, not rebuilt. Modal tests
 * queue their input before showModal(), because that call blocks until the dialog closes.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <stdexcept>
#include <string>
#include <vector>

#include "dialogs/FolderDialog.h"
#include "dialogs_support.h"

namespace pokopon {
namespace {

using testing::WhenModalShows;

// Creates missing parents too, so "alpha/inner" also makes "alpha". A failed ASSERT leaves only
// this helper, not the test that called it.
void makeDirs(const QString& base, const QStringList& paths) {
    for (const QString& p : paths) ASSERT_TRUE(QDir(base).mkpath(p)) << p.toStdString();
}

// Leaves an empty file: nothing is written, and the QFile destructor closes it.
void makeFile(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

// Direct children only, in the order the tree holds them, so comparing with a list checks sorting
// as well as content.
QStringList labels(const QTreeWidgetItem* item) {
    QStringList out;
    for (int i = 0; i < item->childCount(); ++i) out << item->child(i)->text(0);
    return out;
}

// A folder that has not been read yet has no child items and can only show an arrow through its
// indicator policy. Checking both tells whether it can be opened without opening it.
bool hasExpandArrow(const QTreeWidgetItem* item) {
    return item->childCount() > 0 || item->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator;
}

// The match is exact and case-sensitive, and looks one level down. Returns nullptr when no child
// has that label.
QTreeWidgetItem* childNamed(QTreeWidgetItem* item, const QString& name) {
    for (int i = 0; i < item->childCount(); ++i) {
        if (item->child(i)->text(0) == name) return item->child(i);
    }
    return nullptr;
}

// A music folder tree on disk, with the things the chooser must leave out.
class FolderChooser : public ::testing::Test {
  protected:
    // Each kind of entry has its use: mixed-case names for sorting, dot-folders at two levels,
    // plain files at two levels, and one link to a folder beside one to a file.
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        // Paths are compared as strings later, so root must have no trailing or doubled slash
        // before "/gamma" and the like are appended.
        root = QDir::cleanPath(tmp.path());
        makeDirs(root, {"alpha/inner", "Beta", "Delta", "gamma", ".hidden/sub", "alpha/.git"});
        makeFile(root + "/track.mp3");
        makeFile(root + "/alpha/song.mp3");
        ASSERT_TRUE(QFile::link(root + "/alpha", root + "/link"));
        ASSERT_TRUE(QFile::link(root + "/track.mp3", root + "/filelink"));
    }
    // Looked up on every call, because setRoot() with another folder replaces the items and a
    // stored pointer would dangle.
    QTreeWidgetItem* top() const { return folder->tree()->topLevelItem(0); }
    // Builds the dialog on root without showing it. Tests that care about the chosen path pass
    // their own callback; the default accepts whatever comes.
    std::unique_ptr<FolderDialog> make(FolderDialog::OkCallback ok = [](const std::string&) {
        return true;
    }) {
        return std::make_unique<FolderDialog>(root, std::move(ok));
    }

    // Members are destroyed in reverse order, so the dialog goes first and the folder on disk is
    // removed after it.
    QTemporaryDir tmp;
    QString root;
    std::unique_ptr<FolderDialog> folder;
};

TEST_F(FolderChooser, LooksAsLaidOut) {
    folder = make();
    EXPECT_EQ(folder->objectName(), "folderDialog");
    EXPECT_EQ(folder->windowTitle(), "フォルダの選択");
    // Equal minimum and maximum sizes are what make the dialog impossible to resize.
    EXPECT_EQ(folder->minimumSize(), QSize(298, 341));
    EXPECT_EQ(folder->maximumSize(), QSize(298, 341));
    EXPECT_EQ(folder->font().pixelSize(), 12);
    EXPECT_EQ(folder->palette().color(QPalette::Window), QColor(Qt::yellow));
    const Qt::WindowFlags flags = folder->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);

    QTreeWidget* tree = folder->findChild<QTreeWidget*>("folderTree");
    ASSERT_EQ(tree, folder->tree());
    EXPECT_EQ(tree->geometry(), QRect(17, 12, 265, 265));
    EXPECT_FALSE(tree->rootIsDecorated());
    EXPECT_EQ(tree->indentation(), 19);
    // The yellow window colour must not spread into the tree, whose Base and Window roles are both
    // checked.
    EXPECT_NE(tree->palette().color(QPalette::Base), QColor(Qt::yellow));
    EXPECT_NE(tree->palette().color(QPalette::Window), QColor(Qt::yellow));

    struct ButtonCase {
        const char* name;
        QPushButton* button;
        QString text;
        QRect place;
        int pixels;
        bool bold;
        bool isDefault;
    };
    const ButtonCase buttons[] = {
        {"desktopButton",
         folder->desktopButton(),
         "デスクトップ",
         {13, 288, 73, 49},
         12,
         true,
         false},
        {"okButton", folder->okButton(), "ＯＫ", {113, 288, 73, 49}, 16, true, true},
        {"cancelButton",
         folder->cancelButton(),
         "キャンセル",
         {210, 288, 73, 49},
         12,
         false,
         false},
    };
    // Looking a button up by object name and comparing pointers ties the name to the accessor, so
    // the later checks hold for both.
    for (const ButtonCase& b : buttons) {
        SCOPED_TRACE(b.name);
        ASSERT_EQ(folder->findChild<QPushButton*>(b.name), b.button);
        EXPECT_EQ(b.button->text(), b.text);
        EXPECT_EQ(b.button->geometry(), b.place);
        EXPECT_EQ(b.button->font().pixelSize(), b.pixels);
        EXPECT_EQ(b.button->font().bold(), b.bold);
        EXPECT_EQ(b.button->isDefault(), b.isDefault);
    }
}

// Four Tabs make a full circle: from the tree through the three buttons and back to the tree. Each
// key goes to whichever widget has the focus at that moment, so one wrong stop also upsets the
// steps after it.
TEST_F(FolderChooser, OpensWithTheTreeFocusedAndTabsThroughTheButtons) {
    folder = make();
    folder->open();
    // Without an active window QApplication::focusWidget() is null, so the wait has to come before
    // any focus check.
    ASSERT_TRUE(QTest::qWaitForWindowActive(folder.get()));
    EXPECT_EQ(QApplication::focusWidget(), folder->tree());
    const std::vector<QWidget*> order = {folder->desktopButton(), folder->okButton(),
                                         folder->cancelButton(), folder->tree()};
    for (QWidget* next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
    }
    folder->reject();
}

TEST_F(FolderChooser, ListsSubfoldersOnlySortedWithoutHiddenOnes) {
    folder = make();
    ASSERT_EQ(folder->tree()->topLevelItemCount(), 1);
    EXPECT_EQ(top()->text(0), QDir(root).dirName());
    EXPECT_TRUE(top()->isExpanded());
    EXPECT_TRUE(top()->isSelected());
    EXPECT_EQ(folder->selectedPath(), root);
    // Letter case does not split the order; files, file links and dot-folders are absent;
    // a link to a folder is a folder.
    EXPECT_EQ(labels(top()), (QStringList{"alpha", "Beta", "Delta", "gamma", "link"}));

    QTreeWidgetItem* alpha = childNamed(top(), "alpha");
    alpha->setExpanded(true);
    EXPECT_EQ(labels(alpha), QStringList{"inner"});
    QTreeWidgetItem* link = childNamed(top(), "link");
    link->setExpanded(true);
    EXPECT_EQ(labels(link), QStringList{"inner"});

    // The path follows the route taken in the tree: "link/inner" stays as it is and is not
    // resolved to "alpha/inner", though both are the same folder on disk.
    folder->tree()->setCurrentItem(childNamed(link, "inner"));
    EXPECT_EQ(folder->selectedPath(), root + "/link/inner");
}

// Reading happens in two steps. Building the tree only finds out whether alpha and Beta have
// something inside, which decides the arrow; the names below alpha are read when it is first
// expanded. "late" is therefore listed, while "later" is not, since it was made after that
// reading.
TEST_F(FolderChooser, ReadsAFolderWhenFirstOpenedAndNeverAgain) {
    folder = make();
    QTreeWidgetItem* alpha = childNamed(top(), "alpha");
    QTreeWidgetItem* beta = childNamed(top(), "Beta");
    EXPECT_FALSE(hasExpandArrow(beta));  // nothing inside
    EXPECT_TRUE(hasExpandArrow(alpha));
    EXPECT_FALSE(labels(alpha).contains("inner"));

    makeDirs(root, {"alpha/late"});  // made after the tree was built, before opening alpha
    alpha->setExpanded(true);
    EXPECT_EQ(labels(alpha), (QStringList{"inner", "late"}));

    makeDirs(root, {"alpha/later", "Beta/new"});
    alpha->setExpanded(false);
    alpha->setExpanded(true);
    EXPECT_EQ(labels(alpha), (QStringList{"inner", "late"}));
    // Beta was found empty when the tree was built, so the folder added to it since then does not
    // bring an arrow.
    EXPECT_FALSE(hasExpandArrow(beta));
}

TEST_F(FolderChooser, SettingTheSameRootAgainKeepsTheTree) {
    folder = make();
    QTreeWidgetItem* alpha = childNamed(top(), "alpha");
    alpha->setExpanded(true);
    QTreeWidgetItem* inner = childNamed(alpha, "inner");
    folder->tree()->setCurrentItem(inner);

    // The upper-case spelling counts as the same root, so roots are compared without regard to
    // case. The tree stays, and selectedPath() keeps the original spelling rather than taking over
    // the new one.
    for (const QString& same : {root, root.toUpper()}) {
        SCOPED_TRACE(same.toStdString());
        folder->setRoot(same);
        EXPECT_EQ(folder->tree()->currentItem(), inner);
        EXPECT_TRUE(alpha->isExpanded());
        EXPECT_EQ(folder->selectedPath(), root + "/alpha/inner");
    }
}

TEST_F(FolderChooser, ADifferentRootRebuildsAndSelectsIt) {
    folder = make();
    folder->tree()->setCurrentItem(childNamed(top(), "gamma"));

    // The trailing slash must be dropped: the label is "alpha", not an empty last part, and the
    // path has no slash at its end.
    folder->setRoot(root + "/alpha/");
    ASSERT_EQ(folder->tree()->topLevelItemCount(), 1);
    EXPECT_EQ(top()->text(0), "alpha");
    EXPECT_TRUE(top()->isExpanded());
    EXPECT_EQ(labels(top()), QStringList{"inner"});
    EXPECT_EQ(folder->selectedPath(), root + "/alpha");

    // The file-system root has no folder name of its own, so its label is the path itself.
    // Children must be joined without a second slash, giving "/tmp" and not "//tmp".
    folder->setRoot("/");
    EXPECT_EQ(top()->text(0), "/");
    EXPECT_EQ(folder->selectedPath(), "/");
    ASSERT_NE(childNamed(top(), "tmp"), nullptr);
    folder->tree()->setCurrentItem(childNamed(top(), "tmp"));
    EXPECT_EQ(folder->selectedPath(), "/tmp");
}

TEST_F(FolderChooser, ADecomposedFolderNameIsShownComposedAndChosenAsItIs) {
    // "がっこう" as a Mac writes it: か and a separate voicing mark.
    const QString written = QString::fromUtf8("か\u3099っこう");
    makeDirs(root, {written + "/inner"});
    folder = make();
    QTreeWidgetItem* item = childNamed(top(), QString::fromUtf8("がっこう"));
    ASSERT_NE(item, nullptr) << labels(top()).join(",").toStdString();
    folder->tree()->setCurrentItem(item);
    // The label uses the single composed character, but the path keeps the two code points found
    // on disk. Where file names are compared byte by byte, a path built from the label would name
    // a folder that does not exist.
    EXPECT_EQ(folder->selectedPath(), root + "/" + written);
    item->setExpanded(true);
    EXPECT_EQ(labels(item), QStringList{"inner"});
}

TEST_F(FolderChooser, NothingSelectedGivesAnEmptyPath) {
    folder = make();
    // This drops the selection but does not change the current item, so the path must follow the
    // selection.
    folder->tree()->clearSelection();
    EXPECT_EQ(folder->selectedPath(), "");
}

TEST_F(FolderChooser, RightClickSelectsTheFolderUnderTheMouse) {
    folder = make();
    folder->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(folder.get()));
    QTreeWidgetItem* gamma = childNamed(top(), "gamma");
    // visualItemRect() gives viewport coordinates, so the click must be sent to the viewport and
    // not to the tree widget itself. The window is shown first so that the item has its real
    // place.
    const QPoint at = folder->tree()->visualItemRect(gamma).center();
    QTest::mouseClick(folder->tree()->viewport(), Qt::RightButton, {}, at);
    EXPECT_EQ(folder->selectedPath(), root + "/gamma");
    folder->hide();
}

// The desktop: its own subfolders, then the home folder and the file-system root.
class DesktopRoot : public FolderChooser {
  protected:
    // The base part must run first because it sets root. The environment is shared by the whole
    // process, so the old values are kept for TearDown(), and both variables are changed before
    // any test builds a dialog.
    void SetUp() override {
        FolderChooser::SetUp();
        home = root + "/home";
        makeDirs(root, {"home/Music", "config"});
        savedHome = qgetenv("HOME");
        savedConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", home.toUtf8());
        qputenv("XDG_CONFIG_HOME", (root + "/config").toUtf8());
    }
    void TearDown() override {
        qputenv("HOME", savedHome);
        qputenv("XDG_CONFIG_HOME", savedConfig);
    }
    // Opening for writing truncates the file, so it holds just this one line afterwards.
    void writeUserDirs(const QString& desktopLine) {
        QFile f(root + "/config/user-dirs.dirs");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(desktopLine.toUtf8() + "\n");
    }
    QString home;
    QByteArray savedHome, savedConfig;
};

// Each case expects the desktop's own subfolders, then home, then "/". With "Desktop" that is
// home/Desktop/Projects, home, "/". With no desktop folder home itself takes its place, so the
// list becomes home/Music, home, "/" and home is both the top item and a child.
TEST_F(DesktopRoot, ShowsTheDesktopThenHomeAndTheFileSystemRoot) {
    struct Case {
        const char* name;
        QString desktopDir;  // relative to home; empty: none made
        QString userDirsLine;
    };
    const Case cases[] = {
        {"default Desktop", "Desktop", ""},
        {"XDG desktop dir", "デスクトップ", "XDG_DESKTOP_DIR=\"$HOME/デスクトップ\""},
        {"no desktop: home", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the line left by the XDG case, so that the cases after it start without a
        // configured desktop.
        QFile::remove(root + "/config/user-dirs.dirs");
        if (!c.userDirsLine.isEmpty()) writeUserDirs(c.userDirsLine);
        const QString desktop = c.desktopDir.isEmpty() ? home : home + "/" + c.desktopDir;
        if (!c.desktopDir.isEmpty()) makeDirs(home, {c.desktopDir + "/Projects"});

        folder = make();
        folder->desktopButton()->click();
        EXPECT_EQ(folder->root(), FolderDialog::kDesktopRoot);
        ASSERT_EQ(folder->tree()->topLevelItemCount(), 1);
        EXPECT_TRUE(top()->isExpanded());
        EXPECT_EQ(folder->selectedPath(), desktop);

        QStringList paths;
        for (int i = 0; i < top()->childCount(); ++i) {
            // Selecting each child in turn reads its real path, which the label alone would not
            // give.
            folder->tree()->setCurrentItem(top()->child(i));
            paths << folder->selectedPath();
        }
        QStringList expected;
        if (c.desktopDir.isEmpty()) {
            expected << home + "/Music";
        } else {
            expected << desktop + "/Projects";
        }
        expected << home << "/";
        EXPECT_EQ(paths, expected);
        // A desktop folder left behind would turn up among home's subfolders in the last case,
        // which expects only Music there.
        if (!c.desktopDir.isEmpty()) QDir(desktop).removeRecursively();
    }
}

TEST_F(DesktopRoot, PressingDesktopAgainKeepsTheTree) {
    makeDirs(home, {"Desktop/Projects"});
    folder = make();
    folder->desktopButton()->click();
    QTreeWidgetItem* projects = childNamed(top(), "Projects");
    ASSERT_NE(projects, nullptr);
    folder->tree()->setCurrentItem(projects);
    // The second press asks for the root already shown, so the item pointer and the current item
    // must survive it.
    folder->desktopButton()->click();
    EXPECT_EQ(folder->tree()->currentItem(), projects);
}

// The ways out of the dialog.
TEST_F(FolderChooser, OkPassesTheSelectedPathAndCloses) {
    // Collecting into a vector also checks the count: the callback must run exactly once.
    std::vector<std::string> got;
    folder = make([&](const std::string& p) {
        got.push_back(p);
        return false;  // refused: closes all the same
    });
    folder->tree()->setCurrentItem(childNamed(top(), "gamma"));
    folder->open();
    folder->okButton()->click();
    EXPECT_EQ(got, std::vector<std::string>{(root + "/gamma").toStdString()});
    EXPECT_FALSE(folder->isVisible());
    EXPECT_EQ(folder->result(), QDialog::Accepted);
}

TEST_F(FolderChooser, OkClosesEvenWhenTheCallbackThrows) {
    folder = make([](const std::string&) -> bool { throw std::runtime_error("scan failed"); });
    folder->open();
    // Called directly rather than by a click, because Qt does not support exceptions thrown
    // through its signal and event handling. The exception must reach the caller, yet the dialog
    // is already closed with Accepted by then.
    EXPECT_THROW(folder->chooseSelected(), std::runtime_error);
    EXPECT_FALSE(folder->isVisible());
    EXPECT_EQ(folder->result(), QDialog::Accepted);
}

TEST_F(FolderChooser, EnterInTheTreeIsOk) {
    std::vector<std::string> got;
    folder = make([&](const std::string& p) {
        got.push_back(p);
        return true;
    });
    folder->tree()->setCurrentItem(childNamed(top(), "Delta"));
    // Queued before showModal(), which does not return until the dialog closes. The key is sent
    // from inside that call.
    const WhenModalShows enter([&](QWidget*) {
        folder->tree()->setFocus();
        QTest::keyClick(folder->tree(), Qt::Key_Return);
    });
    // Ends the modal call if Enter does nothing; fired() then tells this rescue from a real close.
    const testing::CloseModalsAfter safety(3000);
    EXPECT_EQ(folder->showModal(), QDialog::Accepted);
    EXPECT_FALSE(safety.fired());
    EXPECT_EQ(got, std::vector<std::string>{(root + "/Delta").toStdString()});
}

// Cancel and Esc both give Accepted, and only the close box gives Rejected. The result code
// therefore does not say whether a folder was chosen; only the callback does, and it must never
// run here.
TEST_F(FolderChooser, CancelEscAndCloseBoxLeaveEverythingAsItWas) {
    struct Case {
        const char* name;
        std::function<void(FolderDialog&)> leave;
        int result;
    };
    const Case cases[] = {
        {"キャンセル", [](FolderDialog& f) { f.cancelButton()->click(); }, QDialog::Accepted},
        {"Esc in the tree", [](FolderDialog& f) { QTest::keyClick(f.tree(), Qt::Key_Escape); },
         QDialog::Accepted},
        {"close box", [](FolderDialog& f) { f.close(); }, QDialog::Rejected},
    };
    int calls = 0;
    folder = make([&](const std::string&) {
        ++calls;
        return true;
    });
    QTreeWidgetItem* alpha = childNamed(top(), "alpha");
    alpha->setExpanded(true);
    QTreeWidgetItem* inner = childNamed(alpha, "inner");
    folder->tree()->setCurrentItem(inner);

    // All cases share one dialog, so each also checks that it can be shown again with its
    // selection and open folders intact.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WhenModalShows leave([&](QWidget*) { c.leave(*folder); });
        const testing::CloseModalsAfter safety(3000);
        EXPECT_EQ(folder->showModal(), c.result);
        EXPECT_FALSE(safety.fired());
        EXPECT_EQ(calls, 0);
        EXPECT_EQ(folder->root(), root);
        EXPECT_EQ(folder->tree()->currentItem(), inner);
        EXPECT_TRUE(alpha->isExpanded());
    }
}

TEST_F(FolderChooser, FirstShowingIsCentredLaterOnesKeepThePlace) {
    folder = make();
    folder->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(folder.get()));
    const QPoint screenCentre = QGuiApplication::primaryScreen()->geometry().center();
    // Allows 4 pixels in x and y together, as halving odd sizes rounds.
    EXPECT_LE((folder->frameGeometry().center() - screenCentre).manhattanLength(), 4);

    folder->move(30, 40);
    testing::settle();
    // Read back after settling instead of assuming (30, 40), since the window manager may place
    // the window differently.
    const QPoint moved = folder->pos();
    folder->cancelButton()->click();
    folder->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(folder.get()));
    // Centring again on the second open() would move the window away from the place read above.
    EXPECT_EQ(folder->pos(), moved);
    folder->reject();
}

}  // namespace
}  // namespace pokopon
