/*
 * Shows a channel plan as a report list and turns the user's commands into changes of its record.
 * The record in the document's working copy supplies the texts: an edit changes the record first,
 * and FillList then empties the list and reads the cells again. Adding and modifying first set the
 * frequency limits of the plan's model and lend standard plans for the length of the edit. Copied
 * rows lie in a clipboard in the application state, together with their type code. The view owns
 * its properties bar, while the main window notes which bar is shown.
 */
#include "views/plans/program_view.h"

#include "views/plans/properties_bar_host.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "channels/custom/custom_plan.h"
#include "link/factory.h"
#include "link/instrument.h"
#include "link/instrument_type_dialog.h"
#include "plan/app_state.h"
#include "plan/directory_special.h"
#include "plan/memory_doc.h"
#include "plan/program.h"
#include "plan/program_doc.h"
#include "platform/base/messagebox.h"
#include "platform/base/profile.h"
#include "platform/ui/dialog_bar.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/menu.h"
#include "platform/ui/progress_dlg.h"
#include "platform/ui/resources.h"
#include "platform/ui/win_app.h"
#include "views/plans/mem_views_common.h"

namespace {

constexpr UINT kIdsReadingFiles = 21448;   // "Wait while reading instrument files"
constexpr UINT kIdsLineNotModifiable = 21462;
constexpr UINT kIdsOutOfMemoryProgram = 21709;
// While the application's model code has this value, OnPaste returns without a message.
constexpr int kCurrentModelWithoutPaste = 99;
constexpr UINT kPropertiesBarStyle = CBRS_ALIGN_RIGHT | CBRS_BORDER_LEFT | CBRS_FLYBY | CBRS_TOOLTIPS;

// Columns that exist in the list but stay empty (and take their title's plain width).
struct EmptyColumns {
    BYTE planType;
    // Unused places hold -1, which no column index of the list equals.
    int columns[4];
    int columnUnlessModel;  // also empty unless the document's model is one of kModelsKeepingColumn6
};
const EmptyColumns kEmptyColumns[] = {
    {.planType = 21, .columns = {2, -1, -1, -1}, .columnUnlessModel = -1},
    {.planType = 23, .columns = {6, 7, 8, 9}, .columnUnlessModel = -1},
    {.planType = 27, .columns = {7, 8, 9, -1}, .columnUnlessModel = 6},
};
const int kModelsKeepingColumn6[] = {39, 46, 48, 56, 66, 74, 76, 77, 82};

}  // namespace

// For plan type 27, columns 7 to 9 are empty with any model. Column 6 is filled for model 39,
// which is in the list of exceptions, and empty for model 40, which is not. Plan types without an
// entry in the table have no empty columns.
BOOL IsOmittedColumn(BYTE planType, int modelCode, int column) {
    for (const EmptyColumns& row : kEmptyColumns) {
        if (row.planType != planType) continue;
        if (std::find(std::begin(row.columns), std::end(row.columns), column) != std::end(row.columns)) return true;
        return column == row.columnUnlessModel &&
               std::find(std::begin(kModelsKeepingColumn6), std::end(kModelsKeepingColumn6), modelCode) ==
                   std::end(kModelsKeepingColumn6);
    }
    return false;
}

namespace {

// Titles of these columns get no extra room beyond the plain extent.
bool IsPlainWidthColumn(BYTE planType, int modelCode, int column) {
    // These columns do hold text; they only go without the 10 units of extra width.
    if ((planType == 11 || planType == 29) && column == 0) return true;
    return IsOmittedColumn(planType, modelCode, column);
}


}  // namespace

// Decides whether ApplyLevelRule may convert the level column. Plan type 31 depends on the model
// as well: model 51 converts and model 50 does not.
BOOL HasConvertibleLevels(BYTE planType, int modelCode) {
    if (planType == 33 || planType == 40 || planType == 28) return TRUE;
    const int models[] = {51, 52, 53, 54, 60};
    return planType == 31 && std::find(std::begin(models), std::end(models), modelCode) != std::end(models);
}

