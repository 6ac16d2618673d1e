#include "dialogs/SideWindowSet.h"

#include <QWidget>

#include "dialogs/FolderDialog.h"
#include "dialogs/HelpWindow.h"
#include "dialogs/NameDialog.h"

namespace pokopon {

// Window managers do not always hand the focus back to the window under a closed dialog;
// without it the keypad would seem dead to the child.
void SideWindowSet::showFolderChooserModal() {
    folder_.showModal();
    main_.activateWindow();
}

void SideWindowSet::showNameDialogModal() {
    name_.showModal();
    main_.activateWindow();
}

void SideWindowSet::showHelp() {
    help_.showAndRaise();
}

}  // namespace pokopon
