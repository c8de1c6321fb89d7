/*
 * Shows the OEM settings of a meter in a form and passes the edited values on as a binary record.
 * The opener fills the public members and sets buildRecord before the window opens; OnInitDialog
 * then picks the labels for the model, fills the lists and selects the stored entries. While the
 * form is open, most values move between controls and members through UpdateData, and the checked
 * edits move theirs as they lose the focus. Sending and saving follow one order: read the form
 * into the members, let buildRecord make a record from them, hand that to the instrument, show the
 * members again.
 */
#include "views/dialogs/modify_oem_dlg.h"

#include <iterator>
#include <vector>

#include "channels/broadcast/channel_oem.h"
#include "channels/broadcast/settings_block.h"
#include "link/instrument.h"
#include "plan/app_state.h"
#include "platform/base/link_loss.h"
#include "views/dialogs/dialog_controls.h"
#include "views/dialogs/dialog_values.h"
#include "views/dialogs/settings_lists.h"

namespace {

using namespace settings_lists;

// Ok and Cancel have numbers of their own instead of IDOK and IDCANCEL. Enter arrives as IDOK and
// ends in the empty OnOK override, so giving this button the value IDOK would take that protection
// away.
constexpr int kIdcOk = 1004;
constexpr int kIdcCancel = 1304;
constexpr int kIdcPcToInstrument = 1174;
constexpr int kIdcSave = 1175;
constexpr int kIdcSettingsGroup = 1298;
constexpr int kIdcAddressLabel = 1506, kIdcDestination = 1093;
constexpr int kIdcUserLabel = 1507, kIdcUsername = 1299;
constexpr int kIdcPasswordLabel = 1508, kIdcPassword = 1102;
constexpr int kIdcPathLabel = 1509, kIdcRemotePath = 1300;
constexpr int kIdcSetupNumberLabel = 1510, kIdcSetupNumber = 1344;
constexpr int kIdcSetupNameLabel = 1511, kIdcSetupName = 1345;
constexpr int kIdcConnection = 1348, kIdcUnit = 1347, kIdcShutdown = 1094, kIdcVolume = 1092;
constexpr int kIdcBrightness = 1381, kIdcLanguage = 1353, kIdcLight = 1354, kIdcQamod = 1356;
constexpr int kIdcLeakageArea = 1357, kIdcMinPower = 1384, kIdcMaxAber = 1387, kIdcMinLevel = 1386;
constexpr int kIdcMinNmarg = 1361, kIdcMinCn = 1375;

constexpr UINT kIdsSaved = 22220;
constexpr UINT kIdsSetupName = 22083;
constexpr UINT kIdsServerAddress = 22276;
constexpr UINT kIdsServerPort = 22277;

// The labels of the access rows and the setup file, by model.
struct AccessLabels {
    const char* caption;
    const char* address;
    const char* user;
    const char* password;
    const char* path;
    const char* setupNumber;
    const char* setupName;
};
// The password label heads the connection list here, since that list takes the place of the
// password edit. The path label is empty because its row is hidden.
constexpr AccessLabels kServerLabels = {.caption = "Server settings", .address = "Server address:",
                                        .user = "Server port:", .password = "Connection:", .path = "",
                                        .setupNumber = "Mem file version:", .setupName = "Mem file name:"};
constexpr AccessLabels kSecurityLabels = {.caption = "Security settings", .address = "Destination:",
                                          .user = "Username:", .password = "Password:", .path = "Remote path:",
                                          .setupNumber = "Setup file number:", .setupName = "Setup file name:"};

// The texts stop at what the record's fields keep besides their terminating zero.
using Oem = CChannel_Oem;
constexpr TextLimit kTextLimits[] = {
    {.id = kIdcDestination, .chars = Oem::kTextWidths[0] - 1},
    {.id = kIdcUsername, .chars = Oem::kTextWidths[1] - 1},
    {.id = kIdcPassword, .chars = Oem::kTextWidths[2] - 1},
    {.id = kIdcRemotePath, .chars = Oem::kTextWidths[3] - 1},
    {.id = kIdcSetupNumber, .chars = 2},
    {.id = kIdcSetupName, .chars = Oem::kSetupNameWidth - 1},
    {.id = kIdcMinNmarg, .chars = 2},
    {.id = kIdcMinCn, .chars = 2},
};

// The index members of the dialog are positions in these tables, so the order of the ids carries
// meaning and must not be sorted. The second connection, for example, is index 1 and is stored as
// the text "1".
constexpr UINT kConnections[] = {22278, 22279};
constexpr UINT kUnits[] = {22066, 22067, 22068};
constexpr UINT kShutdowns[] = {22057, 22058, 22059};
constexpr UINT kPercents[] = {22087, 22088, 22089, 22090, 22091, 22092};
constexpr UINT kLanguages[] = {22060, 22061, 22062, 22063, 22064, 22065};
constexpr UINT kLights[] = {22094, 22093};
constexpr UINT kQamods[] = {22069, 22070, 22086, 22071};
constexpr UINT kLeakageAreas[] = {22072, 22073};
// Entries for min power and min level. A stored 45 falls on a step and is selected; a stored 47
// lies between 45 and 50 and leaves the list without a selection.
constexpr int kLimitFirst = 30, kLimitLast = 100, kLimitStep = 5;
constexpr double kMaxAbers[] = {1e-4, 1e-5, 1e-6, 1e-7, 1e-8};

constexpr int kSetupMin = 1, kSetupMax = 99;
constexpr int kNmargMin = 0, kNmargMax = 10;
constexpr int kCnMin = 30, kCnMax = 48;
constexpr unsigned long kPortMin = 1, kPortMax = 65535;
constexpr unsigned long kAddressPartMax = 255;

CString WithoutBlanks(CString text) {
    text.Trim();
    text.Remove(' ');
    return text;
}

// Four numbers 0 to 255 of one to three digits, separated by single dots.
bool IsServerAddress(const CString& text) {
    // Starts with one empty part and opens another at each dot, so empty parts are kept and
    // counted. "1...2" gives four parts, two of them empty, and fails at the digits; "192.168.1"
    // gives three and fails at the count.
    std::vector<CString> parts(1);
    for (int i = 0; i < text.GetLength(); ++i) {
        if (text[i] == '.') parts.emplace_back();
        else parts.back() += text[i];
    }
    if (parts.size() != 4) return false;
    for (const CString& part : parts) {
        unsigned long value = 0;
        // The length is checked apart from the value, since leading zeros would let a part such as
        // "0004" pass as 4.
        if (part.GetLength() > 3 || !ReadDigits(part, value) || value > kAddressPartMax) return false;
    }
    return true;
}

bool IsServerPort(const CString& text) {
    unsigned long port = 0;
    // Both limits are accepted: 1 and 65535 pass, 0 and 65536 do not. "8.0" fails because a dot is
    // no digit.
    return ReadDigits(text, port) && port >= kPortMin && port <= kPortMax;
}

// A server field of model 48: the text without blanks when valid, otherwise the refusal message
// and the member shown again.
void TakeServerText(CWnd& dialog, int id, CString& member, UINT refusal, bool (*valid)(const CString&)) {
    CString text;
    dialog.GetDlgItemText(id, text);
    text = WithoutBlanks(text);
    if (!valid(text)) {
        AfxMessageBox(refusal, MB_ICONERROR);
        Refuse(dialog, id, member);
        return;
    }
    // The member takes the text without blanks, and the edit is rewritten from it so that the form
    // shows exactly what is kept.
    member = text;
    dialog.SetDlgItemText(id, member);
}

// The number of the entry chosen, or the value handed in.
double Chosen(const CComboBox& list, double given) {
    double value = 0;
    return SelectedNumber(list, value) ? value : given;
}

CString Unsigned(int value) {
    CString text;
    text.Format("%u", static_cast<unsigned>(value));
    return text;
}

}  // namespace