namespace {

// The offset is what has to be taken off a value in dBuV to express it in this unit.
struct LevelUnit {
    double offset;
    const char* name;
};
// The view's m_nLevelUnit is an index into this table, so the order matters. 60 dBuV is 0 dBmV,
// and 107 dBuV is 0 dBm.
const LevelUnit kLevelUnits[] = {{0, "dBuV"}, {60, "dBmV"}, {107, "dBm"}};

// Treats types 21, 23 and 27 as type 13, so rows copied from one of these four can be pasted into
// another.
BYTE FoldCustomType(BYTE type) { return type == 21 || type == 23 || type == 27 ? 13 : type; }

CAppState& App() { return *GetAppState(); }

// Where the program remembers the model it works with.
constexpr char kInstrumentSection[] = "Instrument Settings";
constexpr char kInstrumentEntry[] = "Instrument";

// The model the plan was made for: its stored model code; a plan that names no model takes the
// current instrument's, or else the remembered one's (the model the program works with, also
// while its meter is not connected). 0 when none is known.
int PlanModel(const CProgram& record) {
    if (record.m_nModelCode != 0) return record.m_nModelCode;
    // With an instrument present its code decides, and the remembered model is not looked at.
    if (CInstrument* current = App().m_pInstrument) return current->m_nModelCode;
    return static_cast<int>(CProfile::Instance().GetProfileInt(kInstrumentSection, kInstrumentEntry, 0));
}

// A custom list that names no model, edited while no meter and no remembered model tell one and
// the list holds no limits of its own: the user names the model in the instrument-type dialog, as
// Connect asks when no meter answered, and the program remembers it as the model it works with.
// 0 when the user cancels.
int AskPlanModel() {
    CInstrumentTypeDlg dialog;
    // Pressing OK without a model counts as cancelling, so that no 0 is stored as the remembered
    // model.
    if (dialog.DoModal() != IDOK || dialog.m_nModelCode == 0) return 0;
    CProfile::Instance().WriteProfileInt(kInstrumentSection, kInstrumentEntry, dialog.m_nModelCode);
    return dialog.m_nModelCode;
}

// The frequency limits of the model the plan was made for, so that a plan is edited within its
// model's range without that instrument at hand. A record keeps the limits it has when no
// model is known; a custom list without limits asks for the model. FALSE when the user cancelled
// that question: the edit does not start.
BOOL TakeModelLimits(CProgram& record) {
    CInstrument* current = App().m_pInstrument;
    int code = PlanModel(record);
    // The question comes up only for a custom list without a known model, without an instrument
    // and without a terrestrial or satellite maximum of its own. Another kind of record in that
    // state is edited with the limits it has.
    if (code == 0 && !current && dynamic_cast<CCustomPlanRecord*>(&record) != nullptr &&
        record.GetTerrMaxFreq() <= 0.0f && record.GetSatMaxFreq() <= 0.0f) {
        code = AskPlanModel();
        if (code == 0) return FALSE;
    }
    // Owns an instrument built just to read its limits. The numbers are copied into the record, so
    // it can go when the function returns.
    std::unique_ptr<CInstrument> made;
    CInstrument* model = current;
    // The current instrument serves when its code is the plan's; for a different model one is made
    // from the code.
    if (code != 0 && !(current && current->m_nModelCode == code)) {
        made = MakeModelInstrument(code);
        model = made.get();
    }
    // Without a model to ask, the record keeps its limits and the edit still starts, hence TRUE.
    if (!model) return TRUE;
    record.SetTerrMaxFreq(static_cast<float>(model->GetTerrMaxFreqMHz()));
    record.SetTerrMinFreq(static_cast<float>(model->GetTerrMinFreqMHz()));
    record.SetSatMaxFreq(static_cast<float>(model->GetSatMaxFreqMHz()));
    record.SetSatMinFreq(static_cast<float>(model->GetSatMinFreqMHz()));
    return TRUE;
}

// The first folder of standard plans within a memory plan's tree.
CPlan_Memory* FirstStandardPlansFolder(CPlan_Memory& node) {
    // The node itself is tested before its children, and a child's whole subtree before the next
    // child, so "first" means first in tree order.
    if (dynamic_cast<CDirectory_Master*>(&node)) return &node;
    if (!node.IsDirectory()) return nullptr;
    for (INT_PTR i = 0; i < node.GetCount(); ++i) {
        CPlan_Memory* child = node.GetAt(i);
        if (CPlan_Memory* folder = child ? FirstStandardPlansFolder(*child) : nullptr) return folder;
    }
    return nullptr;
}

// The folder of standard plans in a memory plan: the one the plan names, else the first.
CPlan_Memory* StandardPlansFolder(CPlan_Memory& root, const CString& path) {
    CPlan_Memory* named = nullptr;
    // The named folder must really be a folder of standard plans; a path that leads to something
    // else falls back on the search.
    if (!path.IsEmpty() && root.FindChild(path, named) && dynamic_cast<CDirectory_Master*>(named)) return named;
    return FirstStandardPlansFolder(root);
}

// A custom list saved without its memory plan (no standard plans of its own) borrows, while one
// of its programmes is edited, the standard plans of the open memory plan of its model: the
// Chan and Country lists then offer that model's channels also without its meter. Only for the
// edit, since the memory plan may close while the list stays open; the plans get back the model
// code the edit gives them.
class CLentStandardPlans {
public:
    // Each early return leaves m_plan null, and the destructor then has nothing to take back.
    // Plans are lent only to a custom list that has none, from an open memory plan of the same
    // model.
    explicit CLentStandardPlans(CProgram& record) {
        auto* plan = dynamic_cast<CCustomPlanRecord*>(&record);
        if (!plan || !plan->GetStandardPlans().empty()) return;
        CMemoryDoc* memory = OpenMemoryPlan();
        const int model = PlanModel(record);
        if (!memory || model == 0 || memory->m_nModelCode != model) return;
        CPlan_Memory* folder = StandardPlansFolder(memory->m_Root, plan->GetReferencePath());
        if (!folder) return;
        m_plan = plan;
        // The loan must come first, because the loop below goes through the plans the list has
        // received and notes their model codes.
        m_plan->LendStandardPlans(folder);
        for (CProgram* lent : m_plan->GetStandardPlans()) m_models.emplace_back(lent, lent->m_nModelCode);
    }
    ~CLentStandardPlans() {
        if (!m_plan) return;
        // The codes are put back while the plans are still on loan; the next statement ends the
        // loan.
        for (auto& [lent, model] : m_models) lent->m_nModelCode = model;
        m_plan->LendStandardPlans(nullptr);
    }
    // A copy would end the same loan a second time, so copying is ruled out.
    CLentStandardPlans(const CLentStandardPlans&) = delete;
    CLentStandardPlans& operator=(const CLentStandardPlans&) = delete;

private:
    static CMemoryDoc* OpenMemoryPlan() {
        CDocTemplate* memories = FindDocTemplate(kMemoryTemplate);
        // Looks at the first open memory plan and no further; if its model differs, the
        // constructor lends nothing.
        POSITION pos = memories ? memories->GetFirstDocPosition() : nullptr;
        return pos ? dynamic_cast<CMemoryDoc*>(memories->GetNextDoc(pos)) : nullptr;
    }

