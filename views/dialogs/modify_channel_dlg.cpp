/*
 * Runs the forms that edit one channel-plan entry. Opening loads the members into the controls;
 * button 3 reads them back, tests the frequency against the limits, asks the virtual CheckStorable
 * and only then ends with IDOK. The new-format form plugs its own message and storage check into
 * that sequence and recomputes the central frequency whenever a bandwidth or audio carrier is
 * chosen.
 */
#include "views/dialogs/modify_channel_dlg.h"

#include "channels/broadcast/channel_ter_std.h"
#include "plan/app_state.h"
#include "views/dialogs/dialog_controls.h"
#include "views/dialogs/dialog_values.h"

namespace {
// Differs from IDOK (1), so Enter, which sends IDOK, ends in the empty OnOK and not in the checks.
constexpr int kIdcOk = 3;
constexpr int kIdcName = 1034;
constexpr int kIdcFrequency = 1035;
constexpr int kIdcProgram = 1037;
constexpr int kIdcCentral = 1038;
constexpr int kIdcChannelType = 1003;
constexpr int kIdcAudio = 1004;
constexpr int kIdcBandwidth = 1188;
constexpr int kNameChars = 3;

constexpr UINT kIdsRange = 21801;
constexpr UINT kIdsFrequencyRange = 21802;
// The model whose message shows the limits with three decimals.
constexpr int kThreeDecimalsModel = 25;

// List entries, one blank on either side, in list order.
constexpr const char* kBandwidths[] = {" 6 ", " 7 ", " 8 "};
// The position is what gets stored, so 5.742 stays last; sorting the list would change the meaning
// of stored entries.
constexpr const char* kAudioCarriers[] = {" 4.500 ", " 5.500 ", " 6.000 ", " 6.500 ", " 5.742 "};
constexpr const char* kChannelTypes[] = {" ANALOG TV ", " DIGITAL TV ", " DAB ", " FM RADIO "};

// MHz above the frequency at bandwidth position 0, and per position.
constexpr double kCentralOffsetMHz = 1.75;
constexpr double kCentralStepMHz = 0.5;

int CurrentModelCode() {
    const CAppState* app = GetAppState();
    // Without an application state the model is 0, which selects the longer message format.
    return app ? app->m_nModelCode : 0;
}
}  // namespace

// ---- CModifyChannelDlg ----------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CModifyChannelDlg, CDialog)

BEGIN_MESSAGE_MAP(CModifyChannelDlg, CDialog)
    ON_BN_CLICKED(kIdcOk, &CModifyChannelDlg::OnOkButton)
END_MESSAGE_MAP()

CModifyChannelDlg::CModifyChannelDlg(CWnd* parent, UINT templateId) : CDialog(templateId, parent) {}

void CModifyChannelDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, kIdcName, name);
    // Follows the exchange of the same field directly, because a DDV check applies to the control
    // exchanged last.
    DDV_MaxChars(dx, name, kNameChars);
    DDX_TextKeep(dx, kIdcFrequency, frequencyMHz);
    DDX_Text(dx, kIdcProgram, programNumber);
}

BOOL CModifyChannelDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(caption);
    UpdateData(FALSE);
    return TRUE;
}

// Enter closes nothing: only button 3 checks and closes.
void CModifyChannelDlg::OnOK() {}

void CModifyChannelDlg::OnOkButton() {
    // False means a field could not be read or the name is too long; the form stays open.
    if (!UpdateData(TRUE)) return;
    // Both limits are allowed values: with 47 to 862, 47 and 862 pass and 46.999 does not.
    if (frequencyMHz < terrMinMHz || frequencyMHz > terrMaxMHz) {
        AfxMessageBox(RangeMessage(), MB_ICONERROR);
        return;
    }
    if (!CheckStorable()) return;
    // Names the base class because this class's own OnOK does nothing.
    CDialog::OnOK();
}

CString CModifyChannelDlg::RangeMessage() const {
    const char* format = CurrentModelCode() == kThreeDecimalsModel ? "%6.3f %s  %6.3f" : "%f %s  %f";
    return RangeText(kIdsRange, format, terrMinMHz, terrMaxMHz);
}

// ---- CModifyChannelNewDlg -------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CModifyChannelNewDlg, CModifyChannelDlg)

BEGIN_MESSAGE_MAP(CModifyChannelNewDlg, CModifyChannelDlg)
    ON_CBN_SELCHANGE(kIdcBandwidth, &CModifyChannelNewDlg::OnBandwidthChange)
    ON_CBN_SELCHANGE(kIdcAudio, &CModifyChannelNewDlg::OnAudioChange)
END_MESSAGE_MAP()

CModifyChannelNewDlg::CModifyChannelNewDlg(CWnd* parent) : CModifyChannelDlg(parent, IDD) {}

void CModifyChannelNewDlg::DoDataExchange(CDataExchange* dx) {
    CModifyChannelDlg::DoDataExchange(dx);
    DDX_TextKeep(dx, kIdcCentral, centralFrequencyMHz);
    DDX_CBIndexKeep(dx, kIdcBandwidth, bandwidthIndex);
    DDX_CBIndexKeep(dx, kIdcAudio, audioIndex);
    DDX_CBIndexKeep(dx, kIdcChannelType, channelTypeIndex);
}

BOOL CModifyChannelNewDlg::OnInitDialog() {
    // Skips the parent's version: the lists must be filled before the exchange can select a
    // position in them.
    CDialog::OnInitDialog();
    AddTexts(ComboOf(this, kIdcChannelType), kChannelTypes);
    AddTexts(ComboOf(this, kIdcBandwidth), kBandwidths);
    AddTexts(ComboOf(this, kIdcAudio), kAudioCarriers);
    SetWindowText(caption);
    UpdateData(FALSE);
    return TRUE;
}

// This form names the upper limit first.
CString CModifyChannelNewDlg::RangeMessage() const {
    return RangeText(kIdsRange, "%f %s  %f", terrMaxMHz, terrMinMHz);
}

bool CModifyChannelNewDlg::CheckStorable() {
    // The limits test covers only the carrier, so the centre is first checked here. The first
    // value that does not fit ends the loop with a single message.
    for (double mhz : {frequencyMHz, centralFrequencyMHz}) {
        if (CChannel_ter_std_new::FitsEntry(mhz)) continue;
        AfxMessageBox(RangeText(kIdsFrequencyRange, "%f %s  %f", 0.0, CChannel_ter_std_new::kMaxEntryMHz), MB_ICONERROR);
        return false;
    }
    return true;
}

void CModifyChannelNewDlg::OnBandwidthChange() {
    // Fetches the typed frequency and the new selection before computing. At 474 MHz and position
    // 2 the centre is 474 + 1.75 + 1.0 = 476.75.
    UpdateData(TRUE);
    centralFrequencyMHz = frequencyMHz + kCentralOffsetMHz + kCentralStepMHz * bandwidthIndex;
    UpdateData(FALSE);
}

// The audio carrier does not enter the central frequency; the choice recomputes it all the same.
void CModifyChannelNewDlg::OnAudioChange() { OnBandwidthChange(); }
