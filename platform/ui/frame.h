// Frames: CFrameWnd over a main window (menu bar from a menu table, toolbar, status bar,
// docking bars, a client view), CMDIFrameWnd with an MDI client area, CMDIChildWnd for the
// document windows inside it, CSplitterWnd for a static split of views. Frames route the
// commands of their menus, toolbar and accelerators (cmd_target.h) and keep them up to date
// through the update handlers: toolbar buttons and status panes when the program is idle
// (CWinApp::OnIdle), menu items just before their popup opens.
#pragma once

#include <memory>
#include <vector>

#include "platform/base/collections.h"
#include "platform/ui/menu.h"
#include "platform/ui/wnd.h"

class CDocument;
class CDocTemplate;
class CView;
class CControlBar;

// What a frame needs to make its first view.
struct CCreateContext {
    const CRuntimeClass* m_pNewViewClass = nullptr;
    CDocument* m_pCurrentDoc = nullptr;
    CDocTemplate* m_pNewDocTemplate = nullptr;
    CView* m_pLastView = nullptr;
    CFrameWnd* m_pCurrentFrame = nullptr;
};

// Docking sides
enum : DWORD {
    CBRS_ALIGN_LEFT = 0x1000,
    CBRS_ALIGN_TOP = 0x2000,
    CBRS_ALIGN_RIGHT = 0x4000,
    CBRS_ALIGN_BOTTOM = 0x8000,
    CBRS_ALIGN_ANY = 0xF000,
    CBRS_LEFT = 0x1000,
    CBRS_TOP = 0x2000,
    CBRS_RIGHT = 0x4000,
    CBRS_BOTTOM = 0x8000,
    CBRS_TOOLTIPS = 0x0010,
    CBRS_FLYBY = 0x0020,
    CBRS_BORDER_LEFT = 0x00020000,  // a border on the bar's side towards the client area (look only)
    CBRS_GRIPPER = 0x00400000,
    CBRS_SIZE_DYNAMIC = 0x0080,
    CBRS_SIZE_FIXED = 0x0100,
    TBSTYLE_FLAT = 0x0800,
};

class CFrameWnd : public CWnd {
    DECLARE_DYNCREATE(CFrameWnd)
public:
    CFrameWnd();
    ~CFrameWnd() override;

    // Creates the window: title from string nIDResource, menu from menu table nIDResource (when
    // there is one), accelerators of the same number, then OnCreate and OnCreateClient.
    // Frames live on the heap: when loading fails the frame object is deleted, as it is when
    // its window is destroyed.
    virtual BOOL LoadFrame(UINT nIDResource, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                           CWnd* parent = nullptr, CCreateContext* context = nullptr);
    BOOL DestroyWindow() override;
    // Runs OnCreateClient with the creation context.
    int OnCreate(LPCREATESTRUCT cs) override;

    void SetTitle(const char* title);
    CString GetTitle() const;
    virtual void OnUpdateFrameTitle(BOOL addToTitle);

    // Views
    virtual BOOL OnCreateClient(LPCREATESTRUCT cs, CCreateContext* context);
    CWnd* CreateView(CCreateContext* context, UINT id = AFX_IDW_PANE_FIRST);
    virtual CView* GetActiveView() const;
    void SetActiveView(CView* view, BOOL notify = TRUE);
    virtual CDocument* GetActiveDocument();
    virtual CFrameWnd* GetActiveFrame();
    void InitialUpdateFrame(CDocument* doc, BOOL makeVisible);
    virtual void ActivateFrame(int cmdShow = -1);

    // Bars
    void EnableDocking(DWORD dockStyle);
    void DockControlBar(CControlBar* bar, UINT dockBarId = 0);
    void ShowControlBar(CControlBar* bar, BOOL show, BOOL delay);
    void RecalcLayout(BOOL notify = TRUE);
    void SetMessageText(const char* text);

    // Menu
    CMenu* GetMenu() const;
    void SetMenu(CMenu* menu);  // the frame shows it; null: the frame's own menu
    CMenu* GetDefaultMenu() { return &m_menu; }

