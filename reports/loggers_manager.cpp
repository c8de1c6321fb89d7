/*
 * Takes the user through the ICT reports in a terrestrial and a satellite step, assigning loggers
 * to the headend and branch points; with a single logger it opens at the satellite step. The
 * selection handlers keep the visible rows in line with the last accepted counts. OnNext checks
 * the choices, builds the measure tables, writes the XML work file and saves the report before it
 * moves on. Combos and members mirror each other through UpdateData, so code that changes one
 * usually has to change the other. The rules on counts, names and contents are free functions that
 * show no message themselves.
 */
#include "reports/loggers_manager.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "plan/program.h"
#include "plan/propriety.h"
#include "platform/base/unicode_text.h"
#include "platform/io/clock.h"
#include "platform/ui/edit_limit.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/image_list.h"
#include "platform/ui/typed_text.h"
#include "platform/ui/upgrade_progress_dlg.h"
#include "reports/ict_pdf.h"
#include "reports/logger_info.h"
#include "reports/report_dialogs.h"
#include "reports/report_file.h"

namespace {

// The check functions return one of these ids, or 0 when the check passes. CheckLoggerContentsOf
// can also return kIctSilentFailure, which CheckLoggerContents turns into a refusal without a
// message.
enum : UINT {
    IDS_BRANCH_NUMBERS = 21967,    // "All branches must have different numbers!\n Check..."
    IDS_DISTINCT_LOGGERS = 21968,  // "All test points must have different loggers!\n Check..."
    IDS_SAME_PLAN = 21969,         // "All loggers must be built on the same plan!\n Check..."
    IDS_NO_PROGRAM = 21970,        // "No program in selected loggers!\n Check..."
    IDS_ERROR_EXTRACTING = 21971,  // "ERROR extracting data from loggers!"
    IDS_NO_TV_PROGRAM = 21972,     // "No TV program in selected Plan!\n Check..."
    IDS_NO_SAT_PROGRAM = 21973,    // "No SAT program in selected Plan!\n Check..."
    IDS_TOO_FEW_LOGGERS = 21974,   // "Antennas+Branches number too big!\nInsuffucient loggers!"
    IDS_NO_LOGGER = 21975,         // "No logger selected!"
    IDS_GENERATED = 21976,         // "xml and pdf files generated correctly!"
    IDS_XML_FAILED = 21977,        // "ERROR during xml file generation!\n Check loggers matching."
    IDS_IF_NOTHING = 21979,        // "Nothing to report: the IF simulator step lists analogue ..."
    IDS_OBSERVATION_CHARACTERS = 21980,  // "The xml and pdf files cannot hold these characters ... %1 ..."
};

constexpr BYTE kPlanNumberValue = 8;
constexpr int kHeadendInputs = 10;
constexpr int kChoices = 11;  // "0".."10"
constexpr UINT kViewerIcon = IDB_MAGNIFIER;

constexpr char kTerrestrialTitle[] = "First Step: TERRESTRIAL";
constexpr char kSatelliteTitle[] = "Second Step: SATELLITE";
constexpr char kXmlFilter[] = "Xml Files (*.xml)|*.xml|All Files (*.*)|*.*||";
constexpr char kWorking[] = "Working...";

// The regulation paragraph of each observation; null hides the observation.
struct ObservationReferences {
    int step;
    int installation;
    int source;  // -1: any
    const char* texts[3];
};
// ApplyObservationReferences takes the first row that fits. The source matters only for ICT at the
// satellite step: the dish gives two observations, the IF simulator just "3.3 B) b)".
constexpr ObservationReferences kReferences[] = {
    {CIctReportData::kStepTerrestrial, CIctReportData::kInstallationTdt, -1, {"3.4 A)", "3.4 B)", "3.5"}},
    {CIctReportData::kStepTerrestrial, CIctReportData::kInstallationIct, -1, {"3.3 A)", "3.3 B) a)", "3.4"}},
    {CIctReportData::kStepSatellite, CIctReportData::kInstallationTdt, -1, {"4.2", "4.3", nullptr}},
    {CIctReportData::kStepSatellite, CIctReportData::kInstallationIct, CIctReportData::kSourceDish, {"4.3", "4.4", nullptr}},
    {CIctReportData::kStepSatellite, CIctReportData::kInstallationIct, CIctReportData::kSourceIfSimulator,
     {"3.3 B) b)", nullptr, nullptr}},
};
// This array and the labels below run in parallel: the same index means the same observation in
// both, in the texts above and in m_observations.
constexpr int kObservationEdits[3] = {CLoggersManager::IDC_OBSERV1, CLoggersManager::IDC_OBSERV2,
                                      CLoggersManager::IDC_OBSERV3};
constexpr int kObservationLabels[3] = {CLoggersManager::IDC_OBSERV1_LABEL, CLoggersManager::IDC_OBSERV2_LABEL,
                                       CLoggersManager::IDC_OBSERV3_LABEL};

// The two logger combos of a branch have neighbouring ids, so a row takes two: row 3 has its best
// logger at offset 6 and its worst at offset 7.
int BestCombo(int row) { return CLoggersManager::IDC_BRANCH_LOGGER_FIRST + 2 * row; }
int WorstCombo(int row) { return CLoggersManager::IDC_BRANCH_LOGGER_FIRST + 2 * row + 1; }

// Compares each pair once. Two empty names count as equal, and a list of one name or none is
// always different.
bool AllDifferent(const std::vector<CString>& names) {
    for (size_t i = 0; i < names.size(); ++i)
        for (size_t j = i + 1; j < names.size(); ++j)
            if (names[i] == names[j]) return false;
    return true;
}

// The record type is a text, so it is compared with the kRecordTypes texts of the step's signal
// kinds. A step other than the satellite one counts as terrestrial.
bool IsStepType(int step, const CString& type) {
    static constexpr SignalKind kTerrestrial[] = {kKindAnalogTv, kKindQam, kKindCofdm};
    static constexpr SignalKind kSatellite[] = {kKindAnalogSat, kKindQpskS1, kKindQpskS2, kKindQpsk, kKind8PskS2};
    const std::span<const SignalKind> kinds =
        step == CIctReportData::kStepSatellite ? std::span<const SignalKind>(kSatellite) : std::span<const SignalKind>(kTerrestrial);
    return std::any_of(kinds.begin(), kinds.end(), [&](SignalKind k) { return type == kRecordTypes[k]; });
}

// Holds the one writer that all dialogs share, created at the first call. The default hands the
// work to the dialog's GeneratePdfReport; SetIctPdfWriter can replace it.
IctPdfWriter& PdfWriter() {
    static IctPdfWriter writer = [](CLoggersManager& manager, int step, int branches, std::vector<BYTE>& pdf) {
        return manager.GeneratePdfReport(step, branches, pdf);
    };
    return writer;
}

}  // namespace