    CCustomPlanRecord* m_plan = nullptr;
    std::vector<std::pair<CProgram*, int>> m_models;
};

// CopySelection allocates the entries with new BYTE[], so they need delete[] through a BYTE
// pointer. The array is emptied afterwards because its pointers are no longer valid.
void FreeClipboard(CAppState& app) {
    for (INT_PTR i = 0; i < app.m_ChannelClipboard.GetSize(); ++i)
        delete[] static_cast<BYTE*>(app.m_ChannelClipboard.GetAt(i));
    app.m_ChannelClipboard.RemoveAll();
}

}  // namespace

IMPLEMENT_DYNCREATE(CProgramView, CListViewEx)

BEGIN_MESSAGE_MAP(CProgramView, CListViewEx)
    ON_COMMAND(ID_PLAN_ADD, &CProgramView::OnAdd)
    ON_COMMAND(ID_CONTEXT_ADD, &CProgramView::OnAdd)
    ON_UPDATE_COMMAND_UI(ID_PLAN_ADD, &CProgramView::OnUpdateAdd)
    ON_COMMAND(ID_PLAN_DELETE, &CProgramView::OnDelete)
    ON_COMMAND(ID_CONTEXT_DELETE, &CProgramView::OnDelete)
    ON_UPDATE_COMMAND_UI(ID_PLAN_DELETE, &CProgramView::OnUpdateDelete)
    ON_UPDATE_COMMAND_UI(ID_CONTEXT_DELETE, &CProgramView::OnUpdateDelete)
    ON_COMMAND(ID_PLAN_MODIFY, &CProgramView::OnModify)
    ON_COMMAND(ID_CONTEXT_MODIFY, &CProgramView::OnModify)
    ON_COMMAND(ID_EDIT_CUT, &CProgramView::OnCut)
    ON_COMMAND(ID_CONTEXT_CUT, &CProgramView::OnCut)
    ON_UPDATE_COMMAND_UI(ID_EDIT_CUT, &CProgramView::OnUpdateCut)
    ON_COMMAND(ID_EDIT_COPY, &CProgramView::OnCopy)
    ON_COMMAND(ID_CONTEXT_COPY, &CProgramView::OnCopy)
    ON_COMMAND(ID_EDIT_PASTE, &CProgramView::OnPaste)
    ON_COMMAND(ID_CONTEXT_PASTE, &CProgramView::OnPaste)
    ON_UPDATE_COMMAND_UI(ID_EDIT_PASTE, &CProgramView::OnUpdatePaste)
    ON_COMMAND(ID_PLAN_DOWNLOAD, &CProgramView::OnDownload)
    ON_COMMAND(ID_PLAN_UPLOAD, &CProgramView::OnUpload)
    ON_COMMAND(ID_PLAN_EXPORT, &CProgramView::OnExport)
    ON_COMMAND(ID_PLAN_WRITE_FILE, &CProgramView::OnWriteFile)
    ON_UPDATE_COMMAND_UI(ID_PLAN_WRITE_FILE, &CProgramView::OnUpdateWriteFile)
    ON_BN_CLICKED(IDC_BAR_TO_INSTRUMENT, &CProgramView::OnWriteFile)
    ON_UPDATE_COMMAND_UI(ID_PLAN_EXPORT, &CProgramView::OnUpdateExport)
    ON_COMMAND(ID_FILE_PRINT, &CView::OnFilePrint)
    ON_COMMAND(ID_FILE_PRINT_DIRECT, &CView::OnFilePrintDirect)
    ON_COMMAND(ID_FILE_PRINT_PREVIEW, &CProgramView::OnFilePrintPreview)
    ON_NOTIFY(NM_DBLCLK, IDC_PLAN_LIST, &CProgramView::OnDblClkList)
    ON_COMMAND(ID_FILE_OPEN, &CProgramView::OnFileOpen)
    ON_UPDATE_COMMAND_UI(ID_EDIT_COPY, &CProgramView::OnUpdateCopy)
    ON_UPDATE_COMMAND_UI(ID_PLAN_MODIFY, &CProgramView::OnUpdateModify)
    ON_UPDATE_COMMAND_UI(ID_VIEW_IMPORT_FROM_DATABASE, &CProgramView::OnUpdateImportFromDatabase)
    // The properties bar
    ON_EN_CHANGE(IDC_BAR_CUSTOMER, &CProgramView::OnChangeCustomer)
    ON_EN_CHANGE(IDC_BAR_LOGGER_CUSTOMER, &CProgramView::OnChangeLoggerCustomer)
    ON_EN_CHANGE(IDC_BAR_NOTES, &CProgramView::OnChangeNotes)
    ON_EN_CHANGE(IDC_BAR_LOGGER_NOTES, &CProgramView::OnChangeLoggerNotes)
    ON_EN_CHANGE(IDC_BAR_USER_DATA_NAME, &CProgramView::OnChangeUserDataName)
    ON_EN_CHANGE(IDC_BAR_CH_PLAN_NAME, &CProgramView::OnChangeChPlanName)
    ON_EN_CHANGE(IDC_BAR_KELVO_NAME, &CProgramView::OnChangePlanKelvoName)
    ON_EN_CHANGE(IDC_BAR_RPL_NAME, &CProgramView::OnChangeRplName)
    ON_CBN_SELCHANGE(IDC_BAR_AUDIO1, &CProgramView::OnSelAudio1)
    ON_CBN_SELCHANGE(IDC_BAR_AUDIO2, &CProgramView::OnSelAudio2)
    ON_CBN_SELCHANGE(IDC_BAR_STANDARD, &CProgramView::OnSelStandard)
    ON_CBN_SELCHANGE(IDC_BAR_CH_PLAN_NUMBER, &CProgramView::OnSelChPlanNumber)
    ON_CBN_SELCHANGE(IDC_BAR_KELVO_NUMBER, &CProgramView::OnSelPlanKelvoNumber)
    ON_CBN_SELCHANGE(IDC_BAR_KELVO_AUDIO1, &CProgramView::OnSelPlanKelvoAudio1)
    ON_CBN_SELCHANGE(IDC_BAR_KELVO_AUDIO2, &CProgramView::OnSelPlanKelvoAudio2)
    ON_CBN_SELCHANGE(IDC_BAR_KELVO_STANDARD, &CProgramView::OnSelPlanKelvoStandard)
    ON_EN_CHANGE(IDC_BAR_MASK1, &CProgramView::OnChangePresentationMask1)
    ON_EN_CHANGE(IDC_BAR_MASK2, &CProgramView::OnChangePresentationMask2)
    ON_EN_CHANGE(IDC_BAR_CCN, &CProgramView::OnChangeCcnChannel)
    ON_EN_KILLFOCUS(IDC_BAR_CCN, &CProgramView::OnKillFocusCcnChannel)
    ON_EN_CHANGE(IDC_BAR_HUM, &CProgramView::OnChangeHumChannel)
    ON_EN_KILLFOCUS(IDC_BAR_HUM, &CProgramView::OnKillFocusHumChannel)
    ON_CBN_SELCHANGE(IDC_BAR_UNIT, &CProgramView::OnSelLevelUnit)
    ON_BN_CLICKED(IDC_BAR_INSTALLER, &CProgramView::OnInstallerInfo)
    ON_EN_CHANGE(IDC_BAR_MEM_NAME, &CProgramView::OnChangeMemPlanName)
    ON_CBN_SELCHANGE(IDC_BAR_MEM_NUMBER, &CProgramView::OnSelMemPlanNumber)
    ON_CBN_SELCHANGE(IDC_BAR_COUNTRY, &CProgramView::OnSelCountry)
    ON_CBN_SELCHANGE(IDC_BAR_MEM_AUDIO1, &CProgramView::OnSelMemAudio1)
    ON_CBN_SELCHANGE(IDC_BAR_MEM_AUDIO2, &CProgramView::OnSelMemAudio2)
    ON_CBN_SELCHANGE(IDC_BAR_MEM_STANDARD, &CProgramView::OnSelMemStandard)
    ON_BN_CLICKED(IDC_BAR_READ_ONLY, &CProgramView::OnReadOnlyFile)
    ON_EN_CHANGE(IDC_BAR_SAT_FINDER1, &CProgramView::OnChangeSatFinderProgram1)
    ON_EN_CHANGE(IDC_BAR_SAT_FINDER2, &CProgramView::OnChangeSatFinderProgram2)
    ON_EN_CHANGE(IDC_BAR_SAT_FINDER3, &CProgramView::OnChangeSatFinderProgram3)
    ON_CBN_SELCHANGE(IDC_BAR_QUICK_DISEQC, &CProgramView::OnSelQuickDiseqc)
