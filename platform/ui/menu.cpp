/*
 * Keeps a menu as a tree: a list of items in which a popup item owns its submenu, itself a CMenu.
 * The tree is filled from a menu table or item by item. Calls that take an item with flags locate
 * it through Find, either by position in this menu or by a command id sought through the popups
 * too. A loaded flag tells an empty menu from one not yet made. Changes here touch only the stored
 * items.
 */
#include "platform/ui/menu.h"

#include "platform/ui/resources.h"

CMenu::CMenu() = default;
CMenu::~CMenu() = default;

BOOL CMenu::CreateMenu() {
    m_items.clear();
    m_loaded = true;
    return TRUE;
}

BOOL CMenu::CreatePopupMenu() { return CreateMenu(); }

BOOL CMenu::DestroyMenu() {
    m_items.clear();
    m_loaded = false;
    return TRUE;
}

BOOL CMenu::LoadMenu(UINT resourceId) {
    const MenuResource* res = AfxFindMenu(resourceId);
    // The lookup comes before the clear, so an unknown number leaves the present items as they
    // were.
    if (!res) return FALSE;
    m_items.clear();
    // The path of popups still open, with this menu at the bottom; entries go to the one on top.
    // For popup, item, end, item, the first item lands in the popup and the second in this menu.
    std::vector<CMenu*> stack{this};
    for (size_t i = 0; i < res->count; ++i) {
        const MenuEntry& e = res->entries[i];
        CMenu* cur = stack.back();
        switch (e.kind) {
            case MenuEntryKind::kPopup: {
                Item item;
                item.id = static_cast<UINT>(-1);
                item.text = CString::FromUtf8(e.text ? e.text : "");
                item.popup = std::make_unique<CMenu>();
                item.popup->m_loaded = true;
                // The popup lives on the heap, so this pointer survives the move of the item and
                // later growth of the list.
                CMenu* child = item.popup.get();
                cur->m_items.push_back(std::move(item));
                stack.push_back(child);
                break;
            }
            case MenuEntryKind::kItem: {
                Item item;
                item.id = e.id;
                item.text = CString::FromUtf8(e.text ? e.text : "");
                cur->m_items.push_back(std::move(item));
                break;
            }
            case MenuEntryKind::kSeparator: {
                Item item;
                item.separator = true;
                cur->m_items.push_back(std::move(item));
                break;
            }
            case MenuEntryKind::kEnd:
                // A surplus end entry is ignored: this menu stays on the stack, which back() above
                // relies on.
                if (stack.size() > 1) stack.pop_back();
                break;
        }
    }
    m_loaded = true;
    return TRUE;
}

int CMenu::GetMenuItemCount() const { return m_loaded ? static_cast<int>(m_items.size()) : -1; }

UINT CMenu::GetMenuItemID(int position) const {
    if (position < 0 || position >= static_cast<int>(m_items.size())) return 0;
    const Item& item = m_items[position];
    if (item.popup) return static_cast<UINT>(-1);
    return item.separator ? 0 : item.id;
}

CMenu* CMenu::GetSubMenu(int position) const {
    if (position < 0 || position >= static_cast<int>(m_items.size())) return nullptr;
    return m_items[position].popup.get();
}

// By position only this menu is looked at. By command the search goes depth first and the first
// match wins; popups and separators do not match by id. The owner reported is the menu whose list
// holds the item, which may be a submenu. The pointer answered is good only until that list
// changes.
CMenu::Item* CMenu::Find(UINT item, UINT flags, CMenu** owner, size_t* index) {
    if (flags & MF_BYPOSITION) {
        if (item >= m_items.size()) return nullptr;
        if (owner) *owner = this;
        if (index) *index = item;
        return &m_items[item];
    }
    for (size_t i = 0; i < m_items.size(); ++i) {
        Item& it = m_items[i];
        if (!it.popup && !it.separator && it.id == item) {
            if (owner) *owner = this;
            if (index) *index = i;
            return &it;
        }
        if (it.popup) {
            if (Item* found = it.popup->Find(item, flags, owner, index)) return found;
        }
    }
    return nullptr;
}

