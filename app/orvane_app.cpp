#include "app/orvane_app.h"

#include <QApplication>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <string>
#include <system_error>

#include "app/app_resources.h"
#include "app/child_frames.h"
#include "app/document_hooks.h"
#include "app/instrument_file_commands.h"
#include "app/main_frame.h"
#include "app/main_window_placement.h"
#include "app/program_icon.h"
#include "app/resources/commands.h"
#include "app/shared_dialogs.h"
#include "exchange/database_import_dlg.h"
#include "exchange/plan_generation.h"
#include "link/connection.h"
#include "link/factory.h"
#include "link/instrument.h"
#include "plan/instrument_file_tree.h"
#include "link/timer_thread.h"
#include "link/usb_link.h"
#include "plan/memory_doc.h"
#include "plan/plan_memory.h"
#include "platform/base/file.h"
#include "platform/base/file_checks.h"
#include "platform/base/messagebox.h"
#include "platform/base/profile.h"
#include "platform/base/wait_cursor.h"
#include "platform/ui/qt_bridge.h"
#include "reports/report_dialogs.h"
#include "views/dialogs/edit_dialogs.h"
#include "views/plans/properties_bar_host.h"
#include "views/spectrum/program_view_spettro.h"

namespace {

// The four document templates, in the order they are registered. Documents and views are named
// by class: a row whose classes are not part of the program is left out.
struct TemplateRow {
    UINT resourceId;
    const char* documentClass;
    const CRuntimeClass* frameClass;
    const char* viewClass;
};

const TemplateRow kTemplates[] = {
    {IDR_PROGRAMTYPE, "CProgramDoc", RUNTIME_CLASS(CChildFrame), "CProgramView"},
    {IDR_MEMORYTYPE, "CMemoryDoc", RUNTIME_CLASS(CSplitterFrame), "CMemTreeView"},
    {IDR_ORVANETYPE, "COrvaneDoc", RUNTIME_CLASS(CChildFrame), "COrvaneView"},
    {IDR_SPECTRUMTYPE, "CProgramSpettroDoc", RUNTIME_CLASS(CChildFrame), "CProgramViewSpettro"},
};

CString CurrentDirectory() { return AfxCurrentFolder(); }

// The busy cursor of the instrument operations, which run on the main thread; calls from any
// other thread leave Qt alone.
void ShowQtWaitCursor(bool busy) {
    if (!qApp || QThread::currentThread() != qApp->thread()) return;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

CDocTemplate* FindTemplate(CWinApp& app, UINT resourceId) {
    POSITION pos = app.GetFirstDocTemplatePosition();
    while (pos != nullptr) {
        CDocTemplate* tmpl = app.GetNextDocTemplate(pos);
        if (tmpl != nullptr && tmpl->GetResourceId() == resourceId) return tmpl;
    }
    return nullptr;
}

}  // namespace

COrvaneApp* GetOrvaneApp() { return dynamic_cast<COrvaneApp*>(AfxGetApp()); }

void FreeChannelClipboard(CAppState& state) {
    while (state.m_ChannelClipboard.GetSize() > 0) {
        delete[] static_cast<BYTE*>(state.m_ChannelClipboard.GetAt(0));
        state.m_ChannelClipboard.RemoveAt(0);
    }
    state.m_ChannelClipboard.RemoveAll();
}

CString ChooseDocumentsFolder() {
    const CString documents = GetDocumentsFolder();
    if (AfxIsFolder(documents)) return documents;
    const char* home = std::getenv("HOME");
    return home != nullptr ? AfxPathFromOs(home) : CString();
}

IMPLEMENT_DYNAMIC(COrvaneApp, CWinApp)

BEGIN_MESSAGE_MAP(COrvaneApp, CWinApp)
    ON_COMMAND(ID_APP_ABOUT, &COrvaneApp::OnAppAbout)
    ON_COMMAND(ID_FILE_NEW, &COrvaneApp::OnFileNew)
    ON_COMMAND(ID_FILE_OPEN, &CWinApp::OnFileOpen)
    ON_COMMAND(ID_FILE_PRINT_SETUP, &CWinApp::OnFilePrintSetup)
END_MESSAGE_MAP()

COrvaneApp::COrvaneApp() : CWinApp(nullptr) {
    m_pSerialPort = &m_serialPort;
    // A meter unplugged or switched off: the program stops counting itself connected at once.
    m_serialPort.SetDeviceLostHandler([this] { NoteInstrumentLinkLost(*this); });
    SetUsbDeviceLostHandler([this] { NoteInstrumentLinkLost(*this); });
}

COrvaneApp::~COrvaneApp() {
    // What ExitInstance releases, in case the program ended before it ran. The monitor goes
    // first: it reads this object from its thread.
    StopMonitorThread(*this);
    SetUsbDeviceLostHandler({});
    StopTimer();
    delete m_pInstrument;
    m_pInstrument = nullptr;
    DropInstrumentFileTree(*this);
    SetInstrumentFileTreeHook({});
    FreeChannelClipboard(*this);
    m_pSerialPort = nullptr;
}

CMainFrame* COrvaneApp::GetMainFrame() const { return dynamic_cast<CMainFrame*>(m_pMainWnd); }

BOOL COrvaneApp::InitInstance() {
    m_strProgramDirectory = CurrentDirectory();

    // Linux has no shell-folders key that could be missing: a missing documents folder falls
    // back to the home folder and start-up goes on.
    m_strDocumentsFolder = ChooseDocumentsFolder();
    m_strTempFile = m_strDocumentsFolder + "/tmp$.tmp";

    SetRegistryKey(kRegistryKey);
    LoadStdProfileSettings(4);

    RegisterShellResources();
    RegisterChannelEditDialogs();
    RegisterReportDialogs();
    RegisterDatabaseImportDialog(&RunDatabaseImportDialog);
    RegisterInstallerInfoDialog([](const CString& text) {
        CInstallerInfoDlg dialog;
        dialog.SetText(text);
        dialog.DoModal();
    });
    RegisterDocTemplates();
    RegisterCaptureViewClearer([] {
        COrvaneApp* app = GetOrvaneApp();
        if (CMainFrame* frame = app ? app->GetMainFrame() : nullptr) frame->m_hCaptureView = 0;
    });
    InstallDocumentHooks();
    SetWaitCursorHandler(&ShowQtWaitCursor);
    // The memory-plan document finds the main frame's memory view through this slot.
    SetMemoryViewSlot([]() -> CView** {
        COrvaneApp* app = GetOrvaneApp();
        CMainFrame* frame = app ? app->GetMainFrame() : nullptr;
        return frame ? &frame->m_pMemoryView : nullptr;
    });

    auto* frame = new CMainFrame;
    // A frame that fails to load has already deleted itself.
    if (!frame->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE)) return FALSE;
    m_pMainWnd = frame;
    // The file manager form reaches the frame's file commands, and lets go of the tree's nodes
    // before any tree is freed.
    SetInstrumentFileCommands(frame);
    SetInstrumentFileTreeHook([this] { m_wndFileManagerBar.EmptyFileList(); });

