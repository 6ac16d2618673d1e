/*
 * Shows a tree of folders in a modal window and fills it lazily. Each folder item carries an index
 * into paths_, and one that may have subfolders starts with a placeholder child. When the tree
 * announces that an item is expanding, listSubfolders() swaps the placeholder for the real
 * subfolders. setRoot() starts the tree and paths_ over together; the buttons arrive as
 * WM_COMMAND, and close() sets the flag that was handed to the modal loop.
 */
#include "winui/FolderDialog.h"

#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>
#include <cwctype>

#include "base/WideText.h"
#include "winui/MessageLoop.h"

namespace pokopon {

namespace {

constexpr int kDesktopId = 101;
constexpr int kCancelId = 102;
constexpr LPARAM kUnread = -1;

std::wstring joined(const std::wstring& folder, const std::wstring& name) {
    // A drive such as "C:\" already ends in a separator: with "Users" it gives "C:\Users", not a
    // doubled backslash.
    if (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) return folder + name;
    return folder + L"\\" + name;
}

// The folder's own name; a drive or a bare root shows its whole path.
std::wstring labelFor(const std::wstring& path) {
    const auto cut = path.find_last_of(L"\\/");
    if (cut == std::wstring::npos || cut + 1 >= path.size()) return path;
    return path.substr(cut + 1);
}

bool lessIgnoringCase(const std::wstring& a, const std::wstring& b) {
    // An ordinal comparison does not depend on the user's language settings, and equal names
    // compare as not less, which std::sort needs.
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                static_cast<int>(b.size()), TRUE) == CSTR_LESS_THAN;
}

// The visible subfolders of a folder, by name.
std::vector<std::wstring> subfolderNames(const std::wstring& folder, bool firstOnly) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileExW(joined(folder, L"*").c_str(), FindExInfoBasic, &found,
                                     FindExSearchLimitToDirectories, nullptr, 0);
    // A folder that cannot be read counts as one without subfolders.
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = found.cFileName;
        // The directory-only search above is just a hint to the file system, so plain files can
        // still turn up.
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) continue;
        if (name == L"." || name == L"..") continue;
        names.push_back(name);
        // One name is enough to tell whether there are subfolders. It is the first the search
        // happens to give, not the first in sorted order.
        if (firstOnly) break;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end(), lessIgnoringCase);
    return names;
}

std::wstring knownFolder(const KNOWNFOLDERID& id) {
    PWSTR path = nullptr;
    std::wstring result;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path))) result = path;
    // The buffer has to be released whether or not the call succeeded; a null pointer is accepted.
    CoTaskMemFree(path);
    return result;
}

}  // namespace

FolderDialog::FolderDialog(HINSTANCE instance, const std::string& initialRoot, OkCallback ok)
    : TopWindow(instance, L"pokopon.FolderDialog", "フォルダの選択", 298, 341, RGB(255, 255, 0)),
      ok_(std::move(ok)) {
    HFONT normal = font(12, false);
    tree_ =
        addChild(WC_TREEVIEWW, L"",
                 WS_TABSTOP | WS_BORDER | TVS_HASBUTTONS | TVS_SHOWSELALWAYS | TVS_DISABLEDRAGDROP,
                 0, 17, 12, 265, 265, normal);
    TreeView_SetIndent(tree_, 19);
    addChild(L"BUTTON", L"デスクトップ", WS_TABSTOP | BS_PUSHBUTTON, kDesktopId, 13, 288, 73, 49,
             font(12, true));
    addChild(L"BUTTON", L"ＯＫ", WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK, 113, 288, 73, 49,
             font(16, true));
    addChild(L"BUTTON", L"キャンセル", WS_TABSTOP | BS_PUSHBUTTON, kCancelId, 210, 288, 73, 49,
             normal);
    // Comes last because it fills tree_, which has to exist by then.
    setRoot(wideFromUtf8(initialRoot), false);
}

void FolderDialog::showModal(HWND owner, MessageLoop& loop) {
    // Centred only the first time; later calls do not move the window.
    if (!placed_) {
        placed_ = true;
        centreOnScreen();
    }
    closed_ = false;
    SetFocus(tree_);
    runModal(window_, owner, loop, closed_);
}

void FolderDialog::setRoot(const std::wstring& root, bool desktop) {
    // Choosing the same root again keeps the opened folders and the selection. The mode is
    // compared too, since a desktop root also lists home and the drives.
    if (!root_.empty() && desktop == desktopRoot_ &&
        CompareStringOrdinal(root.c_str(), -1, root_.c_str(), -1, TRUE) == CSTR_EQUAL) {
        return;
    }
    root_ = root;
    desktopRoot_ = desktop;
    TreeView_DeleteAllItems(tree_);
    // Cleared along with the items, whose lParam values index it.
    paths_.clear();
    // The desktop is always openable: home and the drives come with its listing.
    HTREEITEM top = addFolder(TVI_ROOT, root, desktop);
    // If the item has a placeholder, expanding it makes the tree send TVN_ITEMEXPANDING, through
    // which listSubfolders() fills the first level.
    TreeView_Expand(tree_, top, TVE_EXPAND);
    TreeView_SelectItem(tree_, top);
}

