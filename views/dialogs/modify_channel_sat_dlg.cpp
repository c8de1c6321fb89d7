/*
 * Edits one satellite channel in a dialog: a shared base handles plan, program, LNB polarisation,
 * oscillator and frequency, and an analogue and a digital form add their own controls. The caller
 * fills the public members, runs the dialog and reads them back after OK. UpdateData moves values
 * between members and controls, so the focus handlers save the old member first, read the
 * controls, correct the member and write it back. The base fills its lists without refreshing
 * them, so both derived forms end OnInitDialog with an UpdateData(FALSE) that sets the selections.
 */
#include "views/dialogs/modify_channel_sat_dlg.h"

#include <cfloat>

#include "views/dialogs/dialog_controls.h"
#include "views/dialogs/dialog_values.h"

namespace {
constexpr int kIdcOk = 3;
constexpr int kIdcStandard = 1001;
constexpr int kIdcLocalOsc = 1015;
constexpr int kIdcFrequency = 1016;
constexpr int kIdcSymbolRate = 1017;
constexpr int kIdcLnbPolarisation = 1019;
constexpr int kIdcSound1 = 1045;
constexpr int kIdcSound1Label = 1047;
constexpr int kIdcSound2Label = 1049;
constexpr int kIdcSound2 = 1053;
constexpr int kIdcVideoLabel = 1079;
constexpr int kIdcVideo = 1080;
constexpr int kIdcProgram = 1092;
constexpr int kIdcPlan = 1093;

constexpr UINT kIdsFrequencyRange = 21802;
constexpr UINT kIdsLocalOscRange = 21843;
constexpr UINT kIdsSymbolRateRange = 21844;

constexpr int kPlans = 99;
constexpr int kPrograms = 160;
// The LNB polarisation texts: 21632 to 21653 without 21648.
constexpr UINT kIdsLnbFirst = 21632;
// The gap moves the later texts down by one: 21647 is list index 15, 21649 is index 16 and 21653
// is index 20, which makes 21 entries.
constexpr UINT kIdsLnbSkipped = 21648;
constexpr UINT kIdsLnbLast = 21653;
constexpr UINT kIdsSound1First = 21536;
constexpr UINT kIdsSound2First = 21552;
// The runs are 21536 to 21550 and 21552 to 21566. The next id after each, 21551 and 21567, is a
// video polarity text, so a longer run would put it into a sound list.
constexpr int kSoundPairs = 15;
constexpr UINT kIdsVideo[] = {21551, 21567};       // "Normal", "Reverse"
constexpr UINT kIdsStandards[] = {21489, 21490};  // "DVB", "DSS"

// The window of the LNB's output above its oscillator, MHz, both ends inclusive.
constexpr double kWindowLowMHz = 930;
constexpr double kWindowHighMHz = 2250;
constexpr UINT kMaxLocalOscMHz = 20000;
constexpr int kShownDecimals = 1;  // the frequency's display precision, 0.1 MHz
constexpr int kSymbolRateDecimals = 3;  // whole kS/s
constexpr double kMinSymbolRateMSs = 2.0;
constexpr double kMaxSymbolRateMSs = 45.0;

void ShowPair(CWnd* dialog, int list, int label, bool show) {
    ShowControl(dialog, list, show);
    ShowControl(dialog, label, show);
}

// With %g a whole limit prints without a decimal point, 10680.0 as "10680", while a fraction would
// still show.
CString Limit(double mhz) {
    CString text;
    text.Format("%.*g", DBL_DIG, mhz);
    return text;
}
}  // namespace

// ---- CModifyChannelSatDlg -------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CModifyChannelSatDlg, CDialog)

BEGIN_MESSAGE_MAP(CModifyChannelSatDlg, CDialog)
    ON_BN_CLICKED(kIdcOk, &CModifyChannelSatDlg::OnOkButton)
    ON_EN_KILLFOCUS(kIdcLocalOsc, &CModifyChannelSatDlg::OnLocalOscKillFocus)
    ON_EN_KILLFOCUS(kIdcFrequency, &CModifyChannelSatDlg::OnFrequencyKillFocus)
END_MESSAGE_MAP()

CModifyChannelSatDlg::CModifyChannelSatDlg(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {}

void CModifyChannelSatDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_CBIndexKeep(dx, kIdcPlan, planIndex);
    DDX_CBIndexKeep(dx, kIdcProgram, programIndex);
    DDX_CBIndexKeep(dx, kIdcLnbPolarisation, lnbPolarisation);
    DDX_Text(dx, kIdcLocalOsc, localOscMHz);
    DDX_TextKeep(dx, kIdcFrequency, frequencyMHz);
}