    // Idle update of the bars (status panes, toolbar buttons, docking bars).
    virtual void OnIdleUpdateCmdUI();
    // Update of one menu's items before it opens.
    void UpdateMenuCmdUI(CMenu* menu);

    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    // Routes the command, then lets the bars catch up with it.
    BOOL OnCommand(UINT id, int code = CN_COMMAND) override;
    void OnClose() override;
    void OnDestroy() override;
    void PostNcDestroy() override;
    void OnDropFiles(const CStringArray& paths) override;

    // The class library's help commands; the program ships no help file, so they do nothing.
    void OnHelp() {}
    void OnHelpFinder() {}
    void OnContextHelp() {}

    // Layer-private
    std::vector<CControlBar*>& ControlBars() { return m_bars; }
    std::vector<CView*>& Views() { return m_views; }
    BOOL m_bAutoMenuEnable = TRUE;
    CString m_strTitle;
    DWORD m_dwStyle = 0;
    UINT m_nIDResource = 0;

protected:
    CMenu m_menu;
    CMenu* m_pShownMenu = nullptr;
    CView* m_pActiveView = nullptr;
    std::vector<CControlBar*> m_bars;
    std::vector<CView*> m_views;
    BOOL m_bDestroying = FALSE;

    friend struct CFrameBuilder;
    DECLARE_MESSAGE_MAP()
};

class CMDIChildWnd;

class CMDIFrameWnd : public CFrameWnd {
    DECLARE_DYNAMIC(CMDIFrameWnd)
public:
    CMDIFrameWnd();
    ~CMDIFrameWnd() override;

    BOOL LoadFrame(UINT nIDResource, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                   CWnd* parent = nullptr, CCreateContext* context = nullptr) override;
    CMDIChildWnd* MDIGetActive(BOOL* maximized = nullptr) const;
    void MDIActivate(CWnd* child);
    void MDIMaximize(CWnd* child);
    void MDIRestore(CWnd* child);
    void MDIDestroy(CWnd* child);
    void MDICascade();
    void MDITile(int how = 0);
    std::vector<CMDIChildWnd*> GetChildFrames() const;

    CFrameWnd* GetActiveFrame() override;
    CDocument* GetActiveDocument() override;
    CView* GetActiveView() const override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    void OnUpdateFrameTitle(BOOL addToTitle) override;
    void OnIdleUpdateCmdUI() override;

    void OnWindowCascade() { MDICascade(); }
    void OnWindowTile() { MDITile(); }

    // Layer-private: the active child changed (menu of its template, title).
    void OnChildActivated(CMDIChildWnd* child);

    DECLARE_MESSAGE_MAP()
};

class CMDIChildWnd : public CFrameWnd {
    DECLARE_DYNCREATE(CMDIChildWnd)
public:
    CMDIChildWnd();
    ~CMDIChildWnd() override;

    // The parent is the MDI frame (the main window when null).
    BOOL LoadFrame(UINT nIDResource, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                   CWnd* parent = nullptr, CCreateContext* context = nullptr) override;
    CMDIFrameWnd* GetMDIFrame() const;
    void MDIActivate();
    void MDIMaximize();
    void MDIRestore();
    void MDIDestroy();
    void ActivateFrame(int cmdShow = -1) override;
    void OnUpdateFrameTitle(BOOL addToTitle) override;
    void OnClose() override;

    // The menu that the MDI frame shows while this child is active (its template's).
    CMenu* m_pSharedMenu = nullptr;
};

// A static split of a frame's client area into rows and columns of views.
class CSplitterWnd : public CWnd {
    DECLARE_DYNAMIC(CSplitterWnd)
public:
    CSplitterWnd();
    ~CSplitterWnd() override;

