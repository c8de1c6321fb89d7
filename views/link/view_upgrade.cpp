// Upgrade Firmware as the link and spectrum views offer it: the file chosen, the model and
// port confirmed in the Upgrade Firmware dialog, the port opened and the file handed to the
// chosen model's instrument.
#include "firmware/firmware_header.h"
#include "link/connection.h"
#include "link/factory.h"
#include "link/instrument.h"
#include "link/upgrade_firmware_dialog.h"
#include "plan/app_state.h"
#include "platform/base/messagebox.h"
#include "platform/base/profile.h"
#include "platform/io/serial_port.h"
#include "platform/ui/file_dialog.h"
#include "views/link/orvane_view.h"

namespace {

constexpr UINT IDS_PROGRAMMING_SUCCESSFUL = 21700;
constexpr UINT IDS_CANNOT_CONNECT_PORT = 21713;

constexpr char kFirmwareSection[] = "Firmware";
constexpr char kLastFileKey[] = "LastFile";
constexpr char kDeviceSection[] = "Device Settings";
constexpr char kDeviceKey[] = "Setting";
constexpr int kDefaultDeviceModel = 1;
constexpr char kPortSection[] = "Port Settings";
constexpr char kPortKey[] = "Port";
constexpr char kFirmwareFilter[] =
    "Firmware Files (*.vrn)|*.vrn|Motorola Files (*.a37)|*.a37|Motorola Files (*.mot)|*.mot|All Files (*.*)|*.*||";
constexpr DWORD kOpenFlags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
constexpr int kSerialBaud = 38400;

}  // namespace

void UpgradeFirmwareFromView(CWnd* parent) {
    CAppState* app = GetAppState();
    if (!app) return;
    CProfile& profile = CProfile::Instance();
    FirmwareHeader header;
    CFileDialog box(TRUE, nullptr, profile.GetProfileString(kFirmwareSection, kLastFileKey, ""), kOpenFlags,
                    kFirmwareFilter, parent);
    if (box.DoModal() != IDOK) return;
    const CString path = box.GetPathName();
    const bool packaged = box.GetFileExt().CompareNoCase("vrn") == 0;
    if (packaged && !ReadFirmwareHeaderReporting(path, header)) return;
    profile.WriteProfileString(kFirmwareSection, kLastFileKey, path);

    CUpgradeFirmwareDlg dialog(parent);
    const CConnection links(*app);
    dialog.m_strSysfsRoot = links.m_strSysfsRoot;
    dialog.m_strDeviceRoot = links.m_strDeviceRoot;
    dialog.m_strFileName = box.GetFileName();
    const int profileModel = static_cast<int>(profile.GetProfileInt(kDeviceSection, kDeviceKey, kDefaultDeviceModel));
    int model = 0;
    if (packaged)
        dialog.m_nModelCode = FindFirmwareModel(header, model) ? model : profileModel;
    else
        dialog.m_nModelCode = app->m_pInstrument && app->m_pInstrument->m_nModelCode != 0
                                  ? app->m_pInstrument->m_nModelCode
                                  : profileModel;

    CSerialPortEx* port = app->m_pSerialPort;
    if (app->m_bConnected) {
        app->m_bConnected = 0;
        if (port) {
            port->ResumeRx();
            port->Close();
        }
    }
    if (dialog.DoModal() != IDOK) return;

    const int chosenModel = CUpgradeFirmwareDlg::ModelAt(dialog.m_nTargetIndex);
    profile.WriteProfileInt(kDeviceSection, kDeviceKey, chosenModel);
    profile.WriteProfileInt(kPortSection, kPortKey, dialog.m_nPortIndex);
    if (!port) return;
    port->SetPortName(dialog.ChosenPort());
    port->SetBaudSetting(kSerialBaud);
    port->SetParity(0);
    port->SetDataBits(8);
    port->SetStopBits(0);
    port->SetFlowControl(kFlowNone);
    if (port->Open() != 1) {
        app->m_bConnected = 0;
        AfxMessageBox(IDS_CANNOT_CONNECT_PORT, MB_OK);
        return;
    }
    app->m_bConnected = 1;
    port->SuspendRx();
    port->SetReceiverWindow(0);
    CreateInstrument(*app, chosenModel);
    CInstrument* instrument = app->m_pInstrument;
    if (!instrument || !instrument->ExtractFirmwarePackage(path, packaged ? 1 : 0)) return;
    if (instrument->RunUpgradeSequence()) AfxMessageBox(IDS_PROGRAMMING_SUCCESSFUL, MB_OK);
    instrument->RemoveWorkFiles(path);
    instrument->PromptExitBootMode();
}
