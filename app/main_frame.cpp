/*
 * The main window turns menu, toolbar and status bar commands into actions. Handlers mostly read
 * and change the shared CAppState, while the file manager bar and its monitor thread belong to the
 * application object. Update handlers look at the same state to enable items and fill the status
 * panes. On closing, the windows opened from the memory plan go first, then the placement is
 * remembered and the base class closes the rest; the destructor shuts the port and frees the
 * instrument if a connection is still marked.
 */
#include "app/main_frame.h"

#include <utility>
#include <vector>

#include "app/document_hooks.h"
#include "app/export_folder.h"
#include "app/file_manager_bar.h"
#include "app/login_ftp.h"
#include "app/main_window_placement.h"
#include "app/orvane_app.h"
#include "app/resources/commands.h"
#include "app/status_panes.h"
#include "link/connection.h"
#include "link/instrument.h"
#include "link/monitor_thread.h"
#include "link/port_settings_dialog.h"
#include "plan/app_state.h"
#include "plan/plan_memory.h"
#include "plan/program_doc.h"
#include "platform/base/messagebox.h"
#include "platform/io/serial_port.h"
#include "platform/ui/file_dialog.h"

namespace {

constexpr UINT IDS_CANNOT_CONNECT = 21712;
constexpr UINT IDS_MESSAGE_NOT_REGISTERED = 21773;
constexpr UINT IDS_NO_INSTRUMENT_CONNECTED = 21890;
constexpr UINT IDS_DEFRAG_QUESTION = 22191;
constexpr UINT IDS_DEFRAG_ERROR = 22192;

constexpr UINT kFileManagerBarId = 123;
// The file manager's tree; its focus notification reaching the frame is answered and left.
constexpr UINT kTreeControlId = 1076;
const CSize kFileManagerBarSize(600, 170);

// The array order is the order of the panes from left to right. The separator comes first and is
// the message pane; the others get their text from the update handlers mapped to the same IDs, so
// a new pane needs an entry in the message map too.
const UINT kIndicators[] = {
    ID_SEPARATOR,
    ID_INDICATOR_MODEL,
    ID_INDICATOR_SERIAL,
    ID_INDICATOR_FIRMWARE,
    ID_INDICATOR_CONNECTION,
};

struct CodeRange {
    int first;
    int last;
};

// The length-framed models without 1001.
const CodeRange kDefragModels[] = {
    {37, 37}, {42, 44}, {49, 49}, {55, 55}, {58, 59}, {62, 65}, {67, 73}, {75, 75}, {78, 81}, {83, 105},
};

// The same ranges as kDefragModels without 37, 42 to 44 and 49. A model accepted here is accepted
// there as well, but not the other way round: 49 can be defragmented yet is not in this table.
const CodeRange kKojPlanModels[] = {
    {55, 55}, {58, 59}, {62, 65}, {67, 73}, {75, 75}, {78, 81}, {83, 105},
};

// The windows opened from the memory plan, each closed as its own Close does (asking about its
// changes: whether to save them, then whether to store them into the plan); FALSE when one
// stays open.
BOOL CloseMemoryPlanWindows() {
    CWinApp* app = AfxGetApp();
    if (app == nullptr) return TRUE;
    // The windows are gathered before the first one closes, because closing a document takes it
    // out of its template's list and would upset a walk still under way.
    std::vector<std::pair<CDocTemplate*, CPlanRecordDoc*>> windows;
    for (POSITION t = app->GetFirstDocTemplatePosition(); t != nullptr;) {
        CDocTemplate* tmpl = app->GetNextDocTemplate(t);
        for (POSITION d = tmpl->GetFirstDocPosition(); d != nullptr;)
            if (auto* window = dynamic_cast<CPlanRecordDoc*>(tmpl->GetNextDoc(d)); window && window->m_bCountedWindow)
                windows.emplace_back(tmpl, window);
    }
    for (auto [tmpl, window] : windows) {
        // Closing one window may take others with it, so the stored pointer is looked up in its
        // template before it is used; one that is gone counts as closed.
        if (!tmpl->HasDocument(window)) continue;
        if (!window->SaveModified()) return FALSE;
        // With this flag set, OnCloseDocument deletes the document, so the pointer must not be
        // dereferenced after that call; it is only handed to HasDocument, which tells whether the
        // window stayed open.
        window->m_bAutoDelete = TRUE;
        window->OnCloseDocument();
        if (tmpl->HasDocument(window)) return FALSE;
    }
    return TRUE;
}

// The table's length is deduced from the argument, so a range can be added without touching a
// count. Both ends of a range belong to it and codes in the gaps fail: in kDefragModels, 66 lies
// after {62, 65} and before {67, 73}, so the answer is FALSE.
template <size_t N>
BOOL InRanges(const CodeRange (&ranges)[N], int code) {
    for (const CodeRange& range : ranges)
        if (code >= range.first && code <= range.last) return TRUE;
    return FALSE;
}

// Dereferences without a test, so the application state has to exist before a handler that uses
// this runs. The destructor calls GetAppState itself and tests for null.
CAppState& State() { return *GetAppState(); }

}  // namespace

