// CWnd: a window of the program. The window itself is a Qt widget that the layer creates and
// keeps behind an opaque link; the CWnd is the program's handle on it. When the widget goes
// (its dialog closed, its frame destroyed) the CWnd stays valid and its calls do nothing and
// answer 0, so a stale pointer never reaches freed memory.
//
// A window is also a message sink (platform/base/messages.h): GetSafeHwnd is its handle while
// the widget exists, 0 otherwise, so PostMessage to a window that has gone is refused.
#pragma once

#include <memory>

#include "platform/base/collections.h"
#include "platform/base/messages.h"
#include "platform/ui/cmd_target.h"
#include "platform/ui/gdi_types.h"
#include "platform/ui/resources.h"

class CFont;
class CFrameWnd;
class CWnd;
class CMenu;
struct CWndLink;  // the widget behind the window (layer-private)
struct DRAWITEMSTRUCT;

// ShowWindow commands
enum : int {
    SW_HIDE = 0,
    SW_SHOWNORMAL = 1,
    SW_NORMAL = 1,
    SW_SHOWMINIMIZED = 2,
    SW_SHOWMAXIMIZED = 3,
    SW_MAXIMIZE = 3,
    SW_SHOWNOACTIVATE = 4,
    SW_SHOW = 5,
    SW_MINIMIZE = 6,
    SW_SHOWNA = 8,
    SW_RESTORE = 9,
};

// RedrawWindow flags
enum : UINT {
    RDW_INVALIDATE = 0x0001,
    RDW_ERASE = 0x0004,
    RDW_ALLCHILDREN = 0x0080,
    RDW_UPDATENOW = 0x0100,
    RDW_FRAME = 0x0400,
};

// OnSize types
enum : UINT { SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2 };

struct CREATESTRUCT {
    CWnd* pParent = nullptr;
    int x = 0, y = 0, cx = 0, cy = 0;
    DWORD style = 0;
    CString name;
    UINT id = 0;
    void* lpCreateParams = nullptr;  // the CCreateContext* of frames
};
using LPCREATESTRUCT = CREATESTRUCT*;

class CWnd : public CCmdTarget, public CMessageSink {
    DECLARE_DYNAMIC(CWnd)
public:
    CWnd();
    ~CWnd() override;

    // The handle while the widget exists, else 0.
    HWND GetSafeHwnd() const;
    BOOL IsWindowCreated() const { return GetSafeHwnd() != 0; }

    // Destroys the widget (and its children). Frames and views then delete their own object
    // (PostNcDestroy), as the class library's do.
    virtual BOOL DestroyWindow();

    // Text
    void SetWindowText(const char* text);
    void GetWindowText(CString& text) const;
    CString GetWindowText() const;
    int GetWindowTextLength() const;

    // State and placement
    BOOL EnableWindow(BOOL enable = TRUE);  // answers whether it was disabled before
    BOOL IsWindowEnabled() const;
    BOOL ShowWindow(int cmdShow);           // answers whether it was visible before
    BOOL IsWindowVisible() const;
    BOOL IsZoomed() const;
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    void MoveWindow(LPCRECT rect, BOOL repaint = TRUE);
    void GetClientRect(LPRECT rect) const;
    void GetWindowRect(LPRECT rect) const;  // screen coordinates
    void ScreenToClient(LPRECT rect) const;
    void ScreenToClient(LPPOINT point) const;
    void ClientToScreen(LPRECT rect) const;
    void ClientToScreen(LPPOINT point) const;
    void Invalidate(BOOL erase = TRUE);
    void InvalidateRect(LPCRECT rect, BOOL erase = TRUE);
    void UpdateWindow();
    BOOL RedrawWindow(LPCRECT rect = nullptr, UINT flags = RDW_INVALIDATE | RDW_ERASE);
    CWnd* SetFocus();
    static CWnd* GetFocus();
    void SetFont(CFont* font, BOOL redraw = TRUE);
    CFont* GetFont() const;
    void DragAcceptFiles(BOOL accept = TRUE);

    // Family
    int GetDlgCtrlID() const;
    CWnd* GetParent() const;
    CFrameWnd* GetParentFrame() const;
    CWnd* GetDlgItem(int id) const;  // the control's wrapper (CEdit, CComboBox, ...), or null
    void SetDlgItemText(int id, const char* text);
    int GetDlgItemText(int id, CString& text) const;
    void SetDlgItemInt(int id, UINT value, BOOL isSigned = TRUE);
    UINT GetDlgItemInt(int id, BOOL* translated = nullptr, BOOL isSigned = TRUE) const;
    void CheckDlgButton(int id, UINT check);
    UINT IsDlgButtonChecked(int id) const;
    void CheckRadioButton(int firstId, int lastId, int checkId);
    int GetCheckedRadioButton(int firstId, int lastId) const;  // 0 when none

    // Enables or disables the child buttons of this window by the update handlers of the
    // route starting at target (forms whose buttons follow menu commands).
    void UpdateDialogControls(CCmdTarget* target, BOOL disableIfNoHandler);

    CMenu* GetMenu() const;
    void DrawMenuBar();

    // Window events, called by the layer
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
    virtual int OnCreate(LPCREATESTRUCT cs);
    virtual void OnDestroy();
    virtual void PostNcDestroy();
    virtual void OnClose();
    virtual void OnSize(UINT type, int cx, int cy);
    virtual void OnShowWindow(BOOL show, UINT status);
    virtual void OnDropFiles(const CStringArray& paths);
    // A command from a menu, toolbar, accelerator or child button: routes it.
    virtual BOOL OnCommand(UINT id, int code = CN_COMMAND);

    // Owner-drawn controls ask their owner to draw an item (controls.h).
    virtual void DrawItem(DRAWITEMSTRUCT* drawItem);

    // Posted messages arrive here on the main thread (default: ignored).
    void OnPostedMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Window timers: OnTimer(id) every elapse milliseconds until KillTimer. Setting a timer that
    // runs restarts its countdown. SetTimer answers id (0 without a window, or for id 0);
    // KillTimer FALSE when the timer does not run. The callback is not supported (null only).
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, void* callback = nullptr);
    BOOL KillTimer(UINT_PTR id);
    virtual void OnTimer(UINT_PTR id) {}

    // Layer-private link to the widget.
    CWndLink* GetLink() const { return m_link.get(); }

protected:
    std::unique_ptr<CWndLink> m_link;
    BOOL m_bAcceptFiles = FALSE;
    CFont* m_pFont = nullptr;

private:
    friend class CWndGuard;
    // Lives as long as this object; guards watch it.
    std::shared_ptr<CWnd*> m_pSelf = std::make_shared<CWnd*>(this);
};

// Holds a window that its holder does not own (a record keeps the properties form it last
// filled): reads null once the window object has been destroyed.
class CWndGuard {
public:
    CWndGuard& operator=(CWnd* wnd) {
        m_wnd = wnd ? std::weak_ptr<CWnd*>(wnd->m_pSelf) : std::weak_ptr<CWnd*>();
        return *this;
    }
    CWnd* get() const {
        const std::shared_ptr<CWnd*> self = m_wnd.lock();
        return self ? *self : nullptr;
    }

private:
    std::weak_ptr<CWnd*> m_wnd;
};

// The program's main window (AfxGetApp()->m_pMainWnd).
CWnd* AfxGetMainWnd();
