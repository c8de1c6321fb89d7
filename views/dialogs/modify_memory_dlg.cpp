/*
 * Lets a user edit one stored programme, keeping its frequency and the selected channel in step
 * whichever of the two is changed. The base dialog holds the shared part and calls virtual hooks
 * for the channel offset, the search, the plan defaults and a form's own lists, which the analog
 * and digital forms override as they need. The change handlers pull the controls into the members
 * with UpdateData(TRUE), work on the members, and finish with Refresh, which writes them back. A
 * member changed without a later Refresh does not reach the screen.
 */
#include "views/dialogs/modify_memory_dlg.h"

#include <cmath>

#include "channels/broadcast/channel_ter_memory.h"
#include "channels/broadcast/std_plan.h"
#include "plan/propriety_plans.h"
#include "views/dialogs/channel_search.h"
#include "views/dialogs/dialog_controls.h"
#include "views/dialogs/dialog_values.h"

namespace {

constexpr int kIdcChannel = 1046;
constexpr int kIdcCountry = 1063;
constexpr int kIdcArrowDown = 1066;
constexpr int kIdcArrowUp = 1067;

constexpr int kPlanNumbers = 99;
constexpr int kProgramNumbers = 160;

constexpr UINT kIdsFrequencyRange = 21802;

// IDD 162.
constexpr int kIdcAnalogPlan = 1054;
constexpr int kIdcAnalogProgram = 1044;
constexpr int kIdcAnalogFrequency = 1062;
constexpr int kIdcSoundMono = 1045;
constexpr int kIdcSoundStereo = 1053;
constexpr int kIdcMaxPrograms = 1058;
// A plan's sound value is used directly as a position in these two lists, so the order of the ids
// matters. The four mono entries cover positions 0 to 3.
constexpr UINT kSoundMonoTexts[] = {21216, 21217, 21218, 21219};
constexpr UINT kSoundStereoTexts[] = {21831, 21832, 21833, 21834, 21835};

// IDD 163.
constexpr int kIdcDigitalPlan = 1094;
constexpr int kIdcDigitalProgram = 1092;
constexpr int kIdcDigitalFrequency = 1070;
constexpr int kIdcModulation = 1072;
constexpr int kIdcParameterCaption = 1073;
constexpr int kIdcSymbolRate = 1017;
constexpr int kIdcReception = 1074;
// The position limits below rest on this order: 0 to 4 are QAM, 5 and 6 VSB, 7 and 8 OFDM. A new
// entry means moving those limits and the code step too.
constexpr const char* kModulations[] = {"16 QAM A", "32 QAM A", "64 QAM A", "128 QAM A", "256 QAM A",
                                        "8 VSB",    "16VSB",    "OFDM 2k",  "OFDM 8k"};
constexpr UINT kReceptionTexts[] = {21238, 21239};
constexpr int kLastQamPosition = 4;
constexpr int kFirstOfdmPosition = 7;
constexpr int kCodeStep = 7;  // positions 5-8 are codes 12-15
constexpr int kFirstListedHighCode = 12;
constexpr int kLastCode = 15;
constexpr int kFirstOfdmCode = 14;
constexpr double kVsbSymbolRate = 6.5;
constexpr double kQamDefaultSymbolRate = 4.5;
constexpr int64_t kQamLowestKs = 2000;
constexpr int64_t kQamHighestKs = 9000;
constexpr UINT kIdsVsbSymbolRate = 21841;
constexpr UINT kIdsQamSymbolRate = 21842;
constexpr const char* kSymbolRateCaption = "Symbol Rate [MS/s]";
constexpr const char* kOpeningSymbolRateCaption = "Sym.Rate [MS/s]";
constexpr const char* kReceptionCaption = "Reception";

void ShowArrows(CWnd* dialog, bool up, bool down) {
    ShowControl(dialog, kIdcArrowUp, up);
    ShowControl(dialog, kIdcArrowDown, down);
}

// One byte of a plan's property record.
int PlanValue(CStdPlanRecord* plan, BYTE type) {
    BYTE value = 0;
    if (CPropriety* propriety = plan ? plan->GetPropriety() : nullptr) propriety->GetValue(type, &value);
    return value;
}

}  // namespace

// ---- CModifyMemoryDlg ----------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CModifyMemoryDlg, CDialog)

BEGIN_MESSAGE_MAP(CModifyMemoryDlg, CDialog)
    ON_CBN_SELCHANGE(kIdcChannel, &CModifyMemoryDlg::OnChannelChange)
    ON_CBN_SELCHANGE(kIdcCountry, &CModifyMemoryDlg::OnCountryChange)