BOOL CanDefragMemory(int modelCode) { return InRanges(kDefragModels, modelCode); }

BOOL TakesKojPlans(int modelCode) { return InRanges(kKojPlanModels, modelCode); }

// Only the port object is tested, not m_bConnected, so after a disconnect the name is still asked
// of the closed port. Without a port object the name is empty.
CString ConnectedPortName(const CAppState& state) {
    if (state.m_pSerialPort == nullptr) return CString();
    return state.m_pSerialPort->GetPortName();
}

IMPLEMENT_DYNAMIC(CMainFrame, CMDIFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CMDIFrameWnd)
    ON_COMMAND(ID_CONFIG_SERIAL_PORT, &CMainFrame::OnConfigSerialPort)
    ON_UPDATE_COMMAND_UI(ID_CONFIG_SERIAL_PORT, &CMainFrame::OnUpdateConfigSerialPort)
    ON_COMMAND(ID_DISCONNECT_PORT, &CMainFrame::OnDisconnectPort)
    ON_UPDATE_COMMAND_UI(ID_DISCONNECT_PORT, &CMainFrame::OnUpdateDisconnectPort)
    ON_UPDATE_COMMAND_UI(ID_SEARCH_INSTRUMENT_TYPE, &CMainFrame::OnUpdateSearchInstrumentType)
    ON_COMMAND(ID_CONNECT_INSTRUMENT, &CMainFrame::OnConnectInstrument)
    ON_COMMAND(ID_SEARCH_INSTRUMENT_TYPE, &CMainFrame::OnSearchInstrumentType)
    ON_COMMAND(ID_DEFRAG_MEMORY, &CMainFrame::OnDefragMemory)
    ON_COMMAND(ID_ADD, &CMainFrame::OnEditStub)
    ON_COMMAND(ID_DELETE, &CMainFrame::OnEditStub)
    ON_COMMAND(ID_MODIFY, &CMainFrame::OnEditStub)
    ON_COMMAND(ID_EDIT_STUB_2789, &CMainFrame::OnEditStub)
    ON_COMMAND(ID_EDIT_STUB_2788, &CMainFrame::OnEditStub)
    ON_UPDATE_COMMAND_UI(ID_ADD, &CMainFrame::OnUpdateEditStub)
    ON_UPDATE_COMMAND_UI(ID_DELETE, &CMainFrame::OnUpdateEditStub)
    ON_UPDATE_COMMAND_UI(ID_PAGE_SETUP, &CMainFrame::OnUpdatePageSetup)
    ON_COMMAND(ID_IMPORT_FROM_WEB, &CMainFrame::OnImportFromWeb)
    ON_UPDATE_COMMAND_UI(ID_IMPORT_FROM_WEB, &CMainFrame::OnUpdateImportFromWeb)
    ON_COMMAND(ID_HELP_FINDER, &CFrameWnd::OnHelpFinder)
    ON_COMMAND(ID_DEFAULT_HELP, &CFrameWnd::OnHelpFinder)
    ON_COMMAND(ID_HELP, &CFrameWnd::OnHelp)
    ON_COMMAND(ID_CONTEXT_HELP, &CFrameWnd::OnContextHelp)
    ON_UPDATE_COMMAND_UI(ID_HELP, &CMainFrame::OnUpdateHelpTopics)
    ON_COMMAND(ID_LOAD_KOJ_PLANS, &CMainFrame::OnLoadKojPlans)
    ON_UPDATE_COMMAND_UI(ID_LOAD_KOJ_PLANS, &CMainFrame::OnUpdateLoadKojPlans)
    ON_UPDATE_COMMAND_UI(ID_INDICATOR_MODEL, &CMainFrame::OnUpdateModelPane)
    ON_UPDATE_COMMAND_UI(ID_INDICATOR_SERIAL, &CMainFrame::OnUpdateSerialPane)
    ON_UPDATE_COMMAND_UI(ID_INDICATOR_FIRMWARE, &CMainFrame::OnUpdateFirmwarePane)
    ON_UPDATE_COMMAND_UI(ID_INDICATOR_CONNECTION, &CMainFrame::OnUpdateConnectionPane)
    ON_COMMAND(ID_UPGRADE_FIRMWARE, &CMainFrame::OnUpgradeFirmware)
    ON_UPDATE_COMMAND_UI(ID_UPGRADE_FIRMWARE, &CMainFrame::OnUpdateUpgradeFirmware)
    ON_COMMAND(ID_GET_SCREEN, &CMainFrame::OnGetScreen)
    ON_UPDATE_COMMAND_UI(ID_GET_SCREEN, &CMainFrame::OnUpdateGetScreen)
    ON_COMMAND(ID_PRINT_INSTRUMENT, &CMainFrame::OnPrintInstrument)
    ON_UPDATE_COMMAND_UI(ID_PRINT_INSTRUMENT, &CMainFrame::OnUpdatePrintInstrument)
    ON_UPDATE_COMMAND_UI(ID_EXPORT, &CMainFrame::OnUpdateExportScreen)
    ON_COMMAND(ID_READ_MEM, &CMainFrame::OnReadMem)
    ON_UPDATE_COMMAND_UI(ID_READ_MEM, &CMainFrame::OnUpdateReadMem)
    ON_COMMAND(ID_MEMORY_MANAGER, &CMainFrame::OnMemoryManager)
    ON_UPDATE_COMMAND_UI(ID_MEMORY_MANAGER, &CMainFrame::OnUpdateMemoryManager)
    ON_COMMAND(ID_OPEN_MEM, &CMainFrame::OnOpenMem)
    ON_UPDATE_COMMAND_UI(ID_OPEN_MEM, &CMainFrame::OnUpdateOpenMem)
    ON_UPDATE_COMMAND_UI(ID_SAVE_MEM, &CMainFrame::OnUpdateSaveMem)
    ON_COMMAND(ID_WRITE_MEM, &CMainFrame::OnWriteMem)
    ON_UPDATE_COMMAND_UI(ID_WRITE_MEM, &CMainFrame::OnUpdateWriteMem)
    ON_COMMAND(ID_FILE_OPEN, &CMainFrame::OnFileOpen)
    ON_COMMAND(ID_IMPORT, &CMainFrame::OnImport)
    ON_UPDATE_COMMAND_UI(ID_IMPORT, &CMainFrame::OnUpdateImport)
    ON_COMMAND(ID_IMPORT_FROM_DATABASE, &CMainFrame::OnImportFromDatabase)
    ON_UPDATE_COMMAND_UI(ID_IMPORT_FROM_DATABASE, &CMainFrame::OnUpdateImportFromDatabase)
    ON_UPDATE_COMMAND_UI(ID_EXPORT_TO_DATABASE, &CMainFrame::OnUpdateExportToDatabase)
    ON_NOTIFY(NM_SETFOCUS, kTreeControlId, &CMainFrame::OnTreeSetFocus)
    ON_COMMAND(ID_INSTRUMENT_FILE_MANAGER, &CMainFrame::OnInstrumentFileManager)
    ON_UPDATE_COMMAND_UI(ID_INSTRUMENT_FILE_MANAGER, &CMainFrame::OnUpdateInstrumentFileManager)
    ON_COMMAND(ID_DELETE_FILE, &CMainFrame::OnDeleteFile)
    ON_UPDATE_COMMAND_UI(ID_DELETE_FILE, &CMainFrame::OnUpdateDeleteFile)
    ON_COMMAND(ID_ICT_REPORTS, &CMainFrame::OnIctReports)
    ON_UPDATE_COMMAND_UI(ID_ICT_REPORTS, &CMainFrame::OnUpdateIctReports)
    ON_COMMAND(ID_EXCEL_LOGGER_REPORT, &CMainFrame::OnExcelLoggerReport)
    ON_UPDATE_COMMAND_UI(ID_EXCEL_LOGGER_REPORT, &CMainFrame::OnUpdateExcelLoggerReport)
    ON_COMMAND(ID_PDF_LOGGER_REPORT, &CMainFrame::OnPdfLoggerReport)
    ON_UPDATE_COMMAND_UI(ID_PDF_LOGGER_REPORT, &CMainFrame::OnUpdatePdfLoggerReport)
    ON_UPDATE_COMMAND_UI(ID_FILE_OPEN, &CMainFrame::OnUpdateFileOpen)
    ON_COMMAND(ID_INSTRUMENT_STATISTICS, &CMainFrame::OnInstrumentStatistics)
