/*
 * Turns a user's ticks in three check lists into one selection string for a chosen model. Opening
 * the dialog fills the lists and then the model combo, and choosing a model decides which lists
 * and option buttons can be used. A tick or selection change goes through ListChanged, which
 * rebuilds that list's token string, clears the selection of the other lists and updates the OK
 * button. Options are kept by plan number in m_options, and a radio click changes the entry of the
 * current ticked item. OnOK checks the token strings and joins them, and RunDatabaseImportDialog
 * hands the result to its caller.
 */
#include "exchange/database_import_dlg.h"

#include <algorithm>
#include <iterator>

#include "exchange/plan_generation.h"
#include "platform/ui/resources.h"

namespace {

enum : UINT {
    IDS_TV_PLAN_REQUIRED = 22173,
    IDS_TOO_MANY_SATELLITES = 22219,
};

// Goes into the combo as an entry like the model names, and its text is passed to SelectModel
// unchanged.
constexpr char kAllInstruments[] = "ALL INSTRUMENT";
// A satellite name with this text ends OnInitDialog at once, before the model combo is filled.
constexpr char kStopListing[] = "STOP";
// A satellite name with this text keeps the position out of the list, but its plan number stays
// used up.
constexpr char kSkipped[] = "OK";
// Answers of SelectModel that OnModelChange tells apart. A value other than these three leaves the
// TV, manual and satellite lists all open to the model.
constexpr int kAnswerUnknown = -1;
constexpr int kAnswerTerrestrial = 1;
constexpr int kAnswerSatellite = 2;
// The last code tried for the combo, inclusive. Codes without a name or outside the generation
// order are passed over, so it is not the number of models.
constexpr int kLastOfferedCode = 105;

using D = CDatabaseImport;

// An option's number is its place in the radio group, not an offset from an id: "Not Selected" has
// the highest id, 1473, yet is option 0, and "b" is option 3.
constexpr int kOptionButtons[] = {D::IDC_OPTION_NOT_SELECTED, D::IDC_OPTION_NONE, D::IDC_OPTION_A,
                                  D::IDC_OPTION_B,            D::IDC_OPTION_C,    D::IDC_OPTION_D};

// LBS_NOTIFY is what makes a list box send its selection changes to the dialog; without it the
// ON_LBN_SELCHANGE entries would not fire.
constexpr DWORD kCheckList = LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP;

// ---- Dialog template 264 (dialog units) ----
const DialogControl kDatabaseImportControls[] = {
    {.kind = CtlKind::kGroupBox, .id = -1, .text = "Instrument selection", .x = 7, .y = 4, .cx = 336, .cy = 30},
    {.kind = CtlKind::kStatic, .id = -1, .text = "Select destination Instrument:", .x = 15, .y = 17, .cx = 104, .cy = 8},
    {.kind = CtlKind::kComboBox, .id = D::IDC_MODEL_COMBO, .text = nullptr, .x = 122, .y = 15, .cx = 212, .cy = 160,
     .style = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP},
    {.kind = CtlKind::kGroupBox, .id = -1, .text = "Television Plan selection", .x = 7, .y = 38, .cx = 160, .cy = 196},
    {.kind = CtlKind::kListBox, .id = D::IDC_TV_LIST, .text = nullptr, .x = 14, .y = 50, .cx = 146, .cy = 158,
     .style = kCheckList},
    {.kind = CtlKind::kButton, .id = D::IDC_TV_ALL, .text = "Select - Deselect All", .x = 14, .y = 213, .cx = 146,
     .cy = 14, .style = BS_PUSHBUTTON | WS_TABSTOP},
    {.kind = CtlKind::kGroupBox, .id = -1, .text = "Manual && Satellite Plan selection", .x = 173, .y = 38, .cx = 170,
     .cy = 196},
    {.kind = CtlKind::kListBox, .id = D::IDC_MANUAL_LIST, .text = nullptr, .x = 180, .y = 50, .cx = 156, .cy = 66,
     .style = kCheckList},
    {.kind = CtlKind::kButton, .id = D::IDC_MANUAL_ALL, .text = "Select - Deselect All", .x = 180, .y = 118, .cx = 156,
     .cy = 14, .style = BS_PUSHBUTTON | WS_TABSTOP},
    {.kind = CtlKind::kListBox, .id = D::IDC_SATELLITE_LIST, .text = nullptr, .x = 180, .y = 138, .cx = 156, .cy = 72,
     .style = kCheckList},
    {.kind = CtlKind::kButton, .id = D::IDC_SATELLITE_ALL, .text = "Select - Deselect All", .x = 180, .y = 213,
     .cx = 156, .cy = 14, .style = BS_PUSHBUTTON | WS_TABSTOP},
    {.kind = CtlKind::kGroupBox, .id = -1, .text = "Plan Options", .x = 7, .y = 238, .cx = 336, .cy = 28},
    {.kind = CtlKind::kStatic, .id = -1, .text = "DiSEqC selection:", .x = 15, .y = 251, .cx = 60, .cy = 8},
    {.kind = CtlKind::kRadioButton, .id = D::IDC_OPTION_NOT_SELECTED, .text = "Not Selected", .x = 78, .y = 250,
     .cx = 60, .cy = 10, .style = BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP},
    {.kind = CtlKind::kRadioButton, .id = D::IDC_OPTION_NONE, .text = "None", .x = 142, .y = 250, .cx = 40, .cy = 10,
     .style = BS_AUTORADIOBUTTON},
    {.kind = CtlKind::kRadioButton, .id = D::IDC_OPTION_A, .text = "a", .x = 186, .y = 250, .cx = 30, .cy = 10,
     .style = BS_AUTORADIOBUTTON},
    {.kind = CtlKind::kRadioButton, .id = D::IDC_OPTION_B, .text = "b", .x = 220, .y = 250, .cx = 30, .cy = 10,
     .style = BS_AUTORADIOBUTTON},
    {.kind = CtlKind::kRadioButton, .id = D::IDC_OPTION_C, .text = "c", .x = 254, .y = 250, .cx = 30, .cy = 10,
     .style = BS_AUTORADIOBUTTON},
    {.kind = CtlKind::kRadioButton, .id = D::IDC_OPTION_D, .text = "d", .x = 288, .y = 250, .cx = 30, .cy = 10,
     .style = BS_AUTORADIOBUTTON},
    {.kind = CtlKind::kButton, .id = IDOK, .text = "Export to Mem File", .x = 183, .y = 272, .cx = 90, .cy = 16,
     .style = BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP},
    {.kind = CtlKind::kButton, .id = IDCANCEL, .text = "Cancel", .x = 283, .y = 272, .cx = 60, .cy = 16,
     .style = BS_PUSHBUTTON | WS_TABSTOP},
};

// Width and height are in dialog units like the controls' places, so the dialog and its contents
// scale together with the 8-point font.
const DialogTemplate kDatabaseImportTemplate{CDatabaseImport::IDD,
                                             "Memfile Generation Tool",
                                             8,
                                             "MS Sans Serif",
                                             350,
                                             294,
                                             DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                             kDatabaseImportControls,
                                             std::size(kDatabaseImportControls)};

// The static local runs the registration once, on the first call, however many dialogs are
// constructed later.
void RegisterTemplate() {
    static const bool registered = [] {
        AfxRegisterDialog(kDatabaseImportTemplate);
        return true;
    }();
    (void)registered;
}

// The names the tool offers: its 84 models.
bool Offered(const CString& name) {
    // Compares by name, not by code, so a code outside the order still passes if it shares its
    // name with one inside; the combo loop drops the repeated name.
    const std::vector<int> models = GenerationModelOrder();
    return std::any_of(models.begin(), models.end(), [&](int code) { return GenerationModelName(code) == name; });
}

}  // namespace

