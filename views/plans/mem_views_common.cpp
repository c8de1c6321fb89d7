/*
 * Gives the tree pane and the list pane of a memory plan one implementation for looking up nodes,
 * enabling commands and exporting. Node pointers held by views, documents or plan windows go
 * through IsNodeInPlan, which searches from the document's root, before they are relied on. Both
 * exports ask for a path first and then let the plan nodes write themselves, through the shared
 * writer for ".mem2" or through the database published in the application state for a workbook.
 * The remaining helpers reach the main window and the document templates through the application
 * object and do nothing when it is absent.
 */
#include "views/plans/mem_views_common.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "link/instrument.h"
#include "link/plan_model.h"
#include "plan/app_state.h"
#include "plan/mem2_writer.h"
#include "plan/plan_database.h"
#include "plan/memory_doc.h"
#include "plan/program.h"
#include "plan/program_doc.h"
#include "platform/base/file.h"
#include "platform/base/messagebox.h"
#include "platform/ui/cmd_target.h"
#include "platform/ui/dialog_bar.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/image_list.h"
#include "platform/ui/menu.h"
#include "platform/ui/progress_dlg.h"
#include "platform/ui/resources.h"
#include "platform/ui/win_app.h"
#include "views/plans/properties_bar_host.h"

namespace {

constexpr UINT kIdsExported = 22271;     // "File successfully exported!"
constexpr UINT kIdsExportFailed = 22169; // "Error during file export function!"
// A file already there is replaced only when the user says so, as at every other save.
constexpr DWORD kFileDialogFlags =
    OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_EXTENSIONDIFFERENT | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;

constexpr char kDatabaseFilter[] = "Excel Database (*.xlsx)|*.xlsx||";
constexpr char kDatabaseName[] = "Database";
constexpr char kDatabaseExtension[] = "xlsx";
constexpr int kDatabaseExportSteps = 5;

// Searched linearly by Contains, so the order is free: code 87 is found and export is allowed, 84
// is not and export is refused.
const int kMem2Models[] = {46, 48, 59, 67, 70, 79, 83, 86, 87, 88, 93, 94, 95, 96};
const int kNoScreenModels[] = {0, 4, 6};
// The pictures are added to the image list in this order, so reordering them changes which picture
// an item's image index shows.
const UINT kPictures[] = {IDB_FOLDER_CLOSED, IDB_FOLDER_OPEN, IDB_PAGE_BLANK, IDB_PAGE_TEXT};
// The commands that take plans out of the memory document: to the meter, into a file or onto
// the clipboard (Paste copies the record the clipboard names).
const UINT kPlanReadingCommands[] = {kCmdMemDownLoad, kCmdExportMem2, kCmdExportToDatabase, kCmdWriteMem,
                                     ID_EDIT_COPY,    ID_EDIT_CUT,    ID_EDIT_PASTE};

template <size_t N>
bool Contains(const int (&codes)[N], int code) {
    return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
}

}  // namespace

CDocTemplate* FindDocTemplate(UINT resourceId) {
    CWinApp* app = AfxGetApp();
    if (app == nullptr) return nullptr;
    POSITION pos = app->GetFirstDocTemplatePosition();
    while (pos != nullptr) {
        CDocTemplate* tmpl = app->GetNextDocTemplate(pos);
        if (tmpl != nullptr && tmpl->GetResourceId() == resourceId) return tmpl;
    }
    return nullptr;
}

// Both positions are tried because the popup shifts by one when a maximised child adds its menu.
// Removal goes by command number, so a popup without the command stays as it was.
void RemoveLoadKojPlans(CMenu* menuBar) {
    if (menuBar == nullptr) return;
    for (int position : {2, 3})
        if (CMenu* popup = menuBar->GetSubMenu(position)) popup->RemoveMenu(kCmdLoadKojPlans, MF_BYCOMMAND);
}