END_MESSAGE_MAP()

CMainFrame::CMainFrame() = default;

CMainFrame::~CMainFrame() {
    if (&InstrumentFileCommands() == this) SetInstrumentFileCommands(nullptr);
    CAppState* app = GetAppState();
    if (app == nullptr || !app->m_bConnected) return;
    // The port is closed before the instrument that talks through it goes.
    if (app->m_pSerialPort != nullptr) {
        app->m_pSerialPort->ResumeRx();
        app->m_pSerialPort->Close();
    }
    app->m_bConnected = 0;
    delete app->m_pInstrument;
    app->m_pInstrument = nullptr;
    app->m_strModelName.Empty();
    app->m_nSerialNumber = 0;
    app->m_byFirmwareMajor = 0;
    app->m_byFirmwareMinor = 0;
}

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs) { return CMDIFrameWnd::PreCreateWindow(cs); }

int CMainFrame::OnCreate(LPCREATESTRUCT cs) {
    if (CMDIFrameWnd::OnCreate(cs) == -1) return -1;

    if (!m_wndToolBar.CreateEx(this, TBSTYLE_FLAT,
                               static_cast<DWORD>(WS_CHILD) | CBRS_TOP | CBRS_GRIPPER | CBRS_TOOLTIPS | CBRS_FLYBY |
                                   CBRS_SIZE_DYNAMIC,
                               CRect(0, 0, 0, 0), AFX_IDW_TOOLBAR) ||
        !m_wndToolBar.LoadToolBar(IDR_MAINFRAME))
        return -1;

    if (!m_wndStatusBar.Create(this, static_cast<DWORD>(WS_CHILD | WS_VISIBLE) | CBRS_BOTTOM, AFX_IDW_STATUS_BAR) ||
        !m_wndStatusBar.SetIndicators(kIndicators, static_cast<int>(std::size(kIndicators))))
        return -1;

    m_wndToolBar.EnableDocking(CBRS_ALIGN_ANY);
    EnableDocking(CBRS_ALIGN_ANY);
    DockControlBar(&m_wndToolBar);
    ShowControlBar(&m_wndToolBar, TRUE, FALSE);

    // The system gives the same number for the same string throughout the session, so another
    // program can use this message by registering the same text. The number is known only at run
    // time, and 0 means the registration failed.
    m_nUpdateMessage = RegisterWindowMessage("WMC_UPDATE");
    if (m_nUpdateMessage == 0) {
        AfxMessageBox(IDS_MESSAGE_NOT_REGISTERED, MB_OK);
        return -1;
    }
    return 0;
}

