/*
 * Asks for a target model and a serial port ahead of a firmware upgrade and hands both back
 * through members. The constructor registers the template, OnInitDialog fills the drop-downs and
 * preselects from the model code and the profile, and OnOK turns the chosen position into a model
 * index. Positions and indices part from 55 on, because one model is left out of the drop-down, so
 * values cross through PositionOfIndex and IndexOfPosition.
 */
#include "link/upgrade_firmware_dialog.h"

#include <iterator>

#include "firmware/firmware_header.h"
#include "link/model_table.h"
#include "platform/base/profile.h"
#include "platform/ui/resources.h"

namespace {

// ---- Dialog template 199 (dialog units) ----
const DialogControl kUpgradeFirmwareControls[] = {
    {CtlKind::kButton, IDOK, "Upgrade", 25, 100, 80, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
    {CtlKind::kButton, IDCANCEL, "Close", 175, 110, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
    {CtlKind::kGroupBox, -1, "Device Selection", 7, 7, 119, 68},
    {CtlKind::kStatic, -1, "Target Device", 17, 20, 102, 9, SS_LEFT},
    {CtlKind::kComboBox, CUpgradeFirmwareDlg::IDC_TARGET_MODEL, nullptr, 19, 30, 98, 128,
     CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP},
    {CtlKind::kStatic, CUpgradeFirmwareDlg::IDC_FILE_NAME, "File:", 20, 46, 100, 20, SS_LEFT},
    // The port list spans its group, which reaches the dialog's edge: a port is named by its
    // device path (and the system's name for it), far longer than a "COM3".
    {CtlKind::kGroupBox, -1, "Setting", 141, 7, 99, 53},
    {CtlKind::kStatic, -1, "COM Port", 161, 20, 53, 10, SS_LEFT},
    {CtlKind::kComboBox, CUpgradeFirmwareDlg::IDC_COM_PORT, nullptr, 146, 30, 89, 68,
     CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP},
    {CtlKind::kGroupBox, -1, "Command", 5, 85, 120, 40},
};

const DialogTemplate kUpgradeFirmwareTemplate{CUpgradeFirmwareDlg::IDD,
                                              "Upgrade Firmware",
                                              8,
                                              "MS Sans Serif",
                                              247,
                                              135,
                                              DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                              kUpgradeFirmwareControls,
                                              std::size(kUpgradeFirmwareControls)};

// Model 56 carries the display name of model 36: its entry is never offered.
constexpr int kUnofferedIndex = 55;

// Counts from 0, so an unset profile asks for the second port; OnInitDialog falls back to the
// first when there is no second.
constexpr int kDefaultPortPosition = 1;

void RegisterTemplate() {
    static const bool registered = [] {
        AfxRegisterDialog(kUpgradeFirmwareTemplate);
        return true;
    }();
    (void)registered;
}

}  // namespace

// A header settles the matter alone: when its tag is not found the remembered model is taken, even
// if currentModel is set. With no header, currentModel 0 and an empty profile the answer is 1.
int UpgradeSettings::FileModel(const FirmwareHeader* header, int currentModel) {
    const int remembered =
        static_cast<int>(CProfile::Instance().GetProfileInt(kDeviceSection, kDeviceKey, kDefaultDeviceModel));
    int model = 0;
    if (header) return FindFirmwareModel(*header, model) ? model : remembered;
    return currentModel != 0 ? currentModel : remembered;
}

IMPLEMENT_DYNAMIC(CUpgradeFirmwareDlg, CDialog)

BEGIN_MESSAGE_MAP(CUpgradeFirmwareDlg, CDialog)
    ON_CBN_SELCHANGE(IDC_TARGET_MODEL, &CUpgradeFirmwareDlg::OnTargetChange)
END_MESSAGE_MAP()

CUpgradeFirmwareDlg::CUpgradeFirmwareDlg(CWnd* parent) : CDialog(IDD, parent) { RegisterTemplate(); }

int CUpgradeFirmwareDlg::ModelCount() { return static_cast<int>(ModelSearchOrder().size()); }

int CUpgradeFirmwareDlg::ModelAt(int index) {
    if (index < 0 || index >= ModelCount()) return 0;
    return ModelSearchOrder()[static_cast<size_t>(index)];
}

int CUpgradeFirmwareDlg::IndexOfModel(int modelCode) {
    for (int index = 0; index < ModelCount(); ++index)
        if (ModelAt(index) == modelCode) return index;
    return -1;
}

// Index 56 (model 57) gives position 55, and so does the unoffered 55; an unlisted model's -1
// gives the first entry.
int CUpgradeFirmwareDlg::PositionOfIndex(int index) {
    if (index < 0) return 0;
    // The unoffered entry selects the one after it.
    return index > kUnofferedIndex ? index - 1 : index;
}

// Position 54 stays 54, 55 becomes 56 and 103 becomes 104, so the unoffered index never comes out.
// No selection gives -1, which ModelAt answers with 0.
int CUpgradeFirmwareDlg::IndexOfPosition(int position) {
    if (position < 0) return -1;
    return position >= kUnofferedIndex ? position + 1 : position;
}

BOOL CUpgradeFirmwareDlg::IsManualModel(int modelCode) {
    return InModelRanges(modelCode, {{1, 17}, {25, 25}, {29, 29}}) ? TRUE : FALSE;
}

void CUpgradeFirmwareDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_COM_PORT, m_comboPort);
    DDX_Control(dx, IDC_TARGET_MODEL, m_comboModel);
    DDX_CBIndex(dx, IDC_TARGET_MODEL, m_nPosition);
    DDX_CBIndex(dx, IDC_COM_PORT, m_nPortIndex);
    DDX_Text(dx, IDC_FILE_NAME, m_strFileName);
}

