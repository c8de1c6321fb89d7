// The root's boot-mode firmware upgrade: the classic road (a flash kernel loaded into the
// instrument's RAM, both processors synchronised, the maps written and verified) and the
// boot-loader road (the instrument's own firmware restarts into its resident boot loader and
// the family's sender programs it). Every wait goes through WaitMs, so through the link's clock.
#include <memory>

#include "firmware/boot_kernel.h"
#include "link/instrument.h"
#include "link/connection.h"
#include "link/model_table.h"
#include "plan/app_state.h"
#include "platform/base/link_loss.h"
#include "platform/base/messagebox.h"
#include "platform/base/wait_cursor.h"
#include "platform/io/serial_port.h"
#include "platform/ui/upgrade_progress_dlg.h"

namespace {

enum : UINT {
    IDS_NO_ANSWER = 21705,
    IDS_MICRO_UPGRADING_FAILURE = 21754,
    IDS_MICRO_ERASING_FAILURE = 21760,
    IDS_VERIFY_CONNECTION = 21761,
    IDS_INSTRUMENT_SYNC_FAILURE = 21762,
    IDS_MICRO_SYNC_FAILURE = 21763,
    IDS_UPGRADE_FIRMWARE = 21807,
    IDS_PROGRAMMING_MICRO_FLASH = 21810,
    IDS_ERASING_MICRO_FLASH = 21814,
    IDS_VERIFYING_SOURCE_FILE = 21815,
    IDS_CABLE_MODEM_FAILURE = 21925,
};

constexpr BYTE kAck = 0x06;
constexpr BYTE kSyncZero = 0x00;
constexpr BYTE kSyncKey = 0x55;
constexpr BYTE kSyncKeyAnswer = 0xAA;
constexpr BYTE kEraseDone = 0xAA;
constexpr BYTE kEraseFailed = 0xFF;
constexpr BYTE kBootLoaderAnswer = 'B';
constexpr int kSyncTries = 24;
constexpr int kKernelEndPolls = 100;
constexpr int kSyncAnswerPolls = 100;
constexpr int kSyncAnswerBytes = 5;
constexpr WORD kPollMs = 5;
constexpr WORD kLineSettleMs = 100;
constexpr int kBootLineBaud = 9600;
constexpr WORD kBootModeSettleMs = 1000;
constexpr int kMicroSyncTries = 5;
constexpr WORD kShortRestartMs = 5000;
constexpr WORD kLongRestartMs = 20000;
constexpr int kReopenTries = 10;
constexpr WORD kReopenPauseMs = 1000;
constexpr int kBootLoaderBaseSteps = 5;
constexpr int kNidExtraSteps = 300;
constexpr int kZk8jStepsLess = 800;
constexpr int kCableModemStepBytes = 12800;
constexpr int kCableModemExtraSteps = 5;

// The models whose firmware restarts into a resident boot loader (model 46 only from its newer
// revisions).
bool IsBootLoaderModel(int code, WORD revision, WORD secondRevision) {
    if (code == 46) return revision >= 103 || secondRevision >= 200;
    return InModelRanges(code, {{37, 37}, {39, 39}, {42, 44}, {48, 49}, {51, 105}, {1001, 1001}});
}

// The long-restart models: their restart command may go unanswered, they take 20 s to come
// back and are probed afterwards. The same codes in three of the road's lists.
bool IsLongRestartModel(int code) {
    return InModelRanges(code, {{37, 37}, {42, 44}, {49, 49}, {55, 55}, {58, 59}, {62, 65}, {67, 73}, {75, 75},
                                {78, 81}, {83, 105}, {1001, 1001}});
}

bool IsShortRestartModel(int code) {
    return InModelRanges(code, {{39, 39}, {46, 46}, {48, 48}, {51, 54}, {56, 57}, {60, 61}, {66, 66}, {74, 74},
                                {76, 77}, {82, 82}});
}

bool ProbesAfterRestart(int code) { return IsLongRestartModel(code) || code == 46 || code == 48; }

bool HasSecondProbe(int code) { return InModelRanges(code, {{43, 44}, {49, 49}, {1001, 1001}}); }

void SetConnected(int connected) {
    if (CAppState* app = GetAppState()) app->m_bConnected = connected;
}

}  // namespace

BOOL CInstrument::SendByteAndWait(BYTE byte, BYTE expected, int skip) {
    auto bytes = std::make_unique<CByteArray>();
    bytes->Add(byte);
    return SendAndWaitAck(bytes.release(), &expected, skip);
}

