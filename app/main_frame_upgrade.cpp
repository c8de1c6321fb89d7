// The main frame's Upgrade Firmware command: the firmware file chosen, its model found, the
// instrument connected (by itself for the models that find their own port, through the
// Upgrade Firmware dialog for the others), checked against the file's model, waited for, and
// handed the file; the instrument's upgrade sequence does the programming.

#include "app/main_frame.h"
#include "app/orvane_app.h"
#include "app/status_panes.h"
#include "firmware/firmware_header.h"
#include "firmware/firmware_tag_check.h"
#include "link/connection.h"
#include "link/factory.h"
#include "link/instrument.h"
#include "link/model_table.h"
#include "link/upgrade_firmware_dialog.h"
#include "plan/app_state.h"
#include "platform/base/messagebox.h"
#include "platform/base/profile.h"
#include "platform/base/upgrade_work_folder.h"
#include "platform/io/clock.h"
#include "platform/io/serial_port.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/progress_dlg.h"

namespace {

// Runs the upgrade from file choice to result message. OnUpgradeFirmware passes the chosen path to
// UpgradeFirmware, which returns 0 when there is nothing to report and otherwise a code that
// selects the message. In between, the helpers here open, probe and close the link, and all of
// them work on the one CAppState: its instrument, serial port and m_bConnected flag. That flag
// steers the flow, since the dialog is shown only while it is clear and the file is sent only once
// it is set. CreateInstrument is called several times on the way, so app.m_pInstrument is read
// afresh at each stage.
constexpr UINT IDS_POWER_ON_TO_ACTIVATE = 21271;
constexpr UINT IDS_PRINT_DISABLED = 21450;
constexpr UINT IDS_PROGRAMMING_SUCCESSFUL = 21700;
constexpr UINT IDS_CANNOT_CONNECT_PORT = 21713;
constexpr UINT IDS_PROGRAM_ERROR = 21774;
constexpr UINT IDS_CANNOT_DOWNLOAD = 21798;
constexpr UINT IDS_INSTRUMENT = 21800;
constexpr UINT IDS_FIRMWARE_ON = 21917;
constexpr UINT IDS_MULTISTREAM_FAILURE = 21920;
constexpr UINT IDS_DEFAULT_SETTINGS = 21826;
constexpr UINT IDS_DEFAULT_SETTINGS_NO_OFDM = 21827;
constexpr UINT IDS_SYNCHRONIZING_METER = 22251;

using Settings = UpgradeSettings;

constexpr int kFastModel = 25;
constexpr int kFastBaud = 115200;
constexpr BYTE kBootLoaderAnswer = 'B';
constexpr DWORD kReadyPauseMs = 1500;
constexpr int kReadySteps = 4;
constexpr int kMultistreamModel = 38;
constexpr BYTE kMultistreamFailures[] = {5, 10};

// Models outside these ranges go straight to the dialog: 24 is looked for automatically, 25 and 29
// are not.
bool IsAutomaticModel(int code) { return InModelRanges(code, {{18, 24}, {26, 28}, {30, 105}, {1001, 1001}}); }

bool SkipsSecondProbe(int code) {
    return InModelRanges(code, {{55, 55}, {58, 59}, {62, 65}, {67, 73}, {75, 75}, {78, 81}, {83, 105}});
}

// These are the ranges of SkipsSecondProbe plus 37, 42 to 44 and 1001. WaitUntilReady gives them
// the first pause even when boot mode is already detected.
bool IsSettleModel(int code) {
    return InModelRanges(code, {{37, 37}, {42, 44}, {55, 55}, {58, 59}, {62, 65}, {67, 73}, {75, 75}, {78, 81},
                                {83, 105}, {1001, 1001}});
}

CAppState& State() { return *GetAppState(); }

// False also when there is no instrument, so a true answer lets callers use the serial port path,
// while a false one does not prove a USB instrument.
bool IsSerialInstrument(CAppState& app) { return app.m_pInstrument && !app.m_pInstrument->IsUsbCapable(); }

// The serial link closed as every path of the command leaves it.
void CloseSerialLink(CAppState& app) {
    // The flag is cleared even when there is no port object. Reception is resumed before closing
    // because KeepConnected may have suspended it, and the emptied name keeps a later open from
    // reusing this port by accident.
    app.m_bConnected = 0;
    if (CSerialPortEx* port = app.m_pSerialPort) {
        port->ResumeRx();
        port->Close();
        port->SetPortName(CString());
    }
}

void SetUpgradeLine(CAppState& app) {
    CSerialPortEx* port = app.m_pSerialPort;
    if (!port) return;
    // Model 25 runs at 115200 baud and every other model at the common serial rate. The callers
    // set the line after naming the port and before OpenLink.
    port->SetBaudSetting(app.m_nModelCode == kFastModel ? kFastBaud : Settings::kSerialBaud);
    port->SetParity(0);
    port->SetDataBits(8);
    port->SetStopBits(0);
    port->SetFlowControl(kFlowDtrRtsOn);
}

BOOL OpenLink(CAppState& app) {
    if (!app.m_pInstrument) return FALSE;
    // A USB-capable instrument opens its own link and never touches the serial port; for the
    // others only an Open() result of exactly 1 counts as success.
    if (app.m_pInstrument->IsUsbCapable()) return app.m_pInstrument->OpenUsbLink();
    return app.m_pSerialPort && app.m_pSerialPort->Open() == 1;
}

// The boot loader asked for its answer; the second probe only where the model has one.
BOOL ProbeBootLoader(CInstrument& instrument, int modelCode) {
    // The second command is sent only if the first got no answer. Model 55, for instance, fails
    // after the first, while model 56 is also tried with the second.
    if (instrument.BootCommandL(kBootLoaderAnswer)) return TRUE;
    return !SkipsSecondProbe(modelCode) && instrument.BootCommandC(kBootLoaderAnswer);
}

// The link counts as connected: reception held for the upgrade's own reads, no window.
void KeepConnected(CAppState& app) {
    app.m_bConnected = 1;
    if (IsSerialInstrument(app) && app.m_pSerialPort) {
        // Undone by ResumeRx in CloseSerialLink, so a serial link kept here has to be closed
        // through that function.
        app.m_pSerialPort->SuspendRx();
        app.m_pSerialPort->SetReceiverWindow(0);
    }
    // The instrument is created again under its own code. A reference taken before this call
    // should not be used after it; UpgradeFirmware takes a new one before it goes on.
    CreateInstrument(app, app.m_pInstrument->m_nModelCode);
}

int FileModel(CAppState& app, const FirmwareHeader* header) {
    // The current instrument's code goes in beside the header, with 0 standing for no instrument.
    // The answer may therefore depend on which instrument exists, and UpgradeFirmware asks again
    // after it has created another.
    return Settings::FileModel(header, app.m_pInstrument ? app.m_pInstrument->m_nModelCode : 0);
}

}  // namespace

