#pragma once

#include <string>

#include "core/MessageBoxes.h"

namespace pokopon {

class EndRequest;

// The message boxes as MessageBoxW shows them: task-modal, with no owner so that the system
// centres them on the screen. While an end is pending a box is not shown at all; an end
// requested while one is open closes it (WM_QUIT ends the box's own loop).
class WinMessageBoxes : public MessageBoxes {
  public:
    WinMessageBoxes(EndRequest& end, std::string appTitle);

    void errorBox(const std::string& text) override;
    void plainBox(const std::string& text) override;
    void uncaughtErrorBox(const std::string& text) override;

  private:
    void showBox(unsigned icon, const std::string& caption, const std::string& text);

    EndRequest& end_;
    const std::string title_;
};

}  // namespace pokopon
