#include "dialogs/NameDialog.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <algorithm>

#include "look/Look.h"

namespace pokopon {

namespace {
// The client size the outer size gives with a common sizeable frame (4 px borders and a
// 19 px caption), used until the window manager tells the real frame.
constexpr int kGuessClientWidth = 326;
constexpr int kGuessClientHeight = 62;
// Below this the buttons would be cut off.
constexpr int kMinClientWidth = 321 + 4;
constexpr int kMinClientHeight = 49 + 4;
}  // namespace

NameDialog::NameDialog(SaveCallback save, NameGetter currentName, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      save_(std::move(save)),
      currentName_(std::move(currentName)) {
    setObjectName(QStringLiteral("nameDialog"));
    setWindowTitle(QStringLiteral("名前の設定"));
    setFont(windowFont(12));

    nameEdit_ = new QLineEdit(this);
    nameEdit_->setObjectName(QStringLiteral("nameEdit"));
    nameEdit_->setGeometry(8, 16, 169, 27);
    nameEdit_->setFont(windowFont(19));

    okButton_ = new QPushButton(QStringLiteral("OK"), this);
    okButton_->setObjectName(QStringLiteral("okButton"));
    okButton_->setGeometry(192, 8, 57, 41);
    okButton_->setDefault(true);
    connect(okButton_, &QPushButton::clicked, this, &NameDialog::saveName);

    cancelButton_ = new QPushButton(QStringLiteral("キャンセル"), this);
    cancelButton_->setObjectName(QStringLiteral("cancelButton"));
    cancelButton_->setGeometry(264, 8, 57, 41);
    connect(cancelButton_, &QPushButton::clicked, this, &NameDialog::cancel);

    setTabOrder(nameEdit_, okButton_);
    setTabOrder(okButton_, cancelButton_);
    nameEdit_->setFocus();

    resize(kGuessClientWidth, kGuessClientHeight);
    move(192, 107);
}

void NameDialog::setName(const std::string& text) {
    nameEdit_->setText(QString::fromStdString(text));
}

int NameDialog::showModal() {
    return exec();
}

void NameDialog::saveName() {
    if (!save_(nameEdit_->text().toStdString())) return;
    accept();
}

void NameDialog::cancel() {
    nameEdit_->setText(QString::fromStdString(currentName_()));
    accept();
}

void NameDialog::keyPressEvent(QKeyEvent* event) {
    // "キャンセル" is an ordinary button here: Esc must not close the dialog.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void NameDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!fitted_) {
        // The frame is known only once the window manager has framed the window.
        QTimer::singleShot(0, this, &NameDialog::fitOuterSize);
    }
}

void NameDialog::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    // Framing a window moves it: the first chance to read the frame on some window managers.
    if (!fitted_ && isVisible()) fitOuterSize();
}

void NameDialog::fitOuterSize() {
    const QWindow* window = windowHandle();
    if (fitted_ || !window || !isVisible()) return;
    const QMargins frame = window->frameMargins();
    if (frame.isNull()) return;
    fitted_ = true;
    const int width = kOuterWidth - frame.left() - frame.right();
    const int height = kOuterHeight - frame.top() - frame.bottom();
    resize(std::max(width, kMinClientWidth), std::max(height, kMinClientHeight));
}

}  // namespace pokopon
