#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <string>

class QLineEdit;
class QPushButton;

namespace pokopon {

// The name dialog. It lives for the whole run; what was typed and not saved stays in the
// box when the dialog is closed with the close box.
class NameDialog : public QDialog {
    Q_OBJECT
  public:
    // Saves the text as the user's name; false when it could not (the error is already
    // reported), and the dialog then stays open.
    using SaveCallback = std::function<bool(const std::string& text)>;
    // The user's name as it stands, for "キャンセル".
    using NameGetter = std::function<std::string()>;

    NameDialog(SaveCallback save, NameGetter currentName, QWidget* parent = nullptr);

    void setName(const std::string& text);
    int showModal();

    void saveName();  // OK
    void cancel();    // キャンセル

    QLineEdit* nameEdit() const { return nameEdit_; }
    QPushButton* okButton() const { return okButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }

    static constexpr int kOuterWidth = 334;
    static constexpr int kOuterHeight = 89;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

  private:
    void fitOuterSize();

    SaveCallback save_;
    NameGetter currentName_;
    bool fitted_ = false;
    QLineEdit* nameEdit_;
    QPushButton* okButton_;
    QPushButton* cancelButton_;
};

}  // namespace pokopon
