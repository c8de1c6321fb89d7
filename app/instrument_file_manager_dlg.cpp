/*
 * Runs the form that lists the files stored on the meter and opens, copies, deletes and re-reads
 * them. The list entries, the "Find in" box, m_apSelected and m_pCurrentNode hold raw pointers
 * into the tree kept in the application's state, and EmptyFileList forgets them all when that tree
 * goes. List notifications record what was clicked, the button handlers gather the selection from
 * the list again, and work on the meter goes through InstrumentFileCommands. OnInitDialog also
 * rebuilds the form after a successful read, so each of its steps must bear repeating. A
 * CLinkLossScope in the longer commands gathers their messages into one box.
 */
#include "app/instrument_file_manager_dlg.h"

#include <algorithm>
#include <iterator>
#include <set>

#include "app/export_folder.h"
#include "app/file_manager_bar.h"
#include "app/instrument_file_commands.h"
#include "app/shared_dialogs.h"
#include "instruments/lengthframed/models.h"
#include "link/instrument.h"
#include "plan/app_state.h"
#include "plan/program.h"
#include "plan/propriety.h"
#include "platform/base/file.h"
#include "platform/base/file_checks.h"
#include "platform/base/link_loss.h"
#include "platform/base/messagebox.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/menu.h"
#include "platform/ui/upgrade_progress_dlg.h"

IMPLEMENT_DYNCREATE(CInstrumentFileManagerDlg, CDialog)

BEGIN_MESSAGE_MAP(CInstrumentFileManagerDlg, CDialog)
    ON_CBN_SELCHANGE(IDC_FIND_IN, &CInstrumentFileManagerDlg::OnSelchangeFindIn)
    ON_NOTIFY(NM_DBLCLK, IDC_FILE_LIST, &CInstrumentFileManagerDlg::OnDblclkFileList)
    ON_NOTIFY(NM_CLICK, IDC_FILE_LIST, &CInstrumentFileManagerDlg::OnClickFileList)
    ON_NOTIFY(NM_SETFOCUS, IDC_FILE_LIST, &CInstrumentFileManagerDlg::OnSetfocusFileList)
    ON_BN_CLICKED(IDC_OPEN, &CInstrumentFileManagerDlg::OnOpen)
    ON_BN_CLICKED(IDC_REFRESH, &CInstrumentFileManagerDlg::OnRefresh)
    ON_BN_CLICKED(IDC_DELETE, &CInstrumentFileManagerDlg::OnDelete)
    ON_BN_CLICKED(IDC_TO_PC, &CInstrumentFileManagerDlg::OnInstrumentToPc)
END_MESSAGE_MAP()

