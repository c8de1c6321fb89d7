#include "link/connection.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include "link/factory.h"
#include "link/instrument.h"
#include "link/instrument_type_dialog.h"
#include "link/model_table.h"
#include "link/port_settings_dialog.h"
#include "link/usb_link.h"
#include "plan/app_state.h"
#include "plan/instrument_file_tree.h"
#include "plan/plan_memory.h"
#include "platform/base/link_loss.h"
#include "platform/base/messagebox.h"
#include "platform/base/profile.h"
#include "platform/io/clock.h"
#include "platform/io/serial_port.h"
#include "platform/ui/progress_dlg.h"

namespace {

constexpr UINT IDS_PRINT_DISABLED = 21450;
constexpr UINT IDS_INSTRUMENT_FOUND = 21457;
constexpr UINT IDS_SEARCH_FAILED = 21458;
constexpr UINT IDS_SEARCHING = 21460;
constexpr UINT IDS_CONNECTING = 21668;
constexpr UINT IDS_NO_ANSWER = 21705;
constexpr UINT IDS_CANNOT_CONNECT = 21712;
constexpr UINT IDS_CANNOT_CONNECT_PORT = 21713;
constexpr UINT IDS_NO_PORT_CHOSEN = 21775;
constexpr UINT IDS_SERIAL_NUMBER = 21805;
constexpr UINT IDS_SOFTWARE_VERSION = 21806;
constexpr UINT IDS_OPEN_NO_DEVICE = 60132;
constexpr UINT IDS_OPEN_BUSY = 60133;
constexpr UINT IDS_OPEN_DENIED = 60134;
constexpr UINT IDS_OPEN_OTHER = 60135;
constexpr UINT IDS_OPEN_SETTINGS_REFUSED = 60136;
constexpr UINT IDS_SERIAL_ACCESS_HINT = 60137;
constexpr UINT IDS_OPEN_NO_ANSWER = 60138;
constexpr char kUsbDeviceName[] = "USB meter";

constexpr char kInstrumentSection[] = "Instrument Settings";
constexpr char kInstrumentEntry[] = "Instrument";

constexpr int kFirstConnectCode = 18;
constexpr int kLastConnectCode = 105;
constexpr int kSkippedConnectCodes[] = {25, 29};
constexpr int kNoHomeKeyAfterSearch = 4;
constexpr int kSecondRevisionModel = 46;
constexpr int kIdentifySteps = 3;

constexpr char kUsbDevice[] = "{A5DCBF10-6530-11D2-901F-00C04FB951ED}";
constexpr char kZeroClass[] = "{00000000-0000-0000-0000-000000000000}";

const UsbSerialIdRow kUsbSerialIdRows[] = {
    {0, 483, 9904, kUsbDevice},  // model 39
    {1, 483, 9908, kUsbDevice},  // model 43
    {2, 1221, 2016, kUsbDevice},  // models 37, 42
    {3, 483, 9909, kUsbDevice},  // models 44, 1001
    {4, 483, 9910, kUsbDevice},  // model 46
    {5, 483, 9913, kUsbDevice},  // second try of 44
    {6, 483, 9914, kUsbDevice},  // model 48
    {7, 483, 9915, kUsbDevice},  // model 49
    {8, 483, 9911, kUsbDevice},  // model 52
    {9, 483, 9916, kUsbDevice},  // model 51
    {10, 483, 9918, kUsbDevice},  // model 53
    {11, 483, 9919, kUsbDevice},  // model 54
    {12, 1221, 2018, kUsbDevice},  // model 55
    {13, 483, 9920, kUsbDevice},  // model 56
    {14, 483, 9921, kUsbDevice},  // model 57
    {15, 1221, 2019, kUsbDevice},  // model 58
    {16, 1221, 2020, kUsbDevice},  // model 59
    {17, 1221, 2021, kUsbDevice},  // model 65
    {18, 483, 9922, kUsbDevice},  // model 60
    {19, 483, 9923, kUsbDevice},  // model 61
    {20, 1221, 2022, kUsbDevice},  // model 62
    {21, 1221, 2023, kUsbDevice},  // model 63
    {22, 1221, 2024, kUsbDevice},  // model 64
    {23, 483, 9924, kUsbDevice},  // model 66
    {24, 1221, 2025, kUsbDevice},  // model 67
    {25, 1221, 2026, kUsbDevice},  // model 68
    {26, 1221, 2027, kUsbDevice},  // model 69
    {27, 1221, 2028, kUsbDevice},  // model 70
    {28, 1221, 2029, kUsbDevice},  // model 71
    {29, 1221, 2030, kUsbDevice},  // model 72
    {30, 1221, 2031, kUsbDevice},  // model 73
    {31, 483, 9925, kUsbDevice},  // model 74
    {32, 1221, 2032, kUsbDevice},  // model 75
    {33, 483, 9926, kUsbDevice},  // model 76
    {34, 483, 9927, kUsbDevice},  // model 77
    {35, 1221, 2033, kUsbDevice},  // model 79
    {36, 1221, 2034, kUsbDevice},  // model 78
    {37, 1221, 2035, kUsbDevice},  // model 80
    {38, 1221, 2036, kUsbDevice},  // model 81
    {39, 483, 9928, kUsbDevice},  // model 82
    {40, 1221, 2037, kUsbDevice},  // model 83
    {41, 1221, 2038, kUsbDevice},  // model 84
    {42, 1221, 2039, kUsbDevice},  // model 85
    {43, 1221, 2040, kUsbDevice},  // model 86
    {44, 1221, 2041, kUsbDevice},  // model 87
    {45, 1221, 2042, kUsbDevice},  // model 88
    {46, 1221, 2043, kUsbDevice},  // model 89
    {47, 1221, 2044, kUsbDevice},  // model 90
    {48, 1221, 2045, kUsbDevice},  // model 91
    {49, 1221, 2046, kUsbDevice},  // model 92
    {50, 1221, 2047, kUsbDevice},  // model 93
    {51, 1221, 2048, kUsbDevice},  // model 94
    {52, 1221, 2049, kUsbDevice},  // model 95
    {53, 1221, 2050, kUsbDevice},  // model 96
    {54, 1221, 2051, kUsbDevice},  // model 97
    {55, 1221, 2052, kUsbDevice},  // model 98
    {56, 1221, 2053, kZeroClass},  // model 99
    {57, 1221, 2054, kUsbDevice},  // model 100
    {58, 1221, 2055, kUsbDevice},  // model 101
    {59, 1221, 2056, kUsbDevice},  // model 102
    {60, 1221, 2057, kUsbDevice},  // model 103
    {61, 1221, 2058, kUsbDevice},  // model 104
    {62, 1221, 2059, kUsbDevice},  // model 105
};

struct CodeRange {
    int first;
    int last;
};

const CodeRange kAutoComModels[] = {
    {37, 37}, {39, 39}, {42, 44}, {46, 46}, {48, 49}, {51, 105}, {1001, 1001},
};

bool IsSkippedConnectCode(int code) {
    for (int skipped : kSkippedConnectCodes)
        if (code == skipped) return true;
    return false;
}

void RememberModel(int modelCode) {
    CProfile::Instance().WriteProfileInt(kInstrumentSection, kInstrumentEntry, modelCode);
}

// Calls read up to kRevisionAttempts times, pausing after each failed call but the last;
// answers the number of the call that succeeded (0 for the first), kRevisionAttempts when none
// did.
template <class Read>
int ReadWithRetries(Read read) {
    for (int attempt = 0; attempt < kRevisionAttempts; ++attempt) {
        if (read()) return attempt;
        if (attempt + 1 < kRevisionAttempts) GetClock().SleepMs(kRevisionRetryMs);
    }
    return kRevisionAttempts;
}

// The command's text, then on the next line what was opened and why it did not open; after a
// refusal, how to get access.
CString CannotConnectText(UINT textId, const CString& device, PortOpenError error, int systemError,
                          UINT accessHint) {
    CString reason;
    if (error == PortOpenError::SettingsRefused) {
        AfxFormatString1(reason, IDS_OPEN_SETTINGS_REFUSED, device);
    } else if (systemError == ENOENT || systemError == ENODEV || systemError == ENXIO) {
        AfxFormatString1(reason, IDS_OPEN_NO_DEVICE, device);
    } else if (systemError == EBUSY) {
        AfxFormatString1(reason, IDS_OPEN_BUSY, device);
    } else if (systemError == EACCES || systemError == EPERM) {
        AfxFormatString1(reason, IDS_OPEN_DENIED, device);
        if (accessHint) reason += "\n" + CString::FromId(accessHint);
    } else if (systemError != 0) {
        AfxFormatString2(reason, IDS_OPEN_OTHER, device, CString(std::strerror(systemError)));
    }
    CString text = CString::FromId(textId);
    if (!reason.IsEmpty()) text += "\n" + reason;
    return text;
}

}  // namespace

