/*
 * Edits one satellite programme in whole MHz and keeps its fields consistent while the user moves
 * between them. Whether the oscillator is a C-band one decides the sign of the frequency
 * arithmetic, the accepted window and the polarisation list. Handlers read the controls into the
 * members with UpdateData(TRUE), correct the members and show them with UpdateData(FALSE). A list
 * must be refilled before that last call, because refilling drops its selection. The ranges in
 * DoDataExchange are checked on reading, so they also hold the dialog open when OK is pressed.
 */
#include "views/dialogs/modify_channel_sat_orbital_dlg.h"

#include <algorithm>
#include <iterator>

#include "views/dialogs/dialog_controls.h"
#include "views/dialogs/dialog_values.h"

namespace {
constexpr int kIdcOk = 3;
constexpr int kIdcStandard = 1001;
constexpr int kIdcLocalOsc = 1015;
constexpr int kIdcFrequency = 1016;
constexpr int kIdcSymbolRate = 1017;
constexpr int kIdcOrbitalPosition = 1018;
constexpr int kIdcPolarisation = 1019;
constexpr int kIdcProgram = 1020;
constexpr int kIdcFec = 1021;

constexpr UINT kIdsAnd = 21786;
constexpr UINT kIdsFrequencyRange = 21802;
constexpr UINT kIdsProgramRange = 21461;
constexpr UINT kIdsLinearFirst = 21472;  // 13 texts
constexpr int kLinearCount = 13;
constexpr UINT kIdsCircular[] = {21510, 21511};  // "LHCP", "RHCP"
constexpr UINT kIdsFecFirst = 21491;             // "2/3", "3/4", "5/6", "7/8", "1/2"
constexpr int kFecCount = 5;
// Position of the one FEC entry that depends on the standard. It is the fourth of the run, id
// 21494, so the "1/2" after it keeps index 4.
constexpr int kSwappedFec = 3;
constexpr UINT kIdsDvbFec = 21494;  // "7/8"
constexpr UINT kIdsDssFec = 21496;  // "6/7"
constexpr UINT kIdsStandards[] = {21489, 21490};  // "DVB", "DSS"
constexpr int kDss = 1;

constexpr UINT kCBandOscillators[] = {5150, 5950};
constexpr UINT kIfLowMHz = 950;
constexpr UINT kIfHighMHz = 2150;
// The stored circular polarisation for RHCP, the second circular entry.
constexpr int kStoredRightHand = 2;

constexpr UINT kMaxLocalOsc = 65535;
constexpr UINT kMinSymbolRate = 1000;
constexpr UINT kMaxSymbolRate = 45000;
constexpr UINT kMaxOrbitalPosition = 360;
// Wider than the 360 the exchange accepts: leaving the field shortens the number to 999, and OK
// still refuses it until it is 360 or less.
constexpr UINT kOrbitalPositionCap = 999;
constexpr UINT kMinProgram = 1;
constexpr UINT kMaxProgram = 100;

bool IsCBand(UINT localOsc) {
    return std::find(std::begin(kCBandOscillators), std::end(kCBandOscillators), localOsc) !=
           std::end(kCBandOscillators);
}

// Unsigned, as the instrument computes it: a frequency on the wrong side of the LO gives an
// intermediate frequency far above the window.
UINT IntermediateMHz(UINT frequency, UINT localOsc) {
    // At 5150 a frequency of 3500 gives 1650. A frequency of 5200 wraps to 4294967246, so the
    // plain test against the upper limit refuses it and no separate sign test is needed.
    return IsCBand(localOsc) ? localOsc - frequency : frequency - localOsc;
}
}  // namespace

IMPLEMENT_DYNAMIC(CModifyChannelSatOrbitalDlg, CDialog)

