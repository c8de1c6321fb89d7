/*
 * Lists the contents of one folder of a memory plan and carries out the commands on its records:
 * open, add, import, copy, cut, paste, erase, restore and transfer. The document holds the node
 * tree and the current directory; FillList settles which folder is current, from the selected row
 * or from the tree, and rebuilds the rows from it. A row carries its node's pointer as item data,
 * and RowNode checks that pointer against the tree before anyone uses it. Commands usually find
 * their node through Target, change it, mark the document modified and call FillList, which drops
 * the selection. Erasing only marks a record, so it stays listed and can be restored.
 */
#include "views/plans/mem_list_view.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

#include "link/instrument.h"
#include "plan/app_state.h"
#include "plan/directory.h"
#include "plan/memory_doc.h"
#include "plan/program.h"
#include "plan/program_doc.h"
#include "plan/propriety.h"
#include "platform/base/messagebox.h"
#include "platform/base/time.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/menu.h"
#include "platform/ui/qt_bridge.h"
#include "platform/ui/win_app.h"
#include "views/plans/mem_views_common.h"

namespace {

constexpr UINT kIdsLoaded = 21697;              // "Loading succesfull"
constexpr UINT kIdsNothingSelected = 21779;
constexpr UINT kIdsNoPrograms = 21780;          // "This Directory don't support programs"
constexpr UINT kIdsNoFileSelected = 21781;
constexpr UINT kIdsNothingToCopy = 21782;
constexpr UINT kIdsLoadingStandard = 21797;     // "Loading Standard Channel"
constexpr UINT kIdsLastStandardFile = 21894;    // "Cannot delete the last standard file"
constexpr DWORD kFileDialogFlags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_EXTENSIONDIFFERENT | OFN_HIDEREADONLY;
constexpr UINT kAllStates = 0xFFFF;
constexpr int kColumnMargin = 10;
constexpr int kFolderImage = 0;
constexpr int kRecordImage = 3;
constexpr BYTE kStandardPlanType = 11;
constexpr int kStandardPlanModel = 10;

const char kOemFolder[] = "OEM File";
const char kAddSection[] = "Add";
const char kImportSection[] = "Import";
const char kLastFileEntry[] = "LastFile";
const char kOpenFilter[] =
    "Data Files (*.chn;*.spt)|*.chn; *.spt|Chn Files (*.chn)|*.chn|Spt Files (*.spt)|*.spt|All Files (*.*)|*.*||";

// The models whose OEM record has its own settings editor.
const int kOemEditorModels[] = {39, 46, 48};

// Both ends belong to the range: {42, 44} covers 42, 43 and 44, and a single code is written
// twice.
struct CodeRange {
    int first;
    int last;
};
// The length-framed family: its OEM record takes the names of the plans.
const CodeRange kLengthFramedModels[] = {
    {37, 37}, {42, 44}, {49, 49}, {55, 55}, {58, 59}, {62, 65}, {67, 73},
    {75, 75}, {78, 81}, {83, 105}, {1001, 1001},
};

// Codes in the gaps do not belong: 74 lies between {67, 73} and {75, 75} and gives false.
bool IsLengthFramed(int code) {
    return std::any_of(std::begin(kLengthFramedModels), std::end(kLengthFramedModels),
                       [code](const CodeRange& range) { return code >= range.first && code <= range.last; });
}

// The application state must exist before this is called, because the pointer is dereferenced at
// once.
CAppState& App() { return *GetAppState(); }

CString FormatLocalDate(const COleDateTime& date) {
    // Day 0 is the value of a record that was never dated, not a date of its own.
    if (date.GetStatus() != COleDateTime::valid || date.m_dt == 0.0) return CString();
    const QDateTime value(QDate(date.GetYear(), date.GetMonth(), date.GetDay()),
                          QTime(date.GetHour(), date.GetMinute(), date.GetSecond()));
    // The short format follows the user's system, so the width of the text is not known in
    // advance; FillList measures it.
    return AfxFromQString(QLocale::system().toString(value, QLocale::ShortFormat));
}

// The folder a record goes into: the node itself, or the parent of a record.
CDirectory* FolderFor(CPlan_Memory* node) {
    if (CPlan_Memory::IsProgram(node)) node = ParentOf(node);
    // Null when the node is no CDirectory, so callers must test the answer before they create
    // anything in it.
    return dynamic_cast<CDirectory*>(node);
}

}  // namespace

// The position of the date among the headers below; FillList sets plan and programme count as
// columns 1 and 2.
constexpr int kDateColumn = 3;

// The blanks count: SetupColumns takes each column's starting width from the width of its header
// text.
const char* const kMemListHeaders[4] = {"       Name       ", "     Plan    ", "   N.Progr.  ", "   Date Mod       "};

