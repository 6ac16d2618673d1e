#pragma once

#include <QMessageBox>
#include <QString>
#include <string>

#include "core/EndRequest.h"
#include "core/MessageBoxes.h"

namespace pokopon {

// The message boxes as modal QMessageBoxes with a single "OK" button.
class QtMessageBoxes : public MessageBoxes {
  public:
    QtMessageBoxes(EndRequest& end, std::string appTitle);

    void errorBox(const std::string& text) override;
    void plainBox(const std::string& text) override;
    void uncaughtErrorBox(const std::string& text) override;

    // "\r\n", "\r" and "\n" all become "\n", which QMessageBox shows as a line break.
    static QString displayText(const std::string& text);

  private:
    void showBox(QMessageBox::Icon icon, const QString& caption, const std::string& text);

    EndRequest& end_;
    QString title_;
};

}  // namespace pokopon
