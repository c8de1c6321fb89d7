// The main frame's instrument-file commands: reading the meter's file tree (after checking that
// the same meter still answers), "Instrument File Manager" (2820) and the delete-file command
// (2822), opening the single plan of model 4, erasing one file of the tree, and turning a record
// of the tree into a window or a file (".chn", ".spt", ".xlsx", ".txt").
#include <algorithm>
#include <iterator>
#include <string>

#include "app/file_manager_bar.h"
#include "app/instrument_file_manager_dlg.h"
#include "app/main_frame.h"
#include "app/orvane_app.h"
#include "link/instrument.h"
#include "link/reidentify.h"
#include "plan/app_state.h"
#include "plan/instrument_file_tree.h"
#include "plan/program.h"
#include "plan/program_doc.h"
#include "platform/base/link_loss.h"
#include "platform/base/messagebox.h"
#include "platform/base/messages.h"
#include "platform/base/wait_cursor.h"
#include "platform/io/serial_port.h"
#include "platform/ui/win_app.h"
#include "views/plans/program_view.h"

namespace {

enum : UINT {
    IDS_LOGGER = 21259,
    IDS_END_OF_LIST = 21711,
    IDS_NO_ANSWER = 21705,
    IDS_EXCEL_EXPORT_FAILED = 21892,
    IDS_TEXT_EXPORT_FAILED = 22169,
};

// Model 4 keeps one satellite channel list and is read afresh each time.
constexpr int kSingleListModel = 4;
// No file manager for these.
constexpr int kNoFileManagerModels[] = {0, 13};
constexpr int kNoDeleteModels[] = {0, kSingleListModel};
// What a title made from a record's name leaves out.
constexpr char kTitleStripped[] = " \\|/*?\"<>";

CAppState& State() { return *GetAppState(); }

template <size_t N>
bool Contains(const int (&codes)[N], int code) {
    return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
}

CInstrumentFileManagerDlg* Form() {
    COrvaneApp* app = GetOrvaneApp();
    return app != nullptr ? dynamic_cast<CInstrumentFileManagerDlg*>(app->m_wndFileManagerBar.GetForm()) : nullptr;
}

BOOL IsSpectrumRecord(const CProgram* record) { return IsSpectrumType(record->GetTypeCode()); }

CDocTemplate* FirstTemplate() {
    CWinApp* app = AfxGetApp();
    if (app == nullptr) return nullptr;
    POSITION pos = app->GetFirstDocTemplatePosition();
    return pos != nullptr ? app->GetNextDocTemplate(pos) : nullptr;
}

CString TitleFromName(CString name) {
    name.Trim();
    CString title;
    for (char ch : name.str())
        if (CString(kTitleStripped).Find(ch) < 0) title += ch;
    return title;
}

BOOL EndsWith(const CString& text, const char* ending) {
    const int length = static_cast<int>(std::char_traits<char>::length(ending));
    return text.GetLength() >= length && text.Right(length) == ending;
}

// The current instrument's texts that a record and its document take.
struct InstrumentCaption {
    DWORD serialNumber = 0;
    CString line1;  // the print header's title line
    CString line2;  // the print header's model line
    CStringArray installerLines;
    CString customer;
    CString notes;
};

InstrumentCaption CaptionOf(CInstrument* instrument) {
    InstrumentCaption caption;
    if (instrument == nullptr) return caption;
    caption.serialNumber = instrument->GetSerialNumber();
    caption.line1 = instrument->m_strPrintTitleLine;
    caption.line2 = instrument->m_strPrintModelLine;
    caption.installerLines.Copy(instrument->m_userDataLines);
    caption.customer = instrument->m_strImportText1;
    caption.notes = instrument->m_strImportText2;
    return caption;
}

void TakeFrequencyLimits(CProgram* record, CInstrument* instrument) {
    if (instrument == nullptr) return;
    record->SetTerrMaxFreq(static_cast<float>(instrument->GetTerrMaxFreqMHz()));
    record->SetTerrMinFreq(static_cast<float>(instrument->GetTerrMinFreqMHz()));
    record->SetSatMaxFreq(static_cast<float>(instrument->GetSatMaxFreqMHz()));
    record->SetSatMinFreq(static_cast<float>(instrument->GetSatMinFreqMHz()));
}

// A document made only to write a file is closed without the questions of a window the user
// edited: nobody has seen it.
void CloseUnseen(CDocument* doc) { doc->CDocument::OnCloseDocument(); }

}  // namespace

