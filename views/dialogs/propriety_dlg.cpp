/*
 * Lets the user view and edit the properties of a plan node. A registered runner casts the record
 * to the type it needs, passes a copy of its edit data through a modal dialog and applies the copy
 * after an OK that changed something. The dialogs build on one base form: an override of
 * DoDataExchange or OnInitDialog calls its parent first and then adds its own controls, and the
 * HandOver functions are layered the same way. Lists are filled after the first exchange has run,
 * so the dialogs that own them exchange once more to show the selections.
 */
#include "views/dialogs/propriety_dlg.h"

#include "views/dialogs/dialog_controls.h"
#include "views/dialogs/dialog_values.h"
#include "views/dialogs/handover.h"

namespace {

// The ids must match the dialog templates. Not all of them occur in each dialog: the logger has no
// sound lists, and the broadcast form exchanges no plan number.
constexpr int kIdcName = 1040;
constexpr int kIdcInfo = 1042;
constexpr int kIdcNumPrograms = 1044;
constexpr int kIdcMaxPrograms = 1058;
constexpr int kIdcCreate = 1055;
constexpr int kIdcModify = 1004;
constexpr int kIdcPlan = 1046;
constexpr int kIdcSoundMono = 1045;
constexpr int kIdcSoundStereo = 1053;
constexpr int kIdcTvSystem = 1054;
constexpr int kIdcStandard = 1001;
constexpr int kIdcTab = 1060;

// Longest names in characters: 8 for logger and custom nodes, 10 for broadcast nodes.
constexpr int kShortName = 8;
constexpr int kBroadcastName = 10;
// The bounds apply to the number as shown, which for a logger record is the stored file number
// plus one: a stored 4 appears as 5.
constexpr BYTE kFirstPlan = 1;
constexpr BYTE kLastPlan = 99;

// The position in these tables is the index the record stores, so entries may be appended but not
// reordered. The fifth mono text has an id outside the run of the others, which is why the ids are
// listed and not counted up.
constexpr UINT kSoundMonoTexts[] = {21216, 21217, 21218, 21219, 21680};
constexpr UINT kSoundStereoTexts[] = {21831, 21832, 21833, 21834, 21835};
constexpr UINT kTvSystemTexts[] = {21225, 21226, 21227};

// The check must directly follow the exchange of its own control, since a refusal returns the
// focus to the control exchanged last. It also aborts the exchange, so UpdateData reports FALSE
// for an entry such as 0 or 100.
void PlanNumberExchange(CDataExchange* dx, BYTE& planNumber) {
    DDX_Text(dx, kIdcPlan, planNumber);
    DDV_MinMaxByte(dx, planNumber, kFirstPlan, kLastPlan);
}

}  // namespace

// ---- CProprietyDlg -------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CProprietyDlg, CDialog)

BEGIN_MESSAGE_MAP(CProprietyDlg, CDialog)
    ON_BN_CLICKED(kIdcModify, &CProprietyDlg::OnModify)
END_MESSAGE_MAP()

CProprietyDlg::CProprietyDlg(UINT templateId, int nameChars, CWnd* parent)
    : CDialog(templateId, parent), m_nameChars(nameChars) {}

void CProprietyDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, kIdcName, name);
    DDV_MaxChars(dx, name, m_nameChars);
    DDX_Text(dx, kIdcInfo, info);
    // Count, capacity and date are read back from the form too, but HandOverNode passes them in
    // one way, so they do not reach the record.
    DDX_Text(dx, kIdcNumPrograms, numPrograms);
    DDX_Text(dx, kIdcMaxPrograms, maxPrograms);
    DDX_Text(dx, kIdcCreate, createDate);
}

// A refused entry keeps the dialog open. The qualified call is needed because CProprietySoundsDlg
// overrides OnOK to do nothing; a virtual call would leave its dialogs open after "Modify".
void CProprietyDlg::OnModify() {
    if (UpdateData(TRUE)) CDialog::OnOK();
}

// ---- CProprietyLoggerDlg -------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CProprietyLoggerDlg, CProprietyDlg)

CProprietyLoggerDlg::CProprietyLoggerDlg(CWnd* parent) : CProprietyDlg(IDD, kShortName, parent) {}