HTREEITEM FolderDialog::addFolder(HTREEITEM parent, const std::wstring& path, bool forceUnread) {
    paths_.push_back(path);
    // A writable copy, since pszText is not a pointer to const.
    std::wstring label = labelFor(path);
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM;
    insert.item.pszText = label.data();
    // The index of the path just added, so the root, added to an empty list, gets 0.
    insert.item.lParam = static_cast<LPARAM>(paths_.size() - 1);
    HTREEITEM item = TreeView_InsertItem(tree_, &insert);
    // forceUnread is tested first and so also spares the look at the disk.
    if (forceUnread || !subfolderNames(path, true).empty()) {
        // A placeholder child gives the item its button; it is replaced when opened.
        TVINSERTSTRUCTW unread{};
        unread.hParent = item;
        unread.hInsertAfter = TVI_LAST;
        unread.item.mask = TVIF_TEXT | TVIF_PARAM;
        wchar_t empty[] = L"";
        unread.item.pszText = empty;
        unread.item.lParam = kUnread;
        TreeView_InsertItem(tree_, &unread);
    }
    return item;
}

void FolderDialog::listSubfolders(HTREEITEM item) {
    HTREEITEM child = TreeView_GetChild(tree_, item);
    TVITEMW probe{};
    probe.mask = TVIF_PARAM;
    probe.hItem = child;
    // An item that was opened before has a real first child, whose lParam is 0 or more, so a
    // folder is read only once.
    if (!child || !TreeView_GetItem(tree_, &probe) || probe.lParam != kUnread) return;
    TreeView_DeleteItem(tree_, child);

    TVITEMW own{};
    own.mask = TVIF_PARAM;
    own.hItem = item;
    TreeView_GetItem(tree_, &own);
    // This must be a copy: addFolder() appends to paths_, which can move its strings and leave a
    // reference dangling.
    const std::wstring path = paths_[static_cast<std::size_t>(own.lParam)];
    for (const std::wstring& name : subfolderNames(path, false)) {
        addFolder(item, joined(path, name));
    }
    // Only the top item has no parent, so home and the drives are not repeated in deeper folders.
    if (desktopRoot_ && TreeView_GetParent(tree_, item) == nullptr) {
        addFolder(item, knownFolder(FOLDERID_Profile));
        wchar_t drives[256] = {};
        GetLogicalDriveStringsW(255, drives);
        // The buffer holds strings that each end in a null, with an empty one closing the list.
        // "C:\" has 3 characters, so the next drive starts 4 further on. The array starts zeroed,
        // so a failed call reads as an empty list.
        for (const wchar_t* drive = drives; *drive; drive += wcslen(drive) + 1) {
            addFolder(item, drive);
        }
    }
}

std::wstring FolderDialog::selectedPath() const {
    HTREEITEM selected = TreeView_GetSelection(tree_);
    if (!selected) return {};
    TVITEMW item{};
    item.mask = TVIF_PARAM;
    item.hItem = selected;
    // A placeholder has lParam -1 and must not be used as an index; it gives an empty path, as no
    // selection does.
    if (!TreeView_GetItem(tree_, &item) || item.lParam < 0) return {};
    return paths_[static_cast<std::size_t>(item.lParam)];
}

LRESULT FolderDialog::onMessage(UINT message, WPARAM w, LPARAM l) {
    switch (message) {
        case WM_NOTIFY: {
            const auto* note = reinterpret_cast<const NMHDR*>(l);
            if (note->hwndFrom == tree_ && note->code == TVN_ITEMEXPANDINGW) {
                const auto* expanding = reinterpret_cast<const NMTREEVIEWW*>(l);
                // Collapsing sends the same notification, with an action that lacks this flag, and
                // reads nothing.
                if (expanding->action & TVE_EXPAND) listSubfolders(expanding->itemNew.hItem);
            }
            // Zero lets the expansion go ahead; a nonzero answer to TVN_ITEMEXPANDING would stop
            // it.
            return 0;
        }
        case WM_COMMAND:
            switch (LOWORD(w)) {
                case kDesktopId:
                    setRoot(knownFolder(FOLDERID_Desktop), true);
                    return 0;
                case IDOK: {
                    // The callback may fail after its own error report; the chooser closes
                    // all the same.
                    const std::string path = utf8FromWide(selectedPath());
                    close();
                    ok_(path);
                    return 0;
                }
                case kCancelId:
                case IDCANCEL:  // Esc is "キャンセル"
                    close();
                    return 0;
                default:
                    break;
            }
            break;
        case WM_CLOSE:
            close();
            return 0;
        default:
            break;
    }
    return TopWindow::onMessage(message, w, l);
}

}  // namespace pokopon
