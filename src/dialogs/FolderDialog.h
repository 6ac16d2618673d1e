#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <string>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace pokopon {

// The folder chooser. A tree of folders that reads each folder only when it is first
// opened and never watches the disk, so a large or slow folder costs nothing until asked
// for. The dialog lives for the whole run: root, opened folders and selection stay.
class FolderDialog : public QDialog {
    Q_OBJECT
  public:
    // Called by "ＯＫ" with the selected folder's path (empty when none is selected). The
    // chooser closes whatever the callback makes of it.
    using OkCallback = std::function<void(const std::string& path)>;

    // The root value that stands for the desktop (see setRoot).
    static const QString kDesktopRoot;

    FolderDialog(const QString& initialRoot, OkCallback ok, QWidget* parent = nullptr);

    // Rebuilds the tree with `root` as its single top node, opened one level and selected.
    // Setting the current value again (any letter case) changes nothing. kDesktopRoot gives
    // the desktop folder with the home folder and "/" after its own subfolders.
    void setRoot(const QString& root);
    const QString& root() const { return root_; }

    // Full path of the selected folder, no trailing slash but for "/"; empty when none.
    QString selectedPath() const;

    int showModal();

    void showDesktop();     // デスクトップ
    void chooseSelected();  // ＯＫ
    void cancel();          // キャンセル

    QTreeWidget* tree() const { return tree_; }
    QPushButton* desktopButton() const { return desktopButton_; }
    QPushButton* okButton() const { return okButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    QTreeWidgetItem* makeFolderItem(const QString& path, bool forceUnread = false);
    void listSubfolders(QTreeWidgetItem* item);

    OkCallback ok_;
    QString root_;
    bool placed_ = false;
    QTreeWidget* tree_;
    QPushButton* desktopButton_;
    QPushButton* okButton_;
    QPushButton* cancelButton_;
};

}  // namespace pokopon