// Tells whether n loggers can fill the chosen test points: one for each of the a antennas, two for
// each of the b branches and, with an antenna, one for the headend output. With 4 loggers, 1
// antenna and 1 branch need 1 + 2 + 1 = 4 and pass; 2 antennas and 1 branch need 5 and are
// refused.
bool IctLoggersSufficient(int n, int a, int b) {
    // A single logger has a rule of its own: one antenna is allowed although the general rule
    // would ask for 1 + 1 = 2 loggers. A branch would need two and is refused.
    if (n == 1) return a + 2 * b <= 1;
    if (a > 0) return a + 2 * b + 1 <= n;
    return 2 * b <= n;
}

// Returns 0 or the id of the message to show. Loggers are compared by their listed names, first
// within the headend, then within the branches, and last between the two.
UINT CheckDistinctLoggerNames(const IctPointNames& p) {
    std::vector<CString> headend;
    // With the IF simulator the input combos are hidden, so their names must not take part; the
    // output is then the only headend point.
    if (p.ifSimulator) {
        headend.push_back(p.output);
    } else {
        headend = p.inputs;
        headend.push_back(p.output);
    }
    const bool headendDistinct = p.ifSimulator || AllDifferent(headend);
    std::vector<CString> branchLoggers = p.best;
    branchLoggers.insert(branchLoggers.end(), p.worst.begin(), p.worst.end());
    const bool branchesDistinct = AllDifferent(branchLoggers);
    // The branch numbers are looked at only once the loggers of each side differ and there are two
    // branches or more. Equal numbers are reported ahead of a logger shared between headend and
    // branches.
    if (headendDistinct && branchesDistinct && p.best.size() >= 2) {
        std::vector<CString> numbers;
        for (size_t r = 0; r < p.best.size() && r < p.branchNumbers.size(); ++r) {
            CString number;
            number.Format("%d", p.branchNumbers[r]);
            numbers.push_back(number);
        }
        if (!AllDifferent(numbers)) return IDS_BRANCH_NUMBERS;
    }
    bool apart = true;
    // These are the headend points that no branch may share: the inputs, or the output with the IF
    // simulator. PointNames fills the inputs from the antenna count in both cases, so an empty
    // list below means that no antenna is chosen.
    const std::vector<CString> points = p.ifSimulator ? std::vector<CString>{p.output} : p.inputs;
    if (!p.inputs.empty() && !p.best.empty())
        for (const CString& h : points)
            if (std::find(branchLoggers.begin(), branchLoggers.end(), h) != branchLoggers.end()) apart = false;
    return headendDistinct && branchesDistinct && apart ? 0 : static_cast<UINT>(IDS_DISTINCT_LOGGERS);
}

// Expects the loggers in the order OnNext collects them: inputs, output, all best loggers, all
// worst loggers. Plans are checked before records, so loggers of mixed plans are reported even
// when one of them is empty.
UINT CheckLoggerContentsOf(const CLoggerGroupAccess& group, int step, bool ifSimulator, int a, int b,
                           std::span<const BYTE> loggers) {
    // With the IF simulator the list is the output and the branch loggers only.
    const size_t n = ifSimulator ? 2 * static_cast<size_t>(b) + 1
                                 : (a > 0 ? static_cast<size_t>(a + 2 * b + 1) : 2 * static_cast<size_t>(b));
    // A list shorter than the counts ask for is refused here, before anything is indexed. With 2
    // antennas and 1 branch, n is 2 + 2 + 1 = 5.
    if (n == 0 || loggers.size() < n) return kIctSilentFailure;
    // The output stands right after the inputs, so its index is a: 2 with two antennas. Without
    // antennas index 0 is the first best logger, and with the IF simulator it is the output.
    const size_t reference = ifSimulator ? 0 : static_cast<size_t>(a);

    // The headend inputs may come from another plan: each antenna brings its own.
    auto planOf = [&](BYTE logger, BYTE& plan) {
        CProgram* table = group.GetLogger(logger);
        CPropriety* propriety = table ? table->GetPropriety() : nullptr;
        if (!propriety) return false;
        plan = 0;
        propriety->GetValue(kPlanNumberValue, &plan);
        return true;
    };
    BYTE referencePlan = 0;
    if (!planOf(loggers[reference], referencePlan)) return kIctSilentFailure;
    for (size_t i = reference; i < n; ++i) {
        BYTE plan = 0;
        if (!planOf(loggers[i], plan)) return kIctSilentFailure;
        if (plan != referencePlan) return IDS_SAME_PLAN;
    }

    // Unlike the plan check, this one starts at 0 and covers the inputs as well. Each logger needs
    // at least one record whose type belongs to the step; records of the other step do no harm.
    for (size_t i = 0; i < n; ++i) {
        const WORD count = group.GetLoggerRecordCount(loggers[i]);
        if (count == 0) return IDS_NO_PROGRAM;
        bool ofStep = false;
        for (WORD j = 0; j < count; ++j) {
            BOOL ok = FALSE;
            MeasureRow record = group.GetLoggerRecord(loggers[i], j, ok);
            // One unreadable record ends the check, even if an earlier one already fitted the
            // step.
            if (!ok) return IDS_ERROR_EXTRACTING;
            if (IsStepType(step, GetRecordType(record))) ofStep = true;
        }
        if (!ofStep) return step == CIctReportData::kStepSatellite ? IDS_NO_SAT_PROGRAM : IDS_NO_TV_PROGRAM;
    }
    return 0;
}

