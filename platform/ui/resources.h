// Resources as tables keyed by number: menus, accelerators, toolbars and dialog templates.
// The application writes its tables (app/resources/) and registers them at start-up; the
// windows look them up by number. Registering a number again replaces the earlier table.
// Texts are UTF-8 source, held as Windows-1252 once they reach a CString.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/base/cstring.h"

// ---- Command and window ids of the class library that the program's tables use ----
enum : UINT {
    ID_SEPARATOR = 0,
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_CLOSE = 57602,
    ID_FILE_SAVE = 57603,
    ID_FILE_SAVE_AS = 57604,
    ID_FILE_PAGE_SETUP = 57605,
    ID_FILE_PRINT_SETUP = 57606,
    ID_FILE_PRINT = 57607,
    ID_FILE_PRINT_DIRECT = 57608,
    ID_FILE_PRINT_PREVIEW = 57609,
    ID_FILE_MRU_FILE1 = 57616,
    ID_FILE_MRU_FILE2 = 57617,
    ID_FILE_MRU_FILE3 = 57618,
    ID_FILE_MRU_FILE4 = 57619,
    ID_FILE_MRU_FIRST = ID_FILE_MRU_FILE1,
    ID_FILE_MRU_LAST = 57631,
    ID_EDIT_CLEAR = 57632,
    ID_EDIT_CLEAR_ALL = 57633,
    ID_EDIT_COPY = 57634,
    ID_EDIT_CUT = 57635,
    ID_EDIT_FIND = 57636,
    ID_EDIT_PASTE = 57637,
    ID_EDIT_SELECT_ALL = 57642,
    ID_EDIT_UNDO = 57643,
    ID_WINDOW_NEW = 57648,
    ID_WINDOW_ARRANGE = 57649,
    ID_WINDOW_CASCADE = 57650,
    ID_WINDOW_TILE_HORZ = 57651,
    ID_WINDOW_TILE_VERT = 57652,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_HELP_INDEX = 57666,
    ID_HELP_FINDER = 57667,
    ID_HELP_USING = 57668,
    ID_CONTEXT_HELP = 57669,
    ID_HELP = 57670,
    ID_DEFAULT_HELP = 57671,
    ID_VIEW_TOOLBAR = 59392,
    ID_VIEW_STATUS_BAR = 59393,
    AFX_IDW_TOOLBAR = 59392,
    AFX_IDW_STATUS_BAR = 59393,
    AFX_IDW_DOCKBAR_TOP = 59419,
    AFX_IDW_DOCKBAR_LEFT = 59420,
    AFX_IDW_DOCKBAR_BOTTOM = 59421,
    AFX_IDW_DOCKBAR_RIGHT = 59422,
    AFX_IDW_PANE_FIRST = 59648,
    AFX_IDW_PANE_LAST = 59903,
};

// ---- Window and control styles (the bits the resource tables and the program use) ----
enum : DWORD {
    WS_OVERLAPPED = 0x00000000,
    WS_POPUP = 0x80000000,
    WS_CHILD = 0x40000000,
    WS_MINIMIZE = 0x20000000,
    WS_VISIBLE = 0x10000000,
    WS_DISABLED = 0x08000000,
    WS_MAXIMIZE = 0x01000000,
    WS_CAPTION = 0x00C00000,
    WS_BORDER = 0x00800000,
    WS_VSCROLL = 0x00200000,
    WS_HSCROLL = 0x00100000,
    WS_SYSMENU = 0x00080000,
    WS_THICKFRAME = 0x00040000,
    WS_GROUP = 0x00020000,
    WS_TABSTOP = 0x00010000,
    WS_MINIMIZEBOX = 0x00020000,
    WS_MAXIMIZEBOX = 0x00010000,
    WS_OVERLAPPEDWINDOW = 0x00CF0000,
    FWS_ADDTOTITLE = 0x00008000,