CString PortCannotConnectText(UINT textId, const CString& device, const CSerialPortBase* port) {
    if (!port || device.IsEmpty()) return CString::FromId(textId);
    return CannotConnectText(textId, device, port->GetOpenError(), port->GetOpenErrno(), IDS_SERIAL_ACCESS_HINT);
}

// hidapi tells only whether a meter of the model was there and whether its node would open;
// a node that failed otherwise (gone, busy, not HID) gets no reason line. A meter whose node
// opened but that did not answer is told so.
CString UsbCannotConnectText(UINT textId) {
    const UsbOpenError error = UsbGetOpenError();
    if (error == UsbOpenError::NoAnswer) {
        CString reason;
        AfxFormatString1(reason, IDS_OPEN_NO_ANSWER, kUsbDeviceName);
        return CString::FromId(textId) + "\n" + reason;
    }
    const int systemError = error == UsbOpenError::NotFound ? ENODEV : error == UsbOpenError::NoPermission ? EACCES : 0;
    // A refusal was told with its remedy as the USB link met it; this line only says why.
    return CannotConnectText(textId, kUsbDeviceName, PortOpenError::System, systemError, 0);
}


const UsbSerialIdRow* FindUsbSerialIdRow(int row) {
    for (const UsbSerialIdRow& entry : kUsbSerialIdRows)
        if (entry.row == row) return &entry;
    return nullptr;
}

