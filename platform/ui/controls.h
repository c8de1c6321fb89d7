// Controls by id: the wrappers that GetDlgItem answers and that DDX_Control binds to members.
// Each wraps the control's widget; indices and results follow the class library (-1 = none,
// CB_ERR / LB_ERR for a bad index). A class derived from a control (an owner-drawn list, a
// spin control with its own stepping) is bound with DDX_Control and then receives the
// control's drawing requests and reflected notifications.
#pragma once

#include "platform/base/time.h"
#include "platform/ui/dc.h"
#include "platform/ui/wnd.h"

enum : int { CB_ERR = -1, LB_ERR = -1, CB_ERRSPACE = -2, LB_ERRSPACE = -2 };
enum : UINT { BST_UNCHECKED = 0, BST_CHECKED = 1, BST_INDETERMINATE = 2 };

// Creates a control as a child of parent at rect (pixels). The controls that the program
// creates at run time (an animation inside a placeholder, a list inside a view) use it.
class CStatic : public CWnd {
    DECLARE_DYNAMIC(CStatic)
public:
    BOOL Create(const char* text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF);
};

class CButton : public CWnd {
    DECLARE_DYNAMIC(CButton)
public:
    BOOL Create(const char* text, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    int GetCheck() const;
    void SetCheck(int check);
    // Shows one of the program's own pictures (IDB_*, image_list.h) beside the button's text;
    // answers the picture shown before (0 for none). The picture is drawn white-transparent.
    UINT SetBitmap(UINT pictureId);
    UINT GetBitmap() const;
};

class CEdit : public CWnd {
    DECLARE_DYNAMIC(CEdit)
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    void LimitText(int maxChars = 0);  // 0: no limit
    void SetLimitText(UINT maxChars) { LimitText(static_cast<int>(maxChars)); }
    UINT GetLimitText() const;
    void SetSel(int start, int end, BOOL noScroll = FALSE);  // (0, -1) all, (-1, 0) none
    void GetSel(int& start, int& end) const;
    void ReplaceSel(const char* text);
    BOOL SetReadOnly(BOOL readOnly = TRUE);
    void Clear();
    // A character other than 0 masks the text (the desktop draws its own mask character); 0
    // shows the text.
    void SetPasswordChar(char ch);
    char GetPasswordChar() const;  // 0 when the text shows
};

class CComboBox : public CWnd {
    DECLARE_DYNAMIC(CComboBox)
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    int AddString(const char* text);  // sorted place with CBS_SORT
    int InsertString(int index, const char* text);  // -1 appends
    int DeleteString(int index);       // answers the count left, CB_ERR for a bad index
    void ResetContent();
    int GetCount() const;
    int SetCurSel(int index);          // -1 clears; CB_ERR for a bad index
    int GetCurSel() const;             // CB_ERR when none
    int GetLBText(int index, CString& text) const;  // length, CB_ERR for a bad index
    int GetLBTextLen(int index) const;
    int SetItemData(int index, DWORD_PTR data);
    DWORD_PTR GetItemData(int index) const;  // CB_ERR (all bits) for a bad index
    int FindString(int startAfter, const char* prefix) const;
    int FindStringExact(int startAfter, const char* text) const;  // case-insensitive
    int SelectString(int startAfter, const char* prefix);
    void LimitText(int maxChars);
};

class CListBox : public CWnd {
    DECLARE_DYNAMIC(CListBox)
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    int AddString(const char* text);
    int InsertString(int index, const char* text);
    int DeleteString(int index);
    void ResetContent();
    int GetCount() const;
    int SetCurSel(int index);
    int GetCurSel() const;
    int GetText(int index, CString& text) const;
    int GetTextLen(int index) const;
    int SetItemData(int index, DWORD_PTR data);
    DWORD_PTR GetItemData(int index) const;
    int FindString(int startAfter, const char* prefix) const;
    int FindStringExact(int startAfter, const char* text) const;
    int SelectString(int startAfter, const char* prefix);
    // Multiple-selection boxes
    int SetSel(int index, BOOL select = TRUE);  // -1: every item
    int GetSel(int index) const;
    int GetSelCount() const;
    int GetSelItems(int maxItems, int* indices) const;
    int GetTopIndex() const;
    int SetTopIndex(int index);
};

// A list box whose entries carry a check box: a list box of the template bound with
// DDX_Control. With BS_AUTOCHECKBOX the user ticks and clears the entries, and each change of
// a check sends CLBN_CHKCHANGE to the parent; checks set by the program send nothing.
class CCheckListBox : public CListBox {
    DECLARE_DYNAMIC(CCheckListBox)
public:
    // BS_CHECKBOX: the boxes show but only the program changes them; BS_AUTOCHECKBOX: the user
    // toggles them too; 0: no boxes. Applies to the entries there and to those added later.
    void SetCheckStyle(UINT style);
    UINT GetCheckStyle() const;
    void SetCheck(int index, int check);  // BST_UNCHECKED or BST_CHECKED
    int GetCheck(int index) const;        // LB_ERR for a bad index
};

// ---- Date and time picker ----
enum : DWORD { GDT_VALID = 0, GDT_NONE = 1, GDT_ERROR = 0xFFFFFFFF };

// A date field in the desktop's short date format, with a drop-down calendar (DTS_UPDOWN: arrows
// instead). It starts on today's date; its window text is the date as shown.
class CDateTimeCtrl : public CWnd {
    DECLARE_DYNAMIC(CDateTimeCtrl)
public:
    DWORD GetTime(CTime& time) const;  // the date at midnight, local time; GDT_VALID
    BOOL SetTime(const CTime& time);   // the date of the time given
};

// ---- List control (report view) ----
enum : UINT {
    LVIF_TEXT = 0x0001,
    LVIF_IMAGE = 0x0002,
    LVIF_PARAM = 0x0004,
    LVIF_STATE = 0x0008,
    LVIS_FOCUSED = 0x0001,
    LVIS_SELECTED = 0x0002,
    LVIS_DROPHILITED = 0x0008,
    LVNI_ALL = 0x0000,
    LVNI_FOCUSED = 0x0001,
    LVNI_SELECTED = 0x0002,
};
enum : int { LVCFMT_LEFT = 0, LVCFMT_RIGHT = 1, LVCFMT_CENTER = 2 };
// Item state bits the list keeps beside selection and focus: cut (drawn ghosted), the overlay
// image (bits 8-11) and the state image (bits 12-15, image number + 1).
enum : UINT {
    LVIS_CUT = 0x0004,
    LVIS_OVERLAYMASK = 0x0F00,
    LVIS_STATEIMAGEMASK = 0xF000,
};
enum : DWORD { LVS_TYPEMASK = 0x0003 };
// GetItemRect parts: the whole row, the small image, the first column's text.
enum : UINT { LVIR_BOUNDS = 0, LVIR_ICON = 1, LVIR_LABEL = 2 };
// Image-list slots of a list.
enum : int { LVSIL_NORMAL = 0, LVSIL_SMALL = 1, LVSIL_STATE = 2 };
enum : UINT { LVCF_FMT = 0x0001, LVCF_WIDTH = 0x0002, LVCF_TEXT = 0x0004 };

// One item (column 0) or sub-item as GetItem answers it. The text is a dynamic string, so a
// text of any length comes back whole.
struct LVITEM {
    UINT mask = 0;       // LVIF_TEXT, LVIF_IMAGE, LVIF_STATE, LVIF_PARAM
    int iItem = 0;
    int iSubItem = 0;
    UINT state = 0;
    UINT stateMask = 0;
    CString text;
    int iImage = 0;
    LPARAM lParam = 0;
};
struct LVCOLUMN {
    UINT mask = 0;  // LVCF_FMT, LVCF_WIDTH, LVCF_TEXT
    int fmt = LVCFMT_LEFT;
    int cx = 0;
    CString text;
};
class CImageList;
enum : DWORD {
    LVS_EX_GRIDLINES = 0x0001,
    LVS_EX_FULLROWSELECT = 0x0020,
};

// Owner drawing
enum : UINT { ODT_LISTVIEW = 102, ODA_DRAWENTIRE = 1, ODA_SELECT = 2, ODA_FOCUS = 4 };
enum : UINT { ODS_SELECTED = 0x0001, ODS_DISABLED = 0x0004, ODS_FOCUS = 0x0010 };

struct DRAWITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemAction;
    UINT itemState;
    HWND hwndItem;
    HDC hDC;
    RECT rcItem;
    DWORD_PTR itemData;
};
using LPDRAWITEMSTRUCT = DRAWITEMSTRUCT*;

