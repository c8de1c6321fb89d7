// The main frame's memory commands: Read Mem, the memory manager and its import twin, Open Mem,
// Open, and the frame's side of Write Mem.
#include "app/main_frame.h"

#include <algorithm>
#include <iterator>

#include "app/export_folder.h"
#include "app/orvane_app.h"
#include "app/resources/commands.h"
#include "app/status_panes.h"
#include "link/datfile_entry.h"
#include "link/instrument.h"
#include "link/model_table.h"
#include "plan/app_state.h"
#include "plan/directory.h"
#include "plan/memory_doc.h"
#include "platform/base/link_loss.h"
#include "platform/base/messagebox.h"
#include "platform/base/string_table.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/progress_dlg.h"
#include "views/plans/mem_views_common.h"

namespace {

constexpr UINT IDS_NOT_SUPPORTED = 21795;  // "instrument doesn't support this operation"
constexpr UINT IDS_THE = 21796;            // "The"
constexpr UINT IDS_READ_NOT_WHOLE = 61151;  // Read Mem's failure text
constexpr DWORD kOpenFlags = OFN_HIDEREADONLY | OFN_EXTENSIONDIFFERENT | OFN_PATHMUSTEXIST | OFN_EXPLORER;

const StringTableEntry kRows[] = {
    {IDS_NOT_SUPPORTED, "instrument doesn't support this operation"},
    {IDS_THE, "The"},
    {IDS_READ_NOT_WHOLE, "The plan memory was not read whole: it is not opened."},
};
const CStringTableRegistrar kRegistrar(kRows);

// The models that keep no memory plan.
const int kModelsWithoutMemory[] = {1, 2, 3, 4, 5, 7};

CAppState& State() { return *GetAppState(); }

// Whether a folder below node was marked as not read whole.
bool AnyFolderReadFailed(CPlan_Memory* node) {
    if (auto* folder = dynamic_cast<CDirectory*>(node); folder != nullptr && folder->ReadFailed()) return true;
    for (INT_PTR i = 0; node->IsDirectory() && i < node->GetCount(); ++i)
        if (AnyFolderReadFailed(node->GetAt(i))) return true;
    return false;
}

void ForgetDefaultMemName(CAppState& app) {
    app.m_strMemoryFileName.Empty();
    app.m_byMemoryVersion = 0;
}

}  // namespace

void CMainFrame::OnReadMem() {
    CAppState& app = State();
    // One box ends the read, also when the meter is lost while it is identified.
    CLinkLossScope oneMessage(EMeterCommand::kReadMem);
    OnConnectInstrument();
    if (!app.m_bConnected || app.m_pInstrument == nullptr || oneMessage.LinkLost()) {
        oneMessage.Failed(FALSE);
        return;
    }

    if (std::find(std::begin(kModelsWithoutMemory), std::end(kModelsWithoutMemory), app.m_nModelCode) !=
        std::end(kModelsWithoutMemory)) {
        CString text;
        text.Format("%s %s %s", CString::FromId(IDS_THE).GetString(), ModelDisplayName(app.m_nModelCode).GetString(),
                    CString::FromId(IDS_NOT_SUPPORTED).GetString());
        AfxMessageBox(text, MB_OK);
        oneMessage.Close("", MB_OK, FALSE);
        ForgetDefaultMemName(app);
        return;
    }

    CString serial;
    serial.Format("SN. %ld", static_cast<long>(app.m_nSerialNumber));
    CString firmware;
    firmware.Format("FW     %d.%02d", app.m_byFirmwareMajor, app.m_byFirmwareMinor);
    const struct {
        UINT pane;
        CString text;
    } panes[] = {
        {ID_INDICATOR_MODEL, app.m_strModelName},
        {ID_INDICATOR_CONNECTION, "CONNECT " + ConnectedPortName(app)},
        {ID_INDICATOR_SERIAL, serial},
        {ID_INDICATOR_FIRMWARE, firmware},
    };
    for (const auto& pane : panes) m_wndStatusBar.SetPaneText(m_wndStatusBar.CommandToIndex(pane.pane), pane.text, TRUE);

    OnMemoryManager();

    if (app.m_pInstrument == nullptr || m_pMemoryView == nullptr) return;
    CString displayName;
    app.m_pInstrument->GetModelName(displayName);
    CString name;
    name.Format("%s_%d_memory_%d.mem", displayName.GetString(), static_cast<int>(app.m_pInstrument->GetSerialNumber()),
                static_cast<int>(app.m_byMemoryVersion));
    app.m_strMemoryFileName = MakeFileNameSafe(name);
}