namespace {

enum : UINT {
    IDS_LOGGER = 21259,
    IDS_MEM_PLAN = 21263,
    IDS_CH_PLAN = 21264,
    IDS_DELETING_FILES = 21838,
    IDS_AUTOSCAN = 21855,
    IDS_THRESHOLD = 22145,
    IDS_TO_BE_DEFINED = 22176,
    ID_LOAD_KOJ_PLANS = 32909,
};

// The category folders that the form tells by their names.
constexpr UINT kCategoryNames[] = {IDS_CH_PLAN, IDS_MEM_PLAN, IDS_LOGGER, IDS_AUTOSCAN, IDS_THRESHOLD};

// Models that show the unit choice, as ranges of codes.
struct ModelRange {
    // Both ends belong to the range, so a single code is written twice, as in {55, 55}. A code in
    // a gap, such as 74 between {67, 73} and {75, 75}, gets no unit choice.
    int first;
    int last;
};
constexpr ModelRange kUnitModels[] = {
    {55, 55}, {58, 59}, {62, 63}, {65, 65}, {67, 73}, {75, 75}, {78, 99}, {101, 101}, {103, 104},
};

// Pictures of the image list, in list order.
constexpr UINT kPictures[] = {IDB_FOLDER_CLOSED, IDB_FOLDER_OPEN, IDB_PAGE_BLANK, IDB_PAGE_TEXT};
// These are positions in kPictures: 3 is IDB_PAGE_TEXT. Reordering that array means changing these
// values too.
enum : int { kImageFolder = 0, kImageFolderOpen = 1, kImageFile = 3 };

struct ListColumn {
    const char* header;  // the blanks belong to the header
};
// The blanks set the column widths, because InitListColumns measures the header text and adds the
// margin.
constexpr ListColumn kColumns[] = {{"        Name        "}, {"     Plan    "}, {"   N.Progr.  "}};
constexpr int kColumnMargin = 10;

constexpr const char* kUnits[] = {"dBuV", "dBmV", "dBm"};
constexpr const char kFileType[] = "Instrument File (*.*)";
constexpr const char kReadTitle[] = "Read File...";
constexpr const char kChnFilter[] = "Instrument files (*.chn)|*.chn|";
constexpr const char kChnXlsFilter[] = "Instrument files (*.chn)|*.chn|Excel files (*.xls)|*.xls||";

// Channel type codes of stored spectra and of the loggers named after their group.
constexpr BYTE kSpectrumTypes[] = {16, 20, 38, 39};
constexpr BYTE kGroupNamedLoggerType = 33;
// Marks a record without a file number; FillList shows it as 0.
constexpr BYTE kNoFileNumber = 255;
constexpr UINT kIdsUploadError = 21889;  // "Error during upload: possible loss of data!!"

// Call this only while the application state exists, since the pointer is turned into a reference
// without a check.
CAppState& App() { return *GetAppState(); }

// Null is accepted so that calls can be chained: ParentOf(ParentOf(node)) is simply null near the
// top of the tree.
CPlan_Memory* ParentOf(CPlan_Memory* node) {
    CPlan_Memory* parent = nullptr;
    return node != nullptr ? node->GetParent(parent) : nullptr;
}

// Folders are recognised by their text, so the names in the tree must equal the strings in the
// resources.
BOOL IsNamed(CPlan_Memory* node, UINT nameId) { return node != nullptr && node->GetName() == CString::FromId(nameId); }

BOOL IsCategoryName(const CString& name) {
    return std::any_of(std::begin(kCategoryNames), std::end(kCategoryNames),
                       [&](UINT id) { return name == CString::FromId(id); });
}

BOOL IsLengthFramedModel() { return IsLengthFramedModelCode(App().m_nModelCode); }

// The kind is checked before the cast, and null stands for a folder; callers use this as their
// test for a file.
CProgram* AsProgram(CPlan_Memory* node) { return CPlan_Memory::IsProgram(node) ? static_cast<CProgram*>(node) : nullptr; }

BOOL IsSpectrum(CProgram* record) {
    return std::find(std::begin(kSpectrumTypes), std::end(kSpectrumTypes), record->GetTypeCode()) != std::end(kSpectrumTypes);
}

// A threshold file of a length-framed model: the form cannot open it.
BOOL RefusedThresholdFile(CPlan_Memory* node) {
    // A refusal also shows a message, so ask only when the user really tries to open the file.
    if (!IsLengthFramedModel() || !IsNamed(ParentOf(node), IDS_THRESHOLD)) return FALSE;
    AfxMessageBox(IDS_TO_BE_DEFINED, MB_ICONINFORMATION);
    return TRUE;
}

// The file name on the PC: the property record's name (type 33: its text, "_", its name),
// without the characters a file name cannot hold.
CString CopyFileName(CProgram* record) {
    // The record's own name serves only when it has no property record. Blanks inside the name go
    // as well, so " A/B *1 " becomes "AB1". The result is empty when no character is left.
    CString name = record->GetName();
    if (CPropriety* propriety = record->GetPropriety()) {
        name = propriety->GetName();
        if (record->GetTypeCode() == kGroupNamedLoggerType) name = propriety->GetText() + "_" + propriety->GetName();
    }
    name.Trim();
    CString cleaned;
    for (char ch : name.str()) {
        // Plain char may be signed: without the cast a byte such as 0xB0 would be negative, count
        // as below 0x20 and be dropped.
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F || CString(" \\|/*?\"<>").Find(ch) >= 0) continue;
        cleaned += ch;
    }
    return cleaned;
}

void RemoveKojPlansItem() {
    CWnd* main = AfxGetMainWnd();
    CMenu* menu = main != nullptr ? main->GetMenu() : nullptr;
    if (menu == nullptr) return;
    // Positions count from 0, so these are the third and fourth popups. Calling this again is
    // harmless, as there is then no item left to delete.
    for (int position : {2, 3})
        if (CMenu* popup = menu->GetSubMenu(position)) popup->DeleteMenu(ID_LOAD_KOJ_PLANS, MF_BYCOMMAND);
}

}  // namespace

BOOL IsFileManagerUnitModel(int modelCode) {
    return std::any_of(std::begin(kUnitModels), std::end(kUnitModels),
                       [&](const ModelRange& r) { return modelCode >= r.first && modelCode <= r.last; });
}

BOOL IsLengthFramedModelCode(int modelCode) { return FindLengthFramedModel(modelCode) != nullptr; }

CInstrumentFileManagerDlg::CInstrumentFileManagerDlg() : CDialog(IDD) {}

CInstrumentFileManagerDlg::~CInstrumentFileManagerDlg() {
    // OnDelete sets this pointer back to null once its batch ends, and deleting null does nothing.
    delete m_pProgressDlg;
    // The controls may still paint after this object's members are gone.
    if (m_comboFindIn.GetSafeHwnd() != 0) m_comboFindIn.SetImageList(nullptr);
    if (m_listFiles.GetSafeHwnd() != 0) m_listFiles.SetImageList(nullptr, LVSIL_SMALL);
}

void CInstrumentFileManagerDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_DELETE, m_btnDelete);
    DDX_Control(dx, IDC_TO_PC, m_btnCopyToPc);
    DDX_Control(dx, IDC_OPEN, m_btnOpen);
    DDX_Control(dx, IDC_REFRESH, m_btnRefresh);
    DDX_Control(dx, IDC_FILE_LIST, m_listFiles);
    DDX_Control(dx, IDC_FILE_TYPE, m_comboFileType);
    DDX_Control(dx, IDC_UNIT, m_comboUnit);
    DDX_Control(dx, IDC_FIND_IN, m_comboFindIn);
    DDX_CBIndex(dx, IDC_FIND_IN, m_nFindIn);
    DDX_Text(dx, IDC_FILE_NAME, m_strFileName);
}

// The message number comes from a function call, so it is compared here rather than listed in the
// message map.
void CInstrumentFileManagerDlg::OnPostedMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == CInstrumentFileManagerBar::ResetFileListMessage()) {
        ResetFileList();
        return;
    }
    CDialog::OnPostedMessage(message, wParam, lParam);
}

// Refresh is switched apart from the rest because, after a failed read, it may still be useful
// while there is nothing to open, copy or delete.
void CInstrumentFileManagerDlg::EnableButtons(BOOL refresh, BOOL others) {
    m_btnRefresh.EnableWindow(refresh);
    m_btnOpen.EnableWindow(others);
    m_btnCopyToPc.EnableWindow(others);
    m_btnDelete.EnableWindow(others);
}

// Called by the framework once and then directly by OnRefresh and RefreshLoggers, which is why the
// boxes and columns are emptied before they are filled.
BOOL CInstrumentFileManagerDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(m_strTitle);
    m_bItemClicked = 0;
    // The tree is taken from the application's state each time. Without one all four buttons are
    // greyed and the rest of the form is left unfilled.
    m_pRoot = App().m_pInstrumentFileTree;
    if (m_pRoot == nullptr) {
        EnableButtons(FALSE, FALSE);
        return TRUE;
    }
    m_btnRefresh.SetBitmap(IDB_FOLDER_CLOSED);
    EnableButtons(TRUE, TRUE);

    // On a repeated run both controls still use the old image list, which the assignment below
    // destroys, so they must let go of it first.
    m_comboFindIn.SetImageList(nullptr);
    m_listFiles.SetImageList(nullptr, LVSIL_SMALL);
    m_pImageList = std::make_unique<CImageList>();
    m_pImageList->Create(16, 16, ILC_MASK, 4, 2);
    for (UINT picture : kPictures) m_pImageList->AddPicture(picture);
    m_listFiles.SetImageList(m_pImageList.get(), LVSIL_SMALL);
    m_comboFindIn.SetImageList(m_pImageList.get());

    InitListColumns();
    FillList(m_pRoot);

    m_comboFindIn.ResetContent();
    COMBOBOXEXITEM item;
    item.mask = CBEIF_TEXT | CBEIF_IMAGE | CBEIF_SELECTEDIMAGE | CBEIF_INDENT | CBEIF_LPARAM;
    item.iImage = kImageFolder;
    item.iSelectedImage = kImageFolderOpen;
    // Entry 0 is the root, so child i of the root sits at entry i + 1. ChooseCopyTarget relies on
    // this when it subtracts 1 from m_nFindIn.
    item.iItem = 0;
    item.pszText = m_pRoot->GetName();
    item.lParam = reinterpret_cast<LPARAM>(m_pRoot);
    m_comboFindIn.InsertItem(&item);
    // The same item structure is reused, so this indent holds for every folder inserted below the
    // root.
    item.iIndent = 2;
    for (INT_PTR i = 0; i < m_pRoot->GetCount(); ++i) {
        CPlan_Memory* child = m_pRoot->GetAt(i);
        item.iItem = i + 1;
        item.pszText = child->GetName();
        item.lParam = reinterpret_cast<LPARAM>(child);
        m_comboFindIn.InsertItem(&item);
    }
    m_comboFindIn.SetCurSel(0);
    m_nFindIn = 0;

    // Each refresh runs this again: the box keeps its one entry.
    m_comboFileType.ResetContent();
    m_comboFileType.InsertString(0, kFileType);
    m_comboFileType.SetCurSel(0);

    const BOOL units = IsFileManagerUnitModel(App().m_nModelCode);
    for (int id : {IDC_UNIT_LABEL, IDC_UNIT})
        if (CWnd* control = GetDlgItem(id)) control->ShowWindow(units ? SW_SHOW : SW_HIDE);
    if (units) {
        m_comboUnit.ResetContent();
        for (const char* unit : kUnits) m_comboUnit.AddString(unit);
        m_comboUnit.SetCurSel(0);
    }

    m_pCurrentNode = nullptr;
    // Brings the members into line with the controls just filled, so that a later
    // UpdateData(FALSE) does not write old values over them.
    UpdateData(TRUE);
    return TRUE;
}