BEGIN_MESSAGE_MAP(CModifyChannelSatOrbitalDlg, CDialog)
    ON_BN_CLICKED(kIdcOk, &CModifyChannelSatOrbitalDlg::OnOkButton)
    ON_CBN_SELCHANGE(kIdcStandard, &CModifyChannelSatOrbitalDlg::OnStandardChange)
    ON_EN_KILLFOCUS(kIdcProgram, &CModifyChannelSatOrbitalDlg::OnProgramKillFocus)
    ON_EN_KILLFOCUS(kIdcLocalOsc, &CModifyChannelSatOrbitalDlg::OnLocalOscKillFocus)
    ON_EN_KILLFOCUS(kIdcFrequency, &CModifyChannelSatOrbitalDlg::OnFrequencyKillFocus)
    ON_EN_KILLFOCUS(kIdcSymbolRate, &CModifyChannelSatOrbitalDlg::OnSymbolRateKillFocus)
    ON_EN_KILLFOCUS(kIdcOrbitalPosition, &CModifyChannelSatOrbitalDlg::OnOrbitalPositionKillFocus)
END_MESSAGE_MAP()

CModifyChannelSatOrbitalDlg::CModifyChannelSatOrbitalDlg(CWnd* parent) : CDialog(IDD, parent) {}

void CModifyChannelSatOrbitalDlg::SetLnbOscillator(UINT localOsc) { cBand = IsCBand(localOsc) ? 1 : 0; }

// Each range check stands right after the exchange of its own field, so a failure is reported for
// that field. A failed check ends the read, and the fields listed after it keep their old members.
void CModifyChannelSatOrbitalDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_CBIndexKeep(dx, kIdcFec, fec);
    DDX_CBIndexKeep(dx, kIdcPolarisation, polarisation);
    DDX_CBIndexKeep(dx, kIdcStandard, standard);
    DDX_Text(dx, kIdcFrequency, frequencyMHz);
    DDX_Text(dx, kIdcLocalOsc, localOscMHz);
    DDV_MinMaxUInt(dx, localOscMHz, 0, kMaxLocalOsc);
    DDX_Text(dx, kIdcSymbolRate, symbolRateKSs);
    DDV_MinMaxUInt(dx, symbolRateKSs, kMinSymbolRate, kMaxSymbolRate);
    DDX_Text(dx, kIdcOrbitalPosition, orbitalPosition);
    DDV_MinMaxUInt(dx, orbitalPosition, 0, kMaxOrbitalPosition);
    DDX_Text(dx, kIdcProgram, programNumber);
    DDV_MinMaxUInt(dx, programNumber, kMinProgram, kMaxProgram);
}

// Leaves the list without a selection; callers set polarisation and then call UpdateData(FALSE).
void CModifyChannelSatOrbitalDlg::FillPolarisations(UINT localOsc) {
    SetLnbOscillator(localOsc);
    CComboBox* list = ComboOf(this, kIdcPolarisation);
    list->ResetContent();
    if (cBand)
        AddStringIds(list, kIdsCircular);
    else
        AddStringRun(list, kIdsLinearFirst, kLinearCount);
}

// Depends on the standard member, so that must be current before the call. Replacing the entry in
// place keeps the other indexes, and a chosen FEC index stays valid when the standard changes.
void CModifyChannelSatOrbitalDlg::FillFecs() {
    CComboBox* list = ComboOf(this, kIdcFec);
    list->ResetContent();
    AddStringRun(list, kIdsFecFirst, kFecCount);
    list->DeleteString(kSwappedFec);
    list->InsertString(kSwappedFec, CString::FromId(standard == kDss ? kIdsDssFec : kIdsDvbFec));
}

BOOL CModifyChannelSatOrbitalDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // Comes before the next step because it sets cBand, which that step reads.
    FillPolarisations(localOscMHz);
    // In C band the stored RHCP (2) is the list's second entry; anything else is LHCP.
    if (cBand && polarisation != 0) polarisation = polarisation == kStoredRightHand ? 1 : 0;
    AddStringIds(ComboOf(this, kIdcStandard), kIdsStandards);
    FillFecs();
    SetWindowText(caption);
    UpdateData(FALSE);
    return TRUE;
}