int CInstrument::SyncBootloader() {
    BOOL answered = FALSE;
    for (int i = 0; i < kSyncTries && !answered; ++i) answered = SendByteAndWait(kSyncZero, kSyncZero);
    if (!answered) return 0;
    return SendByteAndWait(kSyncKey, kSyncKeyAnswer) ? 1 : 0;
}

BOOL CInstrument::LoadKernel() {
    CWaitCursor wait;
    if (m_pUpgradeProgress) m_pUpgradeProgress->SetFunction(IDS_ERASING_MICRO_FLASH, m_wKernelLength);
    if (!SyncBootloader()) {
        AfxMessageBox(IDS_VERIFY_CONNECTION, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    BOOL ok = SendByteAndWait(static_cast<BYTE>(m_wKernelLength >> 8), static_cast<BYTE>(m_wKernelLength >> 8)) &&
              SendByteAndWait(static_cast<BYTE>(m_wKernelLength), static_cast<BYTE>(m_wKernelLength));
    // Each byte's step is painted, when due, while the next byte is on the line (the exchange
    // calls PaintDue); the last one here.
    for (WORD i = 0; ok && i < m_wKernelLength; ++i) {
        ok = m_pKernel && SendByteAndWait(m_pKernel[i], m_pKernel[i]);
        if (ok && m_pUpgradeProgress) m_pUpgradeProgress->StepBy(1);
    }
    if (m_pUpgradeProgress) m_pUpgradeProgress->PaintDue();
    if (ok && m_pPort) {
        // The erase answer; a kernel that says nothing counts as done.
        bool decided = false;
        for (int poll = 0; poll < kKernelEndPolls && !decided; ++poll) {
            WaitMs(kPollMs);
            while (std::unique_ptr<CByteArray> chunk = m_pPort->PopReceived()) {
                for (INT_PTR k = 0; k < chunk->GetSize() && !decided; ++k) {
                    if (chunk->GetAt(k) == kEraseDone) decided = true;
                    if (chunk->GetAt(k) == kEraseFailed) decided = true, ok = FALSE;
                }
                if (decided) break;
            }
        }
    }
    if (!ok) AfxMessageBox(IDS_MICRO_ERASING_FAILURE, MB_OK | MB_ICONEXCLAMATION);
    return ok;
}

int CInstrument::SyncInstrumentBoot() {
    SendByteAndWait('S', kAck);
    SendByteAndWait('1', kAck);
    WaitMs(kLineSettleMs);
    if (!m_pPort) return 1;
    auto zero = std::make_unique<CByteArray>();
    zero->Add(kSyncZero);
    m_pPort->Write(std::move(zero));
    // The answer is read and dropped: up to 100 quiet polls, or until five bytes came.
    INT_PTR received = 0;
    for (int quiet = 0; quiet < kSyncAnswerPolls && received < kSyncAnswerBytes;) {
        if (std::unique_ptr<CByteArray> chunk = m_pPort->PopReceived()) {
            received += chunk->GetSize();
            continue;
        }
        WaitMs(kPollMs);
        ++quiet;
    }
    return 1;
}

int CInstrument::SyncMicroBoot() {
    if (m_wBootBaudRate == kDefaultBootBaudRate) return 1;
    SendByteAndWait('N', kAck);
    if (m_pPort) {
        auto code = std::make_unique<CByteArray>();
        code->Add(m_byBootBaudCode);
        m_pPort->Write(std::move(code));
    }
    WaitMs(kLineSettleMs);
    if (m_pPort) {
        m_pPort->ChangeBaudRate(m_wBootBaudRate);
        m_pPort->SetRts(TRUE);
    }
    WaitMs(kLineSettleMs);
    BOOL acked = FALSE;
    for (int i = 0; i < kMicroSyncTries && !acked; ++i) acked = SendByteAndWait('1', kAck);
    return SendByteAndWait(kAck, kAck) ? 1 : 0;
}

BOOL CInstrument::ReadNamedKernel() {
    CString message;
    if (!ReadBootKernel(*m_pKernelFile, m_kernelFileBytes, message)) {
        AfxMessageBox(message, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    m_pKernel = m_kernelFileBytes.data();
    m_wKernelLength = static_cast<WORD>(m_kernelFileBytes.size());
    return TRUE;
}

int CInstrument::RunUpgradeSequence() {
    // A link lost on the way is told once, by the port: the steps it fails add nothing.
    const CLinkLossScope oneMessage;
    if (IsBootLoaderModel(m_nModelCode, m_wFirmwareRevision, m_wSecondRevision)) return RunBootLoaderUpgrade();
    return RunClassicUpgrade();
}

BOOL CInstrument::PrepareUpgradeFiles() {
    if (IsBootLoaderModel(m_nModelCode, m_wFirmwareRevision, m_wSecondRevision)) return TRUE;
    // A serial model programs through its kernel: without one nothing may be sent. Model 46 goes
    // on without one, and model 25's console enters its boot loader without a kernel. An
    // installed kernel is read afresh each time: the user may have installed another since.
    if (!IsUsbCapable() && m_nModelCode != 46 && m_nModelCode != 25) {
        if (m_pKernelFile) {
            if (!ReadNamedKernel()) return FALSE;
        } else if (!m_pKernel) {
            // A model that names no kernel cannot load one: the kernel step fails as it would.
            AfxMessageBox(IDS_MICRO_ERASING_FAILURE, MB_OK | MB_ICONEXCLAMATION);
            return FALSE;
        }
    }
    return ReadUpgradeRoutines();
}

int CInstrument::RunClassicUpgrade() {
    if (!PrepareUpgradeFiles()) {
        RemoveWorkFiles(nullptr);
        return 0;
    }
    m_pUpgradeProgress = std::make_shared<CUpgradeProgressDlg>();
    CUpgradeProgressDlg& progress = *m_pUpgradeProgress;
    progress.Show(IDS_UPGRADE_FIRMWARE);
    const bool cableModem = m_nModelCode == 25 && m_nCableModemSize != 0;
    int64_t steps = 0;
    if (m_dwExternalEraseDivisor != 0) {
        steps += static_cast<int64_t>(m_dwExternalFlashEnd - m_dwExternalFlashStart) * 10 / m_dwExternalEraseDivisor;
    }
    steps += m_wKernelLength + 2 * static_cast<int64_t>(m_dwExternalDataPages) + m_dwProgramDataPages + m_wMapPageCount;
    if (m_bNidPresent) steps += m_nNidLineCount / 2 + kNidExtraSteps;
    if (m_nModelCode == 8 || m_nModelCode == 9) steps -= kZk8jStepsLess;
    if (cableModem) steps += m_nCableModemSize / kCableModemStepBytes + kCableModemExtraSteps;
    progress.SetGlobalRange(static_cast<int>(steps));
    progress.SetFunction(IDS_VERIFYING_SOURCE_FILE, 2);

    int savedBaud = 0;
    HWND savedWindow = 0;
    if (m_pPort) {
        m_pPort->GetBaudRate(&savedBaud);
        savedWindow = m_pPort->SetReceiverWindow(0);
        m_pPort->ChangeBaudRate(kBootLineBaud);
        m_pPort->SetRts(TRUE);
        m_pPort->SetDtr(TRUE);
    }
    WaitMs(kLineSettleMs);
    if (m_pPort) {
        m_pPort->SetDtr(FALSE);
        m_pPort->ResumeRx();
    }
    PromptEnterBootMode();
    WaitMs(kBootModeSettleMs);

    BYTE mpegResult = 0;
    BOOL ok = LoadKernel();
    if (ok && !(ok = SyncInstrumentBoot())) AfxMessageBox(IDS_INSTRUMENT_SYNC_FAILURE, MB_OK | MB_ICONEXCLAMATION);
    if (ok) {
        if (m_pPort) m_pPort->SetFlowControl(kFlowNone);
        if (!(ok = SyncMicroBoot())) AfxMessageBox(IDS_MICRO_SYNC_FAILURE, MB_OK | MB_ICONEXCLAMATION);
    }
    if (ok) {
        const BOOL mpeg = UpgradeMpegDecoder();
        if (m_nModelCode == 38) mpegResult = static_cast<BYTE>(mpeg);
        ok = mpeg;
    }
    if (ok) ok = ProgramFlashImages() && SendProgramMap();
    if (ok && m_dwExternalDataPages != 0) {
        ok = RestartAfterMicroFlash() && EraseExternalFlash() && SendProgExtMapA() && SendProgExtMapB();
    }
    if (m_bNidPresent) {
        if (ok) ok = RestartAfterExternalFlash() && UpgradeNidBoard();
        m_bNidPresent = 0;
    }
    if (cableModem && ok) {
        if (!(ok = UpgradeCableModem())) AfxMessageBox(IDS_CABLE_MODEM_FAILURE, MB_OK | MB_ICONEXCLAMATION);
        // The reset's answer is the port's receiver window, not an outcome.
        if (ok) ResetViaModemLines();
    }

    if (m_pPort) {
        m_pPort->SetFlowControl(kFlowDtrRtsOn);
        m_pPort->SetReceiverWindow(savedWindow);
        m_pPort->ChangeBaudRate(savedBaud);
        m_pPort->SetDtr(TRUE);
        m_pPort->SetRts(FALSE);
        m_pPort->SetDtr(FALSE);
        m_pPort->SuspendRx();
        m_pPort->SetFlowControl(kFlowNone);
        m_pPort->SetReceiverWindow(savedWindow);
        m_pPort->ChangeBaudRate(savedBaud);
    }
    progress.Close();
    m_pUpgradeProgress.reset();
    int result = ok ? 1 : 0;
    if (ok && m_nModelCode == 38) result = mpegResult;
    CloseUsbLink();
    RemoveWorkFiles(nullptr);
    return result;
}

int CInstrument::RunBootLoaderUpgrade() {
    m_pUpgradeProgress = std::make_shared<CUpgradeProgressDlg>();
    CUpgradeProgressDlg& progress = *m_pUpgradeProgress;
    progress.Show(IDS_UPGRADE_FIRMWARE);
    progress.SetGlobalRange(static_cast<int>(m_dwProgramDataPages) + kBootLoaderBaseSteps);
    progress.SetFunction(IDS_PROGRAMMING_MICRO_FLASH, 3);
    progress.Step();

    BOOL ok = FALSE;
    BOOL modem = TRUE;
    if (Identify()) {
        // A modem that failed has said the programming is aborted: the meter is then left as it
        // is, its own images not sent.
        if (m_nModelCode == 39) modem = UpgradeCableModem();
        ok = modem && (UpgradeCommandAD() || IsLongRestartModel(m_nModelCode));
        if (!ok) {
            if (modem) AfxMessageBox(IDS_NO_ANSWER, MB_OK);
        } else {
            progress.Step();
            SetConnected(0);
            if (m_pPort) {
                m_pPort->ResumeRx();
                m_pPort->Close();
            }
            if (IsShortRestartModel(m_nModelCode)) WaitMs(kShortRestartMs);
            if (IsLongRestartModel(m_nModelCode)) WaitMs(kLongRestartMs);
            if (m_pPort && (m_nModelCode == 46 || m_nModelCode == 48)) {
                // The bridge may come back under another name; the same one when it is not found.
                if (CAppState* app = GetAppState()) {
                    const CString device = CConnection(*app).FindBridge(GetUsbIdIndex());
                    if (!device.IsEmpty()) m_pPort->SetPortName(device);
                }
            }
            BOOL opened = FALSE;
            for (int i = 0; m_pPort && i < kReopenTries && !opened; ++i) {
                opened = m_pPort->Open() == 1;
                if (!opened) WaitMs(kReopenPauseMs);
            }
            if (opened) {
                SetConnected(1);
                m_pPort->SuspendRx();
                m_pPort->SetReceiverWindow(0);
                if (ProbesAfterRestart(m_nModelCode) && !BootCommandL(kBootLoaderAnswer)) {
                    AfxMessageBox(IDS_NO_ANSWER, MB_OK);
                    ok = FALSE;
                }
            } else {
                AfxMessageBox(IDS_NO_ANSWER, MB_OK);
                ok = FALSE;
            }
        }
    } else {
        ok = BootCommandL(kBootLoaderAnswer);
        if (!ok && HasSecondProbe(m_nModelCode)) ok = BootCommandC(kBootLoaderAnswer);
        if (!ok) AfxMessageBox(IDS_NO_ANSWER, MB_OK);
    }

    progress.Step();
    if (ok) {
        if (m_pPort) {
            m_pPort->SetReceiverWindow(0);
            m_pPort->SetRts(TRUE);
            m_pPort->SetDtr(TRUE);
        }
        WaitMs(kLineSettleMs);
        if (m_pPort) {
            m_pPort->SetDtr(FALSE);
            m_pPort->ResumeRx();
        }
        WaitMs(kLineSettleMs);
        // A family that tells its own outcome has said what failed: one message is enough.
        ok = ProgramFlashImages();
        if (!ok && !ReportsFlashOutcome()) AfxMessageBox(IDS_MICRO_UPGRADING_FAILURE, MB_OK);
    }
    progress.Close();
    m_pUpgradeProgress.reset();
    RemoveWorkFiles(nullptr);
    return ok && modem ? 1 : 0;
}