BOOL CModifyChannelSatDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    AddNumbers(ComboOf(this, kIdcPlan), kPlans);
    AddNumbers(ComboOf(this, kIdcProgram), kPrograms);
    for (UINT id = kIdsLnbFirst; id <= kIdsLnbLast; ++id)
        if (id != kIdsLnbSkipped) ComboOf(this, kIdcLnbPolarisation)->AddString(CString::FromId(id));
    SetWindowText(caption);
    return TRUE;
}

void CModifyChannelSatDlg::OnOK() { OnOkButton(); }

// Closes the dialog only if the controls can be read and the frequency lies in the window, ends
// included. An oscillator of 9750 gives 10680 to 12000, so 12000.1 brings the message and the
// dialog stays open. This window does not depend on satMinMHz and satMaxMHz, which are applied
// when the frequency field loses the focus.
void CModifyChannelSatDlg::OnOkButton() {
    if (!UpdateData(TRUE)) return;
    const double low = localOscMHz + kWindowLowMHz;
    const double high = localOscMHz + kWindowHighMHz;
    if (frequencyMHz < low || frequencyMHz > high) {
        CString text;
        AfxFormatString2(text, AFX_IDP_PARSE_INT_RANGE, Limit(low), Limit(high));
        AfxMessageBox(text, MB_ICONEXCLAMATION | MB_OK, AFX_IDP_PARSE_INT_RANGE);
        // Puts the focus back on the field to be corrected, with its text selected for retyping.
        GotoDlgCtrl(GetDlgItem(kIdcFrequency));
        return;
    }
    // Names the base class on purpose: this class's own OnOK leads back here and would recurse.
    CDialog::OnOK();
}

void CModifyChannelSatDlg::OnLocalOscKillFocus() {
    // Must be taken before UpdateData overwrites the member, because the intermediate frequency is
    // worked out from it. With 11000 at 9750 it is 1250, so a new oscillator of 10600 moves the
    // frequency to 11850.
    const UINT oldLocalOsc = localOscMHz;
    UpdateData(TRUE);
    if (localOscMHz > kMaxLocalOscMHz) {
        AfxMessageBox(kIdsLocalOscRange, MB_OK);
        // A refused oscillator goes back to its last value and the frequency is not shifted.
        localOscMHz = oldLocalOsc;
    } else if (localOscMHz != oldLocalOsc) {
        // The intermediate frequency stays; the new total is cut to the display precision.
        frequencyMHz = CutDecimals(frequencyMHz - oldLocalOsc + localOscMHz, kShownDecimals);
    }
    UpdateData(FALSE);
}

// Checks the intermediate frequency against the range the caller set. With 950 to 2150 and an
// oscillator of 9750, values from 10700 to 11900 pass; another value brings the message and the
// previous frequency returns.
void CModifyChannelSatDlg::OnFrequencyKillFocus() {
    const double oldFrequency = frequencyMHz;
    UpdateData(TRUE);
    // An oscillator over its limit gives no usable intermediate frequency, so there is no range
    // message and nothing is written back.
    if (localOscMHz > kMaxLocalOscMHz) return;
    const double ifMHz = frequencyMHz - localOscMHz;
    if (ifMHz >= satMinMHz && ifMHz <= satMaxMHz) {
        // Only a typed value is cut: one left as handed in goes back exactly.
        if (frequencyMHz != oldFrequency) frequencyMHz = CutDecimals(frequencyMHz, kShownDecimals);
    } else {
        AfxMessageBox(RangeText(kIdsFrequencyRange, "%6.0f %s  %6.0f", localOscMHz + satMinMHz, localOscMHz + satMaxMHz),
                      MB_ICONERROR);
        frequencyMHz = oldFrequency;
    }
    UpdateData(FALSE);
}

// ---- CModifyChannelSatAnalogDlg -------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CModifyChannelSatAnalogDlg, CModifyChannelSatDlg)

BEGIN_MESSAGE_MAP(CModifyChannelSatAnalogDlg, CModifyChannelSatDlg)
    ON_CBN_SELCHANGE(kIdcSound1, &CModifyChannelSatAnalogDlg::OnSound1Change)
    ON_CBN_SELCHANGE(kIdcSound2, &CModifyChannelSatAnalogDlg::OnSound2Change)
