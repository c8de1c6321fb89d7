/*
 * Edits one programme of a channel plan and keeps its frequency, channel and name in step. Leaving
 * the frequency field or changing the country searches the plan for the channel through
 * LookUpChannel; choosing a channel or a type goes the other way and computes the frequency. Types
 * with a symbol rate add a centre offset, which depends on foundChannel, so that member must be
 * current before GetCentreOffset is called. The handlers read the form into the members, adjust
 * them and write them back. One parameter field serves two kinds of value, and the last value of
 * each kind is remembered.
 */
#include "views/dialogs/modify_plan_program_dlg.h"

#include "channels/broadcast/channel_plan_kelvo.h"
#include "channels/broadcast/channel_ter_memory.h"
#include "channels/broadcast/std_plan.h"
#include "views/dialogs/channel_search.h"
#include "views/dialogs/dialog_controls.h"
#include "views/dialogs/dialog_values.h"

namespace {

constexpr int kIdcName = 1148;
constexpr int kIdcFrequency = 1149;
constexpr int kIdcType = 1092;
constexpr int kIdcParameter = 1151;
constexpr int kIdcParameterLabel = 1035;
constexpr int kIdcCountry = 1094;
constexpr int kIdcChannel = 1093;
constexpr int kNameChars = 3;

constexpr UINT kIdsFrequencyRange = 21802;
constexpr UINT kIdsAnalogTv = 21865;  // the first row's text
constexpr const char* kSymbolRateLabel = "Sym.R.[MS/s]";
constexpr const char* kOffsetLabel = "Off.Lev.[dB]";

// Leaving the parameter field: the value cut to its decimals, refused outside its range.
struct ParameterCheck {
    int decimals;
    double lowest, highest;
    UINT message;
};
// Both limits are allowed and are compared after cutting: 8.0004 becomes 8.000 and passes.
constexpr ParameterCheck kSymbolRateCheck = {.decimals = 3, .lowest = 1.0, .highest = 8.0, .message = 21882};
constexpr ParameterCheck kOffsetCheck = {.decimals = 1, .lowest = -10.0, .highest = 10.0, .message = 21883};

// What the parameter field holds for a list position (its low seven bits decide).
enum class Parameter { kNone, kSymbolRate, kOffsetLevel };
// Positions 4 to 19 take a symbol rate, 3 and those from 20 up an offset level, 0 to 2 nothing.
// The mask ignores bit 7, so 131 counts as 3.
Parameter ParameterOf(int position) {
    const int p = position & 0x7F;
    if (p >= 4 && p <= 19) return Parameter::kSymbolRate;
    return p >= 3 ? Parameter::kOffsetLevel : Parameter::kNone;
}

// A stored code into its list position; codes outside the bands stay as they are.
struct CodeBand {
    int first, last, step;
};
// The resulting ranges overlap: 10 to 29 becomes 3 to 22, 30 to 49 becomes 8 to 27, 50 to 69
// becomes 7 to 26. Codes 15 and 30 both give 8, so a position alone does not lead back to its
// code.
constexpr CodeBand kCodeBands[] = {
    {.first = 10, .last = 29, .step = 7},
    {.first = 30, .last = 49, .step = 22},
    {.first = 50, .last = 69, .step = 43},
};
int PositionOfCode(int code) {
    for (const CodeBand& band : kCodeBands)
        if (code >= band.first && code <= band.last) return code - band.step;
    return code;
}

}  // namespace

IMPLEMENT_DYNAMIC(CModifyPlanProgramDlg, CDialog)

BEGIN_MESSAGE_MAP(CModifyPlanProgramDlg, CDialog)
    ON_EN_KILLFOCUS(kIdcName, &CModifyPlanProgramDlg::OnNameKillFocus)
    ON_EN_KILLFOCUS(kIdcFrequency, &CModifyPlanProgramDlg::OnFrequencyKillFocus)
    ON_EN_KILLFOCUS(kIdcParameter, &CModifyPlanProgramDlg::OnParameterKillFocus)
    ON_CBN_SELCHANGE(kIdcType, &CModifyPlanProgramDlg::OnTypeChange)
    ON_CBN_SELCHANGE(kIdcChannel, &CModifyPlanProgramDlg::OnChannelChange)
    ON_CBN_SELCHANGE(kIdcCountry, &CModifyPlanProgramDlg::OnCountryChange)
END_MESSAGE_MAP()

CModifyPlanProgramDlg::CModifyPlanProgramDlg(CWnd* parent) : CDialog(IDD, parent) {}

void CModifyPlanProgramDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, kIdcName, name);
    // Must directly follow the exchange of the name, because the check applies to the control
    // exchanged last.
    DDV_MaxChars(dx, name, kNameChars);
    DDX_TextKeep(dx, kIdcFrequency, frequencyMHz);
    DDX_CBIndexKeep(dx, kIdcType, type);
    DDX_TextKeep(dx, kIdcParameter, parameter);
    DDX_CBIndexKeep(dx, kIdcCountry, country);
    DDX_CBIndexKeep(dx, kIdcChannel, channel);
}

CStdPlanRecord* CModifyPlanProgramDlg::SelectedPlan() const {
    return CountryPlan(countryPlans, countryCount, country);
}

// Gives an empty text without a plan or for an index outside it, so callers may pass a channel
// that was not found.
CString CModifyPlanProgramDlg::ChannelName(int index) const {
    CString text;
    if (CStdPlanRecord* plan = SelectedPlan(); plan && index >= 0 && index < plan->GetCount())
        plan->GetEntryNameAt(static_cast<WORD>(index), text);
    return text;
}

void CModifyPlanProgramDlg::FillChannels() {
    CComboBox* list = ComboOf(this, kIdcChannel);
    if (!list) return;
    list->ResetContent();
    CStdPlanRecord* plan = SelectedPlan();
    // Adds a row for each plan entry, even one with an empty name, so the list position stays
    // equal to the plan index.
    for (int i = 0; plan && i < plan->GetCount(); ++i) list->AddString(ChannelName(i));
}

// Reads foundChannel, not channel; a caller that changes the channel has to set foundChannel
// first. Zero for types without a symbol rate and when there is no plan.
float CModifyPlanProgramDlg::GetCentreOffset() const {
    CStdPlanRecord* plan = SelectedPlan();
    if (!plan || ParameterOf(type) != Parameter::kSymbolRate) return 0.0f;
    return CentreOffsetMHz(*plan, foundChannel);
}

// Searches twice, because the offset depends on the channel and the channel on the frequency
// without the offset. The first search gives a channel to take the offset from, the second looks
// up the frequency with it removed. With an offset of 0 the second search repeats the first.
void CModifyPlanProgramDlg::LookUpChannel() {
    CStdPlanRecord* plan = SelectedPlan();
    FindChannel(plan, WholeKilohertz(frequencyMHz), foundChannel);
    const float offset = GetCentreOffset();
    FindChannel(plan, WholeKilohertz(frequencyMHz - offset), foundChannel);
    channel = foundChannel;
}

// Goes by the member type, so it must run after a new type has been read.
void CModifyPlanProgramDlg::ShowParameter() {
    const Parameter kind = ParameterOf(type);
    ShowControl(this, kIdcParameter, kind != Parameter::kNone);
    ShowControl(this, kIdcParameterLabel, kind != Parameter::kNone);
    if (kind != Parameter::kNone)
        SetDlgItemText(kIdcParameterLabel, kind == Parameter::kSymbolRate ? kSymbolRateLabel : kOffsetLabel);
}

BOOL CModifyPlanProgramDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    if (CComboBox* list = ComboOf(this, kIdcType))
        for (const KelvoProgrammeType& row : KelvoProgrammeTypes)
            list->AddString(CString::FromId(row.textId ? row.textId : kIdsAnalogTv));
    // From here on type is a list position. This must come before LookUpChannel and ParameterOf,
    // which expect a position and not a stored code.
    type = PositionOfCode(type);
    // A country the plans do not hold (-1 included) opens on the first.
    if (country < 0 || country >= countryCount) country = 0;
    if (CComboBox* list = ComboOf(this, kIdcCountry))
        for (size_t i = 0; i < countryCount && i < countryPlans.size(); ++i)
            list->AddString(countryPlans[i] ? countryPlans[i]->GetName() : CString());
    // Needs the country settled above, as it fills the list from that country's plan.
    FillChannels();
    // The channel handed in is replaced by the one that the frequency leads to.
    LookUpChannel();
    CStdPlanRecord* plan = SelectedPlan();
    if (!plan || channel < 0 || channel >= plan->GetCount()) channel = 0;
    // The kind not in use starts at a value its check accepts, 1 for the symbol rate and 0 for the
    // offset level, ready for a change of type.
    switch (ParameterOf(type)) {
        case Parameter::kSymbolRate:
            savedSymbolRate = parameter;
            savedOffsetLevel = 0;
            break;
        case Parameter::kOffsetLevel:
            savedSymbolRate = 1;
            savedOffsetLevel = parameter;
            break;
        case Parameter::kNone:
            savedSymbolRate = 1;
            savedOffsetLevel = 0;
            break;
    }
    ShowParameter();
    UpdateData(FALSE);
    return TRUE;
}

