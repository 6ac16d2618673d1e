#pragma once

#include <string>

#include "winui/TopWindow.h"

namespace pokopon {

// The help window: a modeless window with the help text. It lives for the whole run;
// closing it only hides it, so the scroll position and selection stay for the next showing.
class HelpWindow : public TopWindow {
  public:
    explicit HelpWindow(HINSTANCE instance);

    void setHelpText(const std::string& text);
    void showAndRaise();

  protected:
    LRESULT onMessage(UINT message, WPARAM w, LPARAM l) override;

  private:
    HWND text_ = nullptr;
};

}  // namespace pokopon