END_MESSAGE_MAP()

CProgramView::CProgramView() = default;
// Normally OnDestroy has deleted the bar and OnEndPrinting the fonts, and both set the pointers to
// null. This covers a view that goes without those calls.
CProgramView::~CProgramView() {
    delete m_pPropertiesBar;
    delete m_pTableFont;
    delete m_pTitleFont;
    delete m_pSmallFont;
    delete m_pLargeFont;
}

// Null when the view has no document or one of another type, so callers test the result.
CPlanRecordDoc* CProgramView::GetDocument() const { return dynamic_cast<CPlanRecordDoc*>(m_pDocument); }

// The working copy is separate from the plan: changes made here reach the plan through the
// document's StoreIntoPlan.
CProgram* CProgramView::GetRecord() const {
    CPlanRecordDoc* doc = GetDocument();
    return doc ? doc->GetWorkingCopy() : nullptr;
}

BOOL CProgramView::PreCreateWindow(CREATESTRUCT& cs) {
    // Columns need the report style. LVS_SHOWSELALWAYS keeps the selected rows visible while the
    // focus is elsewhere, for instance in the properties bar.
    cs.style |= LVS_REPORT | LVS_SHOWSELALWAYS;
    return CListViewEx::PreCreateWindow(cs);
}

void CProgramView::OnInitialUpdate() {
    CListViewEx::OnInitialUpdate();
    // Must come before FillList, which writes into the columns and hands the record the properties
    // bar created here.
    SetupColumnsAndPropertiesBar();
    FillList();
}

