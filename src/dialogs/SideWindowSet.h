#pragma once

#include "core/TrackPanelView.h"

class QWidget;

namespace pokopon {

class FolderDialog;
class NameDialog;
class HelpWindow;

// The three side windows as the menu's handlers open them.
class SideWindowSet : public SideWindows {
  public:
    // The main window gets the keyboard back when a modal window closes.
    SideWindowSet(FolderDialog& folder, NameDialog& name, HelpWindow& help, QWidget& mainWindow)
        : folder_(folder), name_(name), help_(help), main_(mainWindow) {}
    void showFolderChooserModal() override;
    void showNameDialogModal() override;
    void showHelp() override;

  private:
    FolderDialog& folder_;
    NameDialog& name_;
    HelpWindow& help_;
    QWidget& main_;
};

}  // namespace pokopon