IMPLEMENT_DYNAMIC(CModify_Oem, CDialog)

BEGIN_MESSAGE_MAP(CModify_Oem, CDialog)
    ON_BN_CLICKED(kIdcOk, &CModify_Oem::OnOkButton)
    ON_BN_CLICKED(kIdcCancel, &CModify_Oem::OnCancelButton)
    ON_EN_KILLFOCUS(kIdcDestination, &CModify_Oem::OnAddressKillFocus)
    ON_EN_KILLFOCUS(kIdcUsername, &CModify_Oem::OnPortKillFocus)
    ON_EN_KILLFOCUS(kIdcSetupNumber, &CModify_Oem::OnSetupNumberKillFocus)
    ON_EN_KILLFOCUS(kIdcSetupName, &CModify_Oem::OnSetupNameKillFocus)
    ON_EN_KILLFOCUS(kIdcMinNmarg, &CModify_Oem::OnMinNmargKillFocus)
    ON_EN_KILLFOCUS(kIdcMinCn, &CModify_Oem::OnMinCnKillFocus)
    ON_CBN_SELCHANGE(kIdcConnection, &CModify_Oem::OnConnectionChange)
    ON_BN_CLICKED(kIdcPcToInstrument, &CModify_Oem::OnPcToInstrument)
    ON_BN_CLICKED(kIdcSave, &CModify_Oem::OnSave)