// Returns the writer that was in place, so that the caller can put it back later. An empty writer
// is allowed: SaveIctReports then saves the XML file alone.
IctPdfWriter SetIctPdfWriter(IctPdfWriter writer) {
    IctPdfWriter previous = std::move(PdfWriter());
    PdfWriter() = std::move(writer);
    return previous;
}

// ---- The dialog -------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CLoggersManager, CDialog)

BEGIN_MESSAGE_MAP(CLoggersManager, CDialog)
    ON_CBN_SELCHANGE(IDC_INSTALLATION_TYPE, &CLoggersManager::OnSelchangeInstallationType)
    ON_CBN_SELCHANGE(IDC_SIGNAL_SOURCE, &CLoggersManager::OnSelchangeSignalSource)
    ON_CBN_SELCHANGE(IDC_LOGGERS_TYPE, &CLoggersManager::OnSelchangeLoggersType)
    ON_CBN_SELCHANGE(IDC_ANTENNAS, &CLoggersManager::OnSelchangeAntennas)
    ON_CBN_SELCHANGE(IDC_TOTAL_ANTENNAS, &CLoggersManager::OnSelchangeTotalAntennas)
    ON_CBN_SELCHANGE(IDC_TOTAL_BRANCHES, &CLoggersManager::OnSelchangeTotalBranches)
    ON_BN_CLICKED(IDC_EXIT, &CLoggersManager::OnExit)
    ON_BN_CLICKED(IDC_NEXT, &CLoggersManager::OnNext)
    ON_BN_CLICKED(IDC_SKIP, &CLoggersManager::OnSkip)
    ON_COMMAND_RANGE(IDC_VIEW_HEADEND_IN_FIRST, IDC_VIEW_WORST_FIRST + 9, &CLoggersManager::OnViewLogger)
    ON_CONTROL_RANGE(EN_MAXTEXT, IDC_OBSERV1, IDC_OBSERV3, &CLoggersManager::OnObservationCut)
END_MESSAGE_MAP()

CLoggersManager::CLoggersManager(CWnd* parent, CPlan_Memory* group) : CDialog(IDD, parent), CIctReportData(group) {
    EnsureReportDialogs();
}

void CLoggersManager::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    // The total antennas and branches are not exchanged here. Their handlers read the combos with
    // Selection, so the members still hold the last accepted counts when a new choice has to be
    // refused.
    DDX_CBIndex(dx, IDC_INSTALLATION_TYPE, m_installationType);
    DDX_CBIndex(dx, IDC_SIGNAL_SOURCE, m_signalSource);
    DDX_CBIndex(dx, IDC_LOGGERS_TYPE, m_reportStep);
    DDX_CBIndex(dx, IDC_ANTENNAS, m_antennasChoice);
    DDX_Text(dx, IDC_LOGGER_COUNT, m_strLoggerCount);
    for (int r = 0; r < kBranchRows; ++r) {
        // Branch numbers start at 1 and combo indexes at 0: number 4 is index 3. The member is
        // written back only when saving, and a combo without a selection (-1) would store 0.
        int index = m_branchNumbers[static_cast<size_t>(r)] - 1;
        DDX_CBIndex(dx, IDC_BRANCH_NUMBER_FIRST + r, index);
        if (dx->m_bSaveAndValidate) m_branchNumbers[static_cast<size_t>(r)] = index + 1;
    }
    for (int k = 0; k < 3; ++k) {
        // The edit takes no more than the files hold.
        DDX_Text(dx, kObservationEdits[k], m_observations[static_cast<size_t>(k)]);
        DDV_MaxChars(dx, m_observations[static_cast<size_t>(k)], kIctObservationChars);
    }
}

// ---- Control helpers --------------------------------------------------------------------------

void CLoggersManager::Show(int id, bool show) {
    if (CWnd* control = GetDlgItem(id)) control->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void CLoggersManager::Enable(int id, bool enable) {
    if (CWnd* control = GetDlgItem(id)) control->EnableWindow(enable);
}

int CLoggersManager::Selection(int id) const {
    // A control that is missing or is no combo reads like one without a selection. Where the
    // result is used as a count, the callers raise the -1 to 0.
    auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(id));
    return combo ? combo->GetCurSel() : CB_ERR;
}

void CLoggersManager::Select(int id, int index) {
    if (auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(id))) combo->SetCurSel(index);
}