// Stops at the first picture that cannot be added and returns FALSE; the list then still exists
// with the pictures added before it.
BOOL CreateMemoryImageList(CImageList& list) {
    if (!list.Create(16, 16, ILC_MASK, 4, 2)) return FALSE;
    for (UINT picture : kPictures)
        if (list.AddPicture(picture) < 0) return FALSE;
    return TRUE;
}

// Searches depth first and only compares the address of node, never reading through it, so a
// pointer to a node already deleted may be passed. The root must be alive. A null on either side
// gives FALSE.
BOOL IsNodeInPlan(CPlan_Memory* root, const CPlan_Memory* node) {
    if (root == nullptr || node == nullptr) return FALSE;
    if (root == node) return TRUE;
    if (!root->IsDirectory()) return FALSE;
    for (INT_PTR i = 0; i < root->GetCount(); ++i)
        if (IsNodeInPlan(root->GetAt(i), node)) return TRUE;
    return FALSE;
}

CPlan_Memory* ValidCurrentDirectory(CMemoryDoc* doc) {
    if (doc == nullptr) return nullptr;
    CPlan_Memory* current = doc->GetCurrentDirectory();
    return IsNodeInPlan(&doc->m_Root, current) ? current : nullptr;
}

CPlan_Memory* ParentOf(CPlan_Memory* node) {
    CPlan_Memory* parent = nullptr;
    // GetParent answers through its argument, which is preset to null so that a null node yields
    // null.
    if (node != nullptr) node->GetParent(parent);
    return parent;
}

CProgram* AsRecord(CPlan_Memory* node) {
    return CPlan_Memory::IsProgram(node) ? dynamic_cast<CProgram*>(node) : nullptr;
}

// Walks every document of every template. A window's node is looked up in this plan first, so
// windows belonging to another memory document are not asked. The first Cancel ends the walk;
// windows asked before it have already been dealt with and are not rolled back.
BOOL AskAboutOpenPlanWindows(CMemoryDoc* doc) {
    CWinApp* app = AfxGetApp();
    if (app == nullptr || doc == nullptr) return TRUE;
    for (POSITION t = app->GetFirstDocTemplatePosition(); t != nullptr;) {
        CDocTemplate* tmpl = app->GetNextDocTemplate(t);
        for (POSITION d = tmpl != nullptr ? tmpl->GetFirstDocPosition() : nullptr; d != nullptr;) {
            auto* window = dynamic_cast<CPlanRecordDoc*>(tmpl->GetNextDoc(d));
            if (window != nullptr && IsNodeInPlan(&doc->m_Root, window->GetPlanNode()) &&
                !window->AskToStoreIntoPlan())
                return FALSE;
        }
    }
    return TRUE;
}

BOOL ReadsMemoryPlan(UINT id, int code, const AFX_CMDHANDLERINFO* info) {
    return code == CN_COMMAND && info == nullptr &&
           std::find(std::begin(kPlanReadingCommands), std::end(kPlanReadingCommands), id) !=
               std::end(kPlanReadingCommands);
}

BOOL CanExportMem2(int planModelCode) { return Contains(kMem2Models, planModelCode); }

BOOL CanGetScreen(const CAppState& app) {
    return app.m_pInstrument != nullptr && !Contains(kNoScreenModels, app.m_pInstrument->m_nModelCode);
}