END_MESSAGE_MAP()

CModify_Oem::CModify_Oem(CWnd* parent) : CDialog(IDD, parent) {}

// Setup number, setup name, min C/N and min Nmarg are left out here: their members change in the
// focus handlers, and UpdateData neither reads nor rewrites those edits. Destination and username
// are exchanged as they stand, which is how they reach their members on models without server
// settings.
void CModify_Oem::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, kIdcSettingsGroup, settingsCaption);
    DDX_Text(dx, kIdcAddressLabel, addressLabel);
    DDX_Text(dx, kIdcDestination, destination);
    DDX_Text(dx, kIdcUserLabel, userLabel);
    DDX_Text(dx, kIdcUsername, username);
    DDX_Text(dx, kIdcPasswordLabel, passwordLabel);
    DDX_Text(dx, kIdcPassword, password);
    DDX_Text(dx, kIdcPathLabel, pathLabel);
    DDX_Text(dx, kIdcRemotePath, remotePath);
    DDX_Text(dx, kIdcSetupNumberLabel, setupNumberLabel);
    DDX_Text(dx, kIdcSetupNameLabel, setupNameLabel);
    DDX_Control(dx, kIdcConnection, m_connectionList);
    DDX_Control(dx, kIdcUnit, m_unitList);
    DDX_Control(dx, kIdcShutdown, m_shutdownList);
    DDX_Control(dx, kIdcVolume, m_volumeList);
    DDX_Control(dx, kIdcBrightness, m_brightnessList);
    DDX_Control(dx, kIdcLanguage, m_languageList);
    DDX_Control(dx, kIdcLight, m_lightList);
    DDX_Control(dx, kIdcQamod, m_qamodList);
    DDX_Control(dx, kIdcLeakageArea, m_leakageAreaList);
    DDX_Control(dx, kIdcMinPower, m_minPowerList);
    DDX_Control(dx, kIdcMaxAber, m_maxAberList);
    DDX_Control(dx, kIdcMinLevel, m_minLevelList);
    // A list left without a selection hands back what it was given.
    DDX_CBIndexKeep(dx, kIdcConnection, connectionIndex);
    DDX_CBIndexKeep(dx, kIdcUnit, unitIndex);
    DDX_CBIndexKeep(dx, kIdcShutdown, shutdownIndex);
    DDX_CBIndexKeep(dx, kIdcVolume, volumeIndex);
    DDX_CBIndexKeep(dx, kIdcBrightness, brightnessIndex);
    DDX_CBIndexKeep(dx, kIdcLanguage, languageIndex);
    DDX_CBIndexKeep(dx, kIdcLight, lightIndex);
    DDX_CBIndexKeep(dx, kIdcQamod, qamodIndex);
    DDX_CBIndexKeep(dx, kIdcLeakageArea, leakageAreaIndex);
    DDX_CBIndexKeep(dx, kIdcMinPower, m_minPowerIndex);
    DDX_CBIndexKeep(dx, kIdcMaxAber, maxAberIndex);
    DDX_CBIndexKeep(dx, kIdcMinLevel, m_minLevelIndex);
}