CString CLoggersManager::ComboText(int id) const {
    CString text;
    if (CWnd* combo = GetDlgItem(id)) combo->GetWindowText(text);
    return text;
}

void CLoggersManager::ShowHeadendInputRow(int row, bool show) {
    Show(IDC_HEADEND_IN_LABEL_FIRST + row, show);
    Show(IDC_HEADEND_IN_FIRST + row, show);
    Show(IDC_VIEW_HEADEND_IN_FIRST + row, show);
}

void CLoggersManager::ShowHeadendOutputRow(bool show) {
    Show(IDC_HEADEND_OUT_LABEL, show);
    Show(IDC_HEADEND_OUT, show);
    Show(IDC_VIEW_HEADEND_OUT, show);
}

void CLoggersManager::ShowBranchRow(int row, bool show) {
    Show(IDC_BRANCH_NUMBER_FIRST + row, show);
    for (int id : {BestCombo(row), WorstCombo(row)}) {
        Show(id, show);
        // Labels are numbered like the combos, from another first id: the worst logger of row 2
        // has offset 5 in both ranges.
        Show(id - IDC_BRANCH_LOGGER_FIRST + IDC_BRANCH_LABEL_FIRST, show);
    }
    Show(IDC_VIEW_BEST_FIRST + row, show);
    Show(IDC_VIEW_WORST_FIRST + row, show);
}

// True only when step, installation and source all agree. The source alone is not enough for the
// rows, because it has a meaning only for ICT at the satellite step.
bool CLoggersManager::SatelliteIfSimulator() const {
    return m_reportStep == kStepSatellite && m_installationType == kInstallationIct &&
           m_signalSource == kSourceIfSimulator;
}

void CLoggersManager::ApplyObservationReferences() {
    for (const ObservationReferences& r : kReferences) {
        if (r.step != m_reportStep || r.installation != m_installationType) continue;
        if (r.source >= 0 && r.source != m_signalSource) continue;
        for (int k = 0; k < 3; ++k) {
            // A null text hides label and edit together; the label's old text may stay, since it
            // cannot be seen.
            if (r.texts[k]) SetDlgItemText(kObservationLabels[k], r.texts[k]);
            Show(kObservationLabels[k], r.texts[k] != nullptr);
            Show(kObservationEdits[k], r.texts[k] != nullptr);
        }
        return;
    }
}

void CLoggersManager::ShowStepPictures() {
    const bool satellite = m_reportStep == kStepSatellite;
    SetDlgItemText(IDC_STEP_TITLE, satellite ? kSatelliteTitle : kTerrestrialTitle);
    for (int id : {IDC_PICTURE_LEFT_TV, IDC_PICTURE_RIGHT_TV, IDC_PICTURE_TITLE_TV}) Show(id, !satellite);
    for (int id : {IDC_PICTURE_LEFT_SAT, IDC_PICTURE_RIGHT_SAT, IDC_PICTURE_TITLE_SAT}) Show(id, satellite);
    Show(IDC_PICTURE_SPARE1, false);
    Show(IDC_PICTURE_SPARE2, false);
}

// ---- Opening ----------------------------------------------------------------------------------