CFrameWnd* CMainFrame::ShowInWindow(CDocTemplate* tmpl, CDocument* doc) {
    CFrameWnd* frame = tmpl->CreateNewFrame(doc, nullptr);
    if (frame == nullptr) {
        CloseUnseen(doc);
        return nullptr;
    }
    tmpl->InitialUpdateFrame(frame, doc, TRUE);
    MDIMaximize(frame);
    return frame;
}

// ---- Reading the tree ----------------------------------------------------------------------

int CMainFrame::ReadFileTree(BOOL loggers) {
    // A line lost on the way is told once, by the link: the reads it fails add nothing.
    const CLinkLossScope oneMessage;
    CWaitCursor wait;
    CAppState& app = State();
    if (!ReidentifyConnectedInstrument(app, loggers ? kLoggerReadCheck : kTreeReadCheck)) return 0;
    if (app.m_nModelCode == kSingleListModel) ::DropInstrumentFileTree(app);

    CInstrument* instrument = app.m_pInstrument;
    int result = 1;
    // A tree of the other kind is replaced; one of this kind is reused.
    const BOOL otherKind = loggers ? !app.m_bLoggerOnlyTree : app.m_bLoggerOnlyTree;
    if (app.m_pInstrumentFileTree == nullptr || otherKind) {
        auto* root = new CPlan_Memory;
        ReplaceInstrumentFileTree(app, root);
        result = loggers ? instrument->ReadLoggers(root) : instrument->ReadPlansAndLoggers(root);
        // A tree whose read failed stays: the form drops it.
        if (result) app.m_bLoggerOnlyTree = loggers ? 1 : 0;
    }
    if (result) instrument->SendHomeKey();
    return result;
}

int CMainFrame::ReadInstrumentFileTree() { return ReadFileTree(FALSE); }

int CMainFrame::ReadInstrumentLoggerTree() { return ReadFileTree(TRUE); }

int CMainFrame::ReidentifyInstrument() {
    CAppState& app = State();
    if (!ReidentifyConnectedInstrument(app, kLinkLostCheck)) return 0;
    if (app.m_nModelCode == kSingleListModel) ::DropInstrumentFileTree(app);
    if (app.m_pInstrumentFileTree != nullptr) return 1;
    app.m_pInstrument->ResetRxBuffer();
    return 2;
}

void CMainFrame::DropInstrumentFileTree() { ::DropInstrumentFileTree(State()); }

// ---- The commands --------------------------------------------------------------------------

void CMainFrame::OnInstrumentFileManager() {
    if (CInstrumentFileManagerDlg* form = Form()) form->ClearCurrentNode();
    const int model = State().m_nModelCode;
    if (model == kSingleListModel) {
        if (ReadInstrumentFileTree()) OpenReadProgram();
    } else if (IsFileManagerModel(model)) {
        ShowInstrumentFileManager();
    }
}

void CMainFrame::OnUpdateInstrumentFileManager(CCmdUI* cmdUI) {
    const CAppState& app = State();
    cmdUI->Enable(!app.m_bPrintingReception && app.m_bConnected && app.m_pInstrument != nullptr &&
                  !Contains(kNoFileManagerModels, app.m_nModelCode));
}

void CMainFrame::OnUpdateDeleteFile(CCmdUI* cmdUI) {
    const CAppState& app = State();
    cmdUI->Enable(!app.m_bPrintingReception && app.m_bConnected && app.m_pInstrument != nullptr &&
                  !Contains(kNoDeleteModels, app.m_nModelCode));
}