BOOL UsesAutoComRoute(int modelCode) {
    for (const CodeRange& range : kAutoComModels)
        if (modelCode >= range.first && modelCode <= range.last) return TRUE;
    return FALSE;
}

namespace {

CString& DefaultSysfsRoot() {
    static CString root = kSysfsRoot;
    return root;
}

CString& DefaultDeviceRoot() {
    static CString root = kDeviceRoot;
    return root;
}

}  // namespace

void SetDefaultLinkRoots(const CString& sysfsRoot, const CString& deviceRoot) {
    DefaultSysfsRoot() = sysfsRoot.IsEmpty() ? CString(kSysfsRoot) : sysfsRoot;
    DefaultDeviceRoot() = deviceRoot.IsEmpty() ? CString(kDeviceRoot) : deviceRoot;
}

CConnection::CConnection(CAppState& app)
    : m_strSysfsRoot(DefaultSysfsRoot()), m_strDeviceRoot(DefaultDeviceRoot()), m_app(app) {}

BOOL CConnection::IsUsbInstrument() { return m_app.m_pInstrument && m_app.m_pInstrument->IsUsbCapable(); }

CString CConnection::FindBridge(int row) {
    const UsbSerialIdRow* entry = FindUsbSerialIdRow(row);
    if (!entry) return CString();
    return GetDeviceCOMnumber(entry->firstNumber, entry->secondNumber, m_strSysfsRoot, m_strDeviceRoot);
}

// A USB attempt clears the connected flag and leaves the serial port as it was: a port still
// open from an earlier link is closed before it is set up again (an open port keeps its device
// and settings), and when the command ends disconnected.
BOOL CConnection::SerialPortOpen() const { return m_app.m_pSerialPort && m_app.m_pSerialPort->IsOpen(); }

void CConnection::CloseSerialLink() {
    m_app.m_bConnected = 0;
    if (CSerialPortEx* port = m_app.m_pSerialPort) {
        port->ResumeRx();
        port->Close();
        port->SetPortName(CString());
    }
    GetClock().SleepMs(kCloseSettleMs);
}

