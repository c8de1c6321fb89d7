/*
 * Keeps the registered resource tables in one map per resource type, keyed by number, and finds
 * them again for the windows. On top of these it works out the prompt and tip of a command, from
 * the string table, the built-in texts or the registered menus. The maps have no lock.
 */
#include "platform/ui/resources.h"

#include <map>

namespace {

// Each T gets its own map, so a menu and a toolbar may share a number. It is built on first use,
// so registering works even during static initialisation.
template <class T>
std::map<UINT, T>& Registry() {
    static std::map<UINT, T> tables;
    return tables;
}

// The pointer leads into the map: adding other numbers leaves it valid, while registering the same
// number again changes the table it points to.
template <class T>
const T* Find(UINT id) {
    auto& tables = Registry<T>();
    auto it = tables.find(id);
    return it == tables.end() ? nullptr : &it->second;
}

}  // namespace

// Only the struct is copied. The entries and texts it points to stay with the caller and must
// outlive every look-up; the same holds for the other tables.
void AfxRegisterMenu(const MenuResource& menu) { Registry<MenuResource>()[menu.id] = menu; }
void AfxRegisterAccelerators(const AcceleratorResource& table) { Registry<AcceleratorResource>()[table.id] = table; }
void AfxRegisterToolBar(const ToolBarResource& toolbar) { Registry<ToolBarResource>()[toolbar.id] = toolbar; }
void AfxRegisterDialog(const DialogTemplate& dialog) { Registry<DialogTemplate>()[dialog.id] = dialog; }
void AfxRegisterPicture(const PictureResource& picture) { Registry<PictureResource>()[picture.id] = picture; }

const MenuResource* AfxFindMenu(UINT id) { return Find<MenuResource>(id); }
const AcceleratorResource* AfxFindAccelerators(UINT id) { return Find<AcceleratorResource>(id); }
const ToolBarResource* AfxFindToolBar(UINT id) { return Find<ToolBarResource>(id); }
const DialogTemplate* AfxFindDialog(UINT id) { return Find<DialogTemplate>(id); }
const PictureResource* AfxFindPicture(UINT id) { return Find<PictureResource>(id); }

std::vector<UINT> AfxDialogTemplateIds() {
    std::vector<UINT> ids;
    // The map iterates by ascending key, which gives the promised order.
    for (const auto& [id, dialog] : Registry<DialogTemplate>()) ids.push_back(id);
    return ids;
}

namespace {

// The class library's own commands carry their prompt and tip with them ("prompt\ntip"); the
// program's string table may replace them.
struct FrameworkPrompt {
    UINT id;
    const char* text;
};
const FrameworkPrompt kFrameworkPrompts[] = {
    {ID_FILE_NEW, "Create a new document\nNew"},
    {ID_FILE_OPEN, "Open an existing document\nOpen"},
    {ID_FILE_CLOSE, "Close the active document\nClose"},
    {ID_FILE_SAVE, "Save the active document\nSave"},
    {ID_FILE_SAVE_AS, "Save the active document with a new name\nSave As"},
    {ID_FILE_PRINT_SETUP, "Change the printer and printing options\nPrint Setup"},
    {ID_FILE_PRINT, "Print the active document\nPrint"},
    {ID_EDIT_COPY, "Copy the selection to the clipboard\nCopy"},
    {ID_EDIT_CUT, "Cut the selection to the clipboard\nCut"},
    {ID_EDIT_PASTE, "Insert the clipboard contents\nPaste"},
    {ID_APP_ABOUT, "Show the program's information and version\nAbout"},
    {ID_APP_EXIT, "Quit the application\nExit"},
    {ID_HELP_FINDER, "List the help topics\nHelp Topics"},
    {ID_HELP, "Show help\nHelp"},
};

// A string-table text replaces the built-in row whole: without a "\n" it drops the built-in tip
// too, and AfxCommandTip turns to the menus.
CString CommandText(UINT id) {
    CString text;
    if (text.LoadString(id)) return text;
    for (const FrameworkPrompt& row : kFrameworkPrompts)
        if (row.id == id) return row.text;
    return CString();
}

}  // namespace

CString AfxCommandPrompt(UINT id) {
    CString text = CommandText(id);
    // For "Create a new document\nNew" the break is at 21: Left(21) is the prompt, Mid(22) the tip
    // "New".
    int nl = text.Find('\n');
    return nl < 0 ? text : text.Left(nl);
}

CString AfxCommandTip(UINT id) {
    CString text = CommandText(id);
    int nl = text.Find('\n');
    if (nl >= 0) return text.Mid(nl + 1);
    // A command without a tip of its own is named by its menu item, as the user knows it.
    for (const auto& [menuId, menu] : Registry<MenuResource>()) {
        for (size_t i = 0; i < menu.count; ++i) {
            const MenuEntry& entry = menu.entries[i];
            // The kind is tested because popups and separators carry id 0 as well.
            if (entry.kind != MenuEntryKind::kItem || entry.id != id || entry.text == nullptr) continue;
            CString item(entry.text);
            // "&Open\tCtrl+O" becomes "Open": the shortcut is cut off, then the mnemonic mark
            // removed.
            const int tab = item.Find('\t');
            if (tab >= 0) item = item.Left(tab);
            item.Remove('&');
            return item.Trim();
        }
    }
    return CString();
}