int CMainFrame::ShowFileManagerInMode(int mode) {
    CAppState& app = State();
    app.m_nFileManagerMode = mode;
    // No window takes the port's receive messages while the manager exchanges commands.
    if (app.m_pInstrument != nullptr && !app.m_pInstrument->IsUsbCapable() && app.m_pSerialPort != nullptr)
        app.m_pSerialPort->SetReceiverWindow(0);
    int result = 0;
    if (CInstrumentFileManagerDlg* form = Form()) {
        if (mode == 0)
            form->OnRefresh();
        else
            result = form->RefreshLoggers();
    }
    COrvaneApp* orvane = GetOrvaneApp();
    if (orvane != nullptr && !orvane->m_wndFileManagerBar.IsBarShown()) ShowFileManagerBar();
    return result;
}

void CMainFrame::ShowInstrumentFileManager() { ShowFileManagerInMode(0); }

int CMainFrame::LoadInstrumentFileList() { return ShowFileManagerInMode(1); }

void CMainFrame::OnDeleteFile() {
    if (CInstrumentFileManagerDlg* form = Form()) form->OnRefresh();
    COrvaneApp* orvane = GetOrvaneApp();
    if (orvane != nullptr && !orvane->m_wndFileManagerBar.IsBarShown()) ShowFileManagerBar();
}

void CMainFrame::OpenReadProgram() {
    CAppState& app = State();
    CPlan_Memory* root = app.m_pInstrumentFileTree;
    CPlan_Memory* first = root != nullptr && root->GetCount() > 0 ? root->GetAt(0) : nullptr;
    if (first == nullptr) {
        AfxMessageBox(IDS_END_OF_LIST, MB_OK);
        return;
    }
    if (!CPlan_Memory::IsProgram(first)) return;
    auto* record = static_cast<CProgram*>(first);
    CInstrument* instrument = app.m_pInstrument;
    TakeFrequencyLimits(record, instrument);
    CString version;
    version.Format("%d.%02d", app.m_byFirmwareMajor, app.m_byFirmwareMinor);
    const InstrumentCaption caption = CaptionOf(instrument);
    record->SetCaption(0, caption.line2, CStringArray(), caption.line1, version, CString());

    CDocTemplate* tmpl = FirstTemplate();
    auto* doc = tmpl != nullptr ? dynamic_cast<CPlanRecordDoc*>(tmpl->CreateNewDocument()) : nullptr;
    if (doc == nullptr) return;
    doc->m_nModelCode = app.m_nModelCode;
    doc->m_dwSerialNumber = caption.serialNumber;
    if (!doc->AttachNode(record)) {
        CloseUnseen(doc);
        CPlanRecordDoc::SayCannotShow(record);
        return;
    }
    if (record->m_bHasStoredPath) {
        doc->SetPathName(record->m_strStoredPath);
    } else {
        doc->SetTitle(RecordWindowTitle(*record));
    }
    ShowInWindow(tmpl, doc);
}

// ---- Erasing one file ----------------------------------------------------------------------

int CMainFrame::DeleteInstrumentFileAsk(CProgram* leaf) {
    if (leaf == nullptr) return 0;
    if (AfxMessageBox(DeleteFileQuestion(leaf), MB_YESNO) != IDYES) return 0;
    return DeleteInstrumentFile(leaf);
}

int CMainFrame::DeleteInstrumentFile(CProgram* leaf) {
    if (leaf == nullptr) return 0;
    CAppState& app = State();
    CPlan_Memory* parent = nullptr;
    CPlan_Memory* grandparent = nullptr;
    if (leaf->GetParent(parent) != nullptr) parent->GetParent(grandparent);
    // A logger of a length-framed model stands for its whole group.
    const BOOL group = IsLengthFramedFamilyModel(app.m_nModelCode) && grandparent != nullptr &&
                       grandparent->GetName() == CString::FromId(IDS_LOGGER);

    leaf->MarkForErase();
    const int erased = leaf->DownloadToInstrument();
    if (!erased) {
        // The tree stays as it was: the file may still be on the meter. An erase that failed
        // says so (a link's loss was told already, and this adds nothing then).
        leaf->ClearEraseMark();
        AfxMessageBox(IDS_NO_ANSWER, MB_OK);
        return 0;
    }
    if (parent != nullptr) {
        const CString parentName = parent->GetName();
        parent->RemoveLink(parentName + "\\" + leaf->GetName());  // deletes the leaf
        if (group) grandparent->RemoveDirectory(grandparent->GetName() + "\\" + parentName);
    }
    return erased;
}