struct NMLISTVIEW {
    NMHDR hdr;
    int iItem;
    int iSubItem;
    UINT uNewState;
    UINT uOldState;
    UINT uChanged;
    POINT ptAction;
    LPARAM lParam;
};
using NM_LISTVIEW = NMLISTVIEW;

class CListCtrl : public CWnd {
    DECLARE_DYNAMIC(CListCtrl)
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    DWORD GetStyle() const;
    DWORD SetExtendedStyle(DWORD exStyle);
    DWORD GetExtendedStyle() const;

    int InsertColumn(int col, const char* heading, int format = LVCFMT_LEFT, int width = -1,
                     int subItem = -1);
    BOOL DeleteColumn(int col);
    int GetColumnCount() const;
    int GetColumnWidth(int col) const;
    BOOL SetColumnWidth(int col, int width);

    int InsertItem(int index, const char* text);  // answers the new index, -1 on failure
    BOOL SetItemText(int index, int subItem, const char* text);
    CString GetItemText(int index, int subItem) const;
    BOOL DeleteItem(int index);
    BOOL DeleteAllItems();
    int GetItemCount() const;
    BOOL SetItemData(int index, DWORD_PTR data);
    DWORD_PTR GetItemData(int index) const;  // 0 for a bad index
    BOOL SetItemState(int index, UINT state, UINT mask);  // index -1: every item
    UINT GetItemState(int index, UINT mask) const;
    int GetNextItem(int start, UINT flags) const;  // start -1: from the first
    int GetSelectedCount() const;
    BOOL EnsureVisible(int index, BOOL partialOK);
    // In the list's client coordinates (header included); code LVIR_BOUNDS, LVIR_ICON, LVIR_LABEL.
    BOOL GetItemRect(int index, LPRECT rect, UINT code = LVIR_BOUNDS) const;
    int GetTopIndex() const;
    int GetCountPerPage() const;
    BOOL RedrawItems(int first, int last);
    int GetScrollPos(int bar) const;