// Works out a row's texts and image without touching the list. A null node gives the default row,
// a folder only its name and image, and a record marked for erasing its name, image and cut flag
// with the other cells left blank.
MemListRow DescribeMemListRow(CPlan_Memory* node) {
    MemListRow row;
    if (node == nullptr) return row;
    row.name = node->GetName();
    CProgram* record = AsRecord(node);
    row.image = record != nullptr ? kRecordImage : kFolderImage;
    if (record == nullptr) return row;
    if (record->IsMarkedForErase()) {
        row.cut = true;
        return row;
    }
    // The count is cut to 16 bits, so the column shows values from 0 to 65535.
    row.programmes.Format("%d", static_cast<int>(static_cast<WORD>(record->GetCount())));
    if (CPropriety* propriety = record->GetPropriety()) {
        // The low byte of the file number counts from zero while the list counts from one: 0 is
        // shown as 1, and 0x0103 as 4.
        row.plan.Format("%d", (propriety->GetFileNumber() & 0xFF) + 1);
        row.date = FormatLocalDate(propriety->GetDate());
    }
    return row;
}

IMPLEMENT_DYNCREATE(CMemListView, CListViewEx)

BEGIN_MESSAGE_MAP(CMemListView, CListViewEx)
    ON_COMMAND(kCmdMemAdd, &CMemListView::OnAdd)
    ON_COMMAND(kCmdAddFromContext, &CMemListView::OnAdd)
    ON_COMMAND(kCmdMemDownLoad, &CMemListView::OnDownLoad)
    ON_COMMAND(kCmdMemUpLoad, &CMemListView::OnUpLoad)
    ON_COMMAND(kCmdMemModify, &CMemListView::OnModify)
    ON_COMMAND(kCmdDeleteRecord, &CMemListView::OnDelete)
    ON_COMMAND(kCmdMemRestore, &CMemListView::OnRestore)
    ON_COMMAND(kCmdMemImport, &CMemListView::OnImport)
    ON_COMMAND(kCmdMemImportOther, &CMemListView::OnImport)
    ON_COMMAND(ID_EDIT_COPY, &CMemListView::OnCopy)
    ON_COMMAND(ID_EDIT_CUT, &CMemListView::OnCut)
    ON_COMMAND(ID_EDIT_PASTE, &CMemListView::OnPaste)
    ON_COMMAND(kCmdSaveInMemoryManager, &CMemListView::OnSaveInMemoryManager)
    ON_COMMAND(ID_FILE_SAVE_AS, &CMemListView::OnFileSaveAs)
    ON_COMMAND(ID_FILE_OPEN, &CMemListView::OnFileOpen)
    ON_COMMAND(kCmdSaveMem, &CMemListView::OnSaveMem)
    ON_COMMAND(kCmdSaveMemAs, &CMemListView::OnSaveMemAs)
    ON_COMMAND(kCmdCloseMem, &CMemListView::OnCloseMem)
    ON_COMMAND(kCmdExportMem2, &CMemListView::OnExportMem2)
    ON_COMMAND(kCmdWriteMem, &CMemListView::OnWriteMem)
    ON_UPDATE_COMMAND_UI(kCmdWriteMem, &CMemListView::OnUpdateWriteMem)
    ON_COMMAND(kCmdExportToDatabase, &CMemListView::OnExportToDatabase)
    ON_UPDATE_COMMAND_UI(kCmdMemAdd, &CMemListView::OnUpdateWithTarget)
    ON_UPDATE_COMMAND_UI(kCmdMemDownLoad, &CMemListView::OnUpdateWithTarget)
    ON_UPDATE_COMMAND_UI(kCmdMemUpLoad, &CMemListView::OnUpdateWithTarget)
    ON_UPDATE_COMMAND_UI(ID_EDIT_COPY, &CMemListView::OnUpdateWithSelection)
    ON_UPDATE_COMMAND_UI(ID_EDIT_CUT, &CMemListView::OnUpdateWithSelection)
    ON_UPDATE_COMMAND_UI(kCmdMemImport, &CMemListView::OnUpdateWithSelection)
    ON_UPDATE_COMMAND_UI(kCmdDeleteRecord, &CMemListView::OnUpdateWithSelection)
    ON_UPDATE_COMMAND_UI(kCmdMemRestore, &CMemListView::OnUpdateWithSelection)
    ON_UPDATE_COMMAND_UI(kCmdMemModify, &CMemListView::OnUpdateWithSelection)
    ON_UPDATE_COMMAND_UI(ID_EDIT_PASTE, &CMemListView::OnUpdatePaste)
    ON_UPDATE_COMMAND_UI(kCmdGetScreen, &CMemListView::OnUpdateGetScreen)
    ON_UPDATE_COMMAND_UI(kCmdExportMem2, &CMemListView::OnUpdateExportMem2)
    ON_UPDATE_COMMAND_UI(ID_FILE_SAVE, &CMemListView::OnUpdateAlways)
    ON_UPDATE_COMMAND_UI(ID_FILE_SAVE_AS, &CMemListView::OnUpdateAlways)
    ON_UPDATE_COMMAND_UI(kCmdSaveMem, &CMemListView::OnUpdateAlways)
    ON_UPDATE_COMMAND_UI(kCmdSaveMemAs, &CMemListView::OnUpdateAlways)
    ON_UPDATE_COMMAND_UI(kCmdCloseMem, &CMemListView::OnUpdateAlways)
    ON_UPDATE_COMMAND_UI(kCmdModifyPlan, &CMemListView::OnUpdateNever)
    ON_UPDATE_COMMAND_UI(kCmdOpenMem, &CMemListView::OnUpdateNever)
    ON_UPDATE_COMMAND_UI(kCmdReadMem, &CMemListView::OnUpdateNever)
    ON_UPDATE_COMMAND_UI(kCmdUnused2841, &CMemListView::OnUpdateNever)
    ON_UPDATE_COMMAND_UI(kCmdSaveAs2842, &CMemListView::OnUpdateNever)
    ON_UPDATE_COMMAND_UI(kCmdSave2843, &CMemListView::OnUpdateNever)
    ON_UPDATE_COMMAND_UI(kCmdExportToDatabase, &CMemListView::OnUpdateNever)
    ON_UPDATE_COMMAND_UI(kCmdImportFromDatabase, &CMemListView::OnUpdateNever)
    ON_UPDATE_COMMAND_UI(ID_FILE_CLOSE, &CMemListView::OnUpdateUnchanged)