BOOL CLoggersManager::OnInitDialog() {
    CDialog::OnInitDialog();
    const int n = m_loggerCount;
    const bool single = n == 1;
    m_terrestrialDone = 0;
    m_satelliteDone = 0;
    m_strReportPath.Empty();
    // One logger can only serve the IF simulator's output, so the dialog opens at the satellite
    // step with ICT and that source, and locks installation, source and branches below.
    m_reportStep = single ? kStepSatellite : kStepTerrestrial;

    m_strLoggerCount.Format("%d", n);
    Enable(IDC_LOGGER_COUNT, false);

    auto fill = [this](int id, std::initializer_list<const char*> texts) {
        if (auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(id))) {
            combo->ResetContent();
            for (const char* text : texts) combo->AddString(text);
        }
    };
    auto fillNumbers = [this](int id, int first) {
        if (auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(id))) {
            combo->ResetContent();
            // The first number also decides how many there are: from 0 the list runs to 10, from 1
            // it has one entry per branch row. The latter puts number k at index k - 1, as
            // DoDataExchange expects.
            for (int k = first; k < first + (first == 0 ? kChoices : kBranchRows); ++k) {
                CString text;
                text.Format("%d", k);
                combo->AddString(text);
            }
        }
    };
    fill(IDC_INSTALLATION_TYPE, {"TDT", "ICT"});
    m_installationType = single ? kInstallationIct : kInstallationTdt;
    Enable(IDC_INSTALLATION_TYPE, !single);
    fill(IDC_SIGNAL_SOURCE, {"Dish", "IF Simulator"});
    m_signalSource = single ? kSourceIfSimulator : kSourceDish;
    Show(IDC_SIGNAL_SOURCE, single);
    Enable(IDC_SIGNAL_SOURCE, !single);
    Show(IDC_SIGNAL_SOURCE_LABEL, single);
    fill(IDC_LOGGERS_TYPE, {"TV", "SAT"});
    fill(IDC_ANTENNAS, {"No", "Yes"});
    m_antennasChoice = 1;
    fillNumbers(IDC_TOTAL_ANTENNAS, 0);
    // The opening counts fit the rule of IctLoggersSufficient: 2 loggers give 1 antenna and the
    // output, 3 give 2 antennas and the output, and 4 give 1 antenna, the output and 1 branch.
    // Both totals need Select, as UpdateData does not carry them.
    m_totalAntennas = n == 3 ? 2 : 1;
    Select(IDC_TOTAL_ANTENNAS, m_totalAntennas);
    fillNumbers(IDC_TOTAL_BRANCHES, 0);
    m_totalBranches = n >= 4 ? 1 : 0;
    Select(IDC_TOTAL_BRANCHES, m_totalBranches);
    Enable(IDC_TOTAL_BRANCHES, !single);
    Show(IDC_BRANCHES_LABEL, m_totalBranches != 0);

    for (int r = 0; r < kBranchRows; ++r) {
        fillNumbers(IDC_BRANCH_NUMBER_FIRST + r, 1);
        m_branchNumbers[static_cast<size_t>(r)] = 1;
    }
    // The test points of the first choices show at once: a hidden row would still take part in
    // Next's checks.
    for (int r = 0; r < kHeadendInputs; ++r) ShowHeadendInputRow(r, !SatelliteIfSimulator() && r < m_totalAntennas);
    ShowHeadendOutputRow(!SatelliteIfSimulator() || m_totalAntennas > 0);
    for (int r = 0; r < kBranchRows; ++r) ShowBranchRow(r, r < m_totalBranches);

    // Runs over the whole id range from the first input's button to the last worst logger's; the
    // cast skips an id that has no button.
    for (int id = IDC_VIEW_HEADEND_IN_FIRST; id <= IDC_VIEW_WORST_FIRST + 9; ++id)
        if (auto* button = dynamic_cast<CButton*>(GetDlgItem(id))) button->SetBitmap(kViewerIcon);
    std::vector<int> loggerCombos;
    for (int r = 0; r < kHeadendInputs; ++r) loggerCombos.push_back(IDC_HEADEND_IN_FIRST + r);
    loggerCombos.push_back(IDC_HEADEND_OUT);
    for (int r = 0; r < kBranchRows; ++r) {
        loggerCombos.push_back(BestCombo(r));
        loggerCombos.push_back(WorstCombo(r));
    }
    for (int id : loggerCombos) {
        auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(id));
        if (!combo) continue;
        combo->ResetContent();
        // Neither more loggers than m_loggerCount nor more than the group holds are listed. The
        // entries are the ListedLoggerName texts, and these same texts go to FindLoggerByName
        // later.
        for (int i = 0; m_pLoggerGroup && i < n && i < m_pLoggerGroup->GetCount(); ++i)
            if (CPlan_Memory* logger = m_pLoggerGroup->GetAt(i)) combo->AddString(ListedLoggerName(logger->GetName()));
        // All logger combos start on the first logger. With two loggers or more, input and output
        // therefore begin equal, and Next refuses until the user tells them apart.
        combo->SetCurSel(0);
    }

    SetWindowText(m_strCaption);
    ShowStepPictures();
    ApplyObservationReferences();
    // The indexes set above reach their combos only here, after the lists are filled: ResetContent
    // would drop a selection made earlier.
    UpdateData(FALSE);
    return TRUE;
}

// ---- Selection handlers -----------------------------------------------------------------------

void CLoggersManager::OnSelchangeInstallationType() {
    UpdateData(TRUE);
    const int antennas = Selection(IDC_TOTAL_ANTENNAS);
    if (m_reportStep == kStepSatellite && m_installationType == kInstallationIct) {
        Show(IDC_SIGNAL_SOURCE, true);
        Show(IDC_SIGNAL_SOURCE_LABEL, true);
        // The IF simulator works with one antenna, so only the first input row has to change
        // between it and the dish.
        ShowHeadendInputRow(0, m_signalSource != kSourceIfSimulator && antennas != 0);
    } else {
        // Away from ICT at the satellite step the source always goes back to the dish. The combo
        // is set with the member, because the next UpdateData(TRUE) would otherwise read the old
        // source back from the hidden control.
        m_signalSource = kSourceDish;
        Select(IDC_SIGNAL_SOURCE, kSourceDish);
        Show(IDC_SIGNAL_SOURCE, false);
        Show(IDC_SIGNAL_SOURCE_LABEL, false);
        if (m_antennasChoice == 1) Enable(IDC_TOTAL_ANTENNAS, true);
        ShowHeadendInputRow(0, antennas != 0);
    }
    ApplyObservationReferences();
}

void CLoggersManager::OnSelchangeSignalSource() {
    UpdateData(TRUE);
    if (m_signalSource == kSourceIfSimulator) {
        for (int r = 0; r < kHeadendInputs; ++r) ShowHeadendInputRow(r, false);
        ShowHeadendOutputRow(true);
        // The IF simulator stands for exactly one antenna, which is measured at the output. The
        // count is set in members and combos alike and then locked, so it cannot drift from the
        // rows shown.
        m_antennasChoice = 1;
        Select(IDC_ANTENNAS, 1);
        m_totalAntennas = 1;
        Select(IDC_TOTAL_ANTENNAS, 1);
        Enable(IDC_TOTAL_ANTENNAS, false);
    } else {
        const bool antennas = Selection(IDC_TOTAL_ANTENNAS) != 0;
        ShowHeadendInputRow(0, antennas);
        Enable(IDC_TOTAL_ANTENNAS, antennas);
    }
    ApplyObservationReferences();
}

void CLoggersManager::OnSelchangeLoggersType() { UpdateData(TRUE); }

void CLoggersManager::OnSelchangeAntennas() {
    UpdateData(TRUE);
    // The index of the No/Yes choice doubles as the count: No gives 0 antennas and Yes gives 1.
    // Setting a combo from code sends no selection message, so the handler of the total is called
    // directly.
    Select(IDC_TOTAL_ANTENNAS, m_antennasChoice);
    Enable(IDC_TOTAL_ANTENNAS, m_antennasChoice != 0 && !SatelliteIfSimulator());
    OnSelchangeTotalAntennas();
}

