// Menus: a tree of popups and items built from a menu table (resources.h). A frame shows the
// menu it holds; a change made through CMenu inside a popup (removing "Load KOJ Plans", checking
// an item) shows the next time that popup opens, a change to the bar itself with DrawMenuBar.
#pragma once

#include <memory>
#include <vector>

#include "platform/base/cstring.h"
#include "platform/ui/gdi_types.h"

class CWnd;

enum : UINT {
    MF_BYCOMMAND = 0x0000,
    MF_BYPOSITION = 0x0400,
    MF_STRING = 0x0000,
    MF_SEPARATOR = 0x0800,
    MF_POPUP = 0x0010,
    MF_ENABLED = 0x0000,
    MF_GRAYED = 0x0001,
    MF_DISABLED = 0x0002,
    MF_UNCHECKED = 0x0000,
    MF_CHECKED = 0x0008,
};
enum : UINT { TPM_LEFTALIGN = 0x0000, TPM_RIGHTBUTTON = 0x0002, TPM_NONOTIFY = 0x0080, TPM_RETURNCMD = 0x0100 };

class CMenu {
public:
    CMenu();
    ~CMenu();
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    // Builds the menu bar of a menu table; FALSE when no table has that number.
    BOOL LoadMenu(UINT resourceId);
    BOOL CreateMenu();       // an empty menu bar
    BOOL CreatePopupMenu();  // an empty popup
    BOOL DestroyMenu();
    BOOL IsLoaded() const { return m_loaded; }

    int GetMenuItemCount() const;
    // The command id at a position: (UINT)-1 for a popup, 0 for a separator or a bad position.
    UINT GetMenuItemID(int position) const;
    CMenu* GetSubMenu(int position) const;  // null when that position holds no popup
    int GetMenuString(UINT item, CString& text, UINT flags) const;
    UINT GetMenuState(UINT item, UINT flags) const;  // (UINT)-1 when absent

    BOOL AppendMenu(UINT flags, UINT_PTR idOrPopup = 0, const char* text = nullptr);
    BOOL InsertMenu(UINT position, UINT flags, UINT_PTR idOrPopup = 0, const char* text = nullptr);
    BOOL ModifyMenu(UINT item, UINT flags, UINT_PTR newId = 0, const char* text = nullptr);
    // Removes an item; by command it searches the popups below this menu too. A popup removed
    // by position is destroyed (RemoveMenu and DeleteMenu are the same here: popups are owned).
    BOOL RemoveMenu(UINT item, UINT flags);
    BOOL DeleteMenu(UINT item, UINT flags) { return RemoveMenu(item, flags); }
    UINT EnableMenuItem(UINT item, UINT enable);  // answers the previous state, (UINT)-1 absent
    UINT CheckMenuItem(UINT item, UINT check);
    // Shows this popup at (x, y) in screen coordinates and waits for a choice; the chosen
    // command goes to owner's OnCommand (with TPM_RETURNCMD it is answered instead). Grayed
    // items cannot be chosen. Answers FALSE (0) when nothing was chosen.
    BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPCRECT rect = nullptr);

    struct Item {
        UINT id = 0;
        CString text;
        UINT state = 0;  // MF_GRAYED, MF_CHECKED
        bool separator = false;
        std::unique_ptr<CMenu> popup;
    };
    const std::vector<Item>& Items() const { return m_items; }

private:
    Item* Find(UINT item, UINT flags, CMenu** owner = nullptr, size_t* index = nullptr);
    const Item* Find(UINT item, UINT flags) const;

    std::vector<Item> m_items;
    bool m_loaded = false;
};