void CProgramView::SetupColumnsAndPropertiesBar() {
    CPlanRecordDoc* doc = GetDocument();
    CProgram* record = GetRecord();
    if (!doc || !record) return;
    CListCtrl& list = GetListCtrl();
    CFont* font = doc->m_pListFont.get();
    if (!font) font = record->GetPrintFont();
    // The font is set before the columns are made, because their widths are measured with it.
    if (font) list.SetFont(font, TRUE);
    list.SetExtendedStyle(list.GetExtendedStyle() | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);

    int columns = record->GetColumnCount();
    if (doc->m_byPlanType == 11) columns -= 2;
    for (int i = 0; i < columns; ++i) {
        CString title;
        record->GetColumnHeader(i, title);
        // When several titles contain one of these words, the last such column is the one
        // ApplyLevelRule converts.
        if (title.Find("Level") >= 0 || title.Find("Power") >= 0) m_nLevelColumn = i;
        int width = list.GetStringWidth(title);
        if (!IsPlainWidthColumn(doc->m_byPlanType, doc->m_nModelCode, i)) width += 10;
        // Columns that stay empty are inserted too, so that a column has the same index in the
        // list and in the record.
        list.InsertColumn(i, title, LVCFMT_LEFT, width);
    }

    CFrameWnd* frame = MainFrame();
    CPropertiesBarHost* host = BarHost();
    // Hides the bar that another view left showing before this view puts up its own.
    if (host && host->m_pShownPropertiesBar) {
        ShowBar(host->m_pShownPropertiesBar, FALSE);
        host->m_pShownPropertiesBar = nullptr;
    }
    if (!m_pPropertiesBar) {
        m_pPropertiesBar = new CDialogBar;
        if (host) host->m_pShownPropertiesBar = m_pPropertiesBar;
        // The number serves both as the dialog template and as the control ID of the bar.
        const UINT form = static_cast<UINT>(record->GetPropertiesDialogId());
        if (frame && m_pPropertiesBar->Create(frame, form, kPropertiesBarStyle, form)) {
            record->FillPropertiesForm(m_pPropertiesBar);
            LimitShortListName(m_pPropertiesBar, record->m_nModelCode);
            // What the record wrote while filling was not typed: only from now on do the form's
            // notifications reach the handlers.
            m_pPropertiesBar->SetOwner(this);
            frame->RedrawWindow(nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        }
    }
    if (frame) frame->RecalcLayout();
}

// Rebuilds the whole list from the record. The selection is lost on the way, so OnModify and
// OnPaste select their rows again afterwards.
void CProgramView::FillList() {
    CProgram* record = GetRecord();
    CListCtrl& list = GetListCtrl();
    CProgressDlg progress;
    list.DeleteAllItems();
    if (!record) return;
    const int count = record->GetCount();
    // The flag is up while the record may write into the form itself, and so tells such changes
    // apart from the user's typing.
    m_bRecordWritesForm = TRUE;
    record->UpdateSatFinderPrograms();
    m_bRecordWritesForm = FALSE;
    Invalidate();
    progress.Show(kIdsReadingFiles);
    progress.SetRange(count);
    // Starts the record's count of shown rows over. Without it a second filling would go on from
    // the first, and a tilt plan that shows eight channels would have used them up.
    record->ClearSelection();
    for (int row = 0; row < count; ++row) {
        FillRow(row);
        progress.Step();
        Invalidate();
    }
    progress.Close();
    m_bRecordWritesForm = TRUE;
    record->ReadPropertiesForm(m_pPropertiesBar);
    m_bRecordWritesForm = FALSE;
}

// Takes the record's number as dBuV. With dBmV chosen, "72.5 dBuV" splits into the number 72.5, a
// blank and the unit, and becomes "12.5 dBmV"; with dBm it becomes "-34.5 dBm". A cell without
// "dB", or a unit index outside the table, returns the text unchanged.
CString CProgramView::ApplyLevelRule(int column, const CString& text) const {
    const CPlanRecordDoc* doc = GetDocument();
    if (column != m_nLevelColumn || !HasConvertibleLevels(doc->m_byPlanType, doc->m_nModelCode)) return text;
    const int dB = text.Find("dB");
    if (dB < 0 || m_nLevelUnit < 0 || m_nLevelUnit >= static_cast<int>(std::size(kLevelUnits))) return text;
    CString number = text.Left(dB);
    if (m_nLevelUnit != 0) {
        // A number part that holds no number ("<20 ") keeps the cell as the record wrote it.
        const char* start = number.GetString();
        char* end = nullptr;
        const double value = std::strtod(start, &end);
        // strtod leaves the end at the start when it finds no number, as with "<20 ".
        if (end == start) return text;
        for (const char* rest = end; *rest != '\0'; ++rest)
            if (!std::isspace(static_cast<unsigned char>(*rest))) return text;
        // The separator between number and unit stays as the record wrote it.
        number.Format("%3.1f%s", value - kLevelUnits[m_nLevelUnit].offset, end);
    }
    CString shown;
    shown.Format("%s%s", number.GetString(), kLevelUnits[m_nLevelUnit].name);
    return shown;
}

// Appends the row at the end of the list. The rows must therefore be filled in order into an empty
// list, or the list index would no longer be the row number in the record, which the edit commands
// take it for.
void CProgramView::FillRow(int row) {
    CProgram* record = GetRecord();
    const CPlanRecordDoc* doc = GetDocument();
    if (!record || row > record->GetCapacity()) return;
    CListCtrl& list = GetListCtrl();
    int item = -1;
    for (int column = 0; column < record->GetColumnCount(); ++column) {
        if (IsOmittedColumn(doc->m_byPlanType, doc->m_nModelCode, column)) continue;
        CString text;
        record->GetCellText(static_cast<WORD>(row), column, text);
        text = ApplyLevelRule(column, text);
        // Column 0 creates the line that the later columns write into, so it has to come first and
        // must not become one of the omitted columns.
        if (column == 0) item = list.InsertItem(list.GetItemCount(), text);
        else list.SetItemText(item, column, text);
    }
}

// Goes down the list from the top, so the rows come in rising order. DeleteRows depends on that.
std::vector<int> CProgramView::SelectedRows() const {
    std::vector<int> rows;
    const CListCtrl& list = GetListCtrl();
    for (int row = list.GetNextItem(-1, LVNI_SELECTED); row != -1; row = list.GetNextItem(row, LVNI_SELECTED))
        rows.push_back(row);
    return rows;
}

// The lowest selected row, or -1 without a selection. Adding, modifying and pasting take it as
// their position.
int CProgramView::LastSelectedRow() const {
    const std::vector<int> rows = SelectedRows();
    return rows.empty() ? -1 : rows.back();
}

// TRUE also means that the document and the record exist. The update handlers rely on it when they
// use the record behind the && without a test of their own.
BOOL CProgramView::IsEditable() const {
    const CPlanRecordDoc* doc = GetDocument();
    CProgram* record = GetRecord();
    return doc && record && doc->m_byPlanType != 1 && doc->m_byPlanType != 2 && record->GetInstallerInfoKind() == 0;
}

// Types 21 and 27 both fold to 13 and match; 13 and 34 do not.
BOOL CProgramView::IsPasteCompatible(BYTE typeA, BYTE typeB) { return FoldCustomType(typeA) == FoldCustomType(typeB); }

void CProgramView::OnAdd() {
    CProgram* record = GetRecord();
    if (!record || record->GetInstallerInfoKind() != 0) return;
    if (record->GetCount() >= record->GetCapacity()) {
        AfxMessageBox(kIdsOutOfMemoryProgram);
        return;
    }
    const int last = LastSelectedRow();
    // Returns FALSE when the user cancelled the question about the model; nothing has been changed
    // by then.
    if (!TakeModelLimits(*record)) return;
    // Has to be a named local object: the loan lasts until the function returns, and so covers the
    // edit below.
    const CLentStandardPlans lent(*record);
    // With a selection the new entry is inserted at the last selected row, otherwise it goes to
    // the end. Only the answer 1 counts as added.
    const int result = last >= 0 ? record->InsertRecord(static_cast<WORD>(last)) : record->AppendRecord();
    if (result != 1) return;
    GetDocument()->SetModifiedFlag(TRUE);
    FillList();
    GetListCtrl().EnsureVisible(last >= 0 ? last : record->GetCount() - 1, FALSE);
}

// The rows must be in rising order and the record must exist. Each removal moves the later rows up
// by one, which k makes good: rows 2, 4 and 5 are removed as 2, 3 and 3.
void CProgramView::DeleteRows(const std::vector<int>& rows) {
    CProgram* record = GetRecord();
    for (size_t k = 0; k < rows.size(); ++k)
        if (record->DeleteRecord(static_cast<WORD>(rows[k] - static_cast<int>(k))) == 0) break;
    // Also after a refusal: the entries removed before it are gone, and the rows must show it.
    GetDocument()->SetModifiedFlag(TRUE);
    FillList();
}

void CProgramView::OnDelete() {
    const std::vector<int> rows = SelectedRows();
    if (rows.empty()) {
        AfxMessageBox(kIdsLineNotModifiable);
        return;
    }
    CProgram* record = GetRecord();
    if (!record || record->GetInstallerInfoKind() != 0) return;
    DeleteRows(rows);
}

// With several rows selected, the last one is edited. Return, space and a double click in the list
// end up here too.
void CProgramView::OnModify() {
    const int row = LastSelectedRow();
    if (row < 0) {
        AfxMessageBox(kIdsLineNotModifiable);
        return;
    }
    CProgram* record = GetRecord();
    if (!record) return;
    if (!TakeModelLimits(*record)) return;
    const CLentStandardPlans lent(*record);
    // An answer of 0 leaves the list and the modified flag as they are.
    if (record->EditRecord(static_cast<WORD>(row)) == 0) return;
    FillList();
    CListCtrl& list = GetListCtrl();
    list.EnsureVisible(row, FALSE);
    GetDocument()->SetModifiedFlag(TRUE);
    // Refilling the list dropped the selection, so the edited row is selected again.
    list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
}

// TRUE means that the rows are in the clipboard; OnCut deletes them on that answer alone.
BOOL CProgramView::CopySelection(const std::vector<int>& rows) {
    if (rows.empty()) {
        AfxMessageBox(kIdsLineNotModifiable);
        return FALSE;
    }
    CProgram* record = GetRecord();
    if (!record || record->GetInstallerInfoKind() != 0) return FALSE;
    CAppState& app = App();
    // The old contents go only after the checks above, so a refused copy leaves the clipboard as
    // it was.
    FreeClipboard(app);
    for (int row : rows) {
        // The empty parentheses set the buffer to zero. It belongs to the clipboard from here on
        // and is released by FreeClipboard.
        auto* buffer = new BYTE[record->GetRecordSize()]();
        record->GetRecord(static_cast<WORD>(row), buffer);
        app.m_ChannelClipboard.Add(buffer);
    }
    // The stored bytes do not say here which kind of record they came from; OnPaste compares this
    // code before it uses them.
    app.m_byChannelClipboard = record->GetTypeCode();
    return TRUE;
}

void CProgramView::OnCopy() { CopySelection(SelectedRows()); }

void CProgramView::OnCut() {
    // The rows are read once, so that the rows deleted are exactly those copied.
    const std::vector<int> rows = SelectedRows();
    if (CopySelection(rows)) DeleteRows(rows);
}

void CProgramView::OnPaste() {
    CAppState& app = App();
    CProgram* record = GetRecord();
    if (app.m_nModelCode == kCurrentModelWithoutPaste || !record || record->GetInstallerInfoKind() != 0) return;
    const int entries = static_cast<int>(app.m_ChannelClipboard.GetSize());
    // Tested for the whole clipboard before the first entry goes in, so that a paste is not broken
    // off halfway for lack of room.
    if (record->GetCount() + entries > record->GetCapacity()) {
        AfxMessageBox(kIdsOutOfMemoryProgram);
        return;
    }
    const int last = LastSelectedRow();
    // The entries go in front of the last selected row, or to the end without a selection.
    int position = last >= 0 ? last : record->GetCount();
    if (!IsPasteCompatible(app.m_byChannelClipboard, record->GetTypeCode())) return;
    const int first = position;
    for (int e = 0; e < entries; ++e) {
        const int before = record->GetCount();
        // The count is raised first, so that the slot which takes the last row belongs to the
        // record.
        record->SetCount(static_cast<WORD>(before + 1));
        // Runs from the end backwards, or a row would be overwritten before it had moved. With 3
        // rows and position 1, row 2 goes to 3 and row 1 to 2, which frees row 1.
        for (int i = before - 1; i >= position; --i) record->CopyRecord(static_cast<WORD>(i), static_cast<WORD>(i + 1));
        record->SetRecord(static_cast<WORD>(position), static_cast<const BYTE*>(app.m_ChannelClipboard.GetAt(e)));
        // The next entry goes behind this one, so the copied order is kept and position ends one
        // past the last pasted row.
        ++position;
    }
    FillList();
    CListCtrl& list = GetListCtrl();
    list.EnsureVisible(position - 1, FALSE);
    GetDocument()->SetModifiedFlag(TRUE);
    for (int row = first; row < position; ++row) list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
}

void CProgramView::OnDownload() {
    CPlanRecordDoc* doc = GetDocument();
    CProgram* record = GetRecord();
    if (!doc || !record) return;
    // The edits go into the plan before the transfer, and afterwards the working copy is taken
    // from the plan again.
    doc->StoreIntoPlan();
    (void)record->DownloadToInstrument();  // the record reports its own outcome
    doc->ReloadFromPlan();
    Invalidate();
    // The session is closed whatever the transfer answered, as its result is not looked at.
    if (CInstrument* instrument = App().m_pInstrument) instrument->EndSession();
}

void CProgramView::OnUpload() {
    CPlanRecordDoc* doc = GetDocument();
    CProgram* record = GetRecord();
    if (!doc || !record) return;
    // Works the other way round from OnDownload: the record is filled first and then stored into
    // the plan.
    UpLoadNode(record);
    doc->StoreIntoPlan();
    doc->SetModifiedFlag(TRUE);
    FillList();
}

void CProgramView::OnUpdateAdd(CCmdUI* cmdUI) {
    CProgram* record = GetRecord();
    cmdUI->Enable(IsEditable() && record->GetCount() < record->GetCapacity());
}

// Grey with a single row left, so that the menu command cannot empty a plan.
void CProgramView::OnUpdateDelete(CCmdUI* cmdUI) { cmdUI->Enable(IsEditable() && GetRecord()->GetCount() > 1); }

void CProgramView::OnUpdateCut(CCmdUI* cmdUI) { cmdUI->Enable(IsEditable() && GetRecord()->GetCount() > 1); }

void CProgramView::OnUpdatePaste(CCmdUI* cmdUI) {
    const CAppState& app = App();
    CProgram* record = GetRecord();
    const INT_PTR entries = app.m_ChannelClipboard.GetSize();
    // The && order matters: IsEditable has to hold before the record is used.
    cmdUI->Enable(IsEditable() && entries > 0 && IsPasteCompatible(app.m_byChannelClipboard, record->GetTypeCode()) &&
                  record->GetCount() + entries < record->GetCapacity());
}

void CProgramView::OnDblClkList(NMHDR*, LRESULT* result) {
    *result = 0;
    OnModify();
}

void CProgramView::OnLButtonDblClk(UINT nFlags, CPoint point) {
    OnModify();
    CListViewEx::OnLButtonDblClk(nFlags, point);
}

void CProgramView::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    switch (nChar) {
        case VK_RETURN: OnLButtonDblClk(0, CPoint(0, 0)); break;
        case VK_SPACE: OnModify(); break;
        case VK_INSERT: OnAdd(); break;
        case VK_DELETE: OnDelete(); break;
        // Other keys have no action here. The base class gets the key below in any case, which
        // keeps the list's own keyboard handling.
        default: break;
    }
    CListViewEx::OnKeyDown(nChar, nRepCnt, nFlags);
}

