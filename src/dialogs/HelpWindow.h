#pragma once

#include <QString>
#include <QWidget>

class QPlainTextEdit;
class QPushButton;

namespace pokopon {

// The help window: a modeless window with the help text. It lives for the whole run;
// closing it only hides it, so the scroll position and selection stay for the next showing.
class HelpWindow : public QWidget {
    Q_OBJECT
  public:
    // With the main window as parent the help window goes when the program ends; without
    // one, a visible help window keeps the application from quitting on its own.
    explicit HelpWindow(QWidget* parent = nullptr);

    void setHelpText(const QString& text);
    void showAndRaise();

    QPushButton* closeButton() const { return closeButton_; }
    QPlainTextEdit* helpText() const { return helpText_; }

  private:
    QPushButton* closeButton_;
    QPlainTextEdit* helpText_;
};

}  // namespace pokopon