// The base fields come first, so a refused name ends the exchange before the plan number is read.
void CProprietyLoggerDlg::DoDataExchange(CDataExchange* dx) {
    CProprietyDlg::DoDataExchange(dx);
    PlanNumberExchange(dx, planNumber);
}

// ---- CProprietySoundsDlg -------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CProprietySoundsDlg, CProprietyDlg)

CProprietySoundsDlg::CProprietySoundsDlg(UINT templateId, int nameChars, CWnd* parent)
    : CProprietyDlg(templateId, nameChars, parent) {}

void CProprietySoundsDlg::DoDataExchange(CDataExchange* dx) {
    CProprietyDlg::DoDataExchange(dx);
    // An index without an entry, such as 7 in the five-entry mono list, must survive an exchange
    // the user did not touch; otherwise SameEdit would see a change nobody made.
    DDX_CBIndexKeep(dx, kIdcSoundMono, soundMonoIndex);
    DDX_CBIndexKeep(dx, kIdcSoundStereo, soundStereoIndex);
    DDX_CBIndexKeep(dx, kIdcTvSystem, tvSystem);
}

// The base call runs the first exchange while the lists are still empty, so it can select nothing.
// The derived dialogs call UpdateData(FALSE) after their own additions.
BOOL CProprietySoundsDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    AddStringIds(ComboOf(this, kIdcSoundMono), kSoundMonoTexts);
    AddStringIds(ComboOf(this, kIdcSoundStereo), kSoundStereoTexts);
    AddStringIds(ComboOf(this, kIdcTvSystem), kTvSystemTexts);
    return TRUE;
}

// ---- CProprietyBroadcastDlg ----------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CProprietyBroadcastDlg, CProprietySoundsDlg)

CProprietyBroadcastDlg::CProprietyBroadcastDlg(CWnd* parent) : CProprietySoundsDlg(IDD, kBroadcastName, parent) {}

// One tab that frames the form under the name the dialog opened with.
BOOL CProprietyBroadcastDlg::OnInitDialog() {
    CProprietySoundsDlg::OnInitDialog();
    // The cast gives null when the control is absent or is not a tab; the form then opens without
    // a tab.
    if (auto* tab = dynamic_cast<CTabCtrl*>(GetDlgItem(kIdcTab))) tab->InsertItem(0, name);
    UpdateData(FALSE);
    return TRUE;
}

// ---- CProprietyCustomDlg -------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CProprietyCustomDlg, CProprietySoundsDlg)

BEGIN_MESSAGE_MAP(CProprietyCustomDlg, CProprietySoundsDlg)
    ON_CBN_SELCHANGE(kIdcStandard, &CProprietyCustomDlg::OnStandardChange)
END_MESSAGE_MAP()

CProprietyCustomDlg::CProprietyCustomDlg(CWnd* parent) : CProprietySoundsDlg(IDD, kShortName, parent) {}

void CProprietyCustomDlg::DoDataExchange(CDataExchange* dx) {
    CProprietySoundsDlg::DoDataExchange(dx);
    PlanNumberExchange(dx, planNumber);
    DDX_CBIndexKeep(dx, kIdcStandard, country);
}

BOOL CProprietyCustomDlg::OnInitDialog() {
    CProprietySoundsDlg::OnInitDialog();
    // The selected position later indexes countryDefaults, so the list must keep insertion order
    // and not sort, and the two vectors must run in parallel.
    if (CComboBox* list = ComboOf(this, kIdcStandard))
        for (const CString& plan : countryNames) list->AddString(plan);
    UpdateData(FALSE);
    return TRUE;
}

// The whole form is read first, because the closing UpdateData(FALSE) rewrites all its controls
// and would otherwise undo a name just typed. If a field is refused, the lists stay as they are.
// With defaults {4, 3, 2}, mono becomes 4, stereo 3 and the system 2.
void CProprietyCustomDlg::OnStandardChange() {
    if (!UpdateData(TRUE)) return;
    // The index is -1 while nothing is selected, and a stored standard may lie past the end of the
    // defaults; in both cases the current sounds are kept.
    if (country < 0 || static_cast<size_t>(country) >= countryDefaults.size()) return;
    const CProprietyEditData::PlanDefaults& defaults = countryDefaults[static_cast<size_t>(country)];
    soundMonoIndex = defaults.sound1;
    soundStereoIndex = defaults.sound2;
    tvSystem = defaults.devNoise;
    UpdateData(FALSE);
}