BOOL CModify_Oem::OnInitDialog() {
    // The base call runs UpdateData(FALSE) once, which attaches the list members to their
    // controls. The lists can be used from here on, but they are still without the entries added
    // below.
    CDialog::OnInitDialog();
    const AccessLabels& labels = serverSettings ? kServerLabels : kSecurityLabels;
    settingsCaption = labels.caption;
    addressLabel = labels.address;
    userLabel = labels.user;
    passwordLabel = labels.password;
    pathLabel = labels.path;
    setupNumberLabel = labels.setupNumber;
    setupNameLabel = labels.setupName;
    auto* passwordEdit = dynamic_cast<CEdit*>(GetDlgItem(kIdcPassword));
    // A password character of 0 shows the text plainly. On model 48 the edit holds the connection
    // digit and not a password.
    if (passwordEdit) passwordEdit->SetPasswordChar(serverSettings ? 0 : '*');
    m_connectionList.ShowWindow(serverSettings ? SW_SHOW : SW_HIDE);
    // The password label is not in this list: it stays visible on model 48 as the heading of the
    // connection list.
    for (int id : {kIdcPassword, kIdcPathLabel, kIdcRemotePath}) ShowControl(this, id, !serverSettings);

    LimitTexts(this, kTextLimits);
    // These four edits are not part of DoDataExchange, so their first texts are set by hand.
    SetDlgItemText(kIdcSetupNumber, Unsigned(setupNumber));
    SetDlgItemText(kIdcSetupName, setupName);
    SetDlgItemText(kIdcMinCn, NumberText(minCn));
    SetDlgItemText(kIdcMinNmarg, NumberText(minNmarg));

    if (serverSettings) AddStringIds(&m_connectionList, kConnections);
    AddStringIds(&m_unitList, kUnits);
    AddStringIds(&m_shutdownList, kShutdowns);
    AddStringIds(&m_volumeList, kPercents);
    AddStringIds(&m_brightnessList, kPercents);
    AddStringIds(&m_languageList, kLanguages);
    AddStringIds(&m_lightList, kLights);
    AddStringIds(&m_qamodList, kQamods);
    AddStringIds(&m_leakageAreaList, kLeakageAreas);
    AddNumbers(m_minPowerList, kLimitFirst, kLimitLast, kLimitStep);
    AddNumbers(m_minLevelList, kLimitFirst, kLimitLast, kLimitStep);
    for (double rate : kMaxAbers) m_maxAberList.AddString(RateText(rate));

    // Looks for the whole text, as a search by beginning would let a stored 10 select "100". The
    // lists must be filled by now, and the indexes must be set before the UpdateData below shows
    // them.
    m_minPowerIndex = FindExact(m_minPowerList, NumberText(minPower));
    maxAberIndex = FindExact(m_maxAberList, RateText(maxAber));
    m_minLevelIndex = FindExact(m_minLevelList, NumberText(minLevel));
    // The second exchange brings the labels and selections to the screen, neither of which was
    // ready during the base call.
    UpdateData(FALSE);
    return TRUE;
}

// These three read the list itself and fall back to the value handed in, which the dialog never
// changes. A stored min power of 10 has no entry and so comes back as 10 until the user picks one.
int CModify_Oem::ChosenMinPower() const { return static_cast<int>(Chosen(m_minPowerList, minPower)); }
int CModify_Oem::ChosenMinLevel() const { return static_cast<int>(Chosen(m_minLevelList, minLevel)); }
double CModify_Oem::ChosenMaxAber() const { return Chosen(m_maxAberList, maxAber); }