// Each list has two entries: a selection change goes to ListChanged, while a click on a check box
// goes to ListChecked, which first has to find the item that changed. The six radio buttons share
// one handler, since the chosen option is read through DoDataExchange.
IMPLEMENT_DYNAMIC(CDatabaseImport, CDialog)

BEGIN_MESSAGE_MAP(CDatabaseImport, CDialog)
    ON_CBN_SELCHANGE(IDC_MODEL_COMBO, &CDatabaseImport::OnModelChange)
    ON_LBN_SELCHANGE(IDC_TV_LIST, &CDatabaseImport::OnTvListChange)
    ON_CLBN_CHKCHANGE(IDC_TV_LIST, &CDatabaseImport::OnTvListCheck)
    ON_LBN_SELCHANGE(IDC_MANUAL_LIST, &CDatabaseImport::OnManualListChange)
    ON_CLBN_CHKCHANGE(IDC_MANUAL_LIST, &CDatabaseImport::OnManualListCheck)
    ON_LBN_SELCHANGE(IDC_SATELLITE_LIST, &CDatabaseImport::OnSatelliteListChange)
    ON_CLBN_CHKCHANGE(IDC_SATELLITE_LIST, &CDatabaseImport::OnSatelliteListCheck)
    ON_BN_CLICKED(IDC_TV_ALL, &CDatabaseImport::OnTvAll)
    ON_BN_CLICKED(IDC_MANUAL_ALL, &CDatabaseImport::OnManualAll)
    ON_BN_CLICKED(IDC_SATELLITE_ALL, &CDatabaseImport::OnSatelliteAll)
    ON_BN_CLICKED(IDC_OPTION_NOT_SELECTED, &CDatabaseImport::OnOptionClicked)
    ON_BN_CLICKED(IDC_OPTION_NONE, &CDatabaseImport::OnOptionClicked)
    ON_BN_CLICKED(IDC_OPTION_A, &CDatabaseImport::OnOptionClicked)
    ON_BN_CLICKED(IDC_OPTION_B, &CDatabaseImport::OnOptionClicked)
    ON_BN_CLICKED(IDC_OPTION_C, &CDatabaseImport::OnOptionClicked)
    ON_BN_CLICKED(IDC_OPTION_D, &CDatabaseImport::OnOptionClicked)
