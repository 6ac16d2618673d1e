/*
 * Lets the user pick one folder from a tree that is read from disk a level at a time. The
 * constructor builds the widgets and ends in setRoot, which makes the top item and expands it; the
 * expansion signal leads to listSubfolders, which swaps the placeholder child for real items made
 * by makeFolderItem. Each real item carries its full path as data, and selectedPath reads that
 * back for the callback stored in ok_. root_ ties these together: it stops needless rebuilds and
 * tells listSubfolders when to add the home folder and "/".
 */
#include "dialogs/Folder.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QStyle>
#include <QTreeWidget>

#include "core/ComposedText.h"
#include "dialogs/DialogLook.h"
#include "dialogs/ScreenPlacement.h"

namespace pokopon {

namespace {

constexpr int kPathRole = Qt::UserRole;
// Set on the stand-in child of a folder not read yet; it only makes the expand arrow show.
constexpr int kUnreadRole = Qt::UserRole + 1;

// Without NoDotAndDotDot a folder would list itself and its parent, and hasSubfolder would be true
// even for an empty one. Hidden folders are left out, since QDir::Hidden is not set.
constexpr QDir::Filters kFolderFilter = QDir::Dirs | QDir::NoDotAndDotDot;

// Makes the path absolute, then tidies it as text: "/home/a/../b/" becomes "/home/b". Dropping the
// end slash matters to labelFor, because QFileInfo finds no file name after one.
QString normalPath(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool hasSubfolder(const QString& path) {
    return QDirIterator(path, kFolderFilter).hasNext();
}

QString desktopFolder() {
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (!desktop.isEmpty() && QFileInfo(desktop).isDir()) return normalPath(desktop);
    return normalPath(QDir::homePath());
}

// Shown composed, so that a name copied from a Mac does not show its voicing marks apart; the
// path kept beside the label stays the file system's own, which is what opens the folder.
QString labelFor(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    return QString::fromStdString(toNfc((name.isEmpty() ? path : name).toStdString()));
}

}  // namespace

const QString TFolder::kDesktopRoot = QStringLiteral("rfDesktop");

TFolder::TFolder(const QString& initialRoot, OkCallback ok, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ok_(std::move(ok)) {
    setObjectName(QStringLiteral("Folder"));
    setWindowTitle(QStringLiteral("フォルダの選択"));
    setFont(dialogFont(12));
    paintYellow(this);
    setFixedSize(298, 341);

    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("ShellTreeView1"));
    tree_->setGeometry(17, 12, 265, 265);
    tree_->setHeaderHidden(true);
    tree_->setColumnCount(1);
    tree_->setRootIsDecorated(false);
    tree_->setIndentation(19);
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    keepSystemColours(tree_);
    // Connected before setRoot runs below, because the first expansion happens there and would
    // otherwise leave the placeholder showing.
    connect(tree_, &QTreeWidget::itemExpanded, this, &TFolder::listSubfolders);

    button1_ = new QPushButton(QStringLiteral("デスクトップ"), this);
    button1_->setObjectName(QStringLiteral("Button1"));
    button1_->setGeometry(13, 288, 73, 49);
    button1_->setFont(dialogFont(12, true));
    connect(button1_, &QPushButton::clicked, this, &TFolder::Button1Click);

    button2_ = new QPushButton(QStringLiteral("ＯＫ"), this);
    button2_->setObjectName(QStringLiteral("Button2"));
    button2_->setGeometry(113, 288, 73, 49);
    button2_->setFont(dialogFont(16, true));
    button2_->setDefault(true);
    connect(button2_, &QPushButton::clicked, this, &TFolder::Button2Click);

    button3_ = new QPushButton(QStringLiteral("キャンセル"), this);
    button3_->setObjectName(QStringLiteral("Button3"));
    button3_->setGeometry(210, 288, 73, 49);
    connect(button3_, &QPushButton::clicked, this, &TFolder::Button3Click);

    setTabOrder(tree_, button1_);
    setTabOrder(button1_, button2_);
    setTabOrder(button2_, button3_);
    tree_->setFocus();

    setRoot(initialRoot);
}

void TFolder::setRoot(const QString& root) {
    // The null check lets the constructor's call through even for an empty root, which would
    // compare equal to the unset root_.
    if (!root_.isNull() && root.compare(root_, Qt::CaseInsensitive) == 0) return;
    // Stored before the item is expanded, as listSubfolders reads root_ during that expansion.
    root_ = root;

    const bool desktop = root == kDesktopRoot;
    tree_->clear();
    // The desktop is always openable: home and "/" come with its listing.
    QTreeWidgetItem* top = makeFolderItem(desktop ? desktopFolder() : normalPath(root), desktop);
    tree_->addTopLevelItem(top);
    top->setExpanded(true);
    tree_->setCurrentItem(top);
}

QString TFolder::selectedPath() const {
    const QList<QTreeWidgetItem*> selected = tree_->selectedItems();
    if (selected.isEmpty()) return QString();
    return selected.first()->data(0, kPathRole).toString();
}

int TFolder::showModal() {
    return exec();
}

void TFolder::Button1Click() {
    setRoot(kDesktopRoot);
}

void TFolder::Button2Click() {
    // The callback may fail after its own error report; the chooser closes all the same.
    const auto close = qScopeGuard([this] { accept(); });
    // Runs while the dialog is still open; the guard's accept() follows on return and also if an
    // exception leaves here.
    ok_(selectedPath().toStdString());
}

void TFolder::Button3Click() {
    accept();
}

void TFolder::keyPressEvent(QKeyEvent* event) {
    // Esc is "キャンセル", which closes with accept; only the close box rejects.
    if (event->matches(QKeySequence::Cancel)) {
        button3_->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFolder::showEvent(QShowEvent* event) {
    if (!placed_) {
        placed_ = true;
        centreOnScreen(this);
    }
    QDialog::showEvent(event);
}

// Returns an item without a parent, which the caller must put in the tree. forceUnread gives it
// the placeholder without looking at the disk, so even an empty desktop folder can be opened.
QTreeWidgetItem* TFolder::makeFolderItem(const QString& path, bool forceUnread) {
    auto* item = new QTreeWidgetItem(QStringList(labelFor(path)));
    item->setData(0, kPathRole, path);
    item->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
    if (forceUnread || hasSubfolder(path)) {
        auto* unread = new QTreeWidgetItem(item);
        unread->setData(0, kUnreadRole, true);
        unread->setFlags(Qt::NoItemFlags);
    }
    return item;
}

void TFolder::listSubfolders(QTreeWidgetItem* item) {
    const bool unread = item->childCount() == 1 && item->child(0)->data(0, kUnreadRole).toBool();
    if (!unread) return;
    // takeChild only detaches the placeholder, so it has to be deleted here. Once it is gone,
    // later expansions return above and keep the list as first read.
    delete item->takeChild(0);
    const bool desktopTop = root_ == kDesktopRoot && item->parent() == nullptr;

    const QString path = item->data(0, kPathRole).toString();
    const QFileInfoList entries =
        QDir(path).entryInfoList(kFolderFilter, QDir::Name | QDir::IgnoreCase);
    QList<QTreeWidgetItem*> children;
    for (const QFileInfo& entry : entries) {
        // makeFolderItem looks one level further down for each child, to decide on its arrow.
        children.append(makeFolderItem(QDir(path).filePath(entry.fileName())));
    }
    if (desktopTop) {
        children.append(makeFolderItem(normalPath(QDir::homePath())));
        children.append(makeFolderItem(QStringLiteral("/")));
    }
    item->addChildren(children);
}

}  // namespace pokopon