// ---- Opening and converting ----------------------------------------------------------------

BOOL CMainFrame::ActivateInstrumentFileWindow(CProgram* record) {
    if (record == nullptr) return FALSE;
    auto* frame = dynamic_cast<CFrameWnd*>(FindMessageSink(record->m_hFrame));
    if (frame == nullptr) {
        // Its window has closed: the next open makes a new one.
        record->m_hFrame = 0;
        record->m_hView = 0;
        return FALSE;
    }
    if (auto* view = dynamic_cast<CView*>(FindMessageSink(record->m_hView))) frame->SetActiveView(view);
    MDIActivate(frame);
    MDIMaximize(frame);
    return TRUE;
}

int CMainFrame::OpenInstrumentFile(CPlan_Memory* node, int mode, const CString& name) {
    if (node == nullptr) return 1;
    if (!CPlan_Memory::IsProgram(node)) return 0;
    auto* record = static_cast<CProgram*>(node);
    CAppState& app = State();
    CInstrument* instrument = app.m_pInstrument;

    TakeFrequencyLimits(record, instrument);
    record->m_nModelCode = app.m_nModelCode;
    const InstrumentCaption caption = CaptionOf(instrument);
    record->SetCaption(caption.serialNumber, caption.line2, caption.installerLines, caption.customer, caption.notes,
                       caption.line1);

    const BOOL spectrum = IsSpectrumRecord(record);
    // Until the spectrum windows exist, a spectrum can be converted but not opened.
    CDocTemplate* tmpl = spectrum ? app.m_pSpectrumTemplate : FirstTemplate();
    if (mode == 0 && tmpl == nullptr) return 0;
    CDocument* made = tmpl != nullptr ? tmpl->CreateNewDocument() : new CProgramSpettroDoc;
    auto* doc = dynamic_cast<CPlanRecordDoc*>(made);
    if (doc == nullptr) {
        delete made;
        return 0;
    }
    doc->m_nModelCode = app.m_nModelCode;
    doc->m_strInstrumentName = caption.line2;
    doc->m_dwSerialNumber = caption.serialNumber;
    doc->m_strText1 = caption.line2;
    doc->m_strText2 = caption.line1;
    if (!doc->AttachNode(record)) {
        // Neither a window nor a file would hold the record.
        CloseUnseen(doc);
        if (mode == 0) CPlanRecordDoc::SayCannotShow(record);
        return 0;
    }

    if (record->m_bHasStoredPath) {
        doc->SetPathName(record->m_strStoredPath);
    } else {
        doc->SetTitle(!spectrum && EndsWith(name, "bin") ? name : TitleFromName(record->GetName()));
        doc->m_bTitleSet = 1;
    }

    if (mode == 0) {
        CFrameWnd* frame = ShowInWindow(tmpl, doc);
        if (frame == nullptr) return 0;
        CView* view = frame->GetActiveView();
        record->m_hView = view != nullptr ? view->GetSafeHwnd() : 0;
        record->m_hFrame = frame->GetSafeHwnd();
        return 1;
    }

    // A conversion answers whether its file was written.
    int result = 0;
    if (spectrum || EndsWith(name, "chn")) {
        result = doc->OnSaveDocument(name) ? 1 : 0;
    } else if (EndsWith(name, "xlsx")) {
        CProgramView view;
        result = view.ExportToExcel(name, doc->GetWorkingCopy(), 1) != 0 ? 1 : 0;
        if (!result) AfxMessageBox(IDS_EXCEL_EXPORT_FAILED, MB_OK);
    } else if (EndsWith(name, "txt")) {
        CProgramView view;
        CString failure;
        result = view.ExportToText(name, doc->GetWorkingCopy(), doc->m_nModelCode, &failure) != 0 ? 1 : 0;
        if (!result)
            AfxMessageBox(CString::FromId(IDS_TEXT_EXPORT_FAILED) + (failure.IsEmpty() ? "" : "\n" + failure), MB_OK);
    }
    CloseUnseen(doc);
    return result;
}