BOOL CUpgradeFirmwareDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    for (int index = 0; index < ModelCount(); ++index)
        if (index != kUnofferedIndex) m_comboModel.AddString(ModelDisplayName(ModelAt(index)));
    m_nPosition = PositionOfIndex(IndexOfModel(m_nModelCode));

    CPortInfoArray ports;
    EnumSerialPorts(ports, FALSE, m_strSysfsRoot, m_strDeviceRoot);
    m_portDevices.clear();
    // Text and device path are added in step, so a position in the list also indexes
    // m_portDevices; a sorted combo box would break that.
    for (INT_PTR i = 0; i < ports.GetSize(); ++i) {
        m_comboPort.AddString(PortListText(ports[i]));
        m_portDevices.push_back(ports[i].m_strDevPath);
    }
    const int stored = static_cast<int>(
        CProfile::Instance().GetProfileInt(UpgradeSettings::kPortSection, UpgradeSettings::kPortKey, kDefaultPortPosition));
    // A position the list does not have (a fresh profile's default with one port) shows the
    // first port rather than an empty box.
    const int listed = static_cast<int>(m_portDevices.size());
    // With one port a stored 1 becomes 0; with three a stored 2 stays 2; with none the result is
    // -1.
    m_nPortIndex = stored >= 0 && stored < listed ? stored : listed > 0 ? 0 : -1;

    UpdateData(FALSE);
    // A selection set from code sends no CBN_SELCHANGE, so the port list's state is set here by
    // hand.
    OnTargetChange();
    return TRUE;
}

void CUpgradeFirmwareDlg::OnTargetChange() {
    // Read from the control, since m_nPosition still holds the old choice until UpdateData(TRUE).
    const int index = IndexOfPosition(m_comboModel.GetCurSel());
    if (CWnd* port = GetDlgItem(IDC_COM_PORT)) port->EnableWindow(IsManualModel(ModelAt(index)));
}

void CUpgradeFirmwareDlg::OnOK() {
    if (!UpdateData(TRUE)) return;
    m_nTargetIndex = IndexOfPosition(m_nPosition);
    EndDialog(IDOK);
}

// Does not look at the model: a preselected port is answered even when its list was disabled.
CString CUpgradeFirmwareDlg::ChosenPort() const {
    if (m_nPortIndex < 0 || m_nPortIndex >= static_cast<int>(m_portDevices.size())) return CString();
    return m_portDevices[static_cast<size_t>(m_nPortIndex)];
}