void CMainFrame::OnUpgradeFirmware() {
    CAppState& app = State();
    CProfile& profile = CProfile::Instance();
    const CString lastFile = profile.GetProfilePath(Settings::kFirmwareSection, Settings::kLastFileKey, "");
    CFileDialog dialog(TRUE, nullptr, lastFile, Settings::kOpenFlags, Settings::kFirmwareFilter, this);
    // Printing reception is ended before the file dialog appears, but the command itself goes on.
    // The flag is cleared and an open connection is closed, even if the user then cancels the file
    // dialog.
    if (app.m_bPrintingReception) {
        AfxMessageBox(IDS_PRINT_DISABLED, MB_OK | MB_ICONEXCLAMATION);
        app.m_bPrintingReception = 0;
        if (app.m_bConnected) CloseSerialLink(app);
    }
    int result = 0;
    if (dialog.DoModal() == IDOK) result = UpgradeFirmware(dialog.GetPathName(), dialog.GetFileName(), dialog.GetFileExt());

    // Only model 38 passes its sequence code through, so 5 or 10 brings the failure message there.
    // Other models return 0 or 1 and cannot match; any other result except 0 gets the report text.
    const bool multistreamFailed =
        app.m_pInstrument && app.m_pInstrument->m_nModelCode == kMultistreamModel &&
        (result == kMultistreamFailures[0] || result == kMultistreamFailures[1]);
    if (multistreamFailed)
        AfxMessageBox(IDS_MULTISTREAM_FAILURE, MB_OK | MB_ICONERROR);
    else if (result != 0)
        AfxMessageBox(GetUpgradeReportText(), MB_OK);
}

