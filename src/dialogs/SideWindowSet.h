#pragma once

#include "core/TrackPanelView.h"

class QWidget;

namespace pokopon {

class TFolder;
class TName_form;
class THelpF;

// The three side windows as the menu's handlers open them.
class SideWindowSet : public SideWindows {
  public:
    // The main window gets the keyboard back when a modal window closes.
    SideWindowSet(TFolder& folder, TName_form& name, THelpF& help, QWidget& mainWindow)
        : folder_(folder), name_(name), help_(help), main_(mainWindow) {}
    void showFolderChooserModal() override;
    void showNameDialogModal() override;
    void showHelp() override;

  private:
    TFolder& folder_;
    TName_form& name_;
    THelpF& help_;
    QWidget& main_;
};

}  // namespace pokopon
