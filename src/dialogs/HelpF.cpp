#include "dialogs/HelpF.h"

#include <QPlainTextEdit>
#include <QPushButton>

#include "dialogs/DialogLook.h"

namespace pokopon {

THelpF::THelpF(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("HelpF"));
    // Closing only hides the window (it is never deleted on close). The close is accepted:
    // refusing it would also refuse the application's quit.
    setWindowTitle(QStringLiteral("ヘルプ"));
    setFont(dialogFont(12));

    paintYellow(this);

    button1_ = new QPushButton(QStringLiteral("おわる"), this);
    button1_->setObjectName(QStringLiteral("Button1"));
    button1_->setGeometry(152, 373, 81, 41);
    button1_->setFont(dialogFont(16, true));
    // Outside a dialog this only makes the focused button answer Enter, which is all that is
    // wanted: Enter in the text box does nothing.
    button1_->setDefault(true);
    connect(button1_, &QPushButton::clicked, this, &QWidget::hide);

    memo1_ = new QPlainTextEdit(this);
    memo1_->setObjectName(QStringLiteral("Memo1"));
    memo1_->setGeometry(14, 7, 385, 361);
    memo1_->setFont(dialogFont(15));
    memo1_->setReadOnly(true);
    memo1_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    memo1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo1_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo1_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    keepSystemColours(memo1_);

    setTabOrder(button1_, memo1_);
    button1_->setFocus();

    resize(410, 417);
    move(494, 154);
}

void THelpF::setHelpText(const QString& text) {
    memo1_->setPlainText(text);
}

void THelpF::showAndRaise() {
    if (!isVisible()) show();
    raise();
    activateWindow();
}

}  // namespace pokopon