// Enter closes nothing: only button 3 closes.
void CModifyChannelSatOrbitalDlg::OnOK() {}

// Calls the base directly, as this class's OnOK is empty. The base reads the controls and closes
// only if every range check passes. After closing, polarisation is the list index, so RHCP is 1
// and no longer the stored 2.
void CModifyChannelSatOrbitalDlg::OnOkButton() { CDialog::OnOK(); }

void CModifyChannelSatOrbitalDlg::OnStandardChange() {
    UpdateData(TRUE);
    FillFecs();
    UpdateData(FALSE);
}

void CModifyChannelSatOrbitalDlg::OnProgramKillFocus() {
    UpdateData(TRUE);
    // A negative maxPrograms counts as 0 in this comparison; converted directly it would become a
    // huge limit that lets every number pass.
    if (programNumber > static_cast<UINT>(std::max(maxPrograms, 0))) {
        CString number, highest;
        number.Format("%d", static_cast<int>(programNumber));
        highest.Format("%d", maxPrograms);
        CString text;
        AfxFormatString2(text, kIdsProgramRange, number, highest);
        AfxMessageBox(text, MB_ICONERROR);
        programNumber = static_cast<UINT>(maxPrograms);
        UpdateData(FALSE);
    }
}

void CModifyChannelSatOrbitalDlg::OnLocalOscKillFocus() {
    const UINT oldLocalOsc = localOscMHz;
    // Uses the members from before the read, while they still belong together. From 11000 at 9750
    // it is 1250; a new oscillator of 5150 then gives 5150 - 1250, or 3900.
    const UINT ifMHz = IntermediateMHz(frequencyMHz, oldLocalOsc);
    UpdateData(TRUE);
    frequencyMHz = IsCBand(localOscMHz) ? localOscMHz - ifMHz : ifMHz + localOscMHz;
    // A change within one band, such as 5150 to 5950, keeps the list and its selection.
    if (IsCBand(localOscMHz) != IsCBand(oldLocalOsc)) {
        FillPolarisations(localOscMHz);
        // The new list starts at its first entry: the old position may not exist in it.
        polarisation = 0;
    }
    UpdateData(FALSE);
}

void CModifyChannelSatOrbitalDlg::OnFrequencyKillFocus() {
    UpdateData(TRUE);
    const UINT ifMHz = IntermediateMHz(frequencyMHz, localOscMHz);
    // Both ends are accepted. The window is 10700 to 11900 for an oscillator of 9750, and 3000 to
    // 4200 for 5150, where the limits trade places because the spectrum is inverted. A refused
    // frequency becomes the lower limit and not the previous value.
    if (ifMHz < kIfLowMHz || ifMHz > kIfHighMHz) {
        const bool inverted = IsCBand(localOscMHz);
        const UINT low = inverted ? localOscMHz - kIfHighMHz : localOscMHz + kIfLowMHz;
        const UINT high = inverted ? localOscMHz - kIfLowMHz : localOscMHz + kIfHighMHz;
        CString text;
        text.Format("%s %d %s %d", CString::FromId(kIdsFrequencyRange).GetString(), static_cast<int>(low),
                    CString::FromId(kIdsAnd).GetString(), static_cast<int>(high));
        AfxMessageBox(text, MB_OK);
        frequencyMHz = low;
    }
    UpdateData(FALSE);
}

void CModifyChannelSatOrbitalDlg::OnSymbolRateKillFocus() {
    // Reading is the whole check, since the range of 1000 to 45000 sits in DoDataExchange; the
    // write then shows the member again.
    UpdateData(TRUE);
    UpdateData(FALSE);
}

void CModifyChannelSatOrbitalDlg::OnOrbitalPositionKillFocus() {
    UpdateData(TRUE);
    // Works on 1200 although the read has failed, because the exchange stores the number before
    // its range is tested.
    orbitalPosition = std::min(orbitalPosition, kOrbitalPositionCap);
    UpdateData(FALSE);
}
