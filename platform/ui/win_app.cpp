/*
 * Runs the program around one CWinApp object: AfxWinMain starts the GUI, installs the message box
 * and window hooks, passes on the arguments and calls InitInstance, then Run or, on failure,
 * ExitInstance. The object registers itself when constructed, so it must exist before AfxWinMain
 * asks for it. Documents are opened through the list of document templates, which the application
 * owns. The recent file list is read from the profile by LoadStdProfileSettings, shown in the menu
 * by the update handler and written back in ExitInstance.
 */
#include "platform/ui/win_app.h"

#include <QApplication>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/base/file.h"
#include "platform/base/file_checks.h"
#include "platform/base/messagebox.h"
#include "platform/base/profile.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/late_qt.h"
#include "platform/ui/progress_dlg.h"
#include "platform/ui/upgrade_progress_dlg.h"
#include "platform/ui/qt_bridge.h"
#include "platform/ui/qt_support.h"
#include "platform/ui/test_probe.h"
#include "platform/ui/test_probe.h"
#include "platform/ui/ui_test_support.h"

namespace {

// The pointer sits inside a function so that it is initialised on first use, even when an
// application object with static storage is constructed before this file's own statics. It does
// not own the object.
CWinApp*& TheApp() {
    static CWinApp* app = nullptr;
    return app;
}

CString Absolute(const char* path) {
    // An empty name stays empty and is not resolved to a path.
    if (!path || !*path) return CString();
    return AfxAbsolutePath(path);
}

const char kFailedToOpen[] = "Failed to open document.";

}  // namespace

// The printer is made on the first successful call and is never deleted, so choices made in page
// setup hold for later users of it. Callers must expect null when print support does not load.
QPrinter* AfxGetPrinter() {
    if (!AfxPrintSupportLoads()) return nullptr;
    static QPrinter* printer = new QPrinter(QPrinter::HighResolution);
    return printer;
}

CWinApp* AfxGetApp() { return TheApp(); }

// ---- command line ----
void CCommandLineInfo::ParseParam(const char* param, BOOL flag, BOOL) {
    CString p(param);
    // Switches other than "p" and "pt" have no effect here.
    if (flag) {
        if (p.CompareNoCase("p") == 0) m_nShellCommand = FilePrint;
        else if (p.CompareNoCase("pt") == 0) m_nShellCommand = FilePrintTo;
        return;
    }
    // The first plain argument is the file, and it turns the command into FileOpen only if no
    // print switch came before. For "-pt a.dat laser" the command stays FilePrintTo, the file is
    // "a.dat" and the printer is "laser".
    if (m_strFileName.IsEmpty()) {
        m_strFileName = p;
        if (m_nShellCommand == FileNew) m_nShellCommand = FileOpen;
    } else if (m_nShellCommand == FilePrintTo && m_strPrinterName.IsEmpty()) {
        m_strPrinterName = p;
    }
}

// ---- recent files ----
CRecentFileList::CRecentFileList(UINT start, const char* section, const char* entryFormat, int size)
    : m_start(start), m_section(section), m_entryFormat(entryFormat), m_size(std::max(0, size)) {}

void CRecentFileList::Add(const char* pathName) {
    // Copied before the list changes, since pathName may point into one of its entries.
    CString path(pathName);
    if (path.IsEmpty() || m_size == 0) return;
    // Removing an equal path first moves a known file to the front instead of listing it twice.
    // With a size of 2, adding C to A, B leaves C, A.
    m_files.erase(std::remove(m_files.begin(), m_files.end(), path), m_files.end());
    m_files.insert(m_files.begin(), path);
    if (static_cast<int>(m_files.size()) > m_size) m_files.resize(static_cast<size_t>(m_size));
}

void CRecentFileList::Remove(int index) {
    if (index >= 0 && index < GetCount()) m_files.erase(m_files.begin() + index);
}

CString CRecentFileList::operator[](int index) const {
    return index >= 0 && index < GetCount() ? m_files[static_cast<size_t>(index)] : CString();
}

void CRecentFileList::ReadList() {
    m_files.clear();
    // Keys count from 1. Empty and repeated entries are skipped, so those after them move up.
    for (int i = 1; i <= m_size; ++i) {
        CString key;
        key.Format(m_entryFormat, i);
        CString path = CProfile::Instance().GetProfilePath(m_section, key, "");
        if (!path.IsEmpty() && std::find(m_files.begin(), m_files.end(), path) == m_files.end()) m_files.push_back(path);
    }
}