END_MESSAGE_MAP()

CDatabaseImport::CDatabaseImport(CPlanDatabase& database, CWnd* parent) : CDialog(IDD, parent), m_database(database) {
    // Done here so that the template is registered before DoModal needs it.
    RegisterTemplate();
}

// Runs in both directions: with UpdateData(TRUE) it fetches the model name and the option, with
// UpdateData(FALSE) it sets only the radio group. The first pass, from CDialog::OnInitDialog,
// attaches the control members.
void CDatabaseImport::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_MODEL_COMBO, m_comboModel);
    // Until a model is chosen the combo shows none.
    if (dx->m_bSaveAndValidate) DDX_CBString(dx, IDC_MODEL_COMBO, m_strModelName);
    DDX_Control(dx, IDC_TV_LIST, m_listTv);
    DDX_Control(dx, IDC_MANUAL_LIST, m_listManual);
    DDX_Control(dx, IDC_SATELLITE_LIST, m_listSatellites);
    DDX_Control(dx, IDC_TV_ALL, m_btnTvAll);
    DDX_Control(dx, IDC_MANUAL_ALL, m_btnManualAll);
    DDX_Control(dx, IDC_SATELLITE_ALL, m_btnSatelliteAll);
    DDX_Control(dx, IDOK, m_btnOk);
    // Counts buttons from the one with WS_GROUP up to the next control with that style, the OK
    // button, so m_nOption follows the order of the template. Moving a radio button there would
    // change the meaning of the stored options.
    DDX_Radio(dx, IDC_OPTION_NOT_SELECTED, m_nOption);
}

void CDatabaseImport::EnableOptions(BOOL enable) {
    for (int id : kOptionButtons)
        if (CWnd* button = GetDlgItem(id)) button->EnableWindow(enable);
}