    // Buttons
    BS_PUSHBUTTON = 0x0000,
    BS_DEFPUSHBUTTON = 0x0001,
    BS_CHECKBOX = 0x0002,
    BS_AUTOCHECKBOX = 0x0003,
    BS_RADIOBUTTON = 0x0004,
    BS_AUTORADIOBUTTON = 0x0009,
    BS_TYPEMASK = 0x000F,
    // Edits
    ES_LEFT = 0x0000,
    ES_CENTER = 0x0001,
    ES_RIGHT = 0x0002,
    ES_MULTILINE = 0x0004,
    ES_UPPERCASE = 0x0008,
    ES_PASSWORD = 0x0020,
    ES_AUTOVSCROLL = 0x0040,
    ES_AUTOHSCROLL = 0x0080,
    ES_READONLY = 0x0800,
    ES_WANTRETURN = 0x1000,
    ES_NUMBER = 0x2000,
    // Statics
    SS_LEFT = 0x0000,
    SS_CENTER = 0x0001,
    SS_RIGHT = 0x0002,
    SS_SUNKEN = 0x1000,
    // Combo boxes
    CBS_SIMPLE = 0x0001,
    CBS_DROPDOWN = 0x0002,
    CBS_DROPDOWNLIST = 0x0003,
    CBS_SORT = 0x0100,
    // List boxes
    LBS_NOTIFY = 0x0001,
    LBS_SORT = 0x0002,
    LBS_MULTIPLESEL = 0x0008,
    LBS_EXTENDEDSEL = 0x0800,
    // List controls
    LVS_REPORT = 0x0001,
    LVS_SINGLESEL = 0x0004,
    LVS_SHOWSELALWAYS = 0x0008,
    LVS_OWNERDRAWFIXED = 0x0400,
    LVS_NOCOLUMNHEADER = 0x4000,
    LVS_NOSORTHEADER = 0x8000,  // the column headings are no buttons (no LVN_COLUMNCLICK)
    // Tree controls
    TVS_HASBUTTONS = 0x0001,
    TVS_HASLINES = 0x0002,
    TVS_LINESATROOT = 0x0004,
    TVS_EDITLABELS = 0x0008,
    TVS_DISABLEDRAGDROP = 0x0010,
    TVS_SHOWSELALWAYS = 0x0020,
    // Spin (up-down) controls
    UDS_WRAP = 0x0001,
    UDS_SETBUDDYINT = 0x0002,
    UDS_ALIGNRIGHT = 0x0004,
    UDS_AUTOBUDDY = 0x0010,
    UDS_ARROWKEYS = 0x0020,
    UDS_HORZ = 0x0040,
    UDS_NOTHOUSANDS = 0x0080,
    // Progress bars
    PBS_SMOOTH = 0x0001,
    // Animation
    ACS_CENTER = 0x0001,
    ACS_TRANSPARENT = 0x0002,
    ACS_AUTOPLAY = 0x0004,
    // Date pickers
    DTS_SHORTDATEFORMAT = 0x0000,
    DTS_UPDOWN = 0x0001,
    DTS_RIGHTALIGN = 0x0020,
    // Dialogs
    DS_MODALFRAME = 0x0080,
    DS_CENTER = 0x0800,
};

// ---- Menus ----
// A menu table is a flat list: kPopup opens a popup (with its text), kEnd closes the popup
// opened last, kItem is a command (id and text; "&" marks the mnemonic, "\t" starts the
// shortcut text), kSeparator a line. The top level holds the popups of the menu bar.
enum class MenuEntryKind { kPopup, kItem, kSeparator, kEnd };

struct MenuEntry {
    MenuEntryKind kind;
    UINT id;
    const char* text;
};

#define MENU_POPUP(text) MenuEntry{MenuEntryKind::kPopup, 0, text}
#define MENU_ITEM(id, text) MenuEntry{MenuEntryKind::kItem, static_cast<UINT>(id), text}
#define MENU_SEPARATOR MenuEntry{MenuEntryKind::kSeparator, 0, nullptr}
#define MENU_END MenuEntry{MenuEntryKind::kEnd, 0, nullptr}

struct MenuResource {
    UINT id;
    const MenuEntry* entries;
    size_t count;
};

// ---- Accelerators ----
enum : BYTE { FVIRTKEY = 0x01, FSHIFT = 0x04, FCONTROL = 0x08, FALT = 0x10 };
// Virtual key codes: letters and digits are their upper-case characters.
enum : UINT {
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_RETURN = 0x0D,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_INSERT = 0x2D,
    VK_DELETE = 0x2E,
    VK_F1 = 0x70,
    VK_F2 = 0x71,
    VK_F3 = 0x72,
    VK_F4 = 0x73,
    VK_F5 = 0x74,
    VK_F6 = 0x75,
    VK_F7 = 0x76,
    VK_F8 = 0x77,
    VK_F9 = 0x78,
    VK_F10 = 0x79,
    VK_F11 = 0x7A,
    VK_F12 = 0x7B,
};

struct AccelEntry {
    BYTE flags;  // FVIRTKEY with FSHIFT, FCONTROL, FALT
    UINT key;    // virtual key code
    UINT command;
};

struct AcceleratorResource {
    UINT id;
    const AccelEntry* entries;
    size_t count;
};

// ---- Toolbars ----
// The picture of a button: an icon name of the freedesktop naming scheme, looked up in the
// desktop's icon theme and then in the fallback theme the program installs with its packages.
struct ToolBarPicture {
    UINT command;
    const char* iconName;
};

