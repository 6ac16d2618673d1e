#pragma once

#include "core/TrackPanelView.h"

namespace pokopon {

class Folder;
class NameForm;
class HelpF;

// The three side windows as the menu's handlers open them.
class SideWindowSet : public SideWindows {
  public:
    SideWindowSet(Folder& folder, NameForm& name, HelpF& help)
        : folder_(folder), name_(name), help_(help) {}
    void showFolderChooserModal() override;
    void showNameDialogModal() override;
    void showHelp() override;

  private:
    Folder& folder_;
    NameForm& name_;
    HelpF& help_;
};

}  // namespace pokopon
