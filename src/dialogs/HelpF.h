#pragma once

#include <QString>
#include <QWidget>

class QPlainTextEdit;
class QPushButton;

namespace pokopon {

// The help window: a modeless window with the help text. It lives for the whole run;
// closing it only hides it, so the scroll position and selection stay for the next showing.
class THelpF : public QWidget {
    Q_OBJECT
  public:
    // With the main window as parent the help window goes when the program ends; without
    // one, a visible help window keeps the application from quitting on its own.
    explicit THelpF(QWidget* parent = nullptr);

    void setHelpText(const QString& text);
    void showAndRaise();

    QPushButton* button1() const { return button1_; }
    QPlainTextEdit* memo1() const { return memo1_; }

  private:
    QPushButton* button1_;
    QPlainTextEdit* memo1_;
};

}  // namespace pokopon