END_MESSAGE_MAP()

CMemListView::CMemListView() = default;
CMemListView::~CMemListView() = default;

// Null when no document is attached or it is of another class, which is why callers test the
// answer.
CMemoryDoc* CMemListView::GetDocument() const { return dynamic_cast<CMemoryDoc*>(m_pDocument); }

BOOL CMemListView::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info) {
    AFX_CMDHANDLERINFO handler;
    // With a handler-info structure passed in, the base class only reports whether a handler
    // exists and does not run it. So the question about open plan windows comes up only for a
    // command this view can carry out. When it is answered with a refusal, TRUE ends the routing
    // as if the command had been handled, and nothing runs.
    if (ReadsMemoryPlan(id, code, info) && CListViewEx::OnCmdMsg(id, code, extra, &handler) &&
        !AskAboutOpenPlanWindows(GetDocument()))
        return TRUE;
    return CListViewEx::OnCmdMsg(id, code, extra, info);
}

BOOL CMemListView::PreCreateWindow(CREATESTRUCT& cs) {
    // LVS_SHOWSELALWAYS keeps the selected row highlighted while another window has the focus, so
    // the user still sees which record a command will work on.
    cs.style |= LVS_REPORT | LVS_SHOWSELALWAYS;
    return CListViewEx::PreCreateWindow(cs);
}

void CMemListView::OnInitialUpdate() {
    CListViewEx::OnInitialUpdate();
    // The columns must exist before FillList, which measures the date column and writes texts into
    // the others.
    SetupColumns();
    if (CreateMemoryImageList(m_imageList)) SetImageList(&m_imageList, LVSIL_SMALL);
    FillList();
}