void CProgramView::OnRButtonDown(UINT, CPoint point) {
    CProgram* record = GetRecord();
    // The record fetched above may be null; from here on it is not, because IsEditable has tested
    // it.
    if (!IsEditable()) return;
    CMenu menu;
    if (!menu.LoadMenu(IDR_PLAN_CONTEXT_MENU)) return;
    CMenu* popup = menu.GetSubMenu(0);
    if (!popup) return;
    const int count = record->GetCount();
    const int capacity = record->GetCapacity();
    const UINT cutDelete = count > 1 ? MF_ENABLED : MF_GRAYED;
    popup->EnableMenuItem(ID_CONTEXT_CUT, MF_BYCOMMAND | cutDelete);
    popup->EnableMenuItem(ID_CONTEXT_DELETE, MF_BYCOMMAND | cutDelete);
    if (count >= capacity) popup->EnableMenuItem(ID_CONTEXT_ADD, MF_BYCOMMAND | MF_GRAYED);
    const CAppState& app = App();
    const INT_PTR entries = app.m_ChannelClipboard.GetSize();
    const bool paste = entries > 0 && app.m_byChannelClipboard == record->GetTypeCode() && count + entries < capacity;
    popup->EnableMenuItem(ID_CONTEXT_PASTE, MF_BYCOMMAND | (paste ? MF_ENABLED : MF_GRAYED));
    // TrackPopupMenu expects screen coordinates, while the mouse message gives them relative to
    // the window.
    ClientToScreen(&point);
    popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, point.x, point.y, this);
}