// Adds the full-row style to those already set, and removes any columns from an earlier run so
// that a refresh does not double them.
void CInstrumentFileManagerDlg::InitListColumns() {
    m_listFiles.SetExtendedStyle(m_listFiles.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    while (m_listFiles.GetColumnCount() > 0) m_listFiles.DeleteColumn(0);
    for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i)
        m_listFiles.InsertColumn(i, kColumns[i].header, LVCFMT_LEFT, m_listFiles.GetStringWidth(kColumns[i].header) + kColumnMargin);
}

// Each entry's item data is the node's address, which the other handlers cast back. A null
// directory just empties the list.
void CInstrumentFileManagerDlg::FillList(CPlan_Memory* directory) {
    m_listFiles.DeleteAllItems();
    if (directory == nullptr) return;
    for (INT_PTR i = 0; i < directory->GetCount(); ++i) {
        CPlan_Memory* node = directory->GetAt(i);
        const int entry = m_listFiles.InsertItem(static_cast<int>(i), node->GetName());
        if (entry < 0) continue;
        m_listFiles.SetItemData(entry, reinterpret_cast<DWORD_PTR>(node));
        CProgram* record = AsProgram(node);
        m_listFiles.SetItemImage(entry, record != nullptr ? kImageFile : kImageFolder);
        if (record == nullptr) continue;
        // A record marked for erase is drawn as cut, and its plan and count columns stay blank.
        if (record->IsMarkedForErase()) {
            m_listFiles.SetItemState(entry, LVIS_CUT, LVIS_CUT);
            continue;
        }
        if (CPropriety* propriety = record->GetPropriety()) {
            const BYTE number = propriety->GetFileNumber();
            CString plan;
            // Stored numbers start at 0 and shown ones at 1: 0 is shown as 1 and 254 as 255, while
            // 255 (no number) is shown as 0.
            plan.Format("%d", number == kNoFileNumber ? 0 : number + 1);
            m_listFiles.SetItemText(entry, 1, plan);
        }
        CString count;
        count.Format("%d", static_cast<int>(record->GetCount()));
        m_listFiles.SetItemText(entry, 2, count);
    }
}

void CInstrumentFileManagerDlg::OnSelchangeFindIn() {
    // Fetches the new index into m_nFindIn, which is -1 when nothing is chosen; the next line
    // turns that away.
    UpdateData(TRUE);
    if (m_nFindIn < 0 || m_nFindIn >= m_comboFindIn.GetCount()) return;
    auto* node = reinterpret_cast<CPlan_Memory*>(m_comboFindIn.GetItemData(m_nFindIn));
    // The name belonged to a file of the folder shown before.
    m_strFileName.Empty();
    UpdateData(FALSE);
    FillList(node);
}

// Answers the last selected entry in list order, which need not be the one clicked: with entries
// 1, 4 and 6 selected it is 6. The current node is cleared, so a handler that wants one must set
// it again. Reading the controls first keeps the handler's closing UpdateData(FALSE) from
// overwriting them with old values.
CPlan_Memory* CInstrumentFileManagerDlg::StartListNotification(int* entryOut) {
    UpdateData(TRUE);
    m_pCurrentNode = nullptr;
    int last = -1;
    for (int entry = m_listFiles.GetNextItem(-1, LVNI_SELECTED); entry >= 0; entry = m_listFiles.GetNextItem(entry, LVNI_SELECTED))
        last = entry;
    if (entryOut != nullptr) *entryOut = last;
    return last >= 0 ? reinterpret_cast<CPlan_Memory*>(m_listFiles.GetItemData(last)) : nullptr;
}

// A category entry of the root list shows the same folder in "Find in".
void CInstrumentFileManagerDlg::SyncFindInWithEntry(int entry) {
    const DWORD_PTR node = m_listFiles.GetItemData(entry);
    // Starts at 1 to pass over the root. A folder that is not directly below the root finds no
    // match, and the box stays as it is.
    for (int i = 1; i < m_comboFindIn.GetCount(); ++i) {
        if (m_comboFindIn.GetItemData(i) != node) continue;
        m_comboFindIn.SetCurSel(i);
        // The member must follow the box, because the callers' UpdateData(FALSE) writes this index
        // back to the control.
        m_nFindIn = i;
        return;
    }
}