BOOL CDatabaseImport::OnInitDialog() {
    // Has to come first: until the base class has run the data exchange, the control members have
    // no windows to enable or fill.
    CDialog::OnInitDialog();
    m_comboModel.EnableWindow(TRUE);
    for (CWnd* control : std::initializer_list<CWnd*>{&m_listTv, &m_listManual, &m_listSatellites, &m_btnTvAll,
                                                      &m_btnManualAll, &m_btnSatelliteAll, &m_btnOk})
        control->EnableWindow(FALSE);
    EnableOptions(FALSE);
    // With a closed database or a failed scan the dialog still opens, but with an empty combo and
    // everything else disabled, so Cancel is what remains.
    if (!m_database.IsOpen()) return TRUE;
    if (!m_database.ScanDatabase(m_nTvCount, m_nManualCount, m_nSatelliteCount)) return TRUE;

    const int plans = m_nTvCount + m_nManualCount + m_nSatelliteCount;
    // Covers the skipped satellites too, because it is indexed by plan number and not by list
    // place. A negative sum gives an empty vector instead of a huge size.
    m_options.assign(static_cast<size_t>(std::max(plans, 0)), 0);
    for (CCheckListBox* list : {&m_listTv, &m_listManual, &m_listSatellites}) {
        list->ResetContent();
        list->SetCheckStyle(BS_AUTOCHECKBOX);
    }
    // Each item carries its plan number, so that a satellite left out of the list never shifts
    // the plans after it.
    const auto add = [](CCheckListBox& list, const CString& name, int plan) {
        const int index = list.AddString(name);
        list.SetItemData(index, static_cast<DWORD_PTR>(plan));
    };
    // GetPlanName counts from 1 across all kinds, while the stored plan number counts from 0. With
    // 2 TV plans, 1 manual plan and 3 satellites, n = 1..2 become plans 0 and 1, n = 3 becomes
    // plan 2, and n = 4..6 become plans 3 to 5.
    for (int n = 1; n <= m_nTvCount; ++n) add(m_listTv, m_database.GetPlanName(0, n), n - 1);
    for (int n = m_nTvCount + 1; n <= m_nTvCount + m_nManualCount; ++n)
        add(m_listManual, m_database.GetPlanName(0, n), n - 1);
    int skipped = 0;
    for (int n = m_nTvCount + m_nManualCount + 1; n <= plans; ++n) {
        const CString name = m_database.GetPlanName(1, n);
        // The satellites added so far stay in the list, but without a model in the combo the lists
        // stay disabled.
        if (name == kStopListing) return TRUE;
        if (name == kSkipped) {
            ++skipped;
            continue;
        }
        add(m_listSatellites, name, n - 1);
    }
    // Taken off only now; the loop's bound, plans, must keep counting the skipped positions or the
    // last satellites would not be reached.
    m_nSatelliteCount -= skipped;

    m_comboModel.AddString(kAllInstruments);
    for (int code = 1; code <= kLastOfferedCode; ++code) {
        // The test for an existing entry lets several codes share one name without listing it
        // twice.
        const CString name = GenerationModelName(code);
        if (!name.IsEmpty() && Offered(name) && m_comboModel.FindStringExact(-1, name) == CB_ERR)
            m_comboModel.AddString(name);
    }
    UpdateData(FALSE);
    return TRUE;
}

// The name has to be fetched before SelectModel, and the plan counts are asked for after it. The
// OK button is not touched here, since it depends on the tokens alone.
void CDatabaseImport::OnModelChange() {
    UpdateData(TRUE);
    m_nModelAnswer = m_database.SelectModel(m_strModelName);
    const int tv = m_database.GetTvPlanCount();
    const int listed = m_database.GetListedPlanCount();
    const int manual = m_database.GetManualPlanCount();
    // The listed count includes the manual plans: 2 listed with 1 manual leaves 1 satellite.
    const int satellites = listed - manual;
    // Only ever enables: when the condition is false the controls keep the state they had.
    const auto enableWhen = [](bool condition, std::initializer_list<CWnd*> controls) {
        if (!condition) return;
        for (CWnd* control : controls) control->EnableWindow(TRUE);
    };
    const auto disable = [](std::initializer_list<CWnd*> controls) {
        for (CWnd* control : controls) control->EnableWindow(FALSE);
    };
    if (m_nModelAnswer == kAnswerUnknown) {
        disable({&m_listTv, &m_btnTvAll, &m_listManual, &m_btnManualAll, &m_listSatellites, &m_btnSatelliteAll});
        EnableOptions(FALSE);
        return;
    }
    if (m_nModelAnswer == kAnswerSatellite)
        disable({&m_listTv, &m_btnTvAll});
    else
        enableWhen(tv > 0, {&m_listTv, &m_btnTvAll});
    enableWhen(manual > 0, {&m_listManual, &m_btnManualAll});
    // The radio group goes off with the satellites, although manual plans stay selectable; their
    // tokens then carry whatever option is already stored, 0 by default.
    if (m_nModelAnswer == kAnswerTerrestrial) {
        disable({&m_listSatellites, &m_btnSatelliteAll});
        EnableOptions(FALSE);
    } else {
        enableWhen(satellites > 0, {&m_listSatellites, &m_btnSatelliteAll});
        if (listed > 0) EnableOptions(TRUE);
    }
}

