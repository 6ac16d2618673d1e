#include "dialogs/QtMessageBoxes.h"

#include <QPushButton>
#include <QTimer>
#include <utility>

#include "dialogs/ScreenPlacement.h"

namespace pokopon {

namespace {
// How often an open box looks whether the program is ending. An end requested while the
// box waits must not leave the user stuck in front of it.
constexpr int kEndPollMs = 50;

// QMessageBox settles its size only while it shows, after QDialog has placed it: centre it
// again once the size is known.
class CentredMessageBox : public QMessageBox {
  public:
    using QMessageBox::QMessageBox;

  protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        centreOnScreen(this);
    }
};

}  // namespace

QtMessageBoxes::QtMessageBoxes(EndRequest& end, std::string appTitle)
    : end_(end), title_(QString::fromStdString(appTitle)) {}

void QtMessageBoxes::errorBox(const std::string& text) {
    showBox(QMessageBox::Critical, QStringLiteral("エラー"), text);
}

void QtMessageBoxes::plainBox(const std::string& text) {
    showBox(QMessageBox::NoIcon, title_, text);
}

void QtMessageBoxes::uncaughtErrorBox(const std::string& text) {
    showBox(QMessageBox::Critical, title_, text);
}

QString QtMessageBoxes::displayText(const std::string& text) {
    QString shown = QString::fromStdString(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

void QtMessageBoxes::showBox(QMessageBox::Icon icon, const QString& caption,
                             const std::string& text) {
    if (end_.endRequested()) return;

    CentredMessageBox box(icon, caption, displayText(text), QMessageBox::NoButton);
    // Texts come from file names and error messages: never guess them to be HTML.
    box.setTextFormat(Qt::PlainText);
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.setWindowModality(Qt::ApplicationModal);

    QTimer endWatch;
    endWatch.setInterval(kEndPollMs);
    QObject::connect(&endWatch, &QTimer::timeout, &box, [this, &box] {
        if (end_.endRequested()) box.done(QMessageBox::Cancel);
    });
    endWatch.start();
    box.exec();
}

}  // namespace pokopon