END_MESSAGE_MAP()

CModifyMemoryDlg::CModifyMemoryDlg(UINT templateId, const Ids& ids, CWnd* parent)
    : CDialog(templateId, parent), m_ids(ids) {}

// The Keep exchanges leave the member as it was when a list has no selection, so a position the
// list lacks is not overwritten with -1.
void CModifyMemoryDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_CBIndexKeep(dx, m_ids.plan, planIndex);
    DDX_CBIndexKeep(dx, m_ids.program, programIndex);
    DDX_CBIndexKeep(dx, kIdcChannel, channel);
    DDX_TextKeep(dx, m_ids.frequency, frequencyMHz);
    DDX_CBIndexKeep(dx, kIdcCountry, country);
}

CStdPlanRecord* CModifyMemoryDlg::SelectedPlan() const {
    return CountryPlan(countryPlans, countryCount, country);
}

// Names are added in plan order because channel serves both as list position and as plan index.
// Emptying the list drops its selection, so Refresh has to follow before a channel shows as
// selected.
void CModifyMemoryDlg::FillChannels() {
    CComboBox* list = ComboOf(this, kIdcChannel);
    if (!list) return;
    list->ResetContent();
    CStdPlanRecord* plan = SelectedPlan();
    const int count = plan ? plan->GetCount() : 0;
    for (int i = 0; i < count; ++i) {
        CString name;
        plan->GetEntryNameAt(static_cast<WORD>(i), name);
        list->AddString(name);
    }
}

BOOL CModifyMemoryDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // A country the plans do not hold (-1 included) opens on the first.
    if (country < 0 || country >= countryCount) country = 0;
    AddNumbers(ComboOf(this, m_ids.plan), kPlanNumbers);
    AddNumbers(ComboOf(this, m_ids.program), kProgramNumbers);
    if (CComboBox* list = ComboOf(this, kIdcCountry)) {
        for (size_t i = 0; i < countryCount && i < countryPlans.size(); ++i) {
            CPropriety* propriety = countryPlans[i] ? countryPlans[i]->GetPropriety() : nullptr;
            // A missing plan or property record still gets an entry, with an empty name, so the
            // countries after it keep their positions.
            list->AddString(propriety ? propriety->GetName() : CString());
        }
    }
    FillChannels();
    FillOwnLists();
    ShowOpeningArrow();
    // CDialog::OnInitDialog has already written the members out, but the lists were empty then.
    // The selections can be set only now, after FillOwnLists has also turned a digital modulation
    // code into a list position.
    Refresh();
    return TRUE;
}

void CModifyMemoryDlg::ShowOpeningArrow() {
    ShowArrows(this, false, false);
    CStdPlanRecord* plan = SelectedPlan();
    if (!plan || channel < 0 || channel >= plan->GetCount()) return;
    // Truncating to whole kHz keeps a difference below 1 kHz from showing an arrow. A channel at
    // 479.25 and a frequency of 480.25 give -1000, which shows the down arrow.
    const double d = std::trunc((ChannelMHz(plan, channel) + ChannelOffsetMHz() - frequencyMHz) * 1000.0);
    if (d > 0) ShowArrows(this, true, false);
    if (d < 0) ShowArrows(this, false, true);
}

void CModifyMemoryDlg::ShowOffsetArrow(int result) { ShowArrows(this, result > 0, result < 0); }

void CModifyMemoryDlg::Refresh() {
    UpdateData(FALSE);
    GetDlgItemText(m_ids.frequency, m_checkedText);
}

int CModifyMemoryDlg::Search() { return FindChannel(SelectedPlan(), WholeKilohertz(frequencyMHz), channel); }

// A value out of range is replaced by the lower limit and still searched for, so channel, arrow
// and text agree even when the check fails. The limits themselves are accepted. The result is also
// false when the controls cannot be read, and then no search runs.
bool CModifyMemoryDlg::CheckFrequency() {
    if (!UpdateData(TRUE)) return false;
    bool inRange = true;
    if (frequencyMHz < terrMinMHz || frequencyMHz > terrMaxMHz) {
        AfxMessageBox(RangeText(kIdsFrequencyRange, "%6.0f %s  %6.0f", terrMinMHz, terrMaxMHz), MB_ICONERROR);
        frequencyMHz = terrMinMHz;
        inRange = false;
    }
    ShowOffsetArrow(Search());
    Refresh();
    return inRange;
}