CCheckListBox& CDatabaseImport::ListOf(List list) {
    return list == List::Tv ? m_listTv : list == List::Manual ? m_listManual : m_listSatellites;
}

CString& CDatabaseImport::TokensOf(List list) {
    return list == List::Tv ? m_strTvTokens : list == List::Manual ? m_strManualTokens : m_strSatelliteTokens;
}

// Reads back the number that OnInitDialog attached to the item. Using the list index instead would
// go wrong after a skipped satellite.
int CDatabaseImport::PlanOf(CCheckListBox& list, int index) const {
    return static_cast<int>(list.GetItemData(index));
}

// Starts from empty strings each time, so unticked items drop out and tokens follow the list
// order. Ticked satellite plan 5 with option 3 gives "5S-3;", a ticked TV plan 0 just "0T;".
void CDatabaseImport::BuildTokens(List list) {
    CCheckListBox& box = ListOf(list);
    CString& tokens = TokensOf(list);
    std::vector<int>& checks = m_checks[static_cast<size_t>(list)];
    tokens.Empty();
    checks.assign(static_cast<size_t>(std::max(box.GetCount(), 0)), BST_UNCHECKED);
    for (int i = 0; i < box.GetCount(); ++i) {
        // Recorded before the unticked items are passed over, because ListChecked needs the state
        // of both kinds.
        checks[static_cast<size_t>(i)] = box.GetCheck(i);
        if (box.GetCheck(i) != BST_CHECKED) continue;
        const int plan = PlanOf(box, i);
        const int option = plan >= 0 && static_cast<size_t>(plan) < m_options.size() ? m_options[static_cast<size_t>(plan)] : 0;
        if (list == List::Tv)
            tokens.AppendFormat("%dT;", plan);
        else
            tokens.AppendFormat(list == List::Manual ? "%dM-%d;" : "%dS-%d;", plan, option);
    }
}

// An unticked current item leaves the radio group showing what it showed before.
void CDatabaseImport::ShowOptionOfCurrent(List list) {
    CCheckListBox& box = ListOf(list);
    const int current = box.GetCurSel();
    if (current < 0 || box.GetCheck(current) != BST_CHECKED) return;
    const int plan = PlanOf(box, current);
    if (plan < 0 || static_cast<size_t>(plan) >= m_options.size()) return;
    m_nOption = m_options[static_cast<size_t>(plan)];
    UpdateData(FALSE);
}

void CDatabaseImport::EnableOk() {
    m_btnOk.EnableWindow(!m_strTvTokens.IsEmpty() || !m_strManualTokens.IsEmpty() || !m_strSatelliteTokens.IsEmpty());
}

// The tokens come first because EnableOk looks at them. Clearing the other selections leaves at
// most one list with a current item, so a radio click changes one plan's option and not one in
// each list.
void CDatabaseImport::ListChanged(List list) {
    BuildTokens(list);
    for (List other : {List::Tv, List::Manual, List::Satellite})
        if (other != list) ListOf(other).SetCurSel(-1);
    if (list != List::Tv) ShowOptionOfCurrent(list);
    EnableOk();
}

// Must compare before it calls ListChanged, which overwrites the recorded checks. One click
// changes one box, so the search stops at the first difference.
void CDatabaseImport::ListChecked(List list) {
    CCheckListBox& box = ListOf(list);
    const std::vector<int>& checks = m_checks[static_cast<size_t>(list)];
    for (int i = 0; i < box.GetCount(); ++i) {
        const size_t at = static_cast<size_t>(i);
        // Before the first BuildTokens the record is empty, and a missing entry counts as
        // unticked, which is how the lists start.
        const int before = at < checks.size() ? checks[at] : static_cast<int>(BST_UNCHECKED);
        if (box.GetCheck(i) == before) continue;
        box.SetCurSel(i);
        break;
    }
    ListChanged(list);
}