BOOL CConnection::OpenSerialPort() {
    CSerialPortEx* port = m_app.m_pSerialPort;
    if (!port) return FALSE;
    port->SetFlowControl(kFlowDtrRtsOn);
    if (!port->Open()) return FALSE;
    port->SuspendRx();
    port->SetReceiverWindow(0);
    return TRUE;
}

void CConnection::IdentifyInstrument(BYTE message, BOOL autoCom) {
    CInstrument* instrument = m_app.m_pInstrument;
    CProgressDlg progress;
    progress.Show(IDS_CONNECTING);
    progress.SetRange(kIdentifySteps);
    progress.Step();

    instrument->ResetViaModemLines();
    progress.Step();
    instrument->WaitMs(kIdentifyWaitMs);

    if (instrument->Identify()) {
        instrument->GetModelName(m_app.m_strModelName);
        instrument->Connect();
        m_app.m_nSerialNumber = instrument->GetSerialNumber();
        progress.Step();

        instrument->ReadVersion(0);
        m_app.m_byFirmwareMajor = instrument->GetVersionMajor();
        m_app.m_byFirmwareMinor = instrument->GetVersionMinor();

        const int revisionCall = ReadWithRetries([instrument] { return instrument->ReadFirmwareRevision() != 0; });
        instrument->m_wFirmwareRevision = instrument->GetFirmwareRevision();
        progress.Step();

        // A revision that came only at the last call leaves the second revision unread.
        if (m_app.m_nModelCode == kSecondRevisionModel && revisionCall < kRevisionAttempts - 1) {
            ReadWithRetries([instrument] { return instrument->DetectBootMode() != 0; });
            instrument->m_wSecondRevision = instrument->GetSecondRevision();
            progress.Step();
        }

        instrument->SendHomeKey();
        // The tree of instrument files belongs to the instrument connected before.
        DropInstrumentFileTree(m_app);
    } else {
        instrument->m_wFirmwareRevision = 0;
        instrument->m_wSecondRevision = 0;
        m_app.m_bConnected = 0;
        if (!instrument->IsUsbCapable()) {
            if (CSerialPortEx* port = m_app.m_pSerialPort) {
                port->ResumeRx();
                port->Close();
                port->SetPortName(CString());
            }
            if (autoCom) GetClock().SleepMs(kCloseSettleMs);
        }
        if (message) AfxMessageBox(IDS_NO_ANSWER, MB_OK);
    }
    progress.Close();
}

void CConnection::ConnectAndIdentify(BYTE message, BYTE* portOpened, CString& portName) {
    *portOpened = 0;
    CInstrument* instrument = m_app.m_pInstrument;
    // A model whose class is not part of the program has no link to open.
    if (!instrument) {
        m_app.m_bConnected = 0;
        if (message) AfxMessageBox(IDS_CANNOT_CONNECT, MB_OK);
        return;
    }
    if ((m_app.m_bConnected || SerialPortOpen()) && !instrument->IsUsbCapable()) CloseSerialLink();

    if (instrument->IsUsbCapable()) {
        if (instrument->OpenUsbLink()) {
            *portOpened = 1;
            m_app.m_bConnected = 1;
            RememberModel(m_app.m_nModelCode);
        } else {
            m_app.m_bConnected = 0;
            if (message) AfxMessageBox(UsbCannotConnectText(IDS_CANNOT_CONNECT), MB_OK);
        }
    } else {
        CDialog_PortSettings dialog;
        dialog.m_strSysfsRoot = m_strSysfsRoot;
        dialog.m_strDeviceRoot = m_strDeviceRoot;
        if (dialog.DoModal() != IDOK) return;
        CSerialPortEx* port = m_app.m_pSerialPort;
        if (port) {
            port->SetPortName(dialog.m_strPortName);
            port->SetBaudSetting(dialog.m_nBaudRate);
            port->SetParity(dialog.m_byParity);
            port->SetDataBits(static_cast<BYTE>(dialog.m_nDataBits));
            port->SetStopBits(dialog.m_byStopBits);
        }
        if (OpenSerialPort()) {
            *portOpened = 1;
            portName = dialog.m_strPortName;
            m_app.m_bConnected = 1;
            RememberModel(m_app.m_nModelCode);
        } else {
            portName.Empty();
            m_app.m_bConnected = 0;
            // Shown whatever the message flag: the user has just chosen this port.
            if (dialog.m_strPortName.IsEmpty())
                AfxMessageBox(IDS_NO_PORT_CHOSEN, MB_OK);
            else
                AfxMessageBox(PortCannotConnectText(IDS_CANNOT_CONNECT, dialog.m_strPortName, port), MB_OK);
        }
    }

    if (m_app.m_bConnected) IdentifyInstrument(message, FALSE);
}

