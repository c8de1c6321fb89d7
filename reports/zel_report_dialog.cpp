/*
 * Turns the logger names picked in the rows of combos into an ordered list of logger indices and
 * hands it to the inherited CZelReportData to check and build. m_reportStep says which half is
 * being worked on: a successful "Next" records the flat count and the done flag, then moves from
 * terrestrial to satellite or on to saving. The combo handlers compare each choice with the logger
 * count, and m_antennasChoice and m_totalFlats change only when it is accepted. The workbook is
 * written from the data gathered over both steps, so nothing may clear it between them.
 */
#include "reports/zel_report_dialog.h"

#include <unistd.h>

#include <vector>

#include "plan/plan_memory.h"
#include "platform/base/file.h"
#include "platform/base/file_checks.h"
#include "platform/base/messagebox.h"
#include "platform/base/string_table.h"
#include "platform/base/wait_cursor.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/image_list.h"
#include "reports/report_dialogs.h"
#include "reports/zel_logger_info.h"
#include "reports/zel_notes_dialog.h"

namespace {

enum : UINT {
    IDS_ZEL_CREATED = 134,
    IDS_ZEL_FAILED = 135,
    IDS_FILE_EXISTS = 21891,
    IDS_ZEL_NO_LOGGER = 22018,
    IDS_ZEL_SHARED_LOGGER = 22019,
    IDS_ZEL_TOO_FEW_LOGGERS = 22025,
};

// Inside the dialog's member functions the name kRows means the class's row count, which hides
// this table.
const StringTableEntry kRows[] = {
    {IDS_ZEL_CREATED, "Zel Report created with success"},
    {IDS_ZEL_FAILED, "Error during Zel Report creation"},
    {IDS_FILE_EXISTS, "The selected file already exist. Do you want to overwrite it?"},
    {IDS_ZEL_NO_LOGGER, "No logger selected!"},
    {IDS_ZEL_SHARED_LOGGER, "All test points must have different loggers!\n Check..."},
    {IDS_ZEL_TOO_FEW_LOGGERS, "Antennas+Branches number too big!\nInsuffucient loggers!"},
};
const CStringTableRegistrar kRegistrar(kRows);

constexpr int kOffAirRow = 0, kLaunchRow = 1, kFirstFlatRow = 2;
// The tenth label breaks the run of ids, so the labels are looked up instead of computed.
constexpr int kFlatLabels[CZelReportData::kMaxFlats] = {1245, 1246, 1247, 1248, 1249, 1250, 1251, 1252, 1253, 1265};

}  // namespace

IMPLEMENT_DYNAMIC(CLogger_Manager_ZEL, CDialog)

BEGIN_MESSAGE_MAP(CLogger_Manager_ZEL, CDialog)
    ON_BN_CLICKED(IDC_EXIT, &CLogger_Manager_ZEL::OnExit)
    ON_BN_CLICKED(IDC_NEXT, &CLogger_Manager_ZEL::OnNext)
    ON_BN_CLICKED(IDC_SKIP, &CLogger_Manager_ZEL::OnSkip)
    ON_CBN_SELCHANGE(IDC_ANTENNAS, &CLogger_Manager_ZEL::OnSelchangeAntennas)
    ON_CBN_SELCHANGE(IDC_TOTAL_FLATS, &CLogger_Manager_ZEL::OnSelchangeTotalFlats)
    ON_COMMAND_RANGE(IDC_OFF_AIR_VIEW, IDC_OFF_AIR_VIEW, &CLogger_Manager_ZEL::OnViewLogger)
    ON_COMMAND_RANGE(IDC_LAUNCH_VIEW, IDC_LAUNCH_VIEW + kMaxFlats, &CLogger_Manager_ZEL::OnViewLogger)
END_MESSAGE_MAP()