void CMemListView::SetupColumns() {
    CMemoryDoc* doc = GetDocument();
    // Remembered when the columns are set up; export and write to the instrument use this node
    // later, even when the current directory has moved on.
    if (doc != nullptr) m_pPlanNode = doc->GetCurrentDirectory();
    CListCtrl& list = GetListCtrl();
    list.SetExtendedStyle(list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    for (int column = 0; column < static_cast<int>(std::size(kMemListHeaders)); ++column)
        list.InsertColumn(column, kMemListHeaders[column], LVCFMT_LEFT,
                          list.GetStringWidth(kMemListHeaders[column]) + kColumnMargin);
}

// The hint is ignored: any update rebuilds the rows.
void CMemListView::OnUpdate(CView*, LPARAM, CObject*) { FillList(); }

std::vector<int> CMemListView::SelectedRows() const {
    std::vector<int> rows;
    const CListCtrl& list = GetListCtrl();
    // The search starts after the row given, so the rows come out in ascending order.
    // LastSelectedRow and the callers that take the front or the back rely on that.
    for (int row = list.GetNextItem(-1, LVNI_SELECTED); row != -1; row = list.GetNextItem(row, LVNI_SELECTED))
        rows.push_back(row);
    return rows;
}

// With several rows selected, the commands that use this work on the lowest one in the list only.
// Without a selection the answer is -1, which RowNode takes and turns into null.
int CMemListView::LastSelectedRow() const {
    const std::vector<int> rows = SelectedRows();
    return rows.empty() ? -1 : rows.back();
}

CPlan_Memory* CMemListView::RowNode(int row) const {
    CMemoryDoc* doc = GetDocument();
    if (doc == nullptr || row < 0) return nullptr;
    auto* node = reinterpret_cast<CPlan_Memory*>(GetListCtrl().GetItemData(row));
    // The item data can outlast its node, for example after an upload has replaced folders. The
    // pointer is therefore looked up in the tree first and is handed out only when found there.
    return IsNodeInPlan(&doc->m_Root, node) ? node : nullptr;
}

CPlan_Memory* CMemListView::Target(BOOL withCurrent) const {
    const int row = LastSelectedRow();
    // A selected row decides even when its node is gone: the answer is then null, not the current
    // directory. The current directory stands in only when nothing is selected and the caller
    // allows it.
    if (row >= 0) return RowNode(row);
    return withCurrent ? ValidCurrentDirectory(GetDocument()) : nullptr;
}

void CMemListView::MarkModified() {
    if (CMemoryDoc* doc = GetDocument()) doc->SetModifiedFlag(TRUE);
}

// Settles the current directory first and rebuilds the rows second. The selection is read at the
// start because DeleteAllItems loses it, so a caller that wants rows selected afterwards has to
// select them again.
void CMemListView::FillList() {
    CMemoryDoc* doc = GetDocument();
    if (doc == nullptr) return;
    CListCtrl& list = GetListCtrl();
    const int last = LastSelectedRow();
    // A folder chosen in the tree wins over the row still selected here.
    const BOOL fromTree = doc->m_bTreeSelection;
    // The flag counts for one refill only; after that, the row selected in this list decides
    // again.
    doc->m_bTreeSelection = 0;
    if (last >= 0 && !fromTree) {
        CPlan_Memory* node = RowNode(last);
        // The node behind the selected row has left the plan, so the row goes and the list falls
        // back to the root.
        if (node == nullptr) {
            list.DeleteItem(last);
            doc->SetCurrentDirectory(&doc->m_Root);
        } else {
            // A selected folder becomes the current directory, so the refill moves into it. A
            // selected record keeps its own folder on show.
            doc->SetCurrentDirectory(CPlan_Memory::IsProgram(node) ? ParentOf(node) : node);
        }
    } else if (ValidCurrentDirectory(doc) == nullptr) {
        doc->SetCurrentDirectory(&doc->m_Root);
    }
    CPlan_Memory* current = ValidCurrentDirectory(doc);
    // The current directory can be a record at this point, because OnCopy and OnImport set it to
    // one. The list can only show a folder, so the record's parent takes its place.
    if (CPlan_Memory::IsProgram(current)) {
        current = ParentOf(current);
        doc->SetCurrentDirectory(current);
    }
    // Leaves before the rows are deleted, so the list keeps its old contents when there is no
    // folder to show.
    if (current == nullptr || !current->IsDirectory()) return;

    list.DeleteAllItems();
    // A date shows whole, its time too: the column widens to the widest date listed.
    int dateWidth = list.GetColumnWidth(kDateColumn);
    for (INT_PTR i = 0; i < current->GetCount(); ++i) {
        CPlan_Memory* child = current->GetAt(i);
        const MemListRow row = DescribeMemListRow(child);
        // Starts from the present width, so the column only grows. A date 120 pixels wide asks for
        // 120 + 2 * 10 = 140.
        if (!row.date.IsEmpty()) dateWidth = std::max(dateWidth, list.GetStringWidth(row.date) + 2 * kColumnMargin);
        const int item = list.InsertItem(list.GetItemCount(), row.name);
        // RowNode reads this pointer back; without it the row could not be tied to a node.
        list.SetItemData(item, reinterpret_cast<DWORD_PTR>(child));
        list.SetItemImage(item, row.image);
        list.SetItemText(item, 1, row.plan);
        list.SetItemText(item, 2, row.programmes);
        list.SetItemText(item, kDateColumn, row.date);
        // DrawItem shows this state as a blended image, which tells records marked for erasing
        // from the others.
        if (row.cut) list.SetItemState(item, LVIS_CUT, kAllStates);
    }
    if (dateWidth > list.GetColumnWidth(kDateColumn)) list.SetColumnWidth(kDateColumn, dateWidth);
}

// Opens the last selected node according to its kind. Records in the OEM folder go to a settings
// editor on certain models, other records to the threshold editor or a window of their own, and
// folders become the current directory. An OEM record on a model with neither kind of editor is
// opened like an ordinary record.
void CMemListView::OnOpen() {
    CMemoryDoc* doc = GetDocument();
    const std::vector<int> rows = SelectedRows();
    if (doc == nullptr || rows.empty()) return;
    // Kept counted from one, so row 0 is stored as 1.
    doc->m_nListRow = rows.front() + 1;
    CPlan_Memory* node = RowNode(rows.back());
    if (node == nullptr) return;
    CPlan_Memory* parent = ParentOf(node);
    CProgram* record = AsRecord(node);
    CAppState& app = App();
    if (record != nullptr && parent != nullptr && parent->GetName() == kOemFolder) {
        if (std::find(std::begin(kOemEditorModels), std::end(kOemEditorModels), doc->m_nModelCode) !=
            std::end(kOemEditorModels)) {
            record->InitOemData();
            return;
        }
        if (IsLengthFramed(app.m_nModelCode)) {
            // The names of the plans: the children of the first folder beside the OEM folder.
            CStringArray names;
            CPlan_Memory* beside = ParentOf(ValidCurrentDirectory(doc));
            CPlan_Memory* plans = beside != nullptr && beside->GetCount() > 0 ? beside->GetAt(0) : nullptr;
            // Without such a folder the list of names stays empty and the record is handed a count
            // of 0.
            if (plans != nullptr && plans->IsDirectory())
                for (INT_PTR i = 0; i < plans->GetCount(); ++i) names.Add(plans->GetAt(i)->GetName());
            record->ApplyOemData(static_cast<int>(names.GetSize()), names);
            return;
        }
    }
    if (record != nullptr) {
        // Opening changes nothing: only an edit marks the memory plan changed. A threshold file
        // has no channel list: its own editor, the threshold table, changes the record in place.
        // A plan's window stores its edits into the plan later, which marks it then.
        const std::vector<BYTE> before = StoredForm(*record);
        // A result of 0 means no threshold editor took the record, so it gets a window. After the
        // editor has run, the record is looked up in the plan once more before its bytes are read,
        // since it must still be there for the comparison.
        if (record->InitThresholds() == 0)
            OpenRecord(record);
        else if (IsNodeInPlan(&doc->m_Root, record) && StoredForm(*record) != before)
            doc->SetModifiedFlag(TRUE);
    } else {
        // Both are set before the other views are updated below. FillList then finds the same
        // folder through the row still selected and lists its children.
        doc->m_bSelectChild = 1;
        doc->SetCurrentDirectory(node);
    }
    FillList();
    // This view is left out because FillList has just refreshed it.
    doc->UpdateAllViews(this);
}

void CMemListView::OpenRecord(CProgram* record) {
    CMemoryDoc* doc = GetDocument();
    CAppState& app = App();
    // Without an instrument the record keeps the frequency limits it already has.
    if (CInstrument* instrument = app.m_pInstrument) {
        record->SetTerrMaxFreq(static_cast<float>(instrument->GetTerrMaxFreqMHz()));
        record->SetTerrMinFreq(static_cast<float>(instrument->GetTerrMinFreqMHz()));
        record->SetSatMaxFreq(static_cast<float>(instrument->GetSatMaxFreqMHz()));
        record->SetSatMinFreq(static_cast<float>(instrument->GetSatMinFreqMHz()));
    }
    record->m_nModelCode = doc->m_nModelCode;
    // A stored spectrum opens in a spectrum window, which draws it; a channel-plan window would
    // show it as an empty list.
    const bool spectrum = IsSpectrumType(record->GetTypeCode()) && app.m_pSpectrumTemplate != nullptr;
    // Falls back to the channel-plan template when the record is no spectrum or no spectrum
    // template is registered.
    CDocTemplate* tmpl = spectrum ? app.m_pSpectrumTemplate : FindDocTemplate(kProgramTemplate);
    if (tmpl == nullptr) return;
    auto* planDoc = dynamic_cast<CPlanRecordDoc*>(tmpl->CreateNewDocument());
    if (planDoc == nullptr) return;
    if (!planDoc->AttachNode(record)) {
        // No frame holds the document yet, so it has to be closed here by hand. The same goes for
        // a failed frame further down.
        planDoc->OnCloseDocument();
        CPlanRecordDoc::SayCannotShow(record);
        return;
    }
    planDoc->m_nModelCode = doc->m_nModelCode;
    CString title;
    if (record->m_bHasStoredPath) {
        title = record->m_strStoredPath;
    } else {
        title = RecordWindowTitle(*record);
    }
    planDoc->SetTitle(title);
    CFrameWnd* frame = tmpl->CreateNewFrame(planDoc, nullptr);
    if (frame == nullptr) {
        planDoc->OnCloseDocument();
        return;
    }
    tmpl->InitialUpdateFrame(frame, planDoc, TRUE);
    // Reached only when the window really exists, so failed attempts are not counted. The flag on
    // the document notes that this window is part of the count.
    ++app.m_nMemoryChannelWindows;
    planDoc->m_bCountedWindow = 1;
    if (CWnd* main = AfxGetMainWnd()) RemoveLoadKojPlans(main->GetMenu());
}

void CMemListView::OnAdd() {
    CMemoryDoc* doc = GetDocument();
    if (doc == nullptr) return;
    CPlan_Memory* target = Target(TRUE);
    if (target == nullptr) {
        AfxMessageBox(kIdsNothingSelected, MB_ICONWARNING);
        return;
    }
    // AddFromFile takes its target from the document, so the target has to be stored there first.
    // It may be a record; FolderFor then picks the folder around it.
    doc->SetCurrentDirectory(target);
    AddFromFile();
}

void CMemListView::AddFromFile() {
    CMemoryDoc* doc = GetDocument();
    CPlan_Memory* current = ValidCurrentDirectory(doc);
    if (current == nullptr) return;
    // A directory that is no directory object cannot take a channel file, so the user is told
    // before having to choose one.
    if (current->IsDirectory() && !current->IsDirectoryObject()) {
        AfxMessageBox(kIdsNoPrograms, MB_ICONWARNING);
        return;
    }
    CWinApp* winApp = AfxGetApp();
    const CString last = winApp != nullptr ? winApp->GetProfilePath(kAddSection, kLastFileEntry, "") : CString();
    CFileDialog dialog(TRUE, nullptr, last, kFileDialogFlags, "Channel Files (*.chn)|*.chn|All Files (*.*)|*.*||", this);
    if (dialog.DoModal() == IDOK) {
        const CString path = dialog.GetPathName();
        // Written before the file is loaded, so the next dialog starts from this path even when
        // loading fails.
        if (winApp != nullptr) winApp->WriteProfileString(kAddSection, kLastFileEntry, path);
        auto loaded = std::make_unique<CProgramDoc>();
        // The unique_ptr owns this document, so it must not delete itself as well.
        loaded->m_bAutoDelete = FALSE;
        int created = 0;
        try {
            if (loaded->LoadFromFile(path) && loaded->GetWorkingCopy() != nullptr) {
                if (CDirectory* folder = FolderFor(current))
                    created = folder->CreateItem(loaded->GetWorkingCopy(), doc->m_nModelCode);
            }
        } catch (const CException&) {
            loaded->ReportSaveLoadException(path, nullptr, FALSE);
        }
        // Stays 0 when the file does not load, an exception is caught, no folder is found or the
        // folder refuses the record. Only a record really added marks the plan as changed.
        if (created) {
            AfxMessageBox(kIdsLoaded);
            MarkModified();
            FillList();
        }
    }
    // Also runs after a cancelled dialog, because OnAdd has changed the current directory by then.
    FillList();
}

void CMemListView::OnImport() {
    CMemoryDoc* doc = GetDocument();
    if (doc == nullptr) return;
    if (LastSelectedRow() < 0) {
        AfxMessageBox(kIdsNoFileSelected, MB_OK);
        return;
    }
    CProgram* record = AsRecord(RowNode(LastSelectedRow()));
    if (record == nullptr) return;
    // Makes the record current only for a moment: the refill below puts its folder back in its
    // place.
    doc->SetCurrentDirectory(record);
    ImportIntoRecord(record);
    MarkModified();
    FillList();
}

void CMemListView::ImportIntoRecord(CProgram* record) {
    CWinApp* winApp = AfxGetApp();
    const CString last = winApp != nullptr ? winApp->GetProfilePath(kImportSection, kLastFileEntry, "") : CString();
    CFileDialog dialog(TRUE, nullptr, last, kFileDialogFlags, "Channel Files (*.dat)|*.dat|All Files (*.*)|*.*||", this);
    if (dialog.DoModal() != IDOK) return;
    const CString path = dialog.GetPathName();
    // A cancel here leaves the record and the remembered path as they were.
    if (AfxMessageBox(CString::FromId(kIdsLoadingStandard) + path, MB_OKCANCEL) != IDOK) return;
    if (winApp != nullptr) winApp->WriteProfileString(kImportSection, kLastFileEntry, path);
    if (record->ImportFromTextFile(path)) AfxMessageBox(kIdsLoaded);
}

void CMemListView::OnDownLoad() {
    CPlan_Memory* target = Target(TRUE);
    if (target == nullptr) return;
    DownLoadNode(target);
    // Only a folder needs the other views to rebuild their folders; for a single record they are
    // left alone.
    if (AsRecord(target) == nullptr)
        if (CMemoryDoc* doc = GetDocument()) doc->UpdateAllViews(this, kHintFoldersChanged);
    // Ends the session for a record and for a folder alike, once the transfer has returned.
    if (CInstrument* instrument = App().m_pInstrument) instrument->EndSession();
}

void CMemListView::OnUpLoad() {
    CMemoryDoc* doc = GetDocument();
    if (doc == nullptr) return;
    const std::vector<int> rows = SelectedRows();
    if (!rows.empty()) doc->m_nListRow = rows.front() + 1;
    CPlan_Memory* target = Target(TRUE);
    if (AsRecord(target) != nullptr) {
        UpLoadNode(target);
    } else if (target != nullptr) {
        UpLoadNode(target);
        // The reader may have replaced the folder's sub-folders: the tree is rebuilt first.
        doc->UpdateAllViews(this, kHintFoldersChanged);
        // The upload may have removed the target itself, so it becomes the current directory only
        // if it is still found in the plan.
        if (IsNodeInPlan(&doc->m_Root, target)) {
            doc->m_bSelectChild = 1;
            doc->SetCurrentDirectory(target);
        }
    }
    MarkModified();
    FillList();
}

void CMemListView::OnModify() {
    CProgram* record = AsRecord(Target(TRUE));
    CPropriety* propriety = record != nullptr ? record->GetPropriety() : nullptr;
    if (propriety == nullptr) return;
    // The dialog shows the plan's own count, which its header gets only when it is written.
    propriety->SetCount(static_cast<WORD>(record->GetCount()));
    // Read before the dialog opens, because Edit can change the number and the old one is needed
    // to move the record.
    const BYTE oldNumber = static_cast<BYTE>(propriety->GetFileNumber() & 0xFF);
    if (propriety->Edit() == 0) {
        FillList();
        return;
    }
    // The dialog edits the property object only; these two calls carry the result over into the
    // record.
    record->LoadFromPropriety();
    record->SetName(propriety->GetName());
    MarkModified();
    const BYTE newNumber = static_cast<BYTE>(propriety->GetFileNumber() & 0xFF);
    // A new number means a new place in the folder. MoveItem takes the new number first and the
    // old one second.
    if (newNumber != oldNumber)
        if (CDirectory* folder = dynamic_cast<CDirectory*>(ParentOf(record))) folder->MoveItem(newNumber, oldNumber);
    FillList();
}

void CMemListView::OnDelete() {
    CMemoryDoc* doc = GetDocument();
    const int row = LastSelectedRow();
    CProgram* record = AsRecord(RowNode(row));
    if (doc == nullptr || record == nullptr) return;
    // For this pair of model and record type one file has to remain. Another row counts as
    // remaining when it is a folder or a record not marked for erasing: with two records, of which
    // the other is already marked, the command is refused.
    if (doc->m_nModelCode == kStandardPlanModel && record->GetTypeCode() == kStandardPlanType) {
        const CListCtrl& list = GetListCtrl();
        bool otherKept = false;
        for (int other = 0; other < list.GetItemCount() && !otherKept; ++other) {
            if (other == row) continue;
            CProgram* node = AsRecord(RowNode(other));
            CPlan_Memory* folder = RowNode(other);
            otherKept = node != nullptr ? !node->IsMarkedForErase() : folder != nullptr;
        }
        if (list.GetItemCount() <= 1 || !otherKept) {
            AfxMessageBox(kIdsLastStandardFile, MB_OK);
            return;
        }
    }
    // The record is only marked and keeps its place in the plan, so OnRestore can still bring it
    // back.
    record->MarkForErase();
    MarkModified();
    FillList();
    // The refill lost the selection. A marked record stays in the list, so the same row number
    // still points to it, and Restore can be used straight away.
    GetListCtrl().SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
}

void CMemListView::OnRestore() {
    // FALSE keeps the current directory out of it: restoring needs a selected row, and so do copy
    // and cut.
    CProgram* record = AsRecord(Target(FALSE));
    if (record == nullptr) return;
    record->ClearEraseMark();
    MarkModified();
    FillList();
}

void CMemListView::OnCopy() {
    CMemoryDoc* doc = GetDocument();
    CProgram* record = AsRecord(Target(FALSE));
    if (doc == nullptr || record == nullptr) return;
    doc->SetCurrentDirectory(record);
    // The clipboard refers to the record itself; no copy is made here.
    App().m_pMemoryClipboardRecord = record;
}

void CMemListView::OnCut() {
    CProgram* record = AsRecord(Target(FALSE));
    if (record == nullptr) return;
    // A cut is a copy followed by an erase mark. The record stays in its folder, is shown as cut,
    // and can be restored like a deleted one.
    OnCopy();
    record->MarkForErase();
    MarkModified();
    FillList();
}

void CMemListView::OnPaste() {
    CMemoryDoc* doc = GetDocument();
    CProgram* clip = App().m_pMemoryClipboardRecord.get();
    if (clip == nullptr) {
        AfxMessageBox(kIdsNothingToCopy);
        return;
    }
    CPlan_Memory* target = Target(TRUE);
    if (doc == nullptr || target == nullptr) {
        AfxMessageBox(kIdsNothingSelected, MB_ICONWARNING);
        return;
    }
    // Pasting onto a record puts the new one into the folder that holds it.
    CDirectory* folder = FolderFor(target);
    // CreateItem tells the user itself why a folder refuses the record.
    if (folder == nullptr || !folder->CreateItem(clip, doc->m_nModelCode)) return;
    AfxMessageBox(kIdsLoaded);
    FillList();
}

// A plan window's changes stored into the plan, often while a command of this view asks about
// them first: the rows that command works on stay selected.
void CMemListView::OnSaveInMemoryManager() {
    // Nodes are remembered rather than row numbers, since the refill may place them in other rows.
    // The pointers are only compared with those of the new rows, so one whose node has gone simply
    // finds no match.
    std::vector<CPlan_Memory*> selected;
    for (int row : SelectedRows())
        if (CPlan_Memory* node = RowNode(row)) selected.push_back(node);
    FillList();
    CListCtrl& list = GetListCtrl();
    for (int row = 0; row < list.GetItemCount(); ++row)
        if (std::find(selected.begin(), selected.end(), RowNode(row)) != selected.end())
            list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
}

void CMemListView::OnFileSaveAs() {
    CMemoryDoc* doc = GetDocument();
    if (doc == nullptr) return;
    // Starts from the root, so no view stays on a folder that the save might remove.
    doc->SetCurrentDirectory(&doc->m_Root);
    doc->UpdateAllViews(nullptr);
    if (!doc->Views().empty()) {
        // This view's own message map leads the command back to OnFileSaveAs, so sending it to
        // itself would repeat without end. When this view comes first, the document gets the
        // command directly.
        CView* first = doc->Views().front();
        first->SetFocus();
        // The first view hands the command on to the document.
        if (first == this)
            doc->OnCmdMsg(ID_FILE_SAVE_AS, CN_COMMAND, nullptr, nullptr);
        else
            first->OnCommand(ID_FILE_SAVE_AS);
    }
    // The save may have closed nothing but deleted the records marked for erasing.
    doc->UpdateAllViews(nullptr);
    // Taken after the save, which may have given the document a new title.
    if (CAppState* app = GetAppState()) app->m_strMemoryFileName = doc->GetTitle();
}

void CMemListView::OnFileOpen() {
    CFileDialog dialog(TRUE, nullptr, "", kFileDialogFlags, kOpenFilter, this);
    if (dialog.DoModal() != IDOK) return;
    if (CWinApp* app = AfxGetApp()) app->OpenDocumentFile(dialog.GetPathName());
}

void CMemListView::OnSaveMem() { SendToMainFrame(ID_FILE_SAVE); }

void CMemListView::OnSaveMemAs() { SendToMainFrame(ID_FILE_SAVE_AS); }

void CMemListView::OnCloseMem() { SendToMainFrame(ID_FILE_CLOSE); }

void CMemListView::OnExportToDatabase() { ExportToDatabase(GetDocument(), this); }

void CMemListView::OnExportMem2() { ExportMem2(GetDocument(), m_pPlanNode, this); }

void CMemListView::OnUpdateWithTarget(CCmdUI* cmdUI) {
    // The same condition as Target(TRUE): a selected row, or failing that a valid current
    // directory.
    cmdUI->Enable(LastSelectedRow() >= 0 || ValidCurrentDirectory(GetDocument()) != nullptr);
}

void CMemListView::OnUpdateWithSelection(CCmdUI* cmdUI) { cmdUI->Enable(LastSelectedRow() >= 0); }

void CMemListView::OnUpdatePaste(CCmdUI* cmdUI) { cmdUI->Enable(App().m_pMemoryClipboardRecord.get() != nullptr); }

void CMemListView::OnUpdateGetScreen(CCmdUI* cmdUI) { cmdUI->Enable(CanGetScreen(App())); }

void CMemListView::OnUpdateExportMem2(CCmdUI* cmdUI) {
    CMemoryDoc* doc = GetDocument();
    cmdUI->Enable(doc != nullptr && CanExportMem2(doc->m_nExportModelCode));
}

void CMemListView::OnUpdateAlways(CCmdUI* cmdUI) { cmdUI->Enable(TRUE); }

void CMemListView::OnUpdateNever(CCmdUI* cmdUI) { cmdUI->Enable(FALSE); }

void CMemListView::OnLButtonDblClk(UINT nFlags, CPoint point) {
    OnOpen();
    CListViewEx::OnLButtonDblClk(nFlags, point);
}

void CMemListView::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    // These keys call the handlers directly, without the check that greys menu items, so the
    // handlers test for a missing selection themselves. Afterwards every key goes on to the base
    // class too.
    switch (nChar) {
        case VK_TAB:
            if (CMemoryDoc* doc = GetDocument(); doc != nullptr && !doc->Views().empty())
                doc->Views().front()->SetFocus();
            break;
        case VK_RETURN: OnOpen(); break;
        case VK_SPACE: OnModify(); break;
        case VK_INSERT: OnAdd(); break;
        case VK_DELETE: OnDelete(); break;
        default: break;
    }
    CListViewEx::OnKeyDown(nChar, nRepCnt, nFlags);
}

