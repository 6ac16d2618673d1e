#include "dialogs/HelpWindow.h"

#include <QPlainTextEdit>
#include <QPushButton>

#include "look/Look.h"

namespace pokopon {

HelpWindow::HelpWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("helpWindow"));
    // Closing only hides the window (it is never deleted on close). The close is accepted:
    // refusing it would also refuse the application's quit.
    setWindowTitle(QStringLiteral("ヘルプ"));
    setFont(windowFont(12));

    paintYellow(this);

    closeButton_ = new QPushButton(QStringLiteral("おわる"), this);
    closeButton_->setObjectName(QStringLiteral("closeButton"));
    closeButton_->setGeometry(152, 373, 81, 41);
    closeButton_->setFont(windowFont(16, true));
    // Outside a dialog this only makes the focused button answer Enter, which is all that is
    // wanted: Enter in the text box does nothing.
    closeButton_->setDefault(true);
    connect(closeButton_, &QPushButton::clicked, this, &QWidget::hide);

    helpText_ = new QPlainTextEdit(this);
    helpText_->setObjectName(QStringLiteral("helpText"));
    helpText_->setGeometry(14, 7, 385, 361);
    helpText_->setFont(windowFont(15));
    helpText_->setReadOnly(true);
    helpText_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    helpText_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    helpText_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    helpText_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    keepSystemColours(helpText_);

    setTabOrder(closeButton_, helpText_);
    closeButton_->setFocus();

    resize(410, 417);
    move(494, 154);
}

void HelpWindow::setHelpText(const QString& text) {
    helpText_->setPlainText(text);
}

void HelpWindow::showAndRaise() {
    if (!isVisible()) show();
    raise();
    activateWindow();
}

}  // namespace pokopon