int CLogger_Manager_ZEL::RowCombo(int row) {
    if (row == kOffAirRow) return IDC_OFF_AIR;
    if (row == kLaunchRow) return IDC_LAUNCH;
    // Flat combos have every second id: flat 1 (row 2) gives 1105 + 2 * 1 = 1107 and flat 10 (row
    // 11) gives 1125.
    return 1105 + 2 * (row - kFirstFlatRow + 1);
}

int CLogger_Manager_ZEL::RowButton(int row) {
    if (row == kOffAirRow) return IDC_OFF_AIR_VIEW;
    // Launch is 1254 and flat 10 is 1254 + 11 - 1 = 1264, the last id of the range in the message
    // map; a further row would need that range widened.
    return IDC_LAUNCH_VIEW + row - kLaunchRow;
}

int CLogger_Manager_ZEL::RowLabel(int row) {
    if (row == kOffAirRow) return IDC_OFF_AIR_LABEL;
    if (row == kLaunchRow) return IDC_LAUNCH_LABEL;
    return kFlatLabels[row - kFirstFlatRow];
}

CLogger_Manager_ZEL::CLogger_Manager_ZEL(CWnd* parent, CPlan_Memory* group)
    : CDialog(IDD, parent), CZelReportData(group) {
    RegisterReportDialogs();
}

void CLogger_Manager_ZEL::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_ANTENNAS, m_antennas);
    DDX_Control(dx, IDC_TOTAL_FLATS, m_flatsCombo);
    for (int row = 0; row < kRows; ++row) DDX_Control(dx, RowCombo(row), m_loggerCombos[static_cast<size_t>(row)]);
    // UpdateData(TRUE) reads this field back into m_loggerCount, on which the limits depend.
    // OnInitDialog disables the control so that the user cannot type another count.
    DDX_Text(dx, IDC_LOGGER_COUNT, m_loggerCount);
}

int CLogger_Manager_ZEL::AntennasSelection() {
    // While the combo has no window the stored choice answers, so the data class can ask at any
    // time.
    if (!m_antennas.GetSafeHwnd()) return m_antennasChoice;
    // Index 1 is "Yes"; an empty selection (-1) counts as "No".
    return m_antennas.GetCurSel() == 1 ? 1 : 0;
}

void CLogger_Manager_ZEL::ShowStepPictures(bool satellite) {
    for (int id : {IDC_TV_LEFT, IDC_TV_RIGHT, IDC_TV_BANNER})
        if (CWnd* w = GetDlgItem(id)) w->ShowWindow(satellite ? SW_HIDE : SW_SHOW);
    for (int id : {IDC_SAT_LEFT, IDC_SAT_RIGHT, IDC_SAT_BANNER})
        if (CWnd* w = GetDlgItem(id)) w->ShowWindow(satellite ? SW_SHOW : SW_HIDE);
}