END_MESSAGE_MAP()

CModifyChannelSatAnalogDlg::CModifyChannelSatAnalogDlg(CWnd* parent) : CModifyChannelSatDlg(IDD, parent) {}

void CModifyChannelSatAnalogDlg::DoDataExchange(CDataExchange* dx) {
    CModifyChannelSatDlg::DoDataExchange(dx);
    DDX_CBIndexKeep(dx, kIdcSound1, sound1Index);
    DDX_CBIndexKeep(dx, kIdcSound2, sound2Index);
    DDX_CBIndexKeep(dx, kIdcVideo, videoPolarity);
}

// The index 255 marks an absent setting for video polarity as well as for the two sounds. Such a
// list is hidden with its label and stays empty.
BOOL CModifyChannelSatAnalogDlg::OnInitDialog() {
    CModifyChannelSatDlg::OnInitDialog();
    const bool sound1 = sound1Index != kNoSound;
    const bool sound2 = sound2Index != kNoSound;
    const bool video = videoPolarity != kNoSound;
    ShowPair(this, kIdcSound1, kIdcSound1Label, sound1);
    ShowPair(this, kIdcSound2, kIdcSound2Label, sound2);
    ShowPair(this, kIdcVideo, kIdcVideoLabel, video);
    if (sound1) AddStringRun(ComboOf(this, kIdcSound1), kIdsSound1First, kSoundPairs);
    if (sound2) AddStringRun(ComboOf(this, kIdcSound2), kIdsSound2First, kSoundPairs);
    if (video) AddStringIds(ComboOf(this, kIdcVideo), kIdsVideo);
    UpdateData(FALSE);
    return TRUE;
}

void CModifyChannelSatAnalogDlg::OnSound1Change() {
    // Reads the whole form first, because UpdateData(FALSE) rewrites all of it: without this the
    // old index and the old text of other fields would come back.
    UpdateData(TRUE);
    sound2Index = sound1Index;
    UpdateData(FALSE);
}

void CModifyChannelSatAnalogDlg::OnSound2Change() {
    UpdateData(TRUE);
    sound1Index = sound2Index;
    UpdateData(FALSE);
}

// ---- CModifyChannelSatDigitalDlg ------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CModifyChannelSatDigitalDlg, CModifyChannelSatDlg)

BEGIN_MESSAGE_MAP(CModifyChannelSatDigitalDlg, CModifyChannelSatDlg)
    ON_EN_KILLFOCUS(kIdcSymbolRate, &CModifyChannelSatDigitalDlg::OnSymbolRateKillFocus)
END_MESSAGE_MAP()

CModifyChannelSatDigitalDlg::CModifyChannelSatDigitalDlg(CWnd* parent) : CModifyChannelSatDlg(IDD, parent) {}

void CModifyChannelSatDigitalDlg::DoDataExchange(CDataExchange* dx) {
    CModifyChannelSatDlg::DoDataExchange(dx);
    DDX_TextKeep(dx, kIdcSymbolRate, symbolRateMSs);
    DDX_CBIndexKeep(dx, kIdcStandard, standard);
}

BOOL CModifyChannelSatDigitalDlg::OnInitDialog() {
    CModifyChannelSatDlg::OnInitDialog();
    AddStringIds(ComboOf(this, kIdcStandard), kIdsStandards);
    UpdateData(FALSE);
    return TRUE;
}

// The range is checked on the whole kS/s before they are held in 16 bits: 110 MS/s is refused,
// not kept as the 44.464 its low bits would give.
void CModifyChannelSatDigitalDlg::OnSymbolRateKillFocus() {
    const double old = symbolRateMSs;
    UpdateData(TRUE);
    const double cut = CutDecimals(symbolRateMSs, kSymbolRateDecimals);
    // The cut value is tested, so 45.0004 counts as 45.000 and passes.
    if (cut < kMinSymbolRateMSs || cut > kMaxSymbolRateMSs) {
        AfxMessageBox(kIdsSymbolRateRange, MB_OK);
        // A refused rate becomes the minimum, not the previous value: 110 typed over 27.5 leaves
        // 2.0.
        symbolRateMSs = kMinSymbolRateMSs;
    } else if (symbolRateMSs != old) {
        // An untouched rate skips this and keeps any digits beyond the third decimal.
        symbolRateMSs = cut;
    }
    UpdateData(FALSE);
}
