// "Upgrade Firmware" (dialog 199): the user confirms the model whose firmware is to be
// programmed and, for the models whose port is chosen by hand, the serial port it hangs on.
// The model list is the search order (3, 1, 2, 6, 8, 9, 5, 7, 4, 10 to 105) without model 56,
// whose entry is never offered; the port list is the one of the port settings dialog. The
// dialog changes nothing itself: its caller reads the chosen model index and port.
#pragma once

#include <cstdint>
#include <vector>

#include "link/port_enum.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"

struct FirmwareHeader;

// What the Upgrade Firmware commands of the main frame and of the views share: the profile's
// entries, the file box, and the model a firmware file is meant for.
struct UpgradeSettings {
    static constexpr char kFirmwareSection[] = "Firmware";
    static constexpr char kLastFileKey[] = "LastFile";
    static constexpr char kDeviceSection[] = "Device Settings";
    static constexpr char kDeviceKey[] = "Setting";
    static constexpr int kDefaultDeviceModel = 1;
    static constexpr char kPortSection[] = "Port Settings";
    static constexpr char kPortKey[] = "Port";
    static constexpr char kFirmwareFilter[] =
        "Firmware Files (*.vrn)|*.vrn|Motorola Files (*.a37)|*.a37|Motorola Files (*.mot)|*.mot|All Files (*.*)|*.*||";
    static constexpr DWORD kOpenFlags = 0x80C04;  // explorer style, path must exist, no read-only box
    static constexpr int kSerialBaud = 38400;

    // The model of the header's tag, else the last upgrade's model ("Device Settings"); without a
    // header the current model when there is one (not 0), else the last upgrade's.
    static int FileModel(const FirmwareHeader* header, int currentModel);
};

class CUpgradeFirmwareDlg : public CDialog {
    DECLARE_DYNAMIC(CUpgradeFirmwareDlg)
public:
    enum { IDD = 199 };
    enum { IDC_TARGET_MODEL = 1089, IDC_COM_PORT = 1090, IDC_FILE_NAME = 1091 };

    explicit CUpgradeFirmwareDlg(CWnd* parent = nullptr);

    // Where the ports are looked for; tests point these at a fake tree.
    CString m_strSysfsRoot = kSysfsRoot;
    CString m_strDeviceRoot = kDeviceRoot;

    // Set before DoModal: the model to preselect and the file name shown.
    int32_t m_nModelCode = 0;
    CString m_strFileName;
    // Read after IDOK: the chosen entry as an index into the model list, and the chosen entry of
    // the port list (-1: none) with the device path of every entry.
    int32_t m_nTargetIndex = -1;
    int32_t m_nPortIndex = -1;
    std::vector<CString> m_portDevices;

    CComboBox m_comboPort;
    CComboBox m_comboModel;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnTargetChange();

    // The device path of the chosen port; empty when none was chosen.
    CString ChosenPort() const;

    // The model list: its length (105), the code at an index (0 outside) and the index of a code
    // (-1 when it is not listed); drop-down positions and list indices.
    static int ModelCount();
    static int ModelAt(int index);
    static int IndexOfModel(int modelCode);
    static int PositionOfIndex(int index);
    static int IndexOfPosition(int position);
    // The models whose port the user chooses: 1 to 17, 25 and 29.
    static BOOL IsManualModel(int modelCode);

protected:
    void DoDataExchange(CDataExchange* dx) override;

    DECLARE_MESSAGE_MAP()

private:
    int m_nPosition = -1;
};