void CModifyMemoryDlg::OnFrequencyKillFocus() { CheckFrequency(); }

void CModifyMemoryDlg::OnOK() {
    CString text;
    GetDlgItemText(m_ids.frequency, text);
    // Text equal to what Refresh last showed skips the check. After 900 has been replaced by 45, a
    // further OK therefore closes with 45 and no second message.
    if (text != m_checkedText && !CheckFrequency()) return;
    CDialog::OnOK();
}

void CModifyMemoryDlg::OnChannelChange() {
    if (!UpdateData(TRUE)) return;
    CStdPlanRecord* plan = SelectedPlan();
    // The offset is asked for after UpdateData has read the new channel, because the digital form
    // derives it from that channel. A channel at 474 with an offset of 2.75 gives 476.75.
    if (plan && channel >= 0 && channel < plan->GetCount()) frequencyMHz = ChannelMHz(plan, channel) + ChannelOffsetMHz();
    TakePlanDefaults();
    ShowArrows(this, false, false);
    Refresh();
}

void CModifyMemoryDlg::OnCountryChange() {
    if (!UpdateData(TRUE)) return;
    // The new plan's names must be in the list before Refresh can select one. The frequency is
    // kept, and the search moves channel to the nearest entry of the new plan.
    FillChannels();
    ShowOffsetArrow(Search());
    TakePlanDefaults();
    Refresh();
}

// ---- CModifyAnalogDlg ----------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CModifyAnalogDlg, CModifyMemoryDlg)

BEGIN_MESSAGE_MAP(CModifyAnalogDlg, CModifyMemoryDlg)
    ON_EN_KILLFOCUS(kIdcAnalogFrequency, &CModifyAnalogDlg::OnFrequencyKillFocus)
END_MESSAGE_MAP()

CModifyAnalogDlg::CModifyAnalogDlg(CWnd* parent)
    : CModifyMemoryDlg(IDD, {kIdcAnalogPlan, kIdcAnalogProgram, kIdcAnalogFrequency}, parent) {}

void CModifyAnalogDlg::DoDataExchange(CDataExchange* dx) {
    CModifyMemoryDlg::DoDataExchange(dx);
    DDX_CBIndexKeep(dx, kIdcSoundMono, soundMonoIndex);
    DDX_CBIndexKeep(dx, kIdcSoundStereo, soundStereoIndex);
    DDX_Text(dx, kIdcMaxPrograms, maxPrograms);
}

void CModifyAnalogDlg::FillOwnLists() {
    AddStringIds(ComboOf(this, kIdcSoundMono), kSoundMonoTexts);
    AddStringIds(ComboOf(this, kIdcSoundStereo), kSoundStereoTexts);
}

// A mono position the list lacks (the fifth carrier) leaves the list without a selection and
// stays the member's value.
void CModifyAnalogDlg::TakePlanDefaults() {
    CStdPlanRecord* plan = SelectedPlan();
    if (!plan) return;
    soundMonoIndex = PlanValue(plan, PVT_SOUND1);
    soundStereoIndex = PlanValue(plan, PVT_SOUND2);
}

// ---- CModifyDigitalDlg ---------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CModifyDigitalDlg, CModifyMemoryDlg)

BEGIN_MESSAGE_MAP(CModifyDigitalDlg, CModifyMemoryDlg)
    ON_EN_KILLFOCUS(kIdcDigitalFrequency, &CModifyDigitalDlg::OnFrequencyKillFocus)
    ON_CBN_SELCHANGE(kIdcModulation, &CModifyDigitalDlg::OnModulationChange)
    ON_EN_KILLFOCUS(kIdcSymbolRate, &CModifyDigitalDlg::OnSymbolRateKillFocus)
END_MESSAGE_MAP()

CModifyDigitalDlg::CModifyDigitalDlg(CWnd* parent)
    : CModifyMemoryDlg(IDD, {kIdcDigitalPlan, kIdcDigitalProgram, kIdcDigitalFrequency}, parent) {}

void CModifyDigitalDlg::DoDataExchange(CDataExchange* dx) {
    CModifyMemoryDlg::DoDataExchange(dx);
    DDX_CBIndexKeep(dx, kIdcModulation, modulation);
    DDX_Text(dx, kIdcParameterCaption, parameterCaption);
    DDX_TextKeep(dx, kIdcSymbolRate, symbolRateMSs);
    DDX_CBIndexKeep(dx, kIdcReception, reception);
}