// A single record inside a logger group of a length-framed model cannot be deleted alone.
void CInstrumentFileManagerDlg::UpdateDeleteForFile(CPlan_Memory* node) {
    CPlan_Memory* grandparent = ParentOf(ParentOf(node));
    // A node without a grandparent cannot be inside a logger group; the button then keeps its
    // present state.
    if (grandparent == nullptr) return;
    m_btnDelete.EnableWindow(!(IsLengthFramedModel() && IsNamed(grandparent, IDS_LOGGER)));
}

void CInstrumentFileManagerDlg::OnClickFileList(NMHDR*, LRESULT* result) {
    if (result != nullptr) *result = 0;
    int entry = -1;
    CPlan_Memory* node = StartListNotification(&entry);
    if (node == nullptr) return;
    if (CPlan_Memory::IsProgram(node)) {
        UpdateDeleteForFile(node);
        m_pCurrentNode = node;
        m_strFileName = node->GetName();
        m_strFileName.Trim();
        m_bItemClicked = 1;
    } else {
        // For a length-framed model only the known category folders move the "Find in" box; for
        // other models any folder may. The list itself is not refilled by a single click.
        if (!IsLengthFramedModel() || IsCategoryName(node->GetName())) SyncFindInWithEntry(entry);
        m_bItemClicked = 1;
        // An earlier click on a logger record may have greyed the button.
        m_btnDelete.EnableWindow(TRUE);
    }
    UpdateData(FALSE);
}

void CInstrumentFileManagerDlg::OnSetfocusFileList(NMHDR*, LRESULT* result) {
    if (result != nullptr) *result = 0;
    CPlan_Memory* node = StartListNotification();
    if (node == nullptr || !CPlan_Memory::IsProgram(node)) return;
    // Only a record without a parent becomes the current node here. For other records just the
    // Delete button is brought up to date, and the current node stays cleared.
    if (ParentOf(node) == nullptr) {
        m_pCurrentNode = node;
        m_strFileName = node->GetName();
        m_strFileName.Trim();
    } else {
        UpdateDeleteForFile(node);
    }
    UpdateData(FALSE);
}

// Looks for a window that already shows the record before opening one, so a second request brings
// the first window forward. Folders are ignored.
void CInstrumentFileManagerDlg::OpenOrActivate(CPlan_Memory* node) {
    CProgram* record = AsProgram(node);
    if (record == nullptr) return;
    CInstrumentFileCommands& commands = InstrumentFileCommands();
    if (!commands.ActivateInstrumentFileWindow(record)) commands.OpenInstrumentFile(node, 0, CString());
}

void CInstrumentFileManagerDlg::OnDblclkFileList(NMHDR*, LRESULT* result) {
    if (result != nullptr) *result = 0;
    int entry = -1;
    CPlan_Memory* node = StartListNotification(&entry);
    if (node == nullptr) return;
    if (CPlan_Memory::IsProgram(node)) {
        if (RefusedThresholdFile(node)) return;
        m_pCurrentNode = node;
        m_nSelected = 0;
        OpenOrActivate(node);
        // OnOpen does nothing while this is 0, so the Open button needs a fresh click in the list.
        m_bItemClicked = 0;
        RemoveKojPlansItem();
        return;
    }
    // This reads the entry's item data, so it must come before FillList, which deletes the
    // entries.
    SyncFindInWithEntry(entry);
    m_bItemClicked = 1;
    UpdateData(FALSE);
    FillList(node);
}

// Nodes are stored in list order, so back() is the lowest selected entry, and the handlers let
// that one decide between file and folder. The pointers are good only as long as the tree.
void CInstrumentFileManagerDlg::GatherSelection() {
    m_apSelected.clear();
    for (int entry = m_listFiles.GetNextItem(-1, LVNI_SELECTED); entry >= 0; entry = m_listFiles.GetNextItem(entry, LVNI_SELECTED))
        m_apSelected.push_back(reinterpret_cast<CPlan_Memory*>(m_listFiles.GetItemData(entry)));
    m_nSelected = static_cast<int>(m_apSelected.size());
}

void CInstrumentFileManagerDlg::OnOpen() {
    m_nSelected = m_listFiles.GetSelectedCount();
    if (!m_bItemClicked || m_nSelected == 0) return;
    GatherSelection();
    CPlan_Memory* last = m_apSelected.back();
    // When the last selected entry is a folder, its content is shown and none of the other
    // selected entries is opened.
    if (!CPlan_Memory::IsProgram(last)) {
        FillList(last);
        m_bItemClicked = 0;
        return;
    }
    // One test is enough: all the entries listed come from one folder and so share a parent.
    if (RefusedThresholdFile(last)) return;
    for (CPlan_Memory* node : m_apSelected) {
        if (!CPlan_Memory::IsProgram(node)) continue;
        OpenOrActivate(node);
        m_bItemClicked = 0;
    }
}