CMemoryDoc* CMainFrame::ShowNewMemoryDoc(BOOL forImport) {
    CAppState& app = State();
    if (m_pMemoryView != nullptr || app.m_pInstrument == nullptr) return nullptr;
    CDocTemplate* tmpl = FindDocTemplate(IDR_MEMORYTYPE);
    if (tmpl == nullptr) return nullptr;
    auto* doc = dynamic_cast<CMemoryDoc*>(tmpl->CreateNewDocument());
    if (doc == nullptr) return nullptr;

    // An import shows whatever the file gave. A read is shown only when it read everything: one
    // that did not (a lost link, a silent meter, a refused or short answer, a folder whose read
    // failed) leaves no document that could be written back to a meter as if whole. It is
    // closed, and one message tells what happened and that.
    if (forImport) {
        // The file is read once, and nothing waits for a meter: the progress window is
        // painted on time only.
        const CDatFileReads oneRead;
        const CProgressPacing paced;
        // Its answer is dropped: an import shows whatever the file gave, and a file element
        // that could not be read was named by its reader.
        (void)app.m_pInstrument->ReadInstrumentFilesForImport(0, doc);
    } else {
        CLinkLossScope oneMessage(EMeterCommand::kReadMem);
        const int read = app.m_pInstrument->ReadInstrumentFiles(0, doc);
        if (!read || oneMessage.LinkLost() || AnyFolderReadFailed(&doc->m_Root)) {
            doc->OnCloseDocument();
            oneMessage.Failed(FALSE);
            return nullptr;
        }
    }
    doc->m_bFilled = 1;
    doc->SetModifiedFlag(TRUE);

    CFrameWnd* child = tmpl->CreateNewFrame(doc, nullptr);
    if (child == nullptr) {
        doc->OnCloseDocument();
        return nullptr;
    }
    tmpl->InitialUpdateFrame(child, doc, TRUE);
    // The splitter frame makes its list pane the active view; showing the window may have
    // focused the tree pane instead, which would then take the commands. The list pane (the
    // document's last view, as an opened memory file takes it) is the memory view.
    if (!doc->Views().empty()) {
        CView* list = doc->Views().back();
        child->SetActiveView(list);
        list->SetFocus();
    }
    m_pMemoryView = child->GetActiveView();
    doc->m_nExportModelCode = app.m_nModelCode;
    doc->m_nModelCode = app.m_nModelCode;
    MDIMaximize(child);
    return doc;
}

void CMainFrame::OnMemoryManager() {
    if (ShowNewMemoryDoc(FALSE) == nullptr) return;
    RemoveLoadKojPlans(GetMenu());
}

void CMainFrame::OpenMemoryDocForImport() { ShowNewMemoryDoc(TRUE); }

void CMainFrame::OnUpdateMemoryManager(CCmdUI* cmdUI) { cmdUI->Enable(FALSE); }

void CMainFrame::OnOpenMem() {
    CAppState& app = State();
    CFileDialog dialog(TRUE, nullptr, "", kOpenFlags, "Mem Files (*.mem)|*.mem||", this);
    if (dialog.DoModal() != IDOK) {
        ForgetDefaultMemName(app);
        return;
    }
    app.m_strMemoryFileName = dialog.GetFileName();
    app.m_byMemoryVersion = 0;
    // The application shows the opened document maximised and keeps the memory view.
    if (CWinApp* winApp = AfxGetApp()) winApp->OpenDocumentFile(dialog.GetPathName());
}

void CMainFrame::OnUpdateOpenMem(CCmdUI* cmdUI) { cmdUI->Enable(m_pMemoryView == nullptr); }

void CMainFrame::OnUpdateSaveMem(CCmdUI*) {}

void CMainFrame::OnUpdateReadMem(CCmdUI* cmdUI) {
    cmdUI->Enable(!State().m_bPrintingReception && m_pMemoryView == nullptr);
}

void CMainFrame::OnWriteMem() {}

void CMainFrame::OnUpdateWriteMem(CCmdUI* cmdUI) { cmdUI->Enable(FALSE); }

void CMainFrame::OnFileOpen() {
    CFileDialog dialog(TRUE, nullptr, "", kOpenFlags,
                       "Data Files (*.chn;*.spt)|*.chn; *.spt|Chn Files (*.chn)|*.chn|Spt Files (*.spt)|*.spt|"
                       "All Files (*.*)|*.*||",
                       this);
    if (dialog.DoModal() != IDOK) return;
    if (CWinApp* winApp = AfxGetApp()) winApp->OpenDocumentFile(dialog.GetPathName());
}

void CMainFrame::OnTreeSetFocus(NMHDR*, LRESULT* result) { *result = 0; }