void CMainFrame::OnUpdateUpgradeFirmware(CCmdUI* cmdUI) { cmdUI->Enable(TRUE); }

int CMainFrame::UpgradeFirmware(CString path, CString fileName, CString /*extension: the bytes decide*/) {
    // The upgrade's work files live in a folder of their own, gone on every way out.
    const CUpgradeWorkScope workFolder;
    CAppState& app = State();
    CProfile& profile = CProfile::Instance();
    FirmwareHeader header;
    if (!CheckFirmwareFileIsAFile(path)) return 0;
    // The file's bytes tell whether it has a header, never its name.
    const bool hasHeader = FirmwareFileHasHeader(path);
    // A file without a header is still accepted: fileHeader stays null, and the model comparison
    // further down is skipped for it.
    if (hasHeader && !COrvaneApp::ReadFirmwareHeader(path, header)) return 0;
    const FirmwareHeader* fileHeader = hasHeader ? &header : nullptr;

    // Stored before any connection is tried, so the file is offered again next time even if the
    // upgrade is cancelled or fails.
    profile.WriteProfileString(Settings::kFirmwareSection, Settings::kLastFileKey, path);
    CUpgradeFirmwareDlg dialog(this);
    const CConnection links(app);
    dialog.m_strSysfsRoot = links.m_strSysfsRoot;
    dialog.m_strDeviceRoot = links.m_strDeviceRoot;
    dialog.m_strFileName = fileName;
    const int fileModel = FileModel(app, fileHeader);
    dialog.m_nModelCode = fileModel;

    // Only a serial connection is dropped. A USB instrument that is already connected keeps
    // m_bConnected set at this point.
    if (app.m_bConnected && IsSerialInstrument(app)) CloseSerialLink(app);
    // Noted before CreateInstrument switches to the file's model, so that a failed automatic
    // search can put the earlier instrument back.
    const int previousModel = app.m_nModelCode;

    if (IsAutomaticModel(fileModel)) {
        CreateInstrument(app, fileModel);
        // The package is proven whole before the meter is looked for.
        if (app.m_pInstrument && !app.m_pInstrument->CheckFirmwarePackage(path, hasHeader ? 1 : 0)) return 0;
        CConnection connection(app);
        BYTE portOpened = 0;
        CString portName;
        if (app.m_pInstrument) {
            if (UsesAutoComRoute(fileModel))
                connection.ConnectAutoComAndIdentify(0, &portOpened, portName);
            else
                connection.ConnectAndIdentify(0, &portOpened, portName);
        }
        // The search may find a port without ending up connected, for example when the instrument
        // does not identify itself. The link is then opened directly, under the port name found if
        // there is one, and on the AutoCom route the boot loader must answer as well.
        if (!app.m_bConnected && app.m_pInstrument) {
            BOOL linked = FALSE;
            if (IsSerialInstrument(app)) {
                if (portOpened && app.m_pSerialPort) app.m_pSerialPort->SetPortName(portName);
                SetUpgradeLine(app);
            }
            linked = OpenLink(app);
            if (linked && UsesAutoComRoute(fileModel)) linked = ProbeBootLoader(*app.m_pInstrument, fileModel);
            if (linked) {
                KeepConnected(app);
            } else {
                // A port opened for probes that went unanswered is not left open.
                if (IsSerialInstrument(app)) CloseSerialLink(app);
                // Needed for USB instruments, which CloseSerialLink above does not cover. The
                // earlier model is restored only after that check, because IsSerialInstrument
                // looks at the instrument currently in place.
                app.m_bConnected = 0;
                CreateInstrument(app, previousModel);
            }
        }
    }

    // After a failed search this is the restored earlier model, not the file's, so the dialog
    // starts from the instrument the program had before.
    if (app.m_pInstrument) dialog.m_nModelCode = app.m_pInstrument->m_nModelCode;
    if (!app.m_bConnected && dialog.DoModal() != IDOK) return 0;

    if (!app.m_bConnected) {
        const int chosenModel = CUpgradeFirmwareDlg::ModelAt(dialog.m_nTargetIndex);
        CreateInstrument(app, chosenModel);
        if (!app.m_pInstrument) {
            AfxMessageBox(IDS_PROGRAM_ERROR, MB_OK);
        } else if (FirmwareFitsInstrument(fileHeader ? FileModel(app, fileHeader) : app.m_pInstrument->m_nModelCode,
                                          app.m_pInstrument->m_nModelCode) &&
                   (!app.m_pInstrument->PrepareUpgradeFiles() ||
                    !app.m_pInstrument->CheckFirmwarePackage(path, hasHeader ? 1 : 0))) {
            // A kernel or routine missing, or a package that is not whole, has been named: no
            // port is opened for an upgrade that could not be sent. (A file of another model is
            // refused as such below.)
        } else {
            CInstrument& instrument = *app.m_pInstrument;
            const int model = instrument.m_nModelCode;
            CSerialPortEx* port = app.m_pSerialPort;
            if (UsesAutoComRoute(model)) {
                CConnection connection(app);
                // The port comes from the USB bridge found, not from the dialog. For the variant
                // model the row that matches also sets the hardware variant: 0 for its own row, 1
                // for the second row, and unchanged when neither is present.
                CString device = connection.FindBridge(instrument.GetUsbIdIndex());
                if (model == CConnection::kVariantModelCode) {
                    if (!device.IsEmpty()) {
                        instrument.m_hardwareVariant[CConnection::kVariantSlot] = 0;
                    } else {
                        device = connection.FindBridge(CConnection::kSecondVariantRow);
                        if (!device.IsEmpty()) instrument.m_hardwareVariant[CConnection::kVariantSlot] = 1;
                    }
                }
                if (!device.IsEmpty() && port) {
                    profile.WriteProfileInt(Settings::kDeviceSection, Settings::kDeviceKey, model);
                    port->SetPortName(device);
                }
            } else if (IsSerialInstrument(app)) {
                // Here the user's port choice is used and stored with the model; the AutoCom route
                // stores the model alone, because it finds its port anew each time.
                profile.WriteProfileInt(Settings::kDeviceSection, Settings::kDeviceKey, model);
                profile.WriteProfileInt(Settings::kPortSection, Settings::kPortKey, dialog.m_nPortIndex);
                if (port) port->SetPortName(dialog.ChosenPort());
            }
            if (IsSerialInstrument(app)) SetUpgradeLine(app);
            BOOL linked = OpenLink(app);
            // Either a running instrument that identifies itself or a waiting boot loader is
            // enough. Models off the AutoCom route count as linked once the port or USB link is
            // open.
            if (linked && UsesAutoComRoute(model)) linked = instrument.Identify() || ProbeBootLoader(instrument, model);
            if (linked) {
                KeepConnected(app);
            } else {
                if (IsSerialInstrument(app)) CloseSerialLink(app);
                app.m_bConnected = 0;
                AfxMessageBox(IDS_CANNOT_CONNECT_PORT, MB_OK);
            }
        }
    }

    int result = 0;
    if (app.m_bConnected && app.m_pInstrument) {
        CInstrument& instrument = *app.m_pInstrument;
        const int instrumentModel = instrument.m_nModelCode;
        bool refused = false;
        if (fileHeader) {
            // Worked out again for the instrument now connected, which may differ from the one
            // present when the dialog was filled. A mismatch is refused before anything is sent.
            const int checkedModel = FileModel(app, fileHeader);
            if (!FirmwareFitsInstrument(checkedModel, instrumentModel)) {
                CString text;
                text.Format("%s %s %s %s %s!", CString::FromId(IDS_CANNOT_DOWNLOAD).GetString(),
                            ModelDisplayName(checkedModel).GetString(), CString::FromId(IDS_FIRMWARE_ON).GetString(),
                            ModelDisplayName(instrumentModel).GetString(), CString::FromId(IDS_INSTRUMENT).GetString());
                AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
                refused = true;
            }
        }
        // The connected model's kernel and routines, checked before the meter is polled.
        if (!refused) refused = !instrument.PrepareUpgradeFiles();
        if (!refused) {
            WaitUntilReady(instrument);
            if (instrument.ExtractFirmwarePackage(path, hasHeader ? 1 : 0)) {
                ShowUpgradeConnection();
                const BYTE sequence = static_cast<BYTE>(instrument.RunUpgradeSequence());
                // Zero from the sequence leaves result at 0 and no message follows. Model 38 keeps
                // its code for OnUpgradeFirmware to examine; for the others any nonzero code
                // becomes 1.
                if (sequence != 0) result = instrumentModel == kMultistreamModel ? sequence : 1;
                // Both steps follow whatever the sequence returned, but are passed over when the
                // package could not be extracted.
                instrument.RemoveWorkFiles(path);
                instrument.PromptExitBootMode();
            }
        }
        // Reached after a refusal too, so no serial port stays open; a USB instrument remains
        // marked as connected.
        if (IsSerialInstrument(app)) CloseSerialLink(app);
    }
    return result;
}