void CInstrumentFileManagerDlg::OnDelete() {
    // One box ends the erase: the loss or what a failed erase said, then the command's failure.
    CLinkLossScope oneMessage(EMeterCommand::kFileManager);
    m_nSelected = m_listFiles.GetSelectedCount();
    if (m_nSelected == 0) return;
    // One node per selected entry; a logger group of a length-framed model stands in by its
    // first record (erasing it erases the group).
    std::vector<CPlan_Memory*> nodes;
    std::vector<int> entries;
    for (int entry = m_listFiles.GetNextItem(-1, LVNI_SELECTED); entry >= 0; entry = m_listFiles.GetNextItem(entry, LVNI_SELECTED)) {
        auto* node = reinterpret_cast<CPlan_Memory*>(m_listFiles.GetItemData(entry));
        // An empty group has no first record and stays as it is; not being a program, it is left
        // out of the files below. The row noted is still the group's own, so that row goes when
        // the erase succeeds.
        if (IsLengthFramedModel() && IsNamed(ParentOf(node), IDS_LOGGER) && node->GetCount() > 0) node = node->GetAt(0);
        nodes.push_back(node);
        entries.push_back(entry);
    }
    m_apSelected = nodes;
    CPlan_Memory* last = nodes.back();
    // A folder as the last entry is shown instead of erased. Logger groups of a length-framed
    // model and nodes without a parent go on to the erase.
    if (!CPlan_Memory::IsProgram(last) && ParentOf(last) != nullptr &&
        !(IsLengthFramedModel() && IsNamed(ParentOf(last), IDS_LOGGER))) {
        FillList(last);
        m_bItemClicked = 0;
        return;
    }

    std::vector<CProgram*> files;
    std::vector<int> fileEntries;
    // Folders drop out here. Both vectors grow together, so fileEntries[i] remains the row of
    // files[i].
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (CProgram* record = AsProgram(nodes[i])) {
            files.push_back(record);
            fileEntries.push_back(entries[i]);
        }
    }

    delete m_pProgressDlg;
    m_pProgressDlg = new CUpgradeProgressDlg(this);
    m_pProgressDlg->Show(IDS_DELETING_FILES);
    // One more than the selection: with three entries the range is 4, and the files account for at
    // most three steps.
    m_pProgressDlg->SetGlobalRange(m_nSelected + 1);
    m_pProgressDlg->SetFunction(IDS_DELETING_FILES, m_nSelected + 1);

    std::vector<int> deleted;
    CInstrumentFileCommands& commands = InstrumentFileCommands();
    auto erase = [&](size_t i, BOOL ask) {
        CProgram* record = files[i];
        // A successful erase removes the record from the tree, so the pointer has to be forgotten
        // before the call.
        if (m_pCurrentNode == record) m_pCurrentNode = nullptr;
        const int erased = ask ? commands.DeleteInstrumentFileAsk(record) : commands.DeleteInstrumentFile(record);
        if (!erased) return;
        // Only files really erased lose their row; after a refusal or failure the row stays.
        deleted.push_back(fileEntries[i]);
        m_pProgressDlg->Step();
    };
    for (size_t i = 0; i < files.size(); ++i) {
        // A meter lost on the way is asked about no further file.
        if (oneMessage.LinkLost()) break;
        const size_t remaining = files.size() - i;
        // The last file, or the only one, is asked about by the command itself, since a choice for
        // "all" would have nothing left to cover. Of three files, the first two use CDeleteChoice
        // and the third DeleteInstrumentFileAsk.
        if (remaining == 1) {
            erase(i, TRUE);
            break;
        }
        // An answer that matches none of the four choices leaves this file alone and goes on to
        // the next.
        CDeleteChoice choice(this);
        choice.m_strMessage = DeleteFileQuestion(files[i]);
        choice.DoModal();
        if (choice.m_byChoice == CDeleteChoice::kYes) {
            erase(i, FALSE);
        } else if (choice.m_byChoice == CDeleteChoice::kNo) {
            m_pProgressDlg->Step();
        } else if (choice.m_byChoice == CDeleteChoice::kYesToAll) {
            // Only the last erase of the batch re-reads the directory and sends the home key.
            App().m_bLastItemOfBatchErase = 0;
            // Starts at i, so the file just asked about is included. With five files and "yes to
            // all" at index 2, files 2, 3 and 4 are erased and the flag is 1 only for file 4.
            for (size_t j = i; j < files.size() && !oneMessage.LinkLost(); ++j) {
                if (j + 1 == files.size()) App().m_bLastItemOfBatchErase = 1;
                erase(j, FALSE);
            }
            break;
        } else if (choice.m_byChoice == CDeleteChoice::kNoToAll) {
            m_pProgressDlg->StepBy(static_cast<int>(remaining));
            break;
        }
    }
    // Needed when a lost link ended the batch before its last file, which would leave the flag at
    // 0 for later erases.
    App().m_bLastItemOfBatchErase = 1;

    // The highest row goes first because deleting a row moves those below it up: with rows 2 and
    // 5, removing 2 first would turn 5 into 4.
    std::sort(deleted.begin(), deleted.end(), std::greater<int>());
    for (int entry : deleted) m_listFiles.DeleteItem(entry);
    m_pProgressDlg->Close();
    delete m_pProgressDlg;
    m_pProgressDlg = nullptr;
    UpdateData(FALSE);
    // An erase that failed said so (or the link's loss was told): the command ends as failed.
    if (oneMessage.LinkLost() || oneMessage.Holding())
        oneMessage.Failed(FALSE);
    else
        oneMessage.Succeeded(FALSE);
}

