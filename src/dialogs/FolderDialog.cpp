/*
 * Shows a modal folder chooser and hands the picked path to a callback. Items are made with a
 * dummy child when their folder has something to open, and the first expansion of an item makes
 * listSubfolders replace that dummy with the folder's real children. setRoot starts this chain by
 * creating and expanding the top item, both from the constructor and from the desktop button. The
 * path travels as item data from makeFolderItem to selectedPath, apart from the visible label, and
 * chooseSelected passes it on before the dialog closes.
 */
#include "dialogs/FolderDialog.h"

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
#include "dialogs/ScreenPlacement.h"
#include "look/Look.h"

namespace pokopon {

namespace {

constexpr int kPathRole = Qt::UserRole;
// Set on the stand-in child of a folder not read yet; it only makes the expand arrow show.
constexpr int kUnreadRole = Qt::UserRole + 1;

constexpr QDir::Filters kFolderFilter = QDir::Dirs | QDir::NoDotAndDotDot;

QString normalPath(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Stops at the first match instead of listing the folder. One that cannot be read yields nothing,
// so it gets no arrow.
bool hasSubfolder(const QString& path) {
    return QDirIterator(path, kFolderFilter).hasNext();
}

// Falls back to the home folder when the system names no desktop location or the named one is not
// an existing folder.
QString desktopFolder() {
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (!desktop.isEmpty() && QFileInfo(desktop).isDir()) return normalPath(desktop);
    return normalPath(QDir::homePath());
}

// Shown composed, so that a name copied from a Mac does not show its voicing marks apart; the
// path kept beside the label stays the file system's own, which is what opens the folder.
QString labelFor(const QString& path) {
    // The name is empty for "/", so the whole path becomes the label; "/home/b" is shown as "b".
    const QString name = QFileInfo(path).fileName();
    return QString::fromStdString(toNfc((name.isEmpty() ? path : name).toStdString()));
}

}  // namespace

const QString FolderDialog::kDesktopRoot = QStringLiteral("rfDesktop");

FolderDialog::FolderDialog(const QString& initialRoot, OkCallback ok, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ok_(std::move(ok)) {
    setObjectName(QStringLiteral("folderDialog"));
    setWindowTitle(QStringLiteral("フォルダの選択"));
    setFont(windowFont(12));
    paintYellow(this);
    setFixedSize(298, 341);

    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("folderTree"));
    tree_->setGeometry(17, 12, 265, 265);
    tree_->setHeaderHidden(true);
    tree_->setColumnCount(1);
    tree_->setRootIsDecorated(false);
    tree_->setIndentation(19);
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    keepSystemColours(tree_);
    connect(tree_, &QTreeWidget::itemExpanded, this, &FolderDialog::listSubfolders);

    desktopButton_ = new QPushButton(QStringLiteral("デスクトップ"), this);
    desktopButton_->setObjectName(QStringLiteral("desktopButton"));
    desktopButton_->setGeometry(13, 288, 73, 49);
    desktopButton_->setFont(windowFont(12, true));
    connect(desktopButton_, &QPushButton::clicked, this, &FolderDialog::showDesktop);

    okButton_ = new QPushButton(QStringLiteral("ＯＫ"), this);
    okButton_->setObjectName(QStringLiteral("okButton"));
    okButton_->setGeometry(113, 288, 73, 49);
    okButton_->setFont(windowFont(16, true));
    okButton_->setDefault(true);
    connect(okButton_, &QPushButton::clicked, this, &FolderDialog::chooseSelected);

    cancelButton_ = new QPushButton(QStringLiteral("キャンセル"), this);
    cancelButton_->setObjectName(QStringLiteral("cancelButton"));
    cancelButton_->setGeometry(210, 288, 73, 49);
    connect(cancelButton_, &QPushButton::clicked, this, &FolderDialog::cancel);

    setTabOrder(tree_, desktopButton_);
    setTabOrder(desktopButton_, okButton_);
    setTabOrder(okButton_, cancelButton_);
    tree_->setFocus();

    setRoot(initialRoot);
}

void FolderDialog::setRoot(const QString& root) {
    if (!root_.isNull() && root.compare(root_, Qt::CaseInsensitive) == 0) return;
    root_ = root;

    const bool desktop = root == kDesktopRoot;
    tree_->clear();
    // The desktop is always openable: home and "/" come with its listing.
    QTreeWidgetItem* top = makeFolderItem(desktop ? desktopFolder() : normalPath(root), desktop);
    tree_->addTopLevelItem(top);
    // The item must already be in the tree for this to work. It emits itemExpanded, so the first
    // level is listed before setRoot returns.
    top->setExpanded(true);
    tree_->setCurrentItem(top);
}

QString FolderDialog::selectedPath() const {
    const QList<QTreeWidgetItem*> selected = tree_->selectedItems();
    if (selected.isEmpty()) return QString();
    // SingleSelection allows one item at most, and the dummy child has no flags, so it cannot be
    // the one picked.
    return selected.first()->data(0, kPathRole).toString();
}

// The result is Accepted for both "ＯＫ" and "キャンセル", so it does not tell whether a folder was
// chosen; only the callback does.
int FolderDialog::showModal() {
    return exec();
}

void FolderDialog::showDesktop() {
    setRoot(kDesktopRoot);
}

void FolderDialog::chooseSelected() {
    // The callback may fail after its own error report; the chooser closes all the same.
    const auto close = qScopeGuard([this] { accept(); });
    ok_(selectedPath().toStdString());
}

void FolderDialog::cancel() {
    accept();
}

void FolderDialog::keyPressEvent(QKeyEvent* event) {
    // Esc is "キャンセル", which closes with accept; only the close box rejects.
    if (event->matches(QKeySequence::Cancel)) {
        // The base class would answer Esc with reject(), so the key is sent through the button and
        // never reaches it.
        cancelButton_->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void FolderDialog::showEvent(QShowEvent* event) {
    // Centres on the first showing only; later ones keep the position the user left.
    if (!placed_) {
        placed_ = true;
        centreOnScreen(this);
    }
    QDialog::showEvent(event);
}

QTreeWidgetItem* FolderDialog::makeFolderItem(const QString& path, bool forceUnread) {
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

void FolderDialog::listSubfolders(QTreeWidgetItem* item) {
    const bool unread = item->childCount() == 1 && item->child(0)->data(0, kUnreadRole).toBool();
    if (!unread) return;
    delete item->takeChild(0);
    // Only the top item has no parent, so a desktop folder met deeper in the tree gets no extra
    // entries.
    const bool desktopTop = root_ == kDesktopRoot && item->parent() == nullptr;

    const QString path = item->data(0, kPathRole).toString();
    const QFileInfoList entries =
        QDir(path).entryInfoList(kFolderFilter, QDir::Name | QDir::IgnoreCase);
    QList<QTreeWidgetItem*> children;
    for (const QFileInfo& entry : entries) {
        // filePath adds a slash only where one is missing: "usr" under "/" gives "/usr".
        children.append(makeFolderItem(QDir(path).filePath(entry.fileName())));
    }
    if (desktopTop) {
        children.append(makeFolderItem(normalPath(QDir::homePath())));
        children.append(makeFolderItem(QStringLiteral("/")));
    }
    // Hands ownership of the children to the item, after the loop, in one insertion rather than
    // one per child.
    item->addChildren(children);
}

}  // namespace pokopon
