// Upgrade Firmware as the link and spectrum views offer it: the file chosen, the model and
// port confirmed in the Upgrade Firmware dialog, the port (a USB model's own link) opened and
// the file handed to the chosen model's instrument.
#include "firmware/firmware_header.h"
#include "link/connection.h"
#include "link/factory.h"
#include "link/instrument.h"
#include "link/upgrade_firmware_dialog.h"
#include "plan/app_state.h"
#include "platform/base/messagebox.h"
#include "platform/base/profile.h"
#include "platform/base/upgrade_work_folder.h"
#include "platform/io/serial_port.h"
#include "platform/ui/file_dialog.h"
#include "views/link/orvane_view.h"

namespace {

constexpr UINT IDS_PROGRAMMING_SUCCESSFUL = 21700;
constexpr UINT IDS_CANNOT_CONNECT_PORT = 21713;

using Settings = UpgradeSettings;

}  // namespace

void UpgradeFirmwareFromView(CWnd* parent) {
    CAppState* app = GetAppState();
    if (!app) return;
    // The upgrade's work files live in a folder of their own, gone on every way out.
    const CUpgradeWorkScope workFolder;
    CProfile& profile = CProfile::Instance();
    FirmwareHeader header;
    CFileDialog box(TRUE, nullptr, profile.GetProfilePath(Settings::kFirmwareSection, Settings::kLastFileKey, ""),
                    Settings::kOpenFlags, Settings::kFirmwareFilter, parent);
    if (box.DoModal() != IDOK) return;
    const CString path = box.GetPathName();
    if (!CheckFirmwareFileIsAFile(path)) return;
    // The file's bytes tell whether it has a header, never its name.
    const bool packaged = FirmwareFileHasHeader(path);
    if (packaged && !ReadFirmwareHeaderReporting(path, header)) return;
    profile.WriteProfileString(Settings::kFirmwareSection, Settings::kLastFileKey, path);

    CUpgradeFirmwareDlg dialog(parent);
    const CConnection links(*app);
    dialog.m_strSysfsRoot = links.m_strSysfsRoot;
    dialog.m_strDeviceRoot = links.m_strDeviceRoot;
    dialog.m_strFileName = box.GetFileName();
    dialog.m_nModelCode = Settings::FileModel(packaged ? &header : nullptr,
                                              app->m_pInstrument ? app->m_pInstrument->m_nModelCode : 0);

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
    profile.WriteProfileInt(Settings::kDeviceSection, Settings::kDeviceKey, chosenModel);
    profile.WriteProfileInt(Settings::kPortSection, Settings::kPortKey, dialog.m_nPortIndex);
    if (!port) return;
    CreateInstrument(*app, chosenModel);
    CInstrument* instrument = app->m_pInstrument;
    // A kernel or routine missing, or a package that is not whole, is named before the port is
    // opened.
    if (!instrument || !instrument->PrepareUpgradeFiles() || !instrument->CheckFirmwarePackage(path, packaged ? 1 : 0))
        return;
    // A USB meter is reached through its own link: it hangs on no serial port.
    const bool usb = instrument->IsUsbCapable();
    if (!usb) {
        port->SetPortName(dialog.ChosenPort());
        port->SetBaudSetting(Settings::kSerialBaud);
        port->SetParity(0);
        port->SetDataBits(8);
        port->SetStopBits(0);
        port->SetFlowControl(kFlowNone);
    }
    if (usb ? !instrument->OpenUsbLink() : port->Open() != 1) {
        app->m_bConnected = 0;
        AfxMessageBox(IDS_CANNOT_CONNECT_PORT, MB_OK);
        return;
    }
    app->m_bConnected = 1;
    if (!usb) {
        port->SuspendRx();
        port->SetReceiverWindow(0);
    }
    if (!instrument->ExtractFirmwarePackage(path, packaged ? 1 : 0)) return;
    if (instrument->RunUpgradeSequence()) AfxMessageBox(IDS_PROGRAMMING_SUCCESSFUL, MB_OK);
    instrument->RemoveWorkFiles(path);
    instrument->PromptExitBootMode();
}
