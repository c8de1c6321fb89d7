// Command routing by command id. Each class keeps a handler table (BEGIN_MESSAGE_MAP ...
// END_MESSAGE_MAP); a table is searched from its first entry, so the first entry for a
// command wins, then the base class's table. Windows, views, documents and the application
// pass a command on in the class library's order: view -> document -> document template ->
// frame -> application (an MDI main frame asks its active child frame first).
//
// Update handlers (ON_UPDATE_COMMAND_UI) decide whether a menu item, toolbar button, status
// pane or form button is enabled, checked and what it reads. An item whose command has no
// handler anywhere on the route is disabled when the caller asks for that.
#pragma once

#include "platform/base/cstring.h"
#include "platform/base/object.h"
#include "platform/base/messages.h"

class CCmdTarget;
class CCmdUI;
class CMenu;

using LRESULT = intptr_t;

// A place in a list walked with GetFirst...Position / GetNext...; null: the end.
struct POSITION_T;
using POSITION = POSITION_T*;

// Routing codes: CN_COMMAND runs a command, CN_UPDATE_COMMAND_UI asks an update handler,
// anything else is a control notification (BN_CLICKED, EN_KILLFOCUS, NM_DBLCLK, ...).
enum : int {
    CN_COMMAND = 0,
    CN_UPDATE_COMMAND_UI = -1,
};

// Control notification codes
enum : int {
    BN_CLICKED = 0,
    BN_DOUBLECLICKED = 5,
    EN_SETFOCUS = 0x0100,
    EN_KILLFOCUS = 0x0200,
    EN_CHANGE = 0x0300,
    CBN_SELCHANGE = 1,
    CBN_DBLCLK = 2,
    CBN_EDITCHANGE = 5,
    CBN_SELENDOK = 9,
    LBN_SELCHANGE = 1,
    LBN_DBLCLK = 2,
    CLBN_CHKCHANGE = 40,
    NM_CLICK = -2,
    NM_DBLCLK = -3,
    NM_RETURN = -4,
    NM_RCLICK = -5,
    NM_SETFOCUS = -7,
    NM_KILLFOCUS = -8,
    LVN_ITEMCHANGED = -101,
    LVN_COLUMNCLICK = -108,
    LVN_KEYDOWN = -155,
    TVN_SELCHANGED = -402,
    TVN_ITEMEXPANDED = -406,
    TVN_KEYDOWN = -412,
    UDN_DELTAPOS = -722,
};

// Notification records. Every record starts with NMHDR, so a handler can cast.
struct NMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    int code;
};

// Which handler exists (for the "disable when no handler" rule); filled when a router only
// probes instead of calling.
struct AFX_CMDHANDLERINFO {
    CCmdTarget* pTarget = nullptr;
};

enum class AfxCmdKind {
    kEnd,
    kCommand,        // ON_COMMAND, ON_BN_CLICKED and the other control notifications
    kCommandRange,   // ON_COMMAND_RANGE: handler gets the id
    kUpdate,         // ON_UPDATE_COMMAND_UI
    kUpdateRange,    // ON_UPDATE_COMMAND_UI_RANGE
    kNotify,         // ON_NOTIFY: (NMHDR*, LRESULT*)
    kNotifyReflect,  // ON_NOTIFY_REFLECT: a control's own notification, handled by the control
};

struct AFX_CMDENTRY {
    AfxCmdKind kind;
    int code;  // CN_COMMAND or a notification code
    UINT id;
    UINT lastId;
    void (*command)(CCmdTarget*);
    void (*commandRange)(CCmdTarget*, UINT);
    void (*update)(CCmdTarget*, CCmdUI*);
    void (*updateRange)(CCmdTarget*, CCmdUI*, UINT);
    void (*notify)(CCmdTarget*, NMHDR*, LRESULT*);
};

struct AFX_CMDMAP {
    const AFX_CMDMAP* (*base)();
    const AFX_CMDENTRY* entries;
};

class CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)
public:
    CCmdTarget() = default;
    ~CCmdTarget() override = default;

    // Routes a command or notification: nCode CN_COMMAND, CN_UPDATE_COMMAND_UI (pExtra is
    // the CCmdUI*) or a notification code (pExtra is the NMHDR*, LRESULT* in pResult).
    // With pHandlerInfo given it only answers whether a handler exists. TRUE when handled.
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);

    // Looks in this object's own handler tables only.
    BOOL DispatchCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo,
                        BOOL reflect = FALSE);

    // Notification results travel here while a notification is routed.
    LRESULT* m_pNotifyResult = nullptr;

protected:
    static const AFX_CMDMAP* GetThisMessageMap();
    virtual const AFX_CMDMAP* GetMessageMap() const;
};

// What an update handler changes. The layer applies the result to the menu item, button or
// pane it was asked for; tests read it directly.
class CCmdUI {
public:
    CCmdUI() = default;
    virtual ~CCmdUI() = default;

    virtual void Enable(BOOL on = TRUE);
    virtual void SetCheck(int check = 1);  // 0 unchecked, 1 checked, 2 indeterminate
    virtual void SetRadio(BOOL on = TRUE) { SetCheck(on ? 1 : 0); }
    virtual void SetText(const char* text);