void CRecentFileList::WriteList() const {
    // Goes through all m_size keys, not just the filled ones: slots past the end of the list are
    // written with a null value.
    for (int i = 1; i <= m_size; ++i) {
        CString key;
        key.Format(m_entryFormat, i);
        CProfile::Instance().WriteProfileString(m_section, key, i <= GetCount() ? m_files[static_cast<size_t>(i - 1)].GetString() : nullptr);
    }
}

CString CRecentFileList::GetDisplayName(int index) const {
    if (index < 0 || index >= GetCount()) return CString();
    const CString& path = m_files[static_cast<size_t>(index)];
    // Without a "/" ReverseFind gives -1, and Mid(0) takes the whole path.
    CString name = path.Mid(path.ReverseFind('/') + 1);
    int same = 0;
    for (const CString& other : m_files)
        if (other.Mid(other.ReverseFind('/') + 1) == name) ++same;
    CString text;
    // The entry counts itself, so a name is shared from 2 on. "/a/x.dat" and "/b/x.dat" are then
    // both shown with their full paths.
    CString shown = same > 1 ? path : name;
    // A single "&" would be taken as the mark of a menu shortcut; doubled, it shows as itself. The
    // prefix's own "&" is added afterwards and so stays a mark.
    shown.Replace("&", "&&");
    text.Format("&%d %s", index + 1, shown.GetString());
    return text;
}

// ---- CWinApp ----
IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
    ON_COMMAND_RANGE(ID_FILE_MRU_FILE1, ID_FILE_MRU_LAST, &CWinApp::OnOpenRecentFile)
    ON_UPDATE_COMMAND_UI(ID_FILE_MRU_FILE1, &CWinApp::OnUpdateRecentFileMenu)
    ON_COMMAND(ID_APP_EXIT, &CWinApp::OnAppExit)
END_MESSAGE_MAP()

CWinApp::CWinApp(const char* appName) : m_pszAppName(appName) { TheApp() = this; }

