#include "dialogs/SideWindowSet.h"

#include "dialogs/Folder.h"
#include "dialogs/HelpF.h"
#include "dialogs/NameForm.h"

namespace pokopon {

void SideWindowSet::showFolderChooserModal() {
    folder_.showModal();
}
void SideWindowSet::showNameDialogModal() {
    name_.showModal();
}
void SideWindowSet::showHelp() {
    help_.showAndRaise();
}

}  // namespace pokopon