    // The item stays out of every menu bar the frame can show.
    RemoveLoadKojPlans(frame->GetMenu());
    POSITION pos = GetFirstDocTemplatePosition();
    while (pos != nullptr) RemoveLoadKojPlans(GetNextDocTemplate(pos)->GetSharedMenu());

    m_pMemoryClipboardRecord = nullptr;

    frame->SetTitle(kTitle);
    frame->SetWindowText(kTitle);

    frame->DragAcceptFiles();
    EnableShellOpen();
    RegisterShellFileTypes(FALSE);

    CCommandLineInfo commandLine;
    ParseCommandLine(commandLine);
    BOOL started = ProcessShellCommand(commandLine);
    // A file named to open that does not open has said why; the program then starts as it does
    // without one (printing from the command line ends the program either way).
    if (!started && commandLine.m_nShellCommand == CCommandLineInfo::FileOpen) {
        CCommandLineInfo withoutFile;
        started = ProcessShellCommand(withoutFile);
    }
    if (!started) return FALSE;

    ShowMainWindow(*frame, *this);
    // What the window's first picture does not show waits until the window is up, so that it
    // appears sooner: the icon (drawn at seven sizes) reaches the title bar an instant after the
    // window is mapped, and the file manager bar, hidden until asked for, is built on the main
    // loop's first turn.
    InstallProgramIcon();
    frame->UpdateWindow();
    QTimer::singleShot(0, AfxGetWidget(frame), [frame] { frame->CreateFileManagerBar(); });

    m_nMonitorWasConnected = 0;
    m_nFileManagerMode = 0;
    return TRUE;
}

void COrvaneApp::RegisterDocTemplates() {
    for (const TemplateRow& row : kTemplates) {
        const CRuntimeClass* documentClass = CRuntimeClass::FromName(row.documentClass);
        const CRuntimeClass* viewClass = CRuntimeClass::FromName(row.viewClass);
        if (documentClass == nullptr || viewClass == nullptr) continue;
        auto* tmpl = new CMultiDocTemplate(row.resourceId, documentClass, row.frameClass, viewClass);
        AddDocTemplate(tmpl);
        if (row.resourceId == IDR_SPECTRUMTYPE) m_pSpectrumTemplate = tmpl;
    }
}

int COrvaneApp::ExitInstance() {
    // The monitor is stopped and waited for, not left suspended: a thread abandoned at exit
    // would go on reading this object and the count-down it armed. It stops that count-down as
    // it ends; anything left of it goes next.
    StopMonitorThread(*this);
    StopTimer();
    delete m_pInstrument;
    m_pInstrument = nullptr;
    m_byChannelClipboard = 0;
    DropInstrumentFileTree(*this);
    SetInstrumentFileTreeHook({});
    FreeChannelClipboard(*this);
    SetWaitCursorHandler(nullptr);
    return CWinApp::ExitInstance();
}