CWinApp::~CWinApp() {
    // Templates close their documents (and windows) before the application object goes.
    m_templates.clear();
    // Clears the pointer only if it is still this object, as a later application object may have
    // replaced it.
    if (TheApp() == this) TheApp() = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() {
    SaveStdProfileSettings();
    return 0;
}

int CWinApp::Run() {
    // Without a main window or a Qt application there is no loop to run, but the settings are
    // still saved through ExitInstance.
    if (!m_pMainWnd || !qApp) return ExitInstance();
    // Closing the last window does not end the loop by itself; something has to quit it
    // explicitly.
    QApplication::setQuitOnLastWindowClosed(false);
    QTimer idle;
    QObject::connect(&idle, &QTimer::timeout, [this] { OnIdle(0); });
    // The timer stands in for idle time: commands are updated every 250 ms, and once directly
    // below so that the window does not start with stale states.
    idle.start(250);
    OnIdle(0);
    QApplication::exec();
    idle.stop();
    // The loop may also end while the main window is up (Qt's own quit): the window's end still
    // closes the link and the instrument before ExitInstance.
    if (m_pMainWnd) m_pMainWnd->DestroyWindow();
    return ExitInstance();
}

BOOL CWinApp::OnIdle(LONG) {
    if (auto* frame = dynamic_cast<CFrameWnd*>(m_pMainWnd)) frame->OnIdleUpdateCmdUI();
    // Counted for the test probe: a look after the next count has seen the update.
    if (qApp) qApp->setProperty(kIdleUpdatesProperty, qApp->property(kIdleUpdatesProperty).toLongLong() + 1);
    return FALSE;
}

void CWinApp::AddDocTemplate(CDocTemplate* tmpl) {
    // The list takes ownership, so the caller must pass a template made with new and must not
    // delete it.
    if (tmpl) m_templates.emplace_back(tmpl);
}

POSITION CWinApp::GetFirstDocTemplatePosition() const {
    // A POSITION here is no address but an index counted from 1, which leaves null free to mean
    // the end. Two templates give 1, then 2, then null.
    return m_templates.empty() ? nullptr : reinterpret_cast<POSITION>(static_cast<uintptr_t>(1));
}

CDocTemplate* CWinApp::GetNextDocTemplate(POSITION& pos) const {
    auto index = reinterpret_cast<uintptr_t>(pos);
    // A position outside the list ends the walk instead of reading past it.
    if (index == 0 || index > m_templates.size()) {
        pos = nullptr;
        return nullptr;
    }
    pos = index < m_templates.size() ? reinterpret_cast<POSITION>(index + 1) : nullptr;
    return m_templates[index - 1].get();
}

CDocument* CWinApp::OpenDocumentFile(const char* pathName) {
    CString path = Absolute(pathName);
    CDocTemplate* best = nullptr;
    CDocTemplate::Confidence bestMatch = CDocTemplate::noAttempt;
    CDocument* open = nullptr;
    for (auto& tmpl : m_templates) {
        CDocument* matched = nullptr;
        CDocTemplate::Confidence match = tmpl->MatchDocType(path, matched);
        // The comparison is strict, so of templates with equal confidence the one added first
        // wins.
        if (match > bestMatch) {
            bestMatch = match;
            best = tmpl.get();
            open = matched;
        }
        // An open document settles the search; no later template can do better.
        if (match == CDocTemplate::yesAlreadyOpen) break;
    }
    if (bestMatch == CDocTemplate::yesAlreadyOpen && open) {
        // Already open: bring its window forward.
        for (CView* view : open->Views())
            if (auto* child = dynamic_cast<CMDIChildWnd*>(view->m_pFrame)) {
                child->MDIActivate();
                break;
            }
        return open;
    }
    // No template rated the path above noAttempt, or there are no templates.
    if (!best) {
        AfxMessageBox(kFailedToOpen, MB_ICONEXCLAMATION);
        return nullptr;
    }
    return best->OpenDocumentFile(path);
}

void CWinApp::AddToRecentFileList(const char* pathName) {
    if (m_pRecentFileList) m_pRecentFileList->Add(pathName);
}

BOOL CWinApp::SaveAllModified() {
    for (auto& tmpl : m_templates)
        if (!tmpl->SaveAllModified()) return FALSE;
    return TRUE;
}

void CWinApp::CloseAllDocuments(BOOL endSession) {
    for (auto& tmpl : m_templates) tmpl->CloseAllDocuments(endSession);
}

BOOL CWinApp::HasOpenDocuments() const {
    for (const auto& tmpl : m_templates)
        if (tmpl->GetFirstDocPosition() != nullptr) return TRUE;
    return FALSE;
}

BOOL CWinApp::DoPromptFileName(CString& fileName, const char* title, DWORD flags, BOOL openFileDialog,
                               CDocTemplate* tmpl) {
    CString filter, defExt;
    // Adds one "name|patterns|" pair to the filter. Extensions of ".abc;.xyz" become
    // "*.abc;*.xyz". A template without a filter name or extension is left out.
    auto addTemplate = [&](CDocTemplate* t) {
        CString name, exts;
        if (!t->GetDocString(name, CDocTemplate::filterName) || !t->GetDocString(exts, CDocTemplate::filterExt)) return;
        CString patterns;
        int start = 0;
        while (start <= exts.GetLength()) {
            int semi = exts.Find(';', start);
            CString ext = semi < 0 ? exts.Mid(start) : exts.Mid(start, semi - start);
            if (!ext.IsEmpty()) {
                if (!patterns.IsEmpty()) patterns += ";";
                patterns += "*" + ext;
                // Only a template given by the caller sets the default extension: its first one,
                // without the dot. When all templates are offered there is none.
                if (defExt.IsEmpty() && t == tmpl) defExt = ext.Mid(1);
            }
            if (semi < 0) break;
            start = semi + 1;
        }
        CString entry = name + "|" + patterns + "|";
        // Templates with the same name and patterns share one entry.
        if (filter.Find(entry) < 0) filter += entry;
    };
    if (tmpl) addTemplate(tmpl);
    else
        for (auto& t : m_templates) addTemplate(t.get());
    filter += "All Files (*.*)|*.*||";
    CFileDialog dlg(openFileDialog, defExt.IsEmpty() ? nullptr : defExt.GetString(), fileName, flags, filter);
    dlg.m_ofn.lpstrTitle = title;
    // On cancel the caller's fileName is left as it was.
    if (dlg.DoModal() != IDOK) return FALSE;
    fileName = dlg.GetPathName();
    return TRUE;
}

void CWinApp::OnFileNew() {
    if (m_templates.empty()) return;
    // The first template added serves as the default; a null path asks it for a new document.
    m_templates.front()->OpenDocumentFile(nullptr);
}

void CWinApp::OnFileOpen() {
    CString name;
    if (!DoPromptFileName(name, "Open", OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, TRUE, nullptr)) return;
    OpenDocumentFile(name);
}

void CWinApp::OnFilePrintSetup() {
    // When this returns true the call ends before any dialog is shown or the printer is touched.
    if (AfxReportUnansweredModal({"page setup", 0, CString(), CString()})) return;
    QPrinter* printer = AfxGetPrinter();
    if (!printer) return;
    QPageSetupDialog dialog(printer, AfxGetWidget(m_pMainWnd));
    dialog.exec();
}

void CWinApp::OnAppExit() {
    // Takes the same way as closing the main window instead of quitting the loop directly.
    if (m_pMainWnd) m_pMainWnd->OnClose();
}

BOOL CWinApp::OnOpenRecentFile(UINT id) {
    if (!m_pRecentFileList) return FALSE;
    // The inverse of the numbering in OnUpdateRecentFileMenu, where entry i gets ID_FILE_MRU_FILE1
    // + i.
    int index = static_cast<int>(id) - static_cast<int>(ID_FILE_MRU_FILE1);
    if (index < 0 || index >= m_pRecentFileList->GetCount()) return FALSE;
    // Held as a copy, so the name stays valid even if the list changes while the document is
    // opened.
    CString path = (*m_pRecentFileList)[index];
    // A file that cannot be opened any more leaves the list.
    if (!OpenDocumentFile(path)) m_pRecentFileList->Remove(index);
    return TRUE;
}

void CWinApp::OnUpdateRecentFileMenu(CCmdUI* cmdUI) {
    CMenu* menu = cmdUI->m_pMenu;
    if (!m_pRecentFileList) {
        cmdUI->Enable(FALSE);
        return;
    }
    // Without a menu there are no items to rebuild, only a state to set.
    if (!menu) {
        cmdUI->Enable(m_pRecentFileList->GetCount() > 0);
        return;
    }
    // The list replaces the placeholder item (and the entries shown last time).
    int first = -1;
    CString placeholder;
    for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
        UINT id = menu->GetMenuItemID(i);
        if (id >= ID_FILE_MRU_FILE1 && id <= ID_FILE_MRU_LAST) {
            if (first < 0) {
                first = i;
                menu->GetMenuString(static_cast<UINT>(i), placeholder, MF_BYPOSITION);
            }
            menu->RemoveMenu(static_cast<UINT>(i), MF_BYPOSITION);
            // Removal moves the next item to this index, so the index is stepped back to look at
            // it too.
            --i;
        }
    }
    if (first < 0) return;
    int count = m_pRecentFileList->GetCount();
    if (count == 0) {
        // A text such as "&1 a.dat" is an entry from an earlier update and not the placeholder, so
        // it gives way to a neutral one. Any other text is kept.
        if (!placeholder.IsEmpty() && placeholder[0] == '&' && placeholder.GetLength() > 2 && placeholder[2] == ' ')
            placeholder = "Recent File";
        // The grayed item keeps the first recent file ID, since that is how the next update finds
        // its place in the menu.
        menu->InsertMenu(static_cast<UINT>(first), MF_BYPOSITION | MF_STRING | MF_GRAYED, ID_FILE_MRU_FILE1, placeholder);
        return;
    }
    for (int i = 0; i < count; ++i)
        menu->InsertMenu(static_cast<UINT>(first + i), MF_BYPOSITION | MF_STRING, ID_FILE_MRU_FILE1 + static_cast<UINT>(i),
                         m_pRecentFileList->GetDisplayName(i));
}