void CConnection::ConnectAutoComAndIdentify(BYTE message, BYTE* portOpened, CString& portName) {
    *portOpened = 0;
    CInstrument* instrument = m_app.m_pInstrument;
    CString device;
    if (instrument) {
        device = FindBridge(instrument->GetUsbIdIndex());
        if (m_app.m_nModelCode == kVariantModelCode) {
            if (!device.IsEmpty()) {
                instrument->m_hardwareVariant[kVariantSlot] = 0;
            } else {
                device = FindBridge(kSecondVariantRow);
                if (!device.IsEmpty()) instrument->m_hardwareVariant[kVariantSlot] = 1;
            }
        }
    }
    if (device.IsEmpty()) {
        portName.Empty();
        m_app.m_bConnected = 0;
        if (message) AfxMessageBox(IDS_CANNOT_CONNECT_PORT, MB_OK);
        return;
    }

    if ((m_app.m_bConnected || SerialPortOpen()) && !instrument->IsUsbCapable()) CloseSerialLink();
    RememberModel(m_app.m_nModelCode);
    if (CSerialPortEx* port = m_app.m_pSerialPort) {
        port->SetPortName(device);
        port->SetBaudSetting(kAutoComBaudRate);
        port->SetParity(0);
        port->SetDataBits(8);
        port->SetStopBits(0);
    }
    if (OpenSerialPort()) {
        *portOpened = 1;
        portName = device;
        m_app.m_bConnected = 1;
    } else {
        portName.Empty();
        m_app.m_bConnected = 0;
        if (message) AfxMessageBox(PortCannotConnectText(IDS_CANNOT_CONNECT_PORT, device, m_app.m_pSerialPort), MB_OK);
    }

    if (m_app.m_bConnected) IdentifyInstrument(message, TRUE);
}

void CConnection::ConnectByRoute(int modelCode, BYTE message, BYTE* portOpened, CString& portName) {
    if (UsesAutoComRoute(modelCode))
        ConnectAutoComAndIdentify(message, portOpened, portName);
    else
        ConnectAndIdentify(message, portOpened, portName);
}

void CConnection::OnConnectInstrument() {
    CInstrumentTypeDlg dialog;

    if (m_app.m_bPrintingReception) {
        AfxMessageBox(IDS_PRINT_DISABLED, MB_ICONWARNING);
        m_app.m_bPrintingReception = 0;
        if (m_app.m_bConnected) CloseSerialLink();
    }

    // Connect on its own is a meter command with one closing box; run by another command, that
    // command closes.
    std::optional<CLinkLossScope> oneMessage;
    if (!AfxLinkCommandOpen()) oneMessage.emplace(EMeterCommand::kConnect);
    // A step that could not reach the meter said why ("Cannot connect" with the port and the
    // system's reason): that is the one message. Only a loss is followed by the failure text.
    const auto close = [this, &oneMessage] {
        if (!oneMessage) return;
        if (m_app.m_bConnected && !oneMessage->LinkLost())
            oneMessage->Succeeded(FALSE);
        else if (oneMessage->LinkLost())
            oneMessage->Failed(FALSE);
        else  // the steps' own messages, or nothing after a cancelled question
            oneMessage->Close("", MB_OK | MB_ICONWARNING, FALSE);
    };

    int fallback = m_app.m_nModelCode;
    BYTE portOpened = 0;
    CString portName;
    bool found = false;
    {
        // Each model tried is made current and stored; the settings file takes the last one
        // only, in one write.
        const CProfileBatch oneWrite;
        for (int code = kFirstConnectCode; code <= kLastConnectCode; ++code) {
            if (IsSkippedConnectCode(code)) continue;
            // Models whose class is not part of the program are not tried.
            if (!CreateInstrument(m_app, code)) continue;
            ConnectByRoute(code, 0, &portOpened, portName);
            found = m_app.m_bConnected && !AfxLinkLostInCommand();
            if (found) break;
            if (portOpened) fallback = code;
            // A meter lost while it was identified is told; no other model is tried on it and
            // no question follows.
            if (AfxLinkLostInCommand()) break;
        }
    }
    if (found) return close();

    if (!AfxLinkLostInCommand()) {
        CreateInstrument(m_app, fallback);
        dialog.m_nModelCode = fallback;
        if (dialog.DoModal() == IDOK) {
            CreateInstrument(m_app, dialog.m_nModelCode);
            ConnectByRoute(dialog.m_nModelCode, 1, &portOpened, portName);
            if (!portOpened) CreateInstrument(m_app, fallback);
        }
    }
    if (AfxLinkLostInCommand()) m_app.m_bConnected = 0;
    if (!m_app.m_bConnected && SerialPortOpen()) CloseSerialLink();
    close();
}