    // Items with image and state: the state bits beyond selection and focus (LVIS_CUT,
    // LVIS_DROPHILITED, overlay and state-image bits) are kept per item by SetItemState.
    BOOL GetItem(LVITEM* item) const;
    BOOL SetItemImage(int index, int image);
    BOOL GetColumn(int col, LVCOLUMN* column) const;
    int GetStringWidth(const char* text) const;  // in the list's font
    // The list does not own its image lists; answers the one the slot held before.
    CImageList* SetImageList(CImageList* list, int kind);
    CImageList* GetImageList(int kind) const;
    // Changes the LVS_ style bits; LVS_OWNERDRAWFIXED switches the row drawing. TRUE when the
    // style changed.
    BOOL ModifyStyle(DWORD remove, DWORD add);
    // Holds repaints until unlocked.
    BOOL LockWindowUpdate();
    void UnlockWindowUpdate();
    // The colours the list was given; the owner draws with them.
    COLORREF SetTextColor(COLORREF color);
    COLORREF SetTextBkColor(COLORREF color);
    COLORREF SetBkColor(COLORREF color);
    COLORREF GetTextColor() const;
    COLORREF GetTextBkColor() const;
    COLORREF GetBkColor() const;

    // With LVS_OWNERDRAWFIXED the control asks for each row to be drawn.
    void DrawItem(LPDRAWITEMSTRUCT drawItem) override;
};

// ---- Tree control ----
struct TREEITEM;
using HTREEITEM = TREEITEM*;
extern const HTREEITEM TVI_ROOT;
extern const HTREEITEM TVI_FIRST;
extern const HTREEITEM TVI_LAST;
extern const HTREEITEM TVI_SORT;
enum : UINT { TVE_COLLAPSE = 0x0001, TVE_EXPAND = 0x0002, TVE_TOGGLE = 0x0003 };
enum : UINT {
    TVGN_ROOT = 0x0000,
    TVGN_NEXT = 0x0001,
    TVGN_PREVIOUS = 0x0002,
    TVGN_PARENT = 0x0003,
    TVGN_CHILD = 0x0004,
    TVGN_CARET = 0x0009,
};
enum : UINT { TVIS_SELECTED = 0x0002, TVIS_EXPANDED = 0x0020, TVIS_BOLD = 0x0010 };
enum : int { TVSIL_NORMAL = 0 };

struct TVITEM {
    UINT mask;
    HTREEITEM hItem;
    UINT state;
    UINT stateMask;
    LPARAM lParam;
};

struct NMTREEVIEW {
    NMHDR hdr;
    UINT action;
    TVITEM itemOld;
    TVITEM itemNew;
    POINT ptDrag;
};
using NM_TREEVIEW = NMTREEVIEW;