    BOOL CreateStatic(CWnd* parent, int rows, int cols, DWORD style = WS_CHILD | WS_VISIBLE,
                      UINT id = AFX_IDW_PANE_FIRST);
    // A view of the class in pane (row, col) with its first size in pixels.
    BOOL CreateView(int row, int col, const CRuntimeClass* viewClass, SIZE size, CCreateContext* context);
    CWnd* GetPane(int row, int col) const;
    int GetRowCount() const { return m_rows; }
    int GetColumnCount() const { return m_cols; }
    void SetColumnInfo(int col, int ideal, int minimum);
    void GetColumnInfo(int col, int& current, int& minimum) const;
    // The width a column is laid out to (SetColumnInfo's ideal, or the one it was made with).
    int GetIdealColumnWidth(int col) const;
    void SetRowInfo(int row, int ideal, int minimum);
    void RecalcLayout();

private:
    int m_rows = 0;
    int m_cols = 0;
    std::vector<CWnd*> m_panes;
};

// ---- Control bars ----
class CControlBar : public CWnd {
    DECLARE_DYNAMIC(CControlBar)
public:
    CControlBar();
    ~CControlBar() override;

    CFrameWnd* GetDockingFrame() const { return m_pDockFrame; }
    BOOL IsVisible() const;
    void EnableDocking(DWORD dockStyle);
    DWORD GetBarStyle() const { return m_dwBarStyle; }
    void SetBarStyle(DWORD style) { m_dwBarStyle = style; }
    // Brings the bar's items up to date through the update handlers of the route at target.
    virtual void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler);

    DWORD m_dwBarStyle = 0;
    DWORD m_dwDockStyle = 0;

protected:
    friend class CFrameWnd;
    CFrameWnd* m_pDockFrame = nullptr;
};

class CToolBar : public CControlBar {
    DECLARE_DYNAMIC(CToolBar)
public:
    BOOL CreateEx(CWnd* parent, DWORD ctrlStyle = TBSTYLE_FLAT,
                  DWORD style = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP,
                  CRect borders = CRect(0, 0, 0, 0), UINT id = AFX_IDW_TOOLBAR);
    BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT id = AFX_IDW_TOOLBAR);
    // Buttons from the toolbar table of that number; FALSE when there is none.
    BOOL LoadToolBar(UINT resourceId);
    int GetCount() const;
    UINT GetItemID(int index) const;  // ID_SEPARATOR for a separator
    int CommandToIndex(UINT id) const;
    BOOL IsButtonEnabled(int index) const;
    BOOL IsButtonChecked(int index) const;
    void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) override;

private:
    std::vector<UINT> m_ids;
};

enum : UINT { SBPS_NORMAL = 0x0000, SBPS_NOBORDERS = 0x0100, SBPS_POPOUT = 0x0200, SBPS_DISABLED = 0x04000000, SBPS_STRETCH = 0x08000000 };

class CStatusBar : public CControlBar {
    DECLARE_DYNAMIC(CStatusBar)
public:
    BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, UINT id = AFX_IDW_STATUS_BAR);
    // One pane per id; ID_SEPARATOR is the stretching message pane. A pane's width fits the
    // string-table text of its id, which is also its first text.
    BOOL SetIndicators(const UINT* ids, int count);
    int GetCount() const { return static_cast<int>(m_ids.size()); }
    UINT GetItemID(int index) const;
    int CommandToIndex(UINT id) const;
    BOOL SetPaneText(int index, const char* text, BOOL update = TRUE);
    CString GetPaneText(int index) const;
    void SetPaneInfo(int index, UINT id, UINT style, int width);
    void GetPaneInfo(int index, UINT& id, UINT& style, int& width) const;
    void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) override;

private:
    std::vector<UINT> m_ids;
    std::vector<UINT> m_styles;
    std::vector<CString> m_texts;
};

// A resizable docking bar with a caption and a close button, standing in for the sizing
// control bar kit. Windows created with the bar as parent fill its client area as the bar's
// OnSize places them.
class CSizingControlBar : public CControlBar {
    DECLARE_DYNAMIC(CSizingControlBar)
public:
    BOOL Create(const char* title, CWnd* parent, CSize size, BOOL hasGripper, UINT id,
                DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP);
    CSize GetSize() const { return m_size; }
    // The caption's close button: hides the bar through its frame (ShowControlBar with FALSE,
    // not delayed). Derived bars extend it.
    virtual void OnCloseButton();

private:
    CSize m_size;
};