void CMainFrame::OnDestroy() {
    // The bar is a member of the application object, not of the frame, so its window is closed
    // here, while the frame's window still exists.
    if (COrvaneApp* app = GetOrvaneApp()) {
        if (app->m_wndFileManagerBar.IsWindowCreated()) app->m_wndFileManagerBar.CloseBar();
    }
    CMDIFrameWnd::OnDestroy();
}

void CMainFrame::OnClose() {
    if (COrvaneApp* app = GetOrvaneApp()) {
        if (app->m_wndFileManagerBar.IsWindowCreated()) DockControlBar(&app->m_wndFileManagerBar, AFX_IDW_DOCKBAR_BOTTOM);
    }
    // The memory plan closes only once the windows opened from it have closed, and the changes
    // they store into it are then asked about with the memory plan itself: they close first.
    if (!CloseMemoryPlanWindows()) return;
    // The placement is taken while the window still exists, since the base class may destroy it.
    // It is remembered even if the base class then meets a document that refuses to close.
    if (CWinApp* app = AfxGetApp()) RememberMainWindowPlacement(*this, *app);
    CMDIFrameWnd::OnClose();
}

void CMainFrame::OnSize(UINT type, int cx, int cy) {
    CMDIFrameWnd::OnSize(type, cx, cy);
    RedrawWindow(nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

// Leaves the bar docked at the bottom but hidden, so ShowFileManagerBar only has to reveal it.
// FALSE means that there is no application object or that the window could not be made.
BOOL CMainFrame::CreateFileManagerBar() {
    COrvaneApp* app = GetOrvaneApp();
    if (app == nullptr) return FALSE;
    CInstrumentFileManagerBar& bar = app->m_wndFileManagerBar;
    if (!bar.Create("Instrument file", this, kFileManagerBarSize, TRUE, kFileManagerBarId,
                    static_cast<DWORD>(WS_CHILD | WS_VISIBLE) | CBRS_TOP))
        return FALSE;
    bar.SetBarStyle(bar.GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC);
    bar.EnableDocking(CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM);
    EnableDocking(CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM);
    DockControlBar(&bar, AFX_IDW_DOCKBAR_BOTTOM);
    ShowControlBar(&bar, FALSE, FALSE);
    return TRUE;
}

// Does nothing until CreateFileManagerBar has made the window. A monitor thread that already
// exists is not started again; it only gets its run flag set.
void CMainFrame::ShowFileManagerBar() {
    COrvaneApp* app = GetOrvaneApp();
    if (app == nullptr) return;
    CInstrumentFileManagerBar& bar = app->m_wndFileManagerBar;
    if (!bar.IsWindowCreated()) return;
    ShowControlBar(&bar, TRUE, FALSE);
    bar.OnShownByCommand();
    // A monitor that cannot be started leaves the file manager without one; the next showing
    // tries again.
    if (app->m_pMonitorThread == nullptr)
        app->StartMonitorThread();
    else
        app->m_pMonitorThread->SetRunFlag();
}

// Proposes a name built from the first file in the instrument's tree, the model and the serial
// number, and lets the user change it in a save dialog. Cancelling returns an empty string before
// CreateExportFolder is reached.
CString CMainFrame::ChooseExportFolder() {
    CAppState& app = State();
    // Without a file tree or an instrument the name simply lacks those parts.
    CString firstFile;
    if (CPlan_Memory* tree = app.m_pInstrumentFileTree; tree != nullptr && tree->GetCount() > 0) {
        CPlan_Memory* folder = tree->GetAt(0);
        if (folder != nullptr && folder->GetCount() > 0 && folder->GetAt(0) != nullptr) firstFile = folder->GetAt(0)->GetName();
    }
    CString displayName;
    DWORD serialNumber = 0;
    if (app.m_pInstrument != nullptr) {
        app.m_pInstrument->GetModelName(displayName);
        serialNumber = app.m_pInstrument->GetSerialNumber();
    }

    CFileDialog dialog(FALSE, "   ", ProposedExportName(firstFile, displayName, serialNumber),
                       OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY, kExportFolderFilter, this);
    if (dialog.DoModal() != IDOK) return CString();
    // The extension follows the filter the user picked, so the index is read only after DoModal
    // has filled it in. The path from the save dialog is then used for a folder, not a file.
    return CreateExportFolder(WithFilterExtension(dialog.GetPathName(), kExportFolderFilter, dialog.m_ofn.nFilterIndex));
}

void CMainFrame::OnConfigSerialPort() {
    CAppState& app = State();
    CDialog_PortSettings dialog(this);
    // The connected flag follows the outcome of the opening only when the user confirmed and a
    // port object exists; a cancelled dialog leaves it as it was.
    if (dialog.DoModal() == IDOK && app.m_pSerialPort != nullptr) {
        if (OpenPortWithSettings(app, dialog)) {
            app.m_bConnected = 1;
        } else {
            app.m_bConnected = 0;
            AfxMessageBox(PortCannotConnectText(IDS_CANNOT_CONNECT, dialog.m_strPortName, app.m_pSerialPort));
        }
    }
    // Reached after a cancelled dialog or a failed opening as well, since only the instrument's
    // presence is tested.
    if (app.m_pInstrument != nullptr) app.m_pInstrument->ResetViaModemLines();
}

void CMainFrame::OnUpdateConfigSerialPort(CCmdUI* cmdUI) { cmdUI->Enable(!State().m_bConnected); }

void CMainFrame::OnDisconnectPort() {
    CAppState& app = State();
    if (app.m_pSerialPort != nullptr) {
        app.m_pSerialPort->ResumeRx();
        app.m_pSerialPort->Close();
    }
    // The instrument object is left in place, so a non-null m_pInstrument does not prove a
    // connection. Code that needs one has to test m_bConnected too, as OnUpdateLoadKojPlans does.
    app.m_bConnected = 0;
}

void CMainFrame::OnUpdateDisconnectPort(CCmdUI* cmdUI) { cmdUI->Enable(State().m_bConnected); }

void CMainFrame::OnUpdateSearchInstrumentType(CCmdUI* cmdUI) { cmdUI->Enable(State().m_bConnected); }

void CMainFrame::OnConnectInstrument() { CConnection(State()).OnConnectInstrument(); }

void CMainFrame::OnSearchInstrumentType() { CConnection(State()).OnSearchInstrumentType(); }

void CMainFrame::OnDefragMemory() {
    CAppState& app = State();
    if (!app.m_bConnected) {
        AfxMessageBox(IDS_NO_INSTRUMENT_CONNECTED, MB_ICONINFORMATION);
        return;
    }
    // A model that cannot defragment ends the command silently; only a missing connection is
    // explained. The question comes after these checks, so it is not asked when the command could
    // not go on.
    if (!CanDefragMemory(app.m_nModelCode) || app.m_pInstrument == nullptr) return;
    if (AfxMessageBox(IDS_DEFRAG_QUESTION, MB_ICONQUESTION | MB_OKCANCEL) != IDOK) return;
    if (!app.m_pInstrument->DefragMemory()) AfxMessageBox(IDS_DEFRAG_ERROR, MB_ICONWARNING);
}

// The channel views handle these commands while they are active.
void CMainFrame::OnEditStub() {}

void CMainFrame::OnUpdateEditStub(CCmdUI*) {}

void CMainFrame::OnUpdatePageSetup(CCmdUI* cmdUI) { cmdUI->Enable(FALSE); }

void CMainFrame::OnImportFromWeb() {
    LoginFTP login(this);
    login.DoModal();
}

// The firmware server's download is never offered from the menu.
void CMainFrame::OnUpdateImportFromWeb(CCmdUI* cmdUI) {
    cmdUI->Enable(TRUE);
    cmdUI->Enable(FALSE);
}

void CMainFrame::OnUpdateHelpTopics(CCmdUI* cmdUI) { cmdUI->Enable(FALSE); }

void CMainFrame::OnLoadKojPlans() {}

void CMainFrame::OnUpdateLoadKojPlans(CCmdUI* cmdUI) {
    const CAppState& app = State();
    // Both the connection and the instrument are tested, because a disconnect clears only the
    // flag. The model table decides last: 43 passes these tests but is disabled by the lookup,
    // while 55 is enabled.
    if (app.m_bPrintingReception || !app.m_bConnected || app.m_pInstrument == nullptr || app.m_nModelCode == 0) {
        cmdUI->Enable(FALSE);
        return;
    }
    cmdUI->Enable(TakesKojPlans(app.m_nModelCode));
}

// The pane texts are rebuilt from the state whenever the update handlers run, so code that changes
// the state need not tell the status bar.
void CMainFrame::OnUpdateModelPane(CCmdUI* cmdUI) { cmdUI->SetText(ModelPaneText(State())); }

void CMainFrame::OnUpdateSerialPane(CCmdUI* cmdUI) { cmdUI->SetText(SerialPaneText(State())); }

void CMainFrame::OnUpdateFirmwarePane(CCmdUI* cmdUI) { cmdUI->SetText(FirmwarePaneText(State())); }

void CMainFrame::OnUpdateConnectionPane(CCmdUI* cmdUI) {
    cmdUI->SetText(ConnectionPaneText(State(), ConnectedPortName(State())));
}