class CTreeCtrl : public CWnd {
    DECLARE_DYNAMIC(CTreeCtrl)
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    HTREEITEM InsertItem(const char* text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);
    HTREEITEM InsertItem(const char* text, int image, int selectedImage,
                         HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);
    BOOL DeleteItem(HTREEITEM item);
    BOOL DeleteAllItems();
    UINT GetCount() const;
    HTREEITEM GetRootItem() const;
    HTREEITEM GetChildItem(HTREEITEM item) const;
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const;
    HTREEITEM GetPrevSiblingItem(HTREEITEM item) const;
    HTREEITEM GetParentItem(HTREEITEM item) const;
    HTREEITEM GetNextItem(HTREEITEM item, UINT code) const;
    BOOL ItemHasChildren(HTREEITEM item) const;
    CString GetItemText(HTREEITEM item) const;
    BOOL SetItemText(HTREEITEM item, const char* text);
    BOOL SetItemData(HTREEITEM item, DWORD_PTR data);
    DWORD_PTR GetItemData(HTREEITEM item) const;
    BOOL SetItemImage(HTREEITEM item, int image, int selectedImage);
    UINT GetItemState(HTREEITEM item, UINT mask) const;
    BOOL Expand(HTREEITEM item, UINT code);
    BOOL SelectItem(HTREEITEM item);  // null clears the selection
    HTREEITEM GetSelectedItem() const;
    BOOL EnsureVisible(HTREEITEM item);
    BOOL GetItemRect(HTREEITEM item, LPRECT rect, BOOL textOnly) const;
    // The tree does not own its image list (TVSIL_NORMAL); answers the one it held before.
    // Items show their image, and their selected image while selected.
    CImageList* SetImageList(CImageList* list, int kind);
    CImageList* GetImageList(int kind) const;
    // The images given at insertion or by SetItemImage; FALSE for a bad item.
    BOOL GetItemImage(HTREEITEM item, int& image, int& selectedImage) const;
};

// ---- Progress bar ----
class CProgressCtrl : public CWnd {
    DECLARE_DYNAMIC(CProgressCtrl)
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    void SetRange(short lower, short upper);
    void SetRange32(int lower, int upper);
    void GetRange(int& lower, int& upper) const;
    int SetPos(int pos);  // answers the previous position; repaints at once
    // SetPos for a bar whose window repaints right after: the bar is only marked for that paint.
    int SetPosUnpainted(int pos);
    int GetPos() const;
    int OffsetPos(int delta);
    int SetStep(int step);
    int StepIt();
};

// ---- Spin (up-down) ----
struct NMUPDOWN {
    NMHDR hdr;
    int iPos;
    int iDelta;
};
using NM_UPDOWN = NMUPDOWN;
using LPNMUPDOWN = NMUPDOWN*;

class CSpinButtonCtrl : public CWnd {
    DECLARE_DYNAMIC(CSpinButtonCtrl)
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    void SetRange(short lower, short upper) { SetRange32(lower, upper); }
    void SetRange32(int lower, int upper);
    void GetRange32(int& lower, int& upper) const;
    int SetPos(int pos);  // answers the previous position
    int GetPos() const;
    CWnd* SetBuddy(CWnd* buddy);  // answers the previous buddy
    CWnd* GetBuddy() const;
    DWORD GetStyle() const;

    // An arrow was pressed: the layer sends UDN_DELTAPOS (reflected first to this control,
    // then to its parent); a non-zero result refuses the change. Tests call it too.
    void StepBy(int delta);
};

// ---- Animation ----
// Our own drawn looping animation in place of a video clip: Open takes the clip's resource
// number, Play runs it, Stop holds it, Close blanks it.
// A row of tabs; the program inserts them and tells by the selection which one is up.
class CTabCtrl : public CWnd {
    DECLARE_DYNAMIC(CTabCtrl)
public:
    // Answers the new tab's index, -1 when it could not be inserted.
    int InsertItem(int index, const char* text);
    int GetItemCount() const;
    CString GetItemText(int index) const;  // empty for a bad index
    int GetCurSel() const;                 // -1 without tabs
};

class CAnimateCtrl : public CWnd {
    DECLARE_DYNAMIC(CAnimateCtrl)
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    BOOL Open(UINT resourceId);
    BOOL Play(UINT from, UINT to, UINT repeat);  // repeat (UINT)-1: without end
    BOOL Stop();
    BOOL Close();
    BOOL IsPlaying() const;
    UINT GetFrame() const;  // the frame shown now
};