void CDatabaseImport::OnTvListCheck() { ListChecked(List::Tv); }
void CDatabaseImport::OnManualListCheck() { ListChecked(List::Manual); }
void CDatabaseImport::OnSatelliteListCheck() { ListChecked(List::Satellite); }
void CDatabaseImport::OnTvListChange() { ListChanged(List::Tv); }
void CDatabaseImport::OnManualListChange() { ListChanged(List::Manual); }
void CDatabaseImport::OnSatelliteListChange() { ListChanged(List::Satellite); }

// The flag follows the presses of the button, not the ticks: the first press ticks everything even
// if items were ticked by hand, the second unticks everything. ListChanged runs once after the
// loop, so the tokens are built for the final state.
void CDatabaseImport::ToggleAll(List list, int& toggle) {
    UpdateData(TRUE);
    toggle = toggle == 0 ? 1 : 0;
    CCheckListBox& box = ListOf(list);
    for (int i = 0; i < box.GetCount(); ++i) box.SetCheck(i, toggle ? BST_CHECKED : BST_UNCHECKED);
    ListChanged(list);
}

void CDatabaseImport::OnTvAll() { ToggleAll(List::Tv, m_nTvToggle); }
void CDatabaseImport::OnManualAll() { ToggleAll(List::Manual, m_nManualToggle); }
void CDatabaseImport::OnSatelliteAll() { ToggleAll(List::Satellite, m_nSatelliteToggle); }

// An option can be given only to a ticked item. It stays in m_options when the item is unticked
// later and comes back with the next tick.
void CDatabaseImport::StoreOptionOfCurrent(List list) {
    CCheckListBox& box = ListOf(list);
    const int current = box.GetCurSel();
    if (current < 0 || box.GetCheck(current) != BST_CHECKED) return;
    const int plan = PlanOf(box, current);
    if (plan >= 0 && static_cast<size_t>(plan) < m_options.size()) m_options[static_cast<size_t>(plan)] = m_nOption;
}

// The new option has to be fetched, then stored, then written into the tokens, in this order.
// EnableOk is not needed, as an option changes a token's text but not whether there is one.
void CDatabaseImport::OnOptionClicked() {
    UpdateData(TRUE);
    StoreOptionOfCurrent(List::Manual);
    StoreOptionOfCurrent(List::Satellite);
    BuildTokens(List::Manual);
    BuildTokens(List::Satellite);
}

void CDatabaseImport::OnOK() {
    // Each token ends in one semicolon, so counting these counts the satellites. An empty string
    // is counted as 1, which passes the limit check just as 0 would.
    int satellites = 0;
    for (int at = m_strSatelliteTokens.Find(';'); at >= 0; at = m_strSatelliteTokens.Find(';', at + 1)) ++satellites;
    if (m_strSatelliteTokens.IsEmpty()) satellites = 1;
    const bool listedTicked = !m_strManualTokens.IsEmpty() || !m_strSatelliteTokens.IsEmpty();
    // Both refusals return without EndDialog, so the dialog stays open with its ticks and the user
    // can correct them.
    if (m_nModelAnswer != kAnswerSatellite && m_strTvTokens.IsEmpty() && listedTicked) {
        AfxMessageBox(IDS_TV_PLAN_REQUIRED, MB_OK | MB_ICONERROR);
        return;
    }
    if (satellites > kMaxSatellites) {
        CString text = CString::FromId(IDS_TOO_MANY_SATELLITES);
        text.AppendFormat(": %d (max %d)", satellites, kMaxSatellites);
        AfxMessageBox(text, MB_OK | MB_ICONERROR);
        return;
    }
    // The order TV, manual, satellite is part of the string's format.
    m_strSelection += m_strTvTokens;
    m_strSelection += m_strManualTokens;
    m_strSelection += m_strSatelliteTokens;
    EndDialog(IDOK);
}

// The caller's selection is left as it was unless the answer is IDOK.
INT_PTR RunDatabaseImportDialog(CPlanDatabase& database, CString& selection) {
    CDatabaseImport dialog(database, AfxGetMainWnd());
    const INT_PTR answer = dialog.DoModal();
    if (answer == IDOK) selection = dialog.m_strSelection;
    return answer;
}