// Proposes a name, asks for the target and makes the export folder. An empty result means the user
// cancelled, and the caller then stops without a message.
CString CInstrumentFileManagerDlg::ChooseCopyTarget() {
    CString category;
    // Index 0 is the root and -1 means no choice; both leave the category empty.
    if (m_pRoot != nullptr && m_nFindIn > 0 && m_nFindIn - 1 < m_pRoot->GetCount()) category = m_pRoot->GetAt(m_nFindIn - 1)->GetName();
    const char* filter = category == CString::FromId(IDS_THRESHOLD) ? kChnFilter : kChnXlsFilter;

    CString displayName;
    DWORD serialNumber = 0;
    if (CInstrument* instrument = App().m_pInstrument) {
        instrument->GetModelName(displayName);
        serialNumber = instrument->GetSerialNumber();
    }
    CString proposed;
    // With no category and no instrument the proposal is "__0".
    proposed.Format("%s_%s_%d", category.GetString(), displayName.GetString(), static_cast<int>(serialNumber));

    CFileDialog dialog(FALSE, "   ", MakeFileNameSafe(proposed), OFN_EXPLORER | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST, filter, this);
    if (dialog.DoModal() != IDOK) return CString();
    // The filter index counts from 1 and tells which filter's extension the path is to carry.
    return CreateExportFolder(WithFilterExtension(dialog.GetPathName(), filter, dialog.m_ofn.nFilterIndex));
}

void CInstrumentFileManagerDlg::OnInstrumentToPc() {
    // A line lost on the way is told once, in the copy's one box: the port's message first, then
    // the copy's own text, for what it wrote does not depend on the line; the steps the loss
    // fails add nothing. (A question asked meanwhile shows what was held first.) The copy's texts
    // are not a meter command's: it tells what the PC holds.
    CLinkLossScope oneMessage(CLinkLossScope::kHoldLoss);
    m_nSelected = m_listFiles.GetSelectedCount();
    if (m_nSelected == 0) return;
    GatherSelection();
    CPlan_Memory* last = m_apSelected.back();
    if (!CPlan_Memory::IsProgram(last)) {
        // Any folder other than a logger group is shown in the list and nothing is copied.
        if (!IsNamed(ParentOf(last), IDS_LOGGER)) {
            FillList(last);
            m_bItemClicked = 0;
            return;
        }
        // Logger groups: every record of them, the last selected group's first.
        std::vector<CPlan_Memory*> groups(m_apSelected);
        // Rotating through reverse iterators moves the last element to the front: A, B, C becomes
        // C, A, B.
        std::rotate(groups.rbegin(), groups.rbegin() + 1, groups.rend());
        m_apSelected.clear();
        for (CPlan_Memory* group : groups)
            for (INT_PTR i = 0; i < group->GetCount(); ++i) m_apSelected.push_back(group->GetAt(i));
        m_bItemClicked = 0;
    }

    const CString path = ChooseCopyTarget();
    const BOOL excel = path.GetLength() >= 3 && path.Right(3) == "xls";
    // Cuts the four characters of ".xls" or ".chn" to get the folder. The lower bound of 0 covers
    // the empty path of a cancelled dialog, which ends the command on the next line.
    const CString folder = path.Left(std::max(0, path.GetLength() - 4));
    if (folder.IsEmpty()) return;
    // A link lost while the folder was asked for can take the tree, and the selection with it:
    // nothing is left to copy, and the folder made for it goes again.
    if (m_apSelected.empty()) {
        // A folder left behind would hold nothing: failing to remove it loses nothing.
        (void)AfxRemoveEmptyFolder(folder);
        CloseWithExportResult(oneMessage, FALSE);
        return;
    }

    CInstrumentFileCommands& commands = InstrumentFileCommands();
    // Kept across the whole loop so that UniqueTarget knows the names already given out in this
    // copy; two records may have the same name.
    std::set<CString> taken;
    BOOL saved = TRUE;
    for (CPlan_Memory* node : m_apSelected) {
        CProgram* record = AsProgram(node);
        if (record == nullptr) continue;
        // Tables chosen as Excel files are written as ".xlsx" workbooks, each with a text copy.
        const char* extension = IsSpectrum(record) ? ".spt" : excel ? ".xlsx" : ".chn";
        const CString target = UniqueTarget(folder, CopyFileName(record), extension, taken);
        saved = commands.OpenInstrumentFile(node, 1, target) != 0;
        // Taking four characters off "A.xlsx" leaves "A.", so the text copy is "A.txt". It is
        // written only if the workbook was.
        if (saved && target.Right(5) == ".xlsx")
            saved = commands.OpenInstrumentFile(node, 1, target.Left(target.GetLength() - 4) + "txt") != 0;
        // The first failure ends the copy, so saved still holds that failure when the result is
        // reported.
        if (!saved) break;
    }
    CloseWithExportResult(oneMessage, saved);
}