struct ToolBarResource {
    UINT id;
    int buttonWidth;   // pixels
    int buttonHeight;
    const UINT* commands;  // 0 is a separator
    size_t count;
    const ToolBarPicture* pictures = nullptr;  // by command; a button without one is drawn
    size_t pictureCount = 0;
};

// ---- Dialog templates ----
enum class CtlKind {
    kStatic,       // text label (SS_CENTER, SS_RIGHT)
    kBitmap,       // picture; DialogControl::resourceId names the picture
    kGroupBox,
    kEdit,         // ES_MULTILINE, ES_READONLY, ES_NUMBER, ES_PASSWORD
    kButton,       // push button; BS_DEFPUSHBUTTON marks the default one
    kCheckBox,     // BS_AUTOCHECKBOX toggles by itself; BS_CHECKBOX leaves it to the program
    kRadioButton,  // WS_GROUP on the first of a group; BS_AUTORADIOBUTTON checks by itself
    kComboBox,     // CBS_DROPDOWNLIST, CBS_DROPDOWN, CBS_SORT
    kListBox,      // LBS_SORT, LBS_EXTENDEDSEL, LBS_MULTIPLESEL
    kListCtrl,     // LVS_REPORT, LVS_OWNERDRAWFIXED, LVS_SINGLESEL, LVS_SHOWSELALWAYS
    kTreeCtrl,     // TVS_HASLINES, TVS_HASBUTTONS, TVS_LINESATROOT
    kProgress,
    kSpin,         // UDS_*; UDS_AUTOBUDDY takes the control before it as buddy
    kAnimate,      // ACS_*
    kTab,          // tab control: a row of tabs the program inserts (CTabCtrl::InsertItem)
    kComboBoxEx,   // combo box whose items carry an indent and pictures (CComboBoxEx)
    kDateTime,     // date picker (CDateTimeCtrl): DTS_SHORTDATEFORMAT, DTS_UPDOWN, DTS_RIGHTALIGN
};

// Controls are visible and enabled unless their flags say otherwise (as in a resource script,
// where every control is visible by default).
enum : DWORD {
    kCtlHidden = 0x0001,  // created hidden (a resource script's NOT WS_VISIBLE)
    kCtlDisabled = 0x0002,
    // Laid-out templates: the control takes the place of the control before it (two controls
    // of which the program shows one at a time).
    kCtlSharePlace = 0x0004,
};

struct DialogControl {
    CtlKind kind{};
    int id{};            // -1 for controls the program never addresses
    const char* text{};  // null for none
    int x{}, y{}, cx{}, cy{};  // dialog units; all 0 when the template gives no position
    DWORD style = 0;
    DWORD flags = 0;   // kCtlHidden, kCtlDisabled
    UINT resourceId = 0;  // pictures and animations
};

// A picture the program draws itself (an icon static names it by DialogControl::resourceId):
// one filled outline in a box of cx x cy pixels.
struct PictureResource {
    UINT id;
    int cx, cy;
    const int* outline;  // x, y pairs
    size_t points;
    DWORD colour;  // 0x00BBGGRR
};

struct DialogTemplate {
    UINT id;
    const char* caption;
    int pointSize;
    const char* fontName;
    int cx, cy;  // dialog units; 0 x 0: the controls are laid out in order, without positions
    DWORD style;  // WS_CHILD makes a form that lives inside its parent window; WS_VISIBLE shows
                  // a modeless dialog at creation
    const DialogControl* controls;
    size_t count;
};

// ---- Registration and look-up ----
void AfxRegisterMenu(const MenuResource& menu);
void AfxRegisterAccelerators(const AcceleratorResource& table);
void AfxRegisterToolBar(const ToolBarResource& toolbar);
void AfxRegisterDialog(const DialogTemplate& dialog);
void AfxRegisterPicture(const PictureResource& picture);

// Null when no table of that number is registered.
const MenuResource* AfxFindMenu(UINT id);
const AcceleratorResource* AfxFindAccelerators(UINT id);
const ToolBarResource* AfxFindToolBar(UINT id);
const DialogTemplate* AfxFindDialog(UINT id);
const PictureResource* AfxFindPicture(UINT id);
// The numbers of every dialog template registered so far, in ascending order.
std::vector<UINT> AfxDialogTemplateIds();

// The prompt of a command: the string-table text of its id up to "\n" (the status-bar prompt)
// and after it (the tooltip); the class library's own commands bring theirs. A command without
// a tip is named by its menu item's text. Empty when nothing names the command.
CString AfxCommandPrompt(UINT id);
CString AfxCommandTip(UINT id);