namespace {

// What a meter's XML file (".mem2" memory plan, ".chn2" loggers) is, judged by its first bytes:
// its root element, or null for any other file.
const char* MeterXmlFileKind(const char* pathName) {
    CFile file;
    if (!pathName || !file.Open(pathName, CFile::modeRead | CFile::typeBinary)) return nullptr;
    std::string head(4096, '\0');
    try {
        head.resize(file.Read(head.data(), static_cast<UINT>(head.size())));
    } catch (const CFileException&) {
        return nullptr;
    }
    const size_t start = head.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
    if (start == std::string::npos || head.compare(start, 5, "<?xml") != 0) return nullptr;
    if (head.find("<memfile") != std::string::npos) return "a memory plan (.mem2)";
    if (head.find("<logfile") != std::string::npos) return "a logger file (.chn2)";
    return nullptr;
}

}  // namespace

CDocument* COrvaneApp::OpenDocumentFile(const char* pathName) {
    // A meter's XML file is no document of ours: it is taken in by File > Import, which says so
    // instead of a damaged-file message from a document that cannot read it.
    if (const char* kind = MeterXmlFileKind(pathName)) {
        CString text;
        text.Format("\"%s\" is %s exported from a meter: open it with File > Import.", pathName, kind);
        AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
        return nullptr;
    }
    CDocument* doc = CWinApp::OpenDocumentFile(pathName);
    CMainFrame* frame = GetMainFrame();
    if (frame == nullptr) return doc;
    CView* memoryView = frame->m_pMemoryView;
    RemoveLoadKojPlans(frame->GetMenu());
    if (doc == nullptr) return nullptr;

    POSITION pos = doc->GetFirstViewPosition();
    CView* view = pos != nullptr ? doc->GetNextView(pos) : nullptr;
    if (view != nullptr) {
        if (auto* child = dynamic_cast<CMDIChildWnd*>(view->GetParentFrame())) frame->MDIMaximize(child);
    }

    if (frame->m_pMemoryView == nullptr) frame->m_pMemoryView = memoryView;
    return doc;
}

void COrvaneApp::OnFileNew() {
    if (m_bFirstFileNew) {
        CreateInstrument(static_cast<int>(GetProfileInt(kInstrumentSection, kInstrumentEntry, 0)));
        m_bFirstFileNew = 0;
        return;
    }
    if (m_pInstrument == nullptr) {
        const int modelCode = static_cast<int>(GetProfileInt(kInstrumentSection, kInstrumentEntry, 0));
        CreateInstrument(modelCode);
        if (modelCode == 0) {
            DetectInstrument();
            return;
        }
    }
    if (m_pInstrument == nullptr) return;

    // An empty channel plan, without the template's new-document initialisation.
    CDocTemplate* tmpl = FindTemplate(*this, IDR_PROGRAMTYPE);
    if (tmpl == nullptr) return;
    CDocument* doc = tmpl->CreateNewDocument();
    if (doc == nullptr) return;
    CFrameWnd* childFrame = tmpl->CreateNewFrame(doc, nullptr);
    if (childFrame == nullptr) {
        doc->OnCloseDocument();
        return;
    }
    tmpl->InitialUpdateFrame(childFrame, nullptr, TRUE);
    if (CMainFrame* frame = GetMainFrame()) frame->MDIMaximize(childFrame);
}

void COrvaneApp::OnAppAbout() {
    CAboutDlg about;
    about.DoModal();
}

BOOL COrvaneApp::CreateInstrument(int modelCode) { return ::CreateInstrument(*this, modelCode); }

BOOL COrvaneApp::DetectInstrument() {
    // A connection drops the tree of the meter connected before: the list lets go of it first.
    m_wndFileManagerBar.EmptyFileList();
    return CConnection(*this).DetectInstrument();
}

BOOL COrvaneApp::StartTimer(WORD milliseconds, std::atomic<int>* expired) {
    return StartCountDown(m_pTimerThread, milliseconds, expired);
}

BOOL COrvaneApp::StartMonitorThread() { return ::StartMonitorThread(*this, *this); }

BOOL COrvaneApp::IsFileManagerVisible() { return m_wndFileManagerBar.IsBarShown(); }

BOOL COrvaneApp::IsConnected() { return m_bConnected.load() != 0 ? TRUE : FALSE; }

void COrvaneApp::ResetFileList() { m_wndFileManagerBar.ResetFileList(); }

BOOL COrvaneApp::IsBusy() { return QApplication::activeModalWidget() != nullptr || WaitCursorDepth() > 0; }

void COrvaneApp::StopTimer() { StopCountDown(m_pTimerThread, "Timer Thread didn't exit.\n\r"); }

BYTE COrvaneApp::HexDigitValue(char ch) { return ::HexDigitValue(ch); }

int COrvaneApp::ReadFirmwareHeader(const char* path, FirmwareHeader& header) {
    return ReadFirmwareHeaderReporting(path, header) ? 1 : 0;
}

int COrvaneApp::FindFirmwareModel(const FirmwareHeader& header, int& model) {
    return ::FindFirmwareModel(header, model) ? 1 : 0;
}