    // Asks the route starting at target; when no update handler answered and
    // disableIfNoHandler is set, the item is disabled unless a command handler exists.
    // TRUE when an update handler answered.
    BOOL DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler);

    UINT m_nID = 0;
    UINT m_nIndex = 0;  // position of the item in its menu, toolbar or status bar
    CMenu* m_pMenu = nullptr;  // the menu being updated (null for bars and buttons)
    BOOL m_bContinueRouting = FALSE;  // a handler may set it to let the route go on

    // Results of the handlers
    BOOL m_bEnableChanged = FALSE;
    BOOL m_bEnabled = TRUE;
    BOOL m_bCheckChanged = FALSE;
    int m_nCheck = 0;
    BOOL m_bTextChanged = FALSE;
    CString m_strText;
};

// ---- Handler tables ----
#define DECLARE_MESSAGE_MAP()                                                \
protected:                                                                   \
    static const AFX_CMDMAP* GetThisMessageMap();                            \
    const AFX_CMDMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                               \
    const AFX_CMDMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_CMDMAP* theClass::GetThisMessageMap() {                        \
        using ThisClass [[maybe_unused]] = theClass;                         \
        using TheBaseClass = baseClass;                                      \
        static const AFX_CMDENTRY entries[] = {

#define END_MESSAGE_MAP()                                                    \
        {AfxCmdKind::kEnd, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr} \
        };                                                                   \
        static const AFX_CMDMAP map = {&TheBaseClass::GetThisMessageMap, entries}; \
        return &map;                                                         \
    }

#define ON_CONTROL(code, id, memberFxn)                                      \
    {AfxCmdKind::kCommand, static_cast<int>(code), static_cast<UINT>(id), static_cast<UINT>(id), \
     [](CCmdTarget* t) { (static_cast<ThisClass*>(t)->*(memberFxn))(); },   \
     nullptr, nullptr, nullptr, nullptr},

#define ON_COMMAND(id, memberFxn) ON_CONTROL(CN_COMMAND, id, memberFxn)

#define ON_COMMAND_RANGE(id, lastId, memberFxn)                              \
    {AfxCmdKind::kCommandRange, CN_COMMAND, static_cast<UINT>(id), static_cast<UINT>(lastId), \
     nullptr, [](CCmdTarget* t, UINT n) { (static_cast<ThisClass*>(t)->*(memberFxn))(n); }, \
     nullptr, nullptr, nullptr},

#define ON_UPDATE_COMMAND_UI(id, memberFxn)                                  \
    {AfxCmdKind::kUpdate, CN_UPDATE_COMMAND_UI, static_cast<UINT>(id), static_cast<UINT>(id), \
     nullptr, nullptr,                                                       \
     [](CCmdTarget* t, CCmdUI* ui) { (static_cast<ThisClass*>(t)->*(memberFxn))(ui); }, \
     nullptr, nullptr},

#define ON_UPDATE_COMMAND_UI_RANGE(id, lastId, memberFxn)                    \
    {AfxCmdKind::kUpdateRange, CN_UPDATE_COMMAND_UI, static_cast<UINT>(id),  \
     static_cast<UINT>(lastId), nullptr, nullptr, nullptr,                   \
     [](CCmdTarget* t, CCmdUI* ui, UINT) { (static_cast<ThisClass*>(t)->*(memberFxn))(ui); }, \
     nullptr},

#define ON_NOTIFY(code, id, memberFxn)                                       \
    {AfxCmdKind::kNotify, static_cast<int>(code), static_cast<UINT>(id), static_cast<UINT>(id), \
     nullptr, nullptr, nullptr, nullptr,                                     \
     [](CCmdTarget* t, NMHDR* n, LRESULT* r) { (static_cast<ThisClass*>(t)->*(memberFxn))(n, r); }},

#define ON_NOTIFY_REFLECT(code, memberFxn)                                   \
    {AfxCmdKind::kNotifyReflect, static_cast<int>(code), 0, 0,               \
     nullptr, nullptr, nullptr, nullptr,                                     \
     [](CCmdTarget* t, NMHDR* n, LRESULT* r) { (static_cast<ThisClass*>(t)->*(memberFxn))(n, r); }},

#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_BN_DOUBLECLICKED(id, memberFxn) ON_CONTROL(BN_DOUBLECLICKED, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)
#define ON_EN_SETFOCUS(id, memberFxn) ON_CONTROL(EN_SETFOCUS, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_CBN_DBLCLK(id, memberFxn) ON_CONTROL(CBN_DBLCLK, id, memberFxn)
#define ON_CBN_EDITCHANGE(id, memberFxn) ON_CONTROL(CBN_EDITCHANGE, id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(LBN_SELCHANGE, id, memberFxn)
#define ON_LBN_DBLCLK(id, memberFxn) ON_CONTROL(LBN_DBLCLK, id, memberFxn)
#define ON_CLBN_CHKCHANGE(id, memberFxn) ON_CONTROL(CLBN_CHKCHANGE, id, memberFxn)