// Forgets every pointer into the tree without freeing the tree. The handle checks allow the call
// when the controls have no window.
void CInstrumentFileManagerDlg::EmptyFileList() {
    if (m_comboFindIn.GetSafeHwnd() != 0) m_comboFindIn.ResetContent();
    if (m_listFiles.GetSafeHwnd() != 0) m_listFiles.DeleteAllItems();
    m_apSelected.clear();
    m_nSelected = 0;
    m_nFindIn = -1;
    m_pCurrentNode = nullptr;
    m_pRoot = nullptr;
}

void CInstrumentFileManagerDlg::DropTree() {
    // The pointers go first, so that no list entry names a node while the tree is being freed.
    EmptyFileList();
    InstrumentFileCommands().DropInstrumentFileTree();
}

void CInstrumentFileManagerDlg::OnRefresh() {
    // RefreshLoggers sets this mode itself, so once loggers have been shown a refresh reads
    // loggers again as long as the mode stays 1.
    if (App().m_nFileManagerMode == 1) {
        (void)RefreshLoggers();  // the read closes with its own message; the form shows what it read
        return;
    }
    // One box ends the read: the loss or the steps' messages, then the command's failure.
    CLinkLossScope oneMessage(EMeterCommand::kFileManager);
    RemoveKojPlansItem();
    // The read comes first in the condition: a tree that arrived counts as a failure if the link
    // was lost meanwhile.
    if (InstrumentFileCommands().ReadInstrumentFileTree() && !oneMessage.LinkLost()) {
        // The old entries still point into the tree from before the read, so they go before
        // OnInitDialog takes up the new one.
        EmptyFileList();
        m_strTitle = kReadTitle;
        OnInitDialog();
        oneMessage.Succeeded(FALSE);
        return;
    }
    DropTree();
    // Refresh stays usable only while the meter is connected; with the tree dropped, the other
    // buttons have nothing to work on.
    EnableButtons(App().m_bConnected.load() != 0, FALSE);
    // Whichever step failed (the meter's identification or a folder's read), the files listed
    // are gone: the upload's warning leads, as the family readers give it (each text once).
    AfxMessageBox(kIdsUploadError, MB_OK | MB_ICONWARNING);
    oneMessage.Failed(FALSE);
}

int CInstrumentFileManagerDlg::RefreshLoggers() {
    CLinkLossScope oneMessage(EMeterCommand::kFileManager);
    // Set before the read, and kept even when it fails, so the Refresh button then tries the
    // loggers again.
    App().m_nFileManagerMode = 1;
    const int read = InstrumentFileCommands().ReadInstrumentLoggerTree() && !oneMessage.LinkLost() ? 1 : 0;
    // Done whatever the result, since the entries may point into a tree that the read has
    // replaced.
    EmptyFileList();
    if (read) {
        m_strTitle = kReadTitle;
        OnInitDialog();
        oneMessage.Succeeded(FALSE);
    } else {
        DropTree();
        oneMessage.Failed(FALSE);
    }
    return read;
}

void CInstrumentFileManagerDlg::ResetFileList() {
    // The tree these entries named is gone already: nothing may reach it from here on.
    EmptyFileList();
    const int result = InstrumentFileCommands().ReidentifyInstrument();
    // With 1 the application's tree is kept and the buttons stay as they are. Any other result
    // drops the tree, and only 2, the same meter with files to read again, leaves Refresh enabled.
    if (result == 1) return;
    DropTree();
    EnableButtons(result == 2, FALSE);
}