// ---- Runners -------------------------------------------------------------------------------------

namespace {

void HandOverNode(const CHandover& h, CProprietyEditData& data, CProprietyDlg& dialog) {
    h.Both(data.name, dialog.name);
    h.Both(data.text, dialog.info);
    h.In(data.programs, dialog.numPrograms);
    h.In(data.capacity, dialog.maxPrograms);
    h.In(data.date, dialog.createDate);
}

void HandOverLogger(const CHandover& h, CProprietyEditData& data, CProprietyLoggerDlg& dialog) {
    HandOverNode(h, data, dialog);
    h.Both(data.plan, dialog.planNumber);
}

void HandOverSounds(const CHandover& h, CProprietyEditData& data, CProprietySoundsDlg& dialog) {
    HandOverNode(h, data, dialog);
    h.Both(data.sound1, dialog.soundMonoIndex);
    h.Both(data.sound2, dialog.soundStereoIndex);
    h.Both(data.devNoise, dialog.tvSystem);
}

void HandOverCustom(const CHandover& h, CProprietyEditData& data, CProprietyCustomDlg& dialog) {
    HandOverSounds(h, data, dialog);
    h.Both(data.plan, dialog.planNumber);
    h.Both(data.standard, dialog.country);
    h.In(data.standardPlans, dialog.countryNames);
    h.In(data.standardDefaults, dialog.countryDefaults);
}

// Whether the user changed nothing the dialog hands back.
bool SameEdit(const CProprietyEditData& a, const CProprietyEditData& b) {
    // These are the fields handed over with Both. One added there must be added here as well, or
    // an edit to that field alone would count as no change and be dropped.
    return a.name == b.name && a.text == b.text && a.plan == b.plan && a.sound1 == b.sound1 && a.sound2 == b.sound2 &&
           a.devNoise == b.devNoise && a.standard == b.standard;
}

// The record's edit data through the dialog; 1 when the record took the result. An OK that
// changed nothing leaves the record as it was, its date and name too, as Cancel does.
template <typename Record, typename Dialog, typename HandOver>
int Run(CPropriety& propriety, HandOver handOver) {
    // Runners are chosen by class name, so the type is checked here: a record of another type
    // yields 0 and no dialog opens.
    auto* record = dynamic_cast<Record*>(&propriety);
    if (!record) return 0;
    CProprietyEditData data = record->GetEditData();
    const CProprietyEditData shown = data;
    Dialog dialog;
    // The dialog runs before the comparison, which needs the data it handed back. Cancel and an
    // untouched OK both return 0, so the caller cannot tell them apart.
    if (RunHandover(dialog, data, handOver) != IDOK || SameEdit(shown, data)) return 0;
    record->ApplyEditData(data);
    return 1;
}

// The cast goes to the loggers' common base, which lets one runner serve the four logger classes
// registered below.
int RunLogger(CPropriety& record) { return Run<CProprietyLoggerBase, CProprietyLoggerDlg>(record, HandOverLogger); }
int RunBroadcast(CPropriety& record) { return Run<CPropriety_Broad, CProprietyBroadcastDlg>(record, HandOverSounds); }
int RunCustom(CPropriety& record) { return Run<CPropriety_Custom, CProprietyCustomDlg>(record, HandOverCustom); }

}  // namespace

void RegisterProprietyDialogs() {
    // The strings are lookup keys and must be spelled exactly as the records' class names.
    for (const char* logger : {"CPropriety_Bin", "CPropriety_Bin_ZV38", "CPropriety_Bin_KELVO5", "CPropriety_Bin_KELVO1"})
        RegisterProprietyDialog(logger, RunLogger);
    RegisterProprietyDialog("CPropriety_Broad", RunBroadcast);
    RegisterProprietyDialog("CPropriety_Custom", RunCustom);
}