void CLoggersManager::OnSelchangeTotalAntennas() {
    UpdateData(TRUE);
    const int a = std::max(0, Selection(IDC_TOTAL_ANTENNAS));
    if (!IctLoggersSufficient(m_loggerCount, a, m_totalBranches)) {
        // The member still holds the last accepted count, so the combo goes back to it. With 3
        // loggers and 2 antennas, a change to 3 would need 3 + 1 = 4 loggers and returns to 2.
        Select(IDC_TOTAL_ANTENNAS, m_totalAntennas);
        // This is a refused change from No to Yes: the total is locked again and the choice
        // returns to No, which the UpdateData(FALSE) below shows.
        if (m_totalAntennas == 0) {
            Enable(IDC_TOTAL_ANTENNAS, false);
            m_antennasChoice = 0;
        }
        AfxMessageBox(IDS_TOO_FEW_LOGGERS, MB_ICONWARNING);
        UpdateData(FALSE);
        return;
    }
    m_totalAntennas = a;
    // All rows are hidden first, so a smaller count leaves none of the old ones visible.
    for (int r = 0; r < kHeadendInputs; ++r) ShowHeadendInputRow(r, false);
    ShowHeadendOutputRow(false);
    if (SatelliteIfSimulator()) {
        ShowHeadendOutputRow(a > 0);
    } else {
        for (int r = 0; r < a; ++r) ShowHeadendInputRow(r, true);
        ShowHeadendOutputRow(true);
    }
    // Picking 0 in the total has the same effect as answering No: the total is locked, and
    // choosing Yes opens it again with 1.
    if (a == 0) {
        m_antennasChoice = 0;
        Enable(IDC_TOTAL_ANTENNAS, false);
        UpdateData(FALSE);
    }
}

void CLoggersManager::OnSelchangeTotalBranches() {
    UpdateData(TRUE);
    const int b = std::max(0, Selection(IDC_TOTAL_BRANCHES));
    // Every branch takes two loggers. With 5 loggers and 1 antenna, a second branch would need 1 +
    // 4 + 1 = 6, so the combo returns to the count accepted before.
    if (!IctLoggersSufficient(m_loggerCount, m_totalAntennas, b)) {
        Select(IDC_TOTAL_BRANCHES, m_totalBranches);
        AfxMessageBox(IDS_TOO_FEW_LOGGERS, MB_ICONWARNING);
        UpdateData(FALSE);
        return;
    }
    m_totalBranches = b;
    for (int r = 0; r < kBranchRows; ++r) ShowBranchRow(r, r < b);
    Show(IDC_BRANCHES_LABEL, b != 0);
}

// ---- Buttons ----------------------------------------------------------------------------------

void CLoggersManager::OnExit() {
    // Takes the last edits into the members, which the caller can still read after the dialog has
    // ended. Skip at the satellite step and a finished satellite report leave by this way too.
    UpdateData(TRUE);
    EndDialog(IDOK);
}

void CLoggersManager::OnSkip() {
    if (m_reportStep == kStepSatellite) OnExit();
    else SwitchToSatellite(true);
}

void CLoggersManager::SwitchToSatellite(bool skipping) {
    auto progress = std::make_unique<CUpgradeProgressDlg>();
    progress->Show(kWorking);
    progress->SetGlobalLabel(kWorking);
    progress->SetGlobalRange(10);
    progress->SetFunction("Loading Satellite Configuration.\n Please wait...", 10);
    progress->Step();
    // The loop only paces the progress box; the controls change after it is closed. The pause goes
    // through GetClock() instead of a direct sleep.
    for (int k = 0; k < 10; ++k) {
        GetClock().SleepMs(kStepChangePauseMs);
        progress->Step();
    }
    progress->Close();
    progress.reset();

    m_reportStep = kStepSatellite;
    // The combo has to follow the member, or the UpdateData(TRUE) of the next handler would set
    // the step back to terrestrial.
    Select(IDC_LOGGERS_TYPE, kStepSatellite);
    // An observation belongs to its step's paragraph of the protocol: the satellite paragraphs
    // start empty.
    for (size_t k = 0; k < m_observations.size(); ++k) {
        // Member and edit are both cleared: the edit alone would leave the old text in
        // m_observations, and the member alone would be filled again from the edit.
        m_observations[k].Empty();
        SetDlgItemText(kObservationEdits[k], "");
    }
    ShowStepPictures();
    const bool ict = m_installationType == kInstallationIct;
    Show(IDC_SIGNAL_SOURCE, ict);
    Show(IDC_SIGNAL_SOURCE_LABEL, ict);
    ApplyObservationReferences();
    // A skipped step leaves the installation type open and only refreshes the first input row.
    // After a saved terrestrial report the type is locked, so the satellite step keeps the one
    // that report was made with.
    if (skipping) ShowHeadendInputRow(0, !SatelliteIfSimulator() && Selection(IDC_TOTAL_ANTENNAS) != 0);
    else Enable(IDC_INSTALLATION_TYPE, false);
}