// ---- Properties bar, focus and the view's own commands ----------------------------------------

CFrameWnd* CProgramView::MainFrame() { return dynamic_cast<CFrameWnd*>(AfxGetMainWnd()); }

// The main window takes this role beside being a frame. The result is null when it does not, and
// callers allow for that.
CPropertiesBarHost* CProgramView::BarHost() { return dynamic_cast<CPropertiesBarHost*>(AfxGetMainWnd()); }

// A null bar is allowed. The layout is worked out again either way, so that the other windows take
// up or give back the room of the bar.
void CProgramView::ShowBar(CDialogBar* bar, BOOL show) {
    CFrameWnd* frame = MainFrame();
    if (bar) bar->ShowWindow(show ? SW_RESTORE : SW_HIDE);
    if (!frame) return;
    frame->RedrawWindow(nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    frame->RecalcLayout();
}

void CProgramView::OnSetFocus(CWnd* oldWnd) {
    CListViewEx::OnSetFocus(oldWnd);
    CPropertiesBarHost* host = BarHost();
    if (!host) return;
    // The previous bar is hidden before this view's own is named and shown, so that two do not
    // stand side by side. This also brings the bar back after printing, which hid it and cleared
    // the pointer.
    if (host->m_pShownPropertiesBar) ShowBar(host->m_pShownPropertiesBar, FALSE);
    host->m_pShownPropertiesBar = m_pPropertiesBar;
    ShowBar(m_pPropertiesBar, TRUE);
}

// Clears the frame's pointer before deleting the bar, so the next focus change does not reach for
// a deleted window. The member is then set to null for the destructor, and the layout runs last,
// when the bar is gone.
void CProgramView::OnDestroy() {
    CListViewEx::OnDestroy();
    if (!m_pPropertiesBar) return;
    CPropertiesBarHost* host = BarHost();
    // Only the frame's pointer to this bar goes: a bar another view shows stays named, so the
    // next focus change still hides it.
    if (host && host->m_pShownPropertiesBar == m_pPropertiesBar) host->m_pShownPropertiesBar = nullptr;
    delete m_pPropertiesBar;
    m_pPropertiesBar = nullptr;
    if (CFrameWnd* frame = MainFrame()) {
        frame->RedrawWindow(nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        frame->RecalcLayout();
    }
}

void CProgramView::OnFileOpen() {
    CFileDialog dialog(TRUE, nullptr, "", OFN_PATHMUSTEXIST | OFN_HIDEREADONLY,
                       "Data Files (*.chn;*.spt)|*.chn; *.spt|Chn Files (*.chn)|*.chn|Spt Files (*.spt)|*.spt|"
                       "All Files (*.*)|*.*||",
                       this);
    // Cancelling the dialog opens nothing and leaves this view as it is.
    if (dialog.DoModal() != IDOK) return;
    if (CWinApp* app = AfxGetApp()) app->OpenDocumentFile(dialog.GetPathName().GetString());
}

// Stays available without a selection; CopySelection then answers with a message.
void CProgramView::OnUpdateCopy(CCmdUI* cmdUI) { cmdUI->Enable(IsEditable()); }

void CProgramView::OnUpdateModify(CCmdUI* cmdUI) { cmdUI->Enable(IsEditable()); }

// Keeps this command grey while a plan view handles it.
void CProgramView::OnUpdateImportFromDatabase(CCmdUI* cmdUI) { cmdUI->Enable(FALSE); }