void CWinApp::SetCommandLine(int argc, const char* const* argv) {
    m_args.clear();
    // The arguments are the system's UTF-8: file names keep every character.
    for (int i = 1; i < argc; ++i) m_args.push_back(CString::PathFromUtf8(argv[i] ? argv[i] : ""));
}

// "-x" is a switch; so is "/x" when x has no "/" or "." in it, since on this system a path
// may start with "/".
void CWinApp::ParseCommandLine(CCommandLineInfo& info) {
    for (size_t i = 0; i < m_args.size(); ++i) {
        const CString& arg = m_args[i];
        BOOL last = i + 1 == m_args.size();
        bool dashSwitch = arg.GetLength() > 1 && arg[0] == '-';
        // "/pt" counts as a switch, while "/tmp/a.dat" and "/a.dat" are files. A bare "/tmp" would
        // be taken as a switch, and a lone "-" as a file name.
        bool slashSwitch = arg.GetLength() > 1 && arg[0] == '/' && arg.Mid(1).FindOneOf("/.") < 0;
        if (dashSwitch || slashSwitch) info.ParseParam(arg.Mid(1), TRUE, last);
        else info.ParseParam(arg, FALSE, last);
    }
}

BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& info) {
    switch (info.m_nShellCommand) {
        case CCommandLineInfo::FileNew:
            // The command goes through the message routing first, so that a handler for
            // ID_FILE_NEW can replace the default OnFileNew.
            if (!OnCmdMsg(ID_FILE_NEW, CN_COMMAND, nullptr, nullptr)) OnFileNew();
            return m_pMainWnd != nullptr;
        case CCommandLineInfo::FileOpen:
            return OpenDocumentFile(info.m_strFileName) != nullptr;
        case CCommandLineInfo::FilePrint:
        case CCommandLineInfo::FilePrintTo: {
            CDocument* doc = OpenDocumentFile(info.m_strFileName);
            if (!doc) return FALSE;
            // The first view's frame does the printing; a document without views prints nothing.
            CView* view = doc->Views().empty() ? nullptr : doc->Views().front();
            if (view && view->m_pFrame) view->m_pFrame->OnCommand(ID_FILE_PRINT_DIRECT);
            // Printing from the command line ends the program afterwards.
            return FALSE;
        }
        default:
            return TRUE;
    }
}

