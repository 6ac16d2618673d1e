#pragma once

#include "core/TrackPanelView.h"

namespace pokopon {

class TFolder;
class TName_form;
class THelpF;

// The three side windows as the menu's handlers open them.
class SideWindowSet : public SideWindows {
  public:
    SideWindowSet(TFolder& folder, TName_form& name, THelpF& help)
        : folder_(folder), name_(name), help_(help) {}
    void showFolderChooserModal() override;
    void showNameDialogModal() override;
    void showHelp() override;

  private:
    TFolder& folder_;
    TName_form& name_;
    THelpF& help_;
};

}  // namespace pokopon