void CLogger_Manager_ZEL::ShowRow(int row, bool show) {
    for (int id : {RowLabel(row), RowCombo(row), RowButton(row)})
        if (CWnd* w = GetDlgItem(id)) w->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

BOOL CLogger_Manager_ZEL::OnInitDialog() {
    // Has to come first: the base call runs the data exchange that attaches the combos filled
    // below.
    CDialog::OnInitDialog();
    ClearReportData();
    m_reportStep = kStepTerrestrial;
    ShowStepPictures(m_loggerCount == 1);

    if (CWnd* count = GetDlgItem(IDC_LOGGER_COUNT)) count->EnableWindow(FALSE);

    m_antennas.AddString("No");
    m_antennas.AddString("Yes");
    m_antennas.SetCurSel(1);
    m_antennasChoice = 1;

    // The item's index equals its flat count, which is why GetCurSel() is used as a number of
    // flats everywhere. This holds only while the items stay in insertion order.
    for (int n = 0; n <= kMaxFlats; ++n) {
        CString text;
        text.Format("%d", n);
        m_flatsCombo.AddString(text);
    }
    // "Yes" is preselected and one flat then needs 1 + 1 + 1 = 3 loggers, so with fewer the dialog
    // starts at no flats.
    m_flatsCombo.SetCurSel(m_loggerCount >= 3 ? 1 : 0);
    m_totalFlats = m_flatsCombo.GetCurSel();
    if (m_loggerCount == 1) m_flatsCombo.EnableWindow(FALSE);
    m_flatsCombo.ShowWindow(m_totalFlats == 0 ? SW_HIDE : SW_SHOW);

    for (int row = kFirstFlatRow; row < kRows; ++row)
        if (CWnd* button = GetDlgItem(RowButton(row)))
            button->ShowWindow(row == kFirstFlatRow && m_loggerCount >= 3 ? SW_SHOW : SW_HIDE);
    for (int row = 0; row < kRows; ++row)
        if (auto* button = dynamic_cast<CButton*>(GetDlgItem(RowButton(row)))) button->SetBitmap(IDB_MAGNIFIER);

    // The smaller of the two counts keeps GetAt inside the group; without a group nothing is
    // listed.
    const int listed = m_pLoggerGroup ? std::min<int>(m_loggerCount, static_cast<int>(m_pLoggerGroup->GetCount())) : 0;
    for (int i = 0; i < listed; ++i) {
        CPlan_Memory* logger = m_pLoggerGroup->GetAt(i);
        if (!logger) continue;
        const CString name = ListedLoggerName(logger->GetName());
        for (CComboBox& combo : m_loggerCombos) combo.AddString(name);
    }
    // All rows start on the same name, so an untouched dialog with two or more rows in use is
    // refused by CheckDistinctLoggers.
    for (CComboBox& combo : m_loggerCombos) combo.SetCurSel(0);

    if (m_loggerCount == 1)
        if (CWnd* offAir = GetDlgItem(IDC_OFF_AIR)) offAir->ShowWindow(SW_HIDE);
    for (int row = kFirstFlatRow; row < kRows; ++row) {
        const bool shown = row == kFirstFlatRow && m_loggerCount >= 3;
        for (int id : {RowLabel(row), RowCombo(row)})
            if (CWnd* w = GetDlgItem(id)) w->ShowWindow(shown ? SW_SHOW : SW_HIDE);
    }
    UpdateData(FALSE);
    return TRUE;
}

void CLogger_Manager_ZEL::OnSelchangeAntennas() {
    UpdateData(TRUE);
    // With three loggers and two flats, "Yes" needs 1 + 2 + 1 = 4 and is refused, while "No" needs
    // only the two for the flats.
    const int a = AntennasSelection();
    // A refused "Yes" goes back to "No", and the headend combos with it.
    const bool refused = m_loggerCount < RequiredLoggers(a, m_flatsCombo.GetCurSel());
    for (int id : {IDC_OFF_AIR, IDC_LAUNCH})
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(a == 1 && !refused);
    if (refused) {
        // Put back before the message, so the dialog behind it already shows the choice that
        // holds.
        m_antennas.SetCurSel(0);
        AfxMessageBox(IDS_ZEL_TOO_FEW_LOGGERS, MB_ICONWARNING);
        return;
    }
    m_antennasChoice = a;
    ShowRow(kOffAirRow, a == 1);
    ShowRow(kLaunchRow, a == 1);
    UpdateData(FALSE);
}

void CLogger_Manager_ZEL::OnSelchangeTotalFlats() {
    UpdateData(TRUE);
    const int b = m_flatsCombo.GetCurSel();
    if (m_loggerCount < RequiredLoggers(AntennasSelection(), b)) {
        // Goes back to the last accepted count. With four loggers and "Yes", two flats need 4 and
        // pass, three need 5 and end up here.
        m_flatsCombo.SetCurSel(m_totalFlats);
        AfxMessageBox(IDS_ZEL_TOO_FEW_LOGGERS, MB_ICONWARNING);
        return;
    }
    m_totalFlats = b;
    // Runs over all the flat rows, not just the chosen ones, so that going from five flats to two
    // also hides rows 3 to 5.
    for (int f = 0; f < kMaxFlats; ++f) ShowRow(kFirstFlatRow + f, f < b);
    UpdateData(FALSE);
}

CString CLogger_Manager_ZEL::RowText(int row) {
    CString text;
    m_loggerCombos[static_cast<size_t>(row)].GetWindowText(text);
    return text;
}

BOOL CLogger_Manager_ZEL::CheckDistinctLoggers() {
    const bool headend = AntennasSelection() == 1;
    const int n = std::max(0, m_flatsCombo.GetCurSel());
    // Only rows in use are gathered, since hidden combos still hold a name and would clash. Names
    // are compared, not indices, so two loggers listed under one name count as shared.
    std::vector<CString> texts;
    if (headend) texts = {RowText(kOffAirRow), RowText(kLaunchRow)};
    for (int f = 0; f < n && f < kMaxFlats; ++f) texts.push_back(RowText(kFirstFlatRow + f));
    // Every pair differs: Off Air and Launch, the flats among them, and the flats from both.
    for (size_t i = 0; i < texts.size(); ++i)
        for (size_t j = i + 1; j < texts.size(); ++j)
            if (texts[i] == texts[j]) {
                AfxMessageBox(IDS_ZEL_SHARED_LOGGER, MB_ICONWARNING);
                return FALSE;
            }
    return TRUE;
}

void CLogger_Manager_ZEL::OnNext() {
    UpdateData(TRUE);
    if (!CheckDistinctLoggers()) return;
    const int n = std::max(0, m_flatsCombo.GetCurSel());
    const int a = AntennasSelection();
    if (n == 0 && a == 0) {
        AfxMessageBox(IDS_ZEL_NO_LOGGER, MB_ICONWARNING);
        return;
    }
    std::vector<BYTE> list;
    std::vector<int> rows;
    // Off Air and Launch lead the list and the flats follow; CheckLoggerContents and
    // BuildReportData tell the test points apart by this order.
    if (a == 1) rows = {kOffAirRow, kLaunchRow};
    for (int f = 0; f < n && f < kMaxFlats; ++f) rows.push_back(kFirstFlatRow + f);
    for (int row : rows) {
        BYTE index = 0;
        // A name that leads to no logger ends "Next" here with the step unchanged.
        if (!FindLoggerByName(RowText(row), index)) return;
        list.push_back(index);
    }
    // The contents are checked first, so a refused choice never reaches the build.
    if (!CheckLoggerContents(m_reportStep, a, n, list) || !BuildReportData(m_reportStep, a, n, list)) return;
    if (m_reportStep == kStepTerrestrial) {
        // Each step keeps its own flat count, because the number of flats may be changed between
        // the two and the workbook fills their rows separately.
        m_terrestrialFlatCount = n;
        m_terrestrialDone = 1;
        m_reportStep = kStepSatellite;
        ShowStepPictures(true);
        return;
    }
    m_satelliteFlatCount = n;
    m_satelliteDone = 1;
    Finish();
}

void CLogger_Manager_ZEL::Finish() {
    // With neither step done the notes are not even asked for. Cancelled notes (0) still close the
    // dialog; only kReportNotSaved keeps it open for another try.
    if ((m_terrestrialDone || m_satelliteDone) && CreateReport() == kReportNotSaved) return;
    OnExit();
}

void CLogger_Manager_ZEL::OnSkip() {
    UpdateData(TRUE);
    if (m_reportStep == kStepTerrestrial) {
        // The done flag stays unset, so skipping both steps leaves no report to write.
        m_reportStep = kStepSatellite;
        ShowStepPictures(true);
        return;
    }
    Finish();
}

void CLogger_Manager_ZEL::OnExit() {
    UpdateData(TRUE);
    EndDialog(IDOK);
}

void CLogger_Manager_ZEL::OnViewLogger(UINT id) {
    UpdateData(TRUE);
    // Finds the row whose button has this id; the button ids differ from row to row, so at most
    // one matches.
    for (int row = 0; row < kRows; ++row)
        if (RowButton(row) == static_cast<int>(id)) m_selectedLoggerName = RowText(row);
    ShowLoggerViewer();
}

void CLogger_Manager_ZEL::ShowLoggerViewer() {
    BYTE index = 0;
    if (!FindLoggerByName(m_selectedLoggerName, index) || !GetLogger(index)) return;
    if (GetLoggerRecordCount(index) == 0) {
        AfxMessageBox(22021, MB_ICONWARNING);
        return;
    }
    if (!ExtractOffAir(m_reportStep, index)) return;
    const bool terrestrial = m_reportStep == kStepTerrestrial;
    // Both steps share one parameter list: the satellite step passes no TV entries and puts the
    // low band where COFDM goes. The pointers lead into m_offAir, which must not be rebuilt while
    // the viewer is open.
    CLoggerInfoZEL viewer(nullptr, m_reportStep, terrestrial ? m_offAir.tv.data() : nullptr,
                          terrestrial ? m_offAir.analogCount : 0, terrestrial ? m_offAir.fmCount : 0,
                          terrestrial ? m_offAir.dabCount : 0,
                          terrestrial ? m_offAir.cofdm.data() : m_offAir.lowBand.data(),
                          terrestrial ? m_offAir.cofdmCount : m_offAir.lowBandCount,
                          terrestrial ? nullptr : m_offAir.highBand.data(), terrestrial ? 0 : m_offAir.highBandCount);
    viewer.m_strTitle = m_selectedLoggerName;
    viewer.DoModal();
}

int CLogger_Manager_ZEL::CreateReport() {
    CDialog_Note_Zel notes(nullptr);
    notes.m_notes = m_reportNotes;
    if (notes.DoModal() != IDOK) return 0;
    m_reportNotes = notes.m_notes;

    CString path;
    for (;;) {
        CFileDialog dialog(FALSE, nullptr, m_strReportPath,
                           OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_EXTENSIONDIFFERENT | OFN_HIDEREADONLY,
                           "Excel Files (*.xlsx)|*.xlsx||", this);
        if (dialog.DoModal() != IDOK) return kReportNotSaved;
        // The suffix is added before the existence check: for a typed "report" it is "report.xlsx"
        // that is looked for and asked about.
        path = ZelReportPath(dialog.GetPathName());
        m_strReportPath = path;
        // A free name leaves the loop at once; answering "No" to overwriting opens the file dialog
        // again with the refused path as its suggestion.
        if (!AfxPathExists(path)) break;
        // The file is replaced only once the new workbook is complete: a failed write keeps it.
        if (AfxMessageBox(IDS_FILE_EXISTS, MB_YESNO) == IDYES) break;
    }

    BOOL ok = FALSE;
    CString why;
    {
        // The inner block ends the wait cursor before a message box appears.
        CWaitCursor busy;
        ok = WriteWorkbook(path, &why);
    }
    if (!ok) {
        AfxMessageBox(CString::FromId(IDS_ZEL_FAILED) + "\n" + why, MB_ICONERROR);
        return kReportNotSaved;
    }
    AfxMessageBox(IDS_ZEL_CREATED, MB_OK);
    return 1;
}

BOOL CLogger_Manager_ZEL::WriteWorkbook(const CString& path, CString* why) {
    int osError = 0;
    // osError stays 0 when the failure did not come from the system, and the choice of message
    // below depends on that.
    const BOOL ok = WriteZelWorkbook(*this, m_reportNotes, AfxOsPath(path), &osError);
    if (!ok && why) {
        CFileException failure(osError ? CFileException::CauseFromErrno(osError) : CFileException::genericException,
                               osError, path);
        // A folder, a pipe or a device where the workbook should go is refused without a system
        // error to tell: it is named for what it is.
        CFileException refused;
        if (osError == 0 && !AfxCheckReadableFile(path, &refused) && refused.m_cause == kNotRegularFile)
            failure = refused;
        *why = failure.GetErrorMessage();
    }
    UpdateData(FALSE);
    return ok;
}
