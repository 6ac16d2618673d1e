#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "core/TrackPanelView.h"
#include "winui/FolderDialog.h"
#include "winui/HelpWindow.h"
#include "winui/NameDialog.h"

namespace pokopon {

class MainWindow;
class MessageLoop;

// The side windows the menu opens: the folder chooser and the name dialog modal over the
// main window, the help window beside it.
class SideWindowSet : public SideWindows {
  public:
    SideWindowSet(HINSTANCE instance, MainWindow& main, MessageLoop& loop,
                  const std::string& folderTreeRoot, const std::string& helpText,
                  FolderDialog::OkCallback folderOk, NameDialog::SaveCallback saveName,
                  NameDialog::NameGetter currentName);

    void showFolderChooserModal() override;
    void showNameDialogModal() override;
    void showHelp() override;

  private:
    MainWindow& main_;
    MessageLoop& loop_;
    FolderDialog folder_;
    NameDialog name_;
    HelpWindow help_;
};

}  // namespace pokopon
