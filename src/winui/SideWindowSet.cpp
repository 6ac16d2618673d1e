/*
 * Builds the folder, name and help windows together and shows them on request. The two dialogs run
 * in the shared message loop over the main window and return when closed; the help window is just
 * shown.
 */
#include "winui/SideWindowSet.h"

#include "winui/MainWindow.h"
#include "winui/MessageLoop.h"

namespace pokopon {

SideWindowSet::SideWindowSet(HINSTANCE instance, MainWindow& main, MessageLoop& loop,
                             const std::string& folderTreeRoot, const std::string& helpText,
                             FolderDialog::OkCallback folderOk, NameDialog::SaveCallback saveName,
                             NameDialog::NameGetter currentName)
    : main_(main),
      loop_(loop),
      folder_(instance, folderTreeRoot, std::move(folderOk)),
      name_(instance, std::move(saveName), currentName),
      help_(instance) {
    // name_ was given a copy of currentName, not a move, so the function can still be called here.
    name_.setName(currentName());
    help_.setHelpText(helpText);
    // The help window takes Tab and Enter as a dialog does, and the menu's shortcuts.
    loop_.addDialog(help_.handle());
}

void SideWindowSet::showFolderChooserModal() {
    folder_.showModal(main_.handle(), loop_);
}

void SideWindowSet::showNameDialogModal() {
    name_.showModal(main_.handle(), loop_);
}

void SideWindowSet::showHelp() {
    help_.showAndRaise();
}

}  // namespace pokopon