void CMemListView::OnRButtonDown(UINT, CPoint point) {
    CMenu menu;
    if (!menu.LoadMenu(kMemoryContextMenu)) return;
    CMenu* popup = menu.GetSubMenu(0);
    if (popup == nullptr) return;
    // These commands need a selected row, so they are greyed without one. Paste, set further down,
    // needs a copied record and a valid directory to put it in.
    if (LastSelectedRow() < 0)
        for (UINT command : {UINT(ID_EDIT_COPY), UINT(ID_EDIT_CUT), kCmdDeleteRecord, kCmdMemRestore, kCmdMemImport})
            popup->EnableMenuItem(command, MF_BYCOMMAND | MF_GRAYED);
    const BOOL paste =
        App().m_pMemoryClipboardRecord.get() != nullptr && ValidCurrentDirectory(GetDocument()) != nullptr;
    popup->EnableMenuItem(ID_EDIT_PASTE, MF_BYCOMMAND | (paste ? MF_ENABLED : MF_GRAYED));
    // Add stays available even without a target, because OnAdd tells the user when nothing is
    // selected.
    popup->EnableMenuItem(kCmdMemAdd, MF_BYCOMMAND | MF_ENABLED);
    // The click arrives in window coordinates, while the popup menu is placed in screen
    // coordinates.
    ClientToScreen(&point);
    popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, point.x, point.y, this);
}

void CMemListView::OnSetFocus(CWnd* oldWnd) {
    CListViewEx::OnSetFocus(oldWnd);
    HideShownPropertiesBar();
}

void CMemListView::OnDestroy() {
    // The image list is a member of this view, so it is taken off the control before it is
    // deleted. The base class deletes only the normal image list.
    SetImageList(nullptr, LVSIL_SMALL);
    m_imageList.DeleteImageList();
    CListViewEx::OnDestroy();
    // Clears the main frame's pointer so that it does not outlive the window.
    if (CView** memoryView = MainFrameMemoryView(); memoryView != nullptr && *memoryView != nullptr)
        *memoryView = nullptr;
}

void CMemListView::OnWriteMem() { WriteMemToInstrument(GetDocument(), m_pPlanNode, TRUE); }

void CMemListView::OnUpdateWriteMem(CCmdUI* cmdUI) { UpdateWriteMem(cmdUI); }
