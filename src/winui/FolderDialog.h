#pragma once

#include <functional>
#include <string>
#include <vector>

#include <windows.h>

// Needs the types of windows.h.
#include <commctrl.h>

#include "winui/TopWindow.h"

namespace pokopon {

class MessageLoop;

// The folder chooser: a tree of folders that reads each folder only when it is first opened
// and never watches the disk. It lives for the whole run: root, opened folders and selection
// stay. "デスクトップ" roots the tree at the desktop, with the home folder and the drives
// after its own subfolders.
class FolderDialog : public TopWindow {
  public:
    // Called by "ＯＫ" with the selected folder's path (empty when none is selected). The
    // chooser closes whatever the callback makes of it.
    using OkCallback = std::function<void(const std::string& path)>;

    FolderDialog(HINSTANCE instance, const std::string& initialRoot, OkCallback ok);

    void showModal(HWND owner, MessageLoop& loop);

  protected:
    LRESULT onMessage(UINT message, WPARAM w, LPARAM l) override;

  private:
    void setRoot(const std::wstring& root, bool desktop);
    HTREEITEM addFolder(HTREEITEM parent, const std::wstring& path, bool forceUnread = false);
    void listSubfolders(HTREEITEM item);
    std::wstring selectedPath() const;
    void close() { closed_ = true; }

    OkCallback ok_;
    HWND tree_ = nullptr;
    std::vector<std::wstring> paths_;  // an item's lParam indexes it; -1 is "not yet read"
    std::wstring root_;
    bool placed_ = false;
    bool closed_ = true;
    bool desktopRoot_ = false;
};

}  // namespace pokopon