BOOL CConnection::DetectInstrument() {
    CSerialPortEx* port = m_app.m_pSerialPort;
    const BOOL portOpen = port && port->IsOpen();
    CProfile& profile = CProfile::Instance();
    const int remembered = static_cast<int>(profile.GetProfileInt(kInstrumentSection, kInstrumentEntry, 0));

    const auto order = ModelSearchOrder();
    CProgressDlg progress;
    progress.Show(IDS_SEARCHING);
    progress.SetRange(static_cast<int>(order.size()));

    BOOL found = FALSE;
    // Each model tried is made current and stored; the settings file takes the model found, or
    // what a failed search leaves, in one write.
    std::optional<CProfileBatch> oneWrite(std::in_place);
    for (int code : order) {
        CreateInstrument(m_app, code);
        progress.Step();
        CInstrument* instrument = m_app.m_pInstrument;
        if (!instrument) continue;

        instrument->SetFastBaud();
        if (port) port->Purge();
        if (instrument->Identify()) {
            instrument->GetModelName(m_app.m_strModelName);
            instrument->Connect();
            m_app.m_nSerialNumber = instrument->GetSerialNumber();
            instrument->ReadVersion(0);
            m_app.m_byFirmwareMajor = instrument->GetVersionMajor();
            m_app.m_byFirmwareMinor = instrument->GetVersionMinor();

            CString details;
            if (m_app.m_nSerialNumber != 0)
                details.Format("%s %ld %s %d.%02d", static_cast<const char*>(CString::FromId(IDS_SERIAL_NUMBER)),
                               static_cast<long>(m_app.m_nSerialNumber),
                               static_cast<const char*>(CString::FromId(IDS_SOFTWARE_VERSION)),
                               m_app.m_byFirmwareMajor, m_app.m_byFirmwareMinor);
            else
                details.Format("%s %d.%02d", static_cast<const char*>(CString::FromId(IDS_SOFTWARE_VERSION)),
                               m_app.m_byFirmwareMajor, m_app.m_byFirmwareMinor);
            CString text;
            AfxFormatString2(text, IDS_INSTRUMENT_FOUND, m_app.m_strModelName, details);
            AfxMessageBox(text, MB_ICONINFORMATION);
            found = TRUE;
            if (m_app.m_nModelCode != kNoHomeKeyAfterSearch) instrument->SendHomeKey();
        }
        instrument->RestoreBaud();
        if (found) break;
    }
    progress.Close();
    if (found) return TRUE;

    CreateInstrument(m_app, kNoModel);
    m_app.m_strModelName.Empty();
    m_app.m_nSerialNumber = 0;
    m_app.m_byFirmwareMajor = 0;
    m_app.m_byFirmwareMinor = 0;
    // Over a closed port nobody could have answered: the model the user worked with stays
    // remembered.
    RememberModel(portOpen ? kNoModel : remembered);
    oneWrite.reset();
    AfxMessageBox(IDS_SEARCH_FAILED, MB_ICONERROR);
    return FALSE;
}

void CConnection::OnSearchInstrumentType() {
    if (m_app.m_pInstrument) m_app.m_pInstrument->ResetViaModemLines();
    DetectInstrument();
}
