#pragma once

#include <functional>
#include <string>

#include "winui/TopWindow.h"

namespace pokopon {

class MessageLoop;

// The name dialog: an edit control, so the input method types Japanese. It lives for the
// whole run; what was typed and not saved stays in the box when the dialog is closed with
// the close box. Esc does nothing: "キャンセル" is an ordinary button.
class NameDialog : public TopWindow {
  public:
    // Saves the text as the user's name; false when it could not (the error is already
    // reported), and the dialog then stays open.
    using SaveCallback = std::function<bool(const std::string& text)>;
    // The user's name as it stands, for "キャンセル".
    using NameGetter = std::function<std::string()>;

    NameDialog(HINSTANCE instance, SaveCallback save, NameGetter currentName);

    void setName(const std::string& text);
    void showModal(HWND owner, MessageLoop& loop);

  protected:
    LRESULT onMessage(UINT message, WPARAM w, LPARAM l) override;

  private:
    std::string typedName() const;

    SaveCallback save_;
    NameGetter currentName_;
    HWND edit_ = nullptr;
    bool closed_ = true;
};

}  // namespace pokopon