IctPointNames CLoggersManager::PointNames() const {
    IctPointNames names;
    const int a = std::max(0, Selection(IDC_TOTAL_ANTENNAS));
    const int b = std::max(0, Selection(IDC_TOTAL_BRANCHES));
    names.ifSimulator = SatelliteIfSimulator();
    // The counts are capped by the number of rows, so no id outside the combos' range is read.
    // Inputs are collected with the IF simulator as well; CheckDistinctLoggerNames decides whether
    // they count.
    for (int r = 0; r < std::min(a, kHeadendInputs); ++r) names.inputs.push_back(ComboText(IDC_HEADEND_IN_FIRST + r));
    names.output = ComboText(IDC_HEADEND_OUT);
    for (int r = 0; r < std::min(b, kBranchRows); ++r) {
        names.best.push_back(ComboText(BestCombo(r)));
        names.worst.push_back(ComboText(WorstCombo(r)));
        names.branchNumbers.push_back(m_branchNumbers[static_cast<size_t>(r)]);
    }
    return names;
}

BOOL CLoggersManager::CheckDistinctLoggers() {
    const UINT message = CheckDistinctLoggerNames(PointNames());
    if (message == 0) return TRUE;
    AfxMessageBox(message, MB_ICONWARNING);
    return FALSE;
}

BOOL CLoggersManager::CheckLoggerContents(int step, int a, int b, std::span<const BYTE> loggers) {
    // The installation type need not be tested here, because OnSelchangeInstallationType sets the
    // source back to the dish when the type is not ICT.
    const bool ifSimulator = step == kStepSatellite && m_signalSource == kSourceIfSimulator;
    const UINT message = CheckLoggerContentsOf(*this, step, ifSimulator, a, b, loggers);
    if (message == 0) return TRUE;
    if (message != kIctSilentFailure)
        AfxMessageBox(message, message == IDS_ERROR_EXTRACTING ? MB_ICONERROR : MB_ICONWARNING);
    return FALSE;
}

BOOL CLoggersManager::CheckObservationCharacters() {
    std::string typed;
    // Only visible observations are checked, so a hidden one cannot block the report. The text is
    // read as UTF-8, since a Windows-1252 string could no longer hold the characters looked for.
    for (int id : kObservationEdits)
        if (CWnd* edit = GetDlgItem(id); edit && edit->IsWindowVisible()) typed += AfxGetWindowTextUtf8(edit) + "\n";
    const CString outside = CharactersOutside1252(typed);
    if (outside.IsEmpty()) return TRUE;
    CString text;
    AfxFormatString1(text, IDS_OBSERVATION_CHARACTERS, outside);
    AfxMessageBox(text, MB_ICONWARNING);
    return FALSE;
}

void CLoggersManager::OnNext() {
    UpdateData(TRUE);
    // The files are Windows-1252: what they cannot hold is said before anything is written.
    if (!CheckObservationCharacters()) return;
    // The checks run from cheap to costly: names first, then the contents of the loggers, then the
    // tables. Each one that fails returns with the dialog still at the same step, so the user can
    // correct the choice and press Next again.
    if (!CheckDistinctLoggers()) return;
    const int a = std::max(0, Selection(IDC_TOTAL_ANTENNAS));
    const int b = std::max(0, Selection(IDC_TOTAL_BRANCHES));
    if (a == 0 && b == 0) {
        AfxMessageBox(IDS_NO_LOGGER, MB_ICONWARNING);
        return;
    }
    const int step = m_reportStep;
    const bool ifSimulator = step == kStepSatellite && m_signalSource == kSourceIfSimulator;
    // The order is a contract with CheckLoggerContentsOf, which finds the output by its index. Two
    // antennas and two branches give input 1, input 2, output, best 1, best 2, worst 1, worst 2,
    // and the output is at index 2.
    std::vector<int> combos;
    if (!ifSimulator)
        for (int r = 0; r < std::min(a, kHeadendInputs); ++r) combos.push_back(IDC_HEADEND_IN_FIRST + r);
    if (a > 0) combos.push_back(IDC_HEADEND_OUT);
    for (int r = 0; r < b; ++r) combos.push_back(BestCombo(r));
    // The worst loggers follow after all the best ones, not in pairs, although the ids of the
    // combos alternate by row.
    for (int r = 0; r < b; ++r) combos.push_back(WorstCombo(r));
    std::vector<BYTE> loggers;
    for (int id : combos) {
        BYTE index = 0;
        // A name that is not found ends the run without a message, before any table is built.
        if (!FindLoggerByName(ComboText(id), index)) return;
        loggers.push_back(index);
    }
    if (!CheckLoggerContents(step, a, b, loggers)) return;
    if (!BuildMeasureTables(step, a, b, loggers)) return;
    if (!GenerateXmlReport(step, b)) return;
    const int saved = SaveIctReports(step, b);
    // The message speaks of both files, so it is shown only for 1. A save without the PDF form
    // goes on to the next step without it.
    if (saved == 1) AfxMessageBox(IDS_GENERATED, MB_ICONWARNING);
    // After a cancelled or failed save the step is not over: the dialog stays where it is and Next
    // can be tried again.
    if (saved == 0 || saved == -1) return;
    if (step == kStepSatellite) OnExit();
    else SwitchToSatellite(false);
}

// EN_MAXTEXT arrives when typed or pasted text does not fit the limit set in DoDataExchange. The
// message names the observation by the label now shown, for example "3.4 A)".
void CLoggersManager::OnObservationCut(UINT id) {
    for (int k = 0; k < 3; ++k)
        if (kObservationEdits[k] == static_cast<int>(id))
            SayTextCut("The observation \"" + GetDlgItem(kObservationLabels[k])->GetWindowText() + "\"",
                       kIctObservationChars);
}