void CWinApp::SetRegistryKey(const char* key) { m_pszRegistryKey = key; }

void CWinApp::LoadStdProfileSettings(UINT maxMRU) {
    // With 0 no list is created, which is why the other methods test m_pRecentFileList before use.
    if (maxMRU == 0) return;
    m_pRecentFileList = std::make_unique<CRecentFileList>(ID_FILE_MRU_FILE1, "Recent File List", "File%d",
                                                          static_cast<int>(maxMRU));
    m_pRecentFileList->ReadList();
}

void CWinApp::SaveStdProfileSettings() {
    if (m_pRecentFileList) m_pRecentFileList->WriteList();
}

// This and the profile methods below pass their arguments on to the shared CProfile instance, the
// same one that holds the recent files.
UINT CWinApp::GetProfileInt(const char* section, const char* entry, int defaultValue) {
    return CProfile::Instance().GetProfileInt(section, entry, defaultValue);
}
CString CWinApp::GetProfileString(const char* section, const char* entry, const char* defaultValue) {
    return CProfile::Instance().GetProfileString(section, entry, defaultValue);
}

CString CWinApp::GetProfilePath(const char* section, const char* entry, const char* defaultValue) {
    return CProfile::Instance().GetProfilePath(section, entry, defaultValue);
}
BOOL CWinApp::GetProfileBinary(const char* section, const char* entry, std::vector<BYTE>& data) {
    return CProfile::Instance().GetProfileBinary(section, entry, data);
}
BOOL CWinApp::WriteProfileInt(const char* section, const char* entry, int value) {
    return CProfile::Instance().WriteProfileInt(section, entry, value);
}
BOOL CWinApp::WriteProfileString(const char* section, const char* entry, const char* value) {
    return CProfile::Instance().WriteProfileString(section, entry, value);
}
BOOL CWinApp::WriteProfileBinary(const char* section, const char* entry, const BYTE* data, UINT size) {
    return CProfile::Instance().WriteProfileBinary(section, entry, data, size);
}

int AfxWinMain(int argc, char** argv) {
    // Static copies, because raw below keeps pointers into these strings.
    static std::vector<std::string> args(argv, argv + argc);
    const std::string name = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : std::string("kavlo");
    if (!AfxStartGuiProgram(name.c_str())) return 1;
    if (!AfxInstallTestProbe()) {
        std::fprintf(stderr, "%s: cannot open the test probe %s\n", name.c_str(), std::getenv("KAVLO_TEST_PROBE"));
        return 1;
    }
    // Installed before InitInstance, so that message boxes and progress windows raised during
    // start-up already find them.
    AfxInstallQtMessageBoxHandler();
    AfxInstallPostedMessageWaker();
    AfxInstallProgressWindow();
    AfxInstallUpgradeProgressWindow();
    CWinApp* app = AfxGetApp();
    // Null when no CWinApp object has been constructed.
    if (!app) return 1;
    // A caption that is already set wins; then come the application's name, its title string and
    // finally the program's file name without the directory.
    if (GetMessageBoxCaption().IsEmpty()) {
        CString caption = app->m_pszAppName;
        if (caption.IsEmpty()) caption = CString::FromId(57344);  // the application's title string
        if (caption.IsEmpty() && argc > 0) caption = CString(argv[0]).Mid(CString(argv[0]).ReverseFind('/') + 1);
        SetMessageBoxCaption(caption);
    }
    std::vector<const char*> raw;
    for (const std::string& a : args) raw.push_back(a.c_str());
    app->SetCommandLine(argc, raw.data());
    int code;
    // InitInstance may have made a main window before it failed, so that is destroyed first.
    // ExitInstance is called here because Run, which otherwise calls it, is skipped.
    if (!app->InitInstance()) {
        if (app->m_pMainWnd) app->m_pMainWnd->DestroyWindow();
        code = app->ExitInstance();
    } else {
        code = app->Run();
    }
    // The event loop has ended, so objects handed to deleteLater would no longer be deleted
    // without this call.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return code;
}