void ExportMem2(CMemoryDoc* doc, CPlan_Memory* node, CWnd* owner) {
    CAppState* app = GetAppState();
    if (doc == nullptr || app == nullptr) return;
    // The proposed name is the memory file's name without its last extension: "site.a.mem" becomes
    // "site.a", and a name without a dot is kept whole.
    CString proposed = app->m_strMemoryFileName;
    const int dot = proposed.ReverseFind('.');
    if (dot >= 0) proposed = proposed.Left(dot);
    CFileDialog dialog(FALSE, "mem2", proposed, kFileDialogFlags, "Mem2 Files (*.mem2)|*.mem2||", owner);
    if (dialog.DoModal() != IDOK) return;

    CMem2Writer* writer = GetMem2Writer();
    // A file that cannot be made is reported once; nothing else is written or asked.
    if (!writer->Open(dialog.GetPathName())) {
        AfxMessageBox(kIdsExportFailed);
        return;
    }
    // The writer is already open here, so from this point every way out must end in Close or
    // Abort.
    if (MakePlanModelCurrent(*app, doc->m_nExportModelCode) == PlanModelChange::kDeclined) {
        writer->Abort();
        return;
    }
    // The file is complete before the outcome is told: a file that could not be finished is
    // not announced as exported, and an earlier file stays in its place.
    int exported = 0;
    try {
        writer->WriteHeader();
        // A null node counts as not exported, so it leads to Abort and the failure message.
        exported = node != nullptr ? node->ExportToMemFile() : 0;
        // A record that could not be exported leaves the file out, not a plan missing it.
        if (exported) {
            writer->WriteFooter();
            writer->Close();
        } else {
            writer->Abort();
        }
    } catch (const CFileException&) {
        writer->Abort();
        // The exception may come from the footer or from Close, after the nodes reported success,
        // so the result is reset before the message is chosen.
        exported = 0;
    }
    AfxMessageBox(exported ? kIdsExported : kIdsExportFailed);
}

void ExportToDatabase(CMemoryDoc* doc, CWnd* owner) {
    CAppState* app = GetAppState();
    if (doc == nullptr || app == nullptr) return;
    CFileDialog dialog(FALSE, nullptr, kDatabaseName, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kDatabaseFilter, owner);
    if (dialog.DoModal() != IDOK) return;
    const CString path = dialog.GetPathName();
    // The constant has no dot, so exactly the last four characters are compared, in either case:
    // "Plans.XLSX" goes on, while "Plans.xls" ends the command without a message.
    if (path.Right(4).CompareNoCase(kDatabaseExtension) != 0) return;
    std::unique_ptr<CPlanDatabase> database = NewWorkbookPlanDatabase();
    if (!database) return;

    CProgressDlg progress;
    progress.Show("Database Export");
    progress.SetRange(kDatabaseExportSteps);
    // The instrument is remembered because the export could leave another one in the application
    // state; the check at the end compares against this pointer.
    CInstrument* instrument = app->m_pInstrument;
    if (instrument) instrument->m_pProgress = &progress;
    // The application state and the instrument now hold plain pointers to locals of this function.
    // Both must be cleared before it returns, so do not add an early return below this line.
    app->m_pPlanDatabase = database.get();
    // A workbook that could not be made or read back has been reported: no plan goes anywhere.
    if (database->StartExport(path)) {
        progress.Step();
        if (database->OpenDatabase(FALSE)) {
            progress.Step();
            doc->m_Root.ExportToDatabase();
            progress.Step();
            database->CloseDatabase(TRUE);
            progress.Step();
        }
    }
    app->m_pPlanDatabase = nullptr;
    // The remembered instrument is touched only if it is still the current one, since a replaced
    // object may no longer exist.
    if (instrument && app->m_pInstrument == instrument) instrument->m_pProgress = nullptr;
    progress.Close();
}

void HideShownPropertiesBar() {
    CWnd* main = AfxGetMainWnd();
    auto* host = dynamic_cast<CPropertiesBarHost*>(main);
    auto* frame = dynamic_cast<CFrameWnd*>(main);
    if (host == nullptr || host->m_pShownPropertiesBar == nullptr) return;
    // The bar is only hidden; the host keeps its pointer to it. The layout is then recalculated so
    // the frame can reuse the space.
    host->m_pShownPropertiesBar->ShowWindow(SW_HIDE);
    if (frame == nullptr) return;
    frame->RedrawWindow(nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    frame->RecalcLayout();
}

void SendToMainFrame(UINT command) {
    // Calls the handler directly instead of posting a message, so the command has run by the time
    // this returns. WriteMemToInstrument depends on that: it reads the model code and connection
    // state right after sending the connect command.
    if (CWnd* main = AfxGetMainWnd()) main->OnCommand(command);
}
