#pragma once

#include <string>

namespace pokopon {

// The program's modal message boxes. Each call waits until the user has closed the box.
// While an end of the program is pending, a box closes at once as if cancelled.
// Line breaks in a text ("\r\n", "\r" or "\n") are shown as line breaks.
class MessageBoxes {
  public:
    virtual ~MessageBoxes() = default;
    // Critical icon, title "エラー", one "OK" button, centred on the screen.
    virtual void errorBox(const std::string& text) = 0;
    // No icon, one OK button, the application's title as caption.
    virtual void plainBox(const std::string& text) = 0;
    // An error that no handler caught: critical icon, the application's title, the text.
    virtual void uncaughtErrorBox(const std::string& text) = 0;
};

}  // namespace pokopon