void CMainFrame::WaitUntilReady(CInstrument& instrument) {
    const int model = instrument.m_nModelCode;
    CProgressDlg progress;
    progress.Show(IDS_SYNCHRONIZING_METER);
    progress.SetRange(kReadySteps);
    progress.Step();
    UpdateWindow();
    // DetectBootMode is asked first for every model. The pause is skipped only when it answers yes
    // and the model needs no settling time.
    if (!instrument.DetectBootMode() || IsSettleModel(model)) GetClock().SleepMs(kReadyPauseMs);
    progress.Step();
    // The answers decide nothing further: the polls only give the instrument its time.
    for (int question = 0; question < kReadySteps - 1; ++question) {
        if (question > 0) {
            GetClock().SleepMs(kReadyPauseMs);
            progress.Step();
        }
        if (instrument.DetectBootMode()) break;
    }
    progress.Close();
}

void CMainFrame::ShowUpgradeConnection() {
    CAppState& app = State();
    // The placeholder is written to the application state, not just to the pane, so it stays there
    // afterwards.
    if (app.m_strModelName.IsEmpty()) app.m_strModelName = "NONE";
    m_wndStatusBar.SetPaneText(m_wndStatusBar.CommandToIndex(ID_INDICATOR_MODEL), ModelPaneText(app));
    m_wndStatusBar.SetPaneText(m_wndStatusBar.CommandToIndex(ID_INDICATOR_CONNECTION),
                               ConnectionPaneText(app, ConnectedPortName(app)));
    // Repainted at once, because the upgrade sequence starts right after this call.
    m_wndStatusBar.UpdateWindow();
}

CString CMainFrame::GetUpgradeReportText() {
    const int model = State().m_nModelCode;
    CString note;
    // The note goes directly before the success text. Model 20 gets the power-on note, while a
    // model in none of the ranges, such as 7 or 25, gets the success text alone.
    if (model == 6)
        note = CString::FromId(IDS_DEFAULT_SETTINGS_NO_OFDM);
    else if (InModelRanges(model, {{8, 9}, {14, 17}, {29, 29}}))
        note = CString::FromId(IDS_DEFAULT_SETTINGS);
    else if (InModelRanges(model, {{18, 24}, {26, 28}, {30, 105}, {1000, 1001}}))
        note = CString::FromId(IDS_POWER_ON_TO_ACTIVATE);
    return note + CString::FromId(IDS_PROGRAMMING_SUCCESSFUL);
}