const CMenu::Item* CMenu::Find(UINT item, UINT flags) const {
    return const_cast<CMenu*>(this)->Find(item, flags, nullptr, nullptr);
}

int CMenu::GetMenuString(UINT item, CString& text, UINT flags) const {
    const Item* it = Find(item, flags);
    // An absent item empties the text and answers 0, the same as an item with no text.
    text = it ? it->text : CString();
    return text.GetLength();
}

UINT CMenu::GetMenuState(UINT item, UINT flags) const {
    const Item* it = Find(item, flags);
    // This answer has all bits set, so callers must compare with it before testing single flags.
    if (!it) return static_cast<UINT>(-1);
    UINT state = it->state;
    if (it->separator) state |= MF_SEPARATOR;
    if (it->popup) state |= MF_POPUP;
    return state;
}

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR idOrPopup, const char* text) {
    // The largest UINT lies past the end of the list, so InsertMenu puts the item last.
    return InsertMenu(static_cast<UINT>(-1), flags | MF_BYPOSITION, idOrPopup, text);
}

BOOL CMenu::InsertMenu(UINT position, UINT flags, UINT_PTR idOrPopup, const char* text) {
    Item item;
    item.text = text;
    item.state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
    if (flags & MF_SEPARATOR) {
        item.separator = true;
    } else if (flags & MF_POPUP) {
        // The popup (a CMenu made with new) now belongs to this menu.
        item.popup.reset(reinterpret_cast<CMenu*>(idOrPopup));
        if (!item.popup) return FALSE;
        item.id = static_cast<UINT>(-1);
    } else {
        item.id = static_cast<UINT>(idOrPopup);
    }
    CMenu* owner = this;
    size_t index = m_items.size();
    if (flags & MF_BYPOSITION) {
        if (position < m_items.size()) index = position;
    } else if (!Find(position, MF_BYCOMMAND, &owner, &index)) {
        owner = this;
        index = m_items.size();
    }
    owner->m_items.insert(owner->m_items.begin() + static_cast<std::ptrdiff_t>(index), std::move(item));
    owner->m_loaded = true;
    return TRUE;
}

// The state is replaced, not merged: flags without MF_CHECKED remove a check mark. A null text
// keeps the old one, and a popup keeps its id.
BOOL CMenu::ModifyMenu(UINT item, UINT flags, UINT_PTR newId, const char* text) {
    Item* it = Find(item, flags, nullptr, nullptr);
    if (!it) return FALSE;
    it->separator = (flags & MF_SEPARATOR) != 0;
    if (!it->popup) it->id = static_cast<UINT>(newId);
    if (text) it->text = text;
    it->state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
    return TRUE;
}

BOOL CMenu::RemoveMenu(UINT item, UINT flags) {
    CMenu* owner = nullptr;
    size_t index = 0;
    if (!Find(item, flags, &owner, &index)) return FALSE;
    // Erasing must happen in the owner's list, since index counts there. A popup goes with all
    // below it, so pointers from GetSubMenu into it dangle.
    owner->m_items.erase(owner->m_items.begin() + static_cast<std::ptrdiff_t>(index));
    return TRUE;
}

UINT CMenu::EnableMenuItem(UINT item, UINT enable) {
    Item* it = Find(item, enable & MF_BYPOSITION, nullptr, nullptr);
    if (!it) return static_cast<UINT>(-1);
    UINT previous = it->state & (MF_GRAYED | MF_DISABLED);
    // MF_ENABLED is 0, so passing it clears both bits while a check mark stays: state 0x0009
    // becomes 0x0008 and 0x0001 is answered.
    it->state = (it->state & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    return previous;
}

UINT CMenu::CheckMenuItem(UINT item, UINT check) {
    Item* it = Find(item, check & MF_BYPOSITION, nullptr, nullptr);
    if (!it) return static_cast<UINT>(-1);
    UINT previous = it->state & MF_CHECKED;
    it->state = (it->state & ~MF_CHECKED) | (check & MF_CHECKED);
    return previous;
}