void CLoggersManager::OnViewLogger(UINT id) {
    const int button = static_cast<int>(id);
    // The chain relies on the button ids rising from the inputs over the output and the best
    // loggers to the worst ones. The fourth best button has offset 3 and leads to BestCombo(3),
    // offset 6 among the logger combos.
    int combo = 0;
    if (button < IDC_VIEW_HEADEND_OUT) combo = IDC_HEADEND_IN_FIRST + (button - IDC_VIEW_HEADEND_IN_FIRST);
    else if (button == IDC_VIEW_HEADEND_OUT) combo = IDC_HEADEND_OUT;
    else if (button < IDC_VIEW_WORST_FIRST) combo = BestCombo(button - IDC_VIEW_BEST_FIRST);
    else combo = WorstCombo(button - IDC_VIEW_WORST_FIRST);
    m_strViewedLogger = ComboText(combo);
    // Input and output buttons ask for the headend limits, the branch buttons for those of a
    // branch.
    m_nViewedHeadend = button <= IDC_VIEW_HEADEND_OUT ? 1 : 0;
    ShowLoggerViewer();
}

void CLoggersManager::ShowLoggerViewer() {
    BYTE index = 0;
    if (!FindLoggerByName(m_strViewedLogger, index) || !GetLogger(index)) return;
    if (GetLoggerRecordCount(index) == 0) {
        AfxMessageBox(IDS_NO_PROGRAM, MB_ICONWARNING);
        return;
    }
    const BYTE list[] = {index};
    // The headend input tables serve as the store for the viewed logger, with both steps filed so
    // that TV and satellite entries show together. What they held before must not be relied on
    // afterwards; OnNext goes through BuildMeasureTables before it reports.
    if (!FillHeadendInputTables(kStepTerrestrial, 1, list)) return;
    if (!FillHeadendInputTables(kStepSatellite, 1, list)) return;
    // The viewer refers to these tables without copying them. That holds because DoModal returns
    // before they can be filled again.
    CLoggerInfo viewer(nullptr, m_nViewedHeadend, HeadendInput());
    viewer.m_strTitle = m_strViewedLogger;
    viewer.DoModal();
}

// ---- Reports ----------------------------------------------------------------------------------

int CLoggersManager::GenerateXmlReport(int step, int branches) {
    // The IF simulator's form lists analogue channels only: without one the files would be empty.
    if (step == kStepSatellite && m_signalSource == kSourceIfSimulator && IctCount(BranchBest(0).satAnalog) == 0 &&
        IctCount(HeadendOutput().satAnalog) == 0) {
        AfxMessageBox(IDS_IF_NOTHING, MB_ICONWARNING);
        return 0;
    }
    // Stays 0 both when the loggers do not match and when the work file cannot be written, so the
    // two cases share one message. The user has been told by then, and OnNext simply returns.
    int written = 0;
    if (IctLoggersMatch(*this, step, branches)) {
        const CString text = step == kStepSatellite ? BuildSatelliteXml(*this, branches, m_observations)
                                                    : BuildTerrestrialXml(*this, branches, m_observations);
        // The text goes to a work file first, because the user has not yet named the target;
        // SaveIctReports reads it back with TakeIctXml.
        written = WriteIctWorkFile(IctWorkFilePath(step), text) ? 1 : 0;
    }
    if (!written) AfxMessageBox(IDS_XML_FAILED, MB_ICONERROR);
    return written;
}

// The default writer ends here; it adds the dialog's observations to the data for the form.
int CLoggersManager::GeneratePdfReport(int step, int branches, std::vector<BYTE>& pdf) {
    return GenerateIctPdfReport(*this, step, branches, m_observations, pdf);
}

// Returns 1 for both files, kSavedWithoutPdf for the XML alone, 0 for a failure and -1 when the
// user cancels. OnNext moves on only for the first two.
int CLoggersManager::SaveIctReports(int step, int branches) {
    CFileDialog box(FALSE, nullptr, "", OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT, kXmlFilter, this);
    if (box.DoModal() != IDOK) {
        // Cancelling drops the work files; the next press of Next writes the XML again.
        RemoveIctWorkFiles();
        return -1;
    }
    m_strReportPath = box.GetPathName();
    // The extension is added only when the name has none: "roof" becomes "roof.xml", while
    // "roof.txt" stays as typed.
    if (box.GetFileExt().IsEmpty()) m_strReportPath += ".xml";
    // Each step has its own flag, and OnInitDialog clears both. While the flag of this step is 0,
    // the work files are removed and nothing is saved.
    if ((step == kStepSatellite ? m_satelliteDone : m_terrestrialDone) == 0) {
        RemoveIctWorkFiles();
        return 0;
    }
    CString xml;
    CFileException error;
    if (!TakeIctXml(step, xml, &error)) {
        AfxMessageBox(error.GetErrorMessage(), MB_ICONEXCLAMATION);
        return 0;
    }
    std::vector<ReportFile> files(1);
    files[0].path = m_strReportPath;
    // The bytes are taken by length, so the file gets no terminating zero.
    files[0].bytes.assign(xml.GetString(), xml.GetString() + xml.GetLength());
    if (PdfWriter()) {
        files.emplace_back();
        files[1].path = IctPdfPath(m_strReportPath);
        // The form is built in memory before anything is saved, so a writer that fails leaves the
        // user's files as they were.
        if (!PdfWriter()(*this, step, branches, files[1].bytes)) return 0;
    }
    // Both files, or neither: never a new report beside the old form.
    CString message;
    if (!SaveReportFiles(files, message)) {
        AfxMessageBox(message, MB_ICONEXCLAMATION);
        return 0;
    }
    return files.size() == 2 ? 1 : kSavedWithoutPdf;
}
