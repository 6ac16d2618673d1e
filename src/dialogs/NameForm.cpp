#include "dialogs/NameForm.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <algorithm>

#include "dialogs/DialogLook.h"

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

TName_form::TName_form(SaveCallback save, NameGetter currentName, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      save_(std::move(save)),
      currentName_(std::move(currentName)) {
    setObjectName(QStringLiteral("Name_form"));
    setWindowTitle(QStringLiteral("名前の設定"));
    setFont(dialogFont(12));

    name_edit_ = new QLineEdit(this);
    name_edit_->setObjectName(QStringLiteral("name_edit"));
    name_edit_->setGeometry(8, 16, 169, 27);
    name_edit_->setFont(dialogFont(19));

    button1_ = new QPushButton(QStringLiteral("OK"), this);
    button1_->setObjectName(QStringLiteral("Button1"));
    button1_->setGeometry(192, 8, 57, 41);
    button1_->setDefault(true);
    connect(button1_, &QPushButton::clicked, this, &TName_form::Button1Click);

    button2_ = new QPushButton(QStringLiteral("キャンセル"), this);
    button2_->setObjectName(QStringLiteral("Button2"));
    button2_->setGeometry(264, 8, 57, 41);
    connect(button2_, &QPushButton::clicked, this, &TName_form::Button2Click);

    setTabOrder(name_edit_, button1_);
    setTabOrder(button1_, button2_);
    name_edit_->setFocus();

    resize(kGuessClientWidth, kGuessClientHeight);
    move(192, 107);
}

void TName_form::setName(const std::string& text) {
    name_edit_->setText(QString::fromStdString(text));
}

int TName_form::showModal() {
    return exec();
}

void TName_form::Button1Click() {
    if (!save_(name_edit_->text().toStdString())) return;
    accept();
}

void TName_form::Button2Click() {
    name_edit_->setText(QString::fromStdString(currentName_()));
    accept();
}

void TName_form::keyPressEvent(QKeyEvent* event) {
    // "キャンセル" is an ordinary button here: Esc must not close the dialog.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TName_form::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!fitted_) {
        // The frame is known only once the window manager has framed the window.
        QTimer::singleShot(0, this, &TName_form::fitOuterSize);
    }
}

void TName_form::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    // Framing a window moves it: the first chance to read the frame on some window managers.
    if (!fitted_ && isVisible()) fitOuterSize();
}

void TName_form::fitOuterSize() {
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
