// The ZK4J line's external-flash steps of the boot-mode upgrade: once the processor flash is
// programmed the meter is restarted into its new firmware, which erases the external flash and
// writes and reads its pages through the 'j' and 'i' commands; a second restart readies it for
// the NID board.
#include <algorithm>
#include <array>

#include "instruments/earlier/zk4j_models.h"
#include "platform/base/messagebox.h"
#include "platform/io/serial_port.h"
#include "platform/ui/upgrade_progress_dlg.h"

namespace {

constexpr UINT IDS_EXTERNAL_ERASE_FAILURE = 21751;  // "External Flash Erasing Failure!\nReply Action"
constexpr UINT IDS_ERASING_EXTERNAL_FLASH = 21809;  // "Erasing External flash"
constexpr const char* kPageTooShort = "External Flash crack!\nProgramming Flash is aborted";
constexpr const char* kStartupFailure = "External Flash Uploading Failure (ERR: STARTUP)!\nReply Action";

// A map address A of the external flash is A - 0x260000 + 0x6E001 for 'j' and 'i'.
constexpr DWORD kExternalMapStart = 0x260000;
constexpr DWORD kExternalWindow = 0x6E001;
constexpr size_t kPageBytes = 128;
constexpr DWORD kHalfPage = 64;
constexpr size_t kPacketHead = 5;  // 'P' and the 4 address bytes
constexpr BYTE kEraseFirst = 7;
constexpr BYTE kEraseSecond = 8;
constexpr int kEraseStepsEach = 10;
constexpr WORD kSettleMs = 100;
constexpr WORD kRestartMs = 2500;
constexpr int kRestartTries = 5;
constexpr BYTE kRestartProbe = 0xF0;

// The page of a packet: its external address and its first 128 data bytes; false when the
// packet is too short to hold them.
bool ParsePacket(const CByteArray& packet, DWORD& address, std::array<BYTE, kPageBytes>& page) {
    if (static_cast<size_t>(packet.GetSize()) < kPacketHead + kPageBytes) return false;
    DWORD mapAddress = 0;
    for (size_t i = 1; i < kPacketHead; ++i) mapAddress = mapAddress << 8 | packet.GetAt(static_cast<INT_PTR>(i));
    address = mapAddress - kExternalMapStart + kExternalWindow;
    std::copy_n(packet.vec().begin() + kPacketHead, kPageBytes, page.begin());
    return true;
}

}  // namespace

int CInstrument_ZK4J::BootEndWrite(int failed) { return failed ? 0 : 1; }

int CInstrument_ZK4J::CheckExternalFlash(CByteArray& packet) {
    DWORD address = 0;
    std::array<BYTE, kPageBytes> page{};
    if (!ParsePacket(packet, address, page)) {
        AfxMessageBox(kPageTooShort, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    return WriteMemoryBlock(address, page.data(), kHalfPage) &&
           WriteMemoryBlock(address + kHalfPage, page.data() + kHalfPage, kHalfPage);
}

int CInstrument_ZK4J::VerifyExternalFlash(CByteArray& packet, int) {
    DWORD address = 0;
    std::array<BYTE, kPageBytes> page{};
    if (!ParsePacket(packet, address, page)) {
        AfxMessageBox(kPageTooShort, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    std::array<BYTE, kPageBytes> held{};
    if (ReadBlockAt(address, held)) return held == page ? 1 : 0;
    // The block read failed: byte by byte, up to the first failure or difference.
    for (size_t i = 0; i < kPageBytes; ++i) {
        BYTE value = 0;
        if (!ReadByte(address + static_cast<DWORD>(i), value) || value != page[i]) return 0;
    }
    return 1;
}

int CInstrument_ZK4J::EraseExternalFlash() {
    CUpgradeProgressDlg* progress = m_pUpgradeProgress.get();
    const EarlierBootData& boot = *Model().boot;
    if (progress) {
        progress->SetFunction(IDS_ERASING_EXTERNAL_FLASH,
                              static_cast<int>((boot.externalEnd - boot.externalStart) * 10 / boot.externalEraseUnit));
    }
    int ok = ExecFlashOp(kEraseFirst);
    if (progress) progress->StepBy(kEraseStepsEach);
    if (ok) {
        ok = ExecFlashOp(kEraseSecond);
        if (progress) progress->StepBy(kEraseStepsEach);
    }
    if (!ok) AfxMessageBox(IDS_EXTERNAL_ERASE_FAILURE, MB_OK | MB_ICONEXCLAMATION);
    return ok ? 1 : 0;
}

int CInstrument_ZK4J::RestartIntoFirmware() {
    for (int attempt = 0; attempt < kRestartTries; ++attempt) {
        ResetViaModemLines();
        WaitMs(kRestartMs);
        if (SendDCommand(kRestartProbe)) return 1;
    }
    return 0;
}

void CInstrument_ZK4J::ResetAtFastBaud(bool flowControlFirst) {
    WaitMs(kSettleMs);
    if (m_pPort) {
        if (flowControlFirst) m_pPort->SetFlowControl(kFlowDtrRtsOn);
        m_pPort->SuspendRx();
        m_pPort->SetReceiverWindow(0);
        m_pPort->ChangeBaudRate(kFastBaudRate);
    }
    WaitMs(kSettleMs);
    // The modem-line pulse resets the meter out of its flash kernel; it starts again with 6-byte
    // frames, whatever its NID board's commands had announced before.
    CInstrument_ZK4J::EndSession();
    m_frameLength = kFrameLength;
    if (m_pPort) m_pPort->ResumeRx();
}

int CInstrument_ZK4J::RestartAfterMicroFlash() {
    ResetAtFastBaud(true);
    if (m_pPort) {
        m_pPort->SetFlowControl(kFlowNone);
        m_pPort->SuspendRx();
        m_pPort->SetReceiverWindow(0);
        m_pPort->ChangeBaudRate(kFastBaudRate);
    }
    const int ok = RestartIntoFirmware() && QueryReady();
    if (!ok) AfxMessageBox(kStartupFailure, MB_OK | MB_ICONEXCLAMATION);
    return ok;
}

int CInstrument_ZK4J::RestartAfterExternalFlash() {
    ResetAtFastBaud(false);
    // A meter that does not come back cannot take its NID board's firmware: said, not left silent.
    const int ok = RestartIntoFirmware();
    if (!ok) AfxMessageBox(kStartupFailure, MB_OK | MB_ICONEXCLAMATION);
    return ok;
}

// ---- the ZK8J line ----------------------------------------------------------------------------

// The line sends no 'X' after the external flash: the pass's own outcome decides.
int CInstrument_ZK8J::BootEndVerify(int failed) { return failed ? 0 : 1; }