void CModify_Oem::OnOkButton() {
    // An entry accepted by the focus handler is 1 to 99 and fits the byte.
    SetProgramSetupNumber(static_cast<BYTE>(setupNumber));
    // The base version is named outright because the dialog's own OnOK does nothing. It reads the
    // form into the members and closes with IDOK.
    CDialog::OnOK();
}

// Closes without reading the form, and its result tells the opener apart from Ok.
void CModify_Oem::OnCancelButton() { EndDialog(IDCANCEL); }

void CModify_Oem::CheckRange(int id, int& member, int lower, int upper) {
    long value = 0;
    if (!CheckedNumber(*this, id, member, lower, upper, value)) return;
    member = static_cast<int>(value);
    // Written back from the number, so that "07" reads "7".
    SetDlgItemText(id, NumberText(member));
}

void CModify_Oem::OnSetupNumberKillFocus() { CheckRange(kIdcSetupNumber, setupNumber, kSetupMin, kSetupMax); }
void CModify_Oem::OnMinNmargKillFocus() { CheckRange(kIdcMinNmarg, minNmarg, kNmargMin, kNmargMax); }
void CModify_Oem::OnMinCnKillFocus() { CheckRange(kIdcMinCn, minCn, kCnMin, kCnMax); }

// Refuses an empty name and takes other text as typed, without trimming it.
void CModify_Oem::OnSetupNameKillFocus() {
    CString text;
    GetDlgItemText(kIdcSetupName, text);
    if (text.IsEmpty()) {
        AfxMessageBox(kIdsSetupName, MB_ICONERROR);
        Refuse(*this, kIdcSetupName, setupName);
        return;
    }
    setupName = text;
}

// Checks the address on model 48. On the other models the field is a free destination text and
// "1...2" is accepted.
void CModify_Oem::OnAddressKillFocus() {
    if (serverSettings) TakeServerText(*this, kIdcDestination, destination, kIdsServerAddress, IsServerAddress);
}

void CModify_Oem::OnPortKillFocus() {
    if (serverSettings) TakeServerText(*this, kIdcUsername, username, kIdsServerPort, IsServerPort);
}

void CModify_Oem::OnConnectionChange() {
    if (!serverSettings) return;
    // Reads the whole form first: the UpdateData(FALSE) at the end rewrites the exchanged controls
    // from the members and would otherwise undo text typed since the last exchange.
    UpdateData(TRUE);
    connectionIndex = m_connectionList.GetCurSel();
    // The connection is carried in the password text, so choosing the second entry puts "1" into
    // the hidden edit.
    password = NumberText(connectionIndex);
    UpdateData(FALSE);
}

void CModify_Oem::OnPcToInstrument() {
    // buildRecord works from the form as it stands, so the members must be brought up to date
    // before it is called.
    UpdateData(TRUE);
    if (CInstrument* instrument = ConfirmInstrumentDownload()) {
        // One box ends the write: the loss or what its steps said first, then its closing text.
        CLinkLossScope oneMessage(EMeterCommand::kWriteOemFile);
        // Without its record the form has nothing to build on.
        int written = 0;
        if (buildRecord) {
            // The record is a local one built for this write; the opener's data is not changed by
            // sending.
            OemRecord record = buildRecord();
            written = instrument->WriteOemRecordAlt(record.data());
        }
        // Any answer but 0 counts as success. Without buildRecord nothing was sent, written stays
        // 0, and Failed is told so by FALSE.
        if (written)
            oneMessage.Succeeded();
        else
            oneMessage.Failed(buildRecord ? TRUE : FALSE);
    }
    UpdateData(FALSE);
}

// Needs an instrument object but does not ask for a connection or a confirmation. A save that
// answers 0 adds no message here.
void CModify_Oem::OnSave() {
    UpdateData(TRUE);
    const CAppState* app = GetAppState();
    if (app && app->m_pInstrument && buildRecord) {
        OemRecord record = buildRecord();
        if (app->m_pInstrument->SaveOemDataText(record.data())) AfxMessageBox(kIdsSaved, MB_OK);
    }
    UpdateData(FALSE);
}