float CModifyDigitalDlg::GetCentreOffset() const {
    CStdPlanRecord* plan = SelectedPlan();
    return plan ? CentreOffsetMHz(*plan, channel) : 0.0f;
}

// Takes the digital offset off the frequency so that it can be compared with the plan's raster.
// The offset belongs to the channel selected before the search. With 2.75, 483 MHz is looked up as
// 480250 kHz, nearer to 482 than to 474. Without a plan it returns 0, so channel stays and no
// arrow shows.
int CModifyDigitalDlg::Search() {
    CStdPlanRecord* plan = SelectedPlan();
    if (!plan) return 0;
    return FindChannel(plan, WholeKilohertz(frequencyMHz) - SearchOffsetKilohertz(*plan, channel), channel);
}

void CModifyDigitalDlg::ShowParameter(bool receptionList) {
    ShowControl(this, kIdcSymbolRate, !receptionList);
    ShowControl(this, kIdcReception, receptionList);
}

// The stored code becomes its list position; the parameter field follows the code.
void CModifyDigitalDlg::FillOwnLists() {
    AddTexts(ComboOf(this, kIdcModulation), kModulations);
    AddStringIds(ComboOf(this, kIdcReception), kReceptionTexts);
    // Kept apart because modulation is overwritten below while the choice of parameter field still
    // needs the code. The translation may run once per stored code: 12 becomes 5, and a second run
    // would find 5 unlisted and fall back to 0.
    const int code = modulation;
    if (code >= 0 && code <= kLastQamPosition) {
        modulation = code;
    } else if (code >= kFirstListedHighCode && code <= kLastCode) {
        modulation = code - kCodeStep;
    } else {
        // A code without an entry opens on the first; the parameter field stays as the form has it.
        modulation = 0;
        parameterCaption.Empty();
        return;
    }
    if (code >= kFirstOfdmCode) {
        ShowParameter(true);
        parameterCaption = kReceptionCaption;
        if (reception > 1) reception = 0;
    } else {
        ShowParameter(false);
        parameterCaption = kOpeningSymbolRateCaption;
    }
}

void CModifyDigitalDlg::OnModulationChange() {
    if (!UpdateData(TRUE)) return;
    // FillOwnLists leaves this flag alone, so position 0 reached from an unlisted code can be told
    // from a 0 the user chose.
    modulationPicked = true;
    if (modulation >= kFirstOfdmPosition) {
        ShowParameter(true);
        parameterCaption = kReceptionCaption;
        reception = 0;
    } else {
        ShowParameter(false);
        parameterCaption = kSymbolRateCaption;
        // VSB has one fixed rate. A change to QAM keeps the rate in the field, and 6.5 left over
        // from VSB lies within the QAM limits.
        if (modulation > kLastQamPosition) symbolRateMSs = kVsbSymbolRate;
    }
    Refresh();
}

// The rate is checked in whole kS/s before it is held in 16 bits, so a large value is refused
// rather than wrapped into the range.
void CModifyDigitalDlg::OnSymbolRateKillFocus() {
    const double before = symbolRateMSs;
    if (!UpdateData(TRUE)) return;
    // Decimals past the third are cut, so 6.8759 becomes 6.875 and then 6875. Rounding afterwards
    // covers a product that lands just below the whole number.
    const auto kiloSymbols = static_cast<int64_t>(std::llround(CutDecimals(symbolRateMSs, 3) * 1000.0));
    if (modulation > kLastQamPosition && modulation < kFirstOfdmPosition) {
        if (kiloSymbols != static_cast<int64_t>(kVsbSymbolRate * 1000)) {
            AfxMessageBox(kIdsVsbSymbolRate, MB_OK);
            symbolRateMSs = kVsbSymbolRate;
            return Refresh();
        }
    } else if (modulation >= 0 && modulation <= kLastQamPosition) {
        // In 16 bits 70000 would wrap to 4464 and pass as a QAM rate, which is why the 64-bit
        // value is compared.
        if (kiloSymbols < kQamLowestKs || kiloSymbols > kQamHighestKs) {
            AfxMessageBox(kIdsQamSymbolRate, MB_OK);
            symbolRateMSs = kQamDefaultSymbolRate;
            return Refresh();
        }
    }
    // An untouched rate stays as handed in; the checks above still ran on it.
    if (symbolRateMSs != before) symbolRateMSs = static_cast<uint16_t>(kiloSymbols) / 1000.0;
    Refresh();
}