void CModifyPlanProgramDlg::ShowRangeError() const {
    AfxMessageBox(RangeText(kIdsFrequencyRange, "%6.3f %s  %6.3f", terrMinMHz, terrMaxMHz), MB_ICONERROR);
}

// OK and Enter: out of range the previous frequency goes back into the member, the typed text
// stays and the dialog stays open.
void CModifyPlanProgramDlg::OnOK() {
    // UpdateData overwrites the member, so the old value has to be kept beforehand.
    const double previous = frequencyMHz;
    if (!UpdateData(TRUE)) return;
    if (frequencyMHz >= terrMinMHz && frequencyMHz <= terrMaxMHz) return CDialog::OnOK();
    frequencyMHz = previous;
    ShowRangeError();
}

void CModifyPlanProgramDlg::OnNameKillFocus() {
    if (UpdateData(TRUE)) UpdateData(FALSE);
}

void CModifyPlanProgramDlg::OnFrequencyKillFocus() {
    const double previous = frequencyMHz;
    if (!UpdateData(TRUE)) return;
    // Unlike OnOK, this path reaches the write at the end, so the previous frequency also returns
    // to the field.
    if (frequencyMHz < terrMinMHz || frequencyMHz > terrMaxMHz) {
        ShowRangeError();
        frequencyMHz = previous;
    } else if (SelectedPlan()) {
        LookUpChannel();
        // The channel's own name replaces the typed one.
        name = ChannelName(channel);
    }
    UpdateData(FALSE);
}

void CModifyPlanProgramDlg::OnParameterKillFocus() {
    const double previous = parameter;
    if (!UpdateData(TRUE)) return;
    const Parameter kind = ParameterOf(type);
    if (kind != Parameter::kNone) {
        const ParameterCheck& check = kind == Parameter::kSymbolRate ? kSymbolRateCheck : kOffsetCheck;
        const double cut = CutDecimals(parameter, check.decimals);
        if (cut < check.lowest || cut > check.highest) {
            AfxMessageBox(check.message, MB_OK);
            parameter = previous;
        } else if (parameter != previous) {
            // Only a changed value is cut: a typed 6.8756 becomes 6.875, while a stored value left
            // alone keeps its further decimals.
            parameter = cut;
        }
    }
    UpdateData(FALSE);
}

// The parameter of the type left is kept for a return to its kind.
void CModifyPlanProgramDlg::OnTypeChange() {
    // Must be read before UpdateData, while type and parameter still belong together. Afterwards
    // type is the new one and the old value would be filed under the wrong kind.
    const Parameter before = ParameterOf(type);
    if (before == Parameter::kSymbolRate) savedSymbolRate = parameter;
    if (before == Parameter::kOffsetLevel) savedOffsetLevel = parameter;
    if (!UpdateData(TRUE)) return;
    typePicked = true;
    const Parameter kind = ParameterOf(type);
    // The exchange has just read the old kind's number from the field, so the remembered value of
    // the new kind replaces it.
    if (kind == Parameter::kSymbolRate) parameter = savedSymbolRate;
    if (kind == Parameter::kOffsetLevel) parameter = savedOffsetLevel;
    ShowParameter();
    // Without a plan there is no channel to take the frequency from.
    if (CStdPlanRecord* plan = SelectedPlan(); plan && channel >= 0 && channel < plan->GetCount())
        frequencyMHz = RoundToRaster(ChannelMHz(plan, channel) + GetCentreOffset());
    UpdateData(FALSE);
}

void CModifyPlanProgramDlg::OnChannelChange() {
    if (!UpdateData(TRUE)) return;
    // GetCentreOffset below reads foundChannel, so without this it would use the offset of the
    // previous channel.
    foundChannel = channel;
    CStdPlanRecord* plan = SelectedPlan();
    if (!plan || channel < 0 || channel >= plan->GetCount()) return;
    // The reverse of LookUpChannel: the offset is added to the channel's frequency, and the sum is
    // rounded.
    frequencyMHz = RoundToRaster(ChannelMHz(plan, channel) + GetCentreOffset());
    name = ChannelName(channel);
    UpdateData(FALSE);
}

void CModifyPlanProgramDlg::OnCountryChange() {
    if (!UpdateData(TRUE)) return;
    // The list must hold the new country's channels before a position in it is selected.
    FillChannels();
    if (SelectedPlan()) {
        // The frequency stays as it is; the channel and name are those it has in the new plan.
        LookUpChannel();
        name = ChannelName(channel);
    }
    // Refilling the list cleared its selection, and this write sets it again.
    UpdateData(FALSE);
}
