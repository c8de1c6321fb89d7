// The root's exchanges without command frames: raw bytes to a boot loader and one
// acknowledgement byte back, the modem-line reset, and the USB-serial identification row.
// All of them use the serial port, never the USB HID link.
#include <algorithm>
#include <memory>
#include <vector>

#include "link/exchange.h"
#include "link/instrument.h"
#include "link/timer_thread.h"
#include "plan/app_state.h"
#include "platform/io/clock.h"
#include "platform/io/serial_port.h"

namespace {

constexpr struct UsbIdRange {
    int firstCode;
    int lastCode;
    int row;  // row of the first code; the rows of a range follow the codes
} kUsbIdRows[] = {
    {39, 39, 0},  {43, 43, 1},   {37, 37, 2},   {42, 42, 2},   {44, 44, 3},   {1001, 1001, 3},
    {46, 46, 4},  {48, 48, 6},   {49, 49, 7},   {52, 52, 8},   {51, 51, 9},   {53, 59, 10},
    {65, 65, 17}, {60, 64, 18},  {66, 77, 23},  {79, 79, 35},  {78, 78, 36},  {80, 105, 37},
};

// Takes the waiting bytes, oldest first, up to the expected byte; TRUE when it was found. What
// came after it in the same read stays queued for the next reader: a kernel's erase answer that
// follows the echo of its last byte at once, as a pseudo-terminal or a USB bridge hands them
// over together.
BOOL ConsumeChunks(CSerialPortEx& port, BYTE expected) {
    while (std::unique_ptr<CByteArray> chunk = port.PopReceived()) {
        const std::vector<BYTE>& bytes = chunk->vec();
        const auto found = std::find(bytes.begin(), bytes.end(), expected);
        if (found == bytes.end()) continue;
        if (found + 1 != bytes.end()) {
            auto rest = std::make_unique<CByteArray>();
            rest->vec().assign(found + 1, bytes.end());
            port.UnreadReceived(std::move(rest));
        }
        return TRUE;
    }
    return FALSE;
}

}  // namespace

BYTE UsbIdIndexOf(int modelCode) {
    for (const UsbIdRange& r : kUsbIdRows) {
        if (modelCode >= r.firstCode && modelCode <= r.lastCode) {
            return static_cast<BYTE>(r.row + modelCode - r.firstCode);
        }
    }
    return kNoUsbIdRow;
}

WORD AckTimeoutMs(BYTE firstByte) { return firstByte == 'E' ? kAckTimeoutEraseMs : kAckTimeoutMs; }

BYTE CInstrument::GetUsbIdIndex() {
    const CAppState* app = GetAppState();
    return UsbIdIndexOf(app ? app->m_nModelCode : 0);
}

CInstrument::CInstrument(CSerialPortEx* port) : CInstrument() {
    m_pPort = port;
    if (!m_pPort) return;
    m_pPort->SetDtr(TRUE);
    WaitMs(kModemPulseMs);
    m_pPort->SetRts(FALSE);
    m_pPort->SetDtr(FALSE);
}

BOOL CInstrument::WaitForAck(BYTE expected) {
    while (true) {
        if (ConsumeChunks(*m_pPort, expected)) return TRUE;
        if (m_bExchangeExpired.load()) return ConsumeChunks(*m_pPort, expected);
        // A port that can no longer receive (closed, or its device lost, which taking the
        // chunks above has just noticed) would answer every wait at once: fail now instead of
        // turning the rest of the time-out into a busy loop.
        if (!m_pPort->CanReceive()) return FALSE;
        m_pPort->WaitReceived(kAckPollSliceMs);
    }
}

BOOL CInstrument::SendAndWaitAck(CByteArray* bytes, const BYTE* expected, int skip) {
    std::unique_ptr<CByteArray> owned(bytes);
    if (skip || !m_pPort || !owned) return FALSE;
    const WORD timeout = AckTimeoutMs(owned->GetSize() > 0 ? owned->GetAt(0) : 0);
    // Writing also notices a device that has gone (the port then closes and says so).
    m_pPort->Write(std::move(owned));
    if (!m_pPort->CanReceive()) return FALSE;
    StartTimerThread(timeout, &m_bExchangeExpired);
    return WaitForAck(*expected);
}

BOOL CInstrument::SendBytesSlow(const BYTE* bytes, size_t count) {
    if (!m_pPort || !m_pPort->IsOpen()) return FALSE;
    for (size_t i = 0; i < count; ++i) {
        GetClock().SleepMs(kSlowBytePauseMs);
        auto one = std::make_unique<CByteArray>();
        one->Add(bytes[i]);
        if (!m_pPort->Write(std::move(one))) return FALSE;
    }
    return TRUE;
}

BOOL CInstrument::SendBytesSlowAndWait(const CByteArray& bytes, const BYTE* expected, int skip) {
    if (skip || !m_pPort || !m_pPort->IsOpen()) return FALSE;
    const WORD timeout = AckTimeoutMs(bytes.GetSize() > 0 ? bytes.GetAt(0) : 0);
    SendBytesSlow(bytes.GetData(), static_cast<size_t>(bytes.GetSize()));
    if (!m_pPort->CanReceive()) return FALSE;
    StartTimerThread(timeout, &m_bExchangeExpired);
    return WaitForAck(*expected);
}

int CInstrument::ResetViaModemLines() {
    if (!m_pPort) return 0;
    int baud = 0;
    m_pPort->GetBaudRate(&baud);
    m_pPort->SetFlowControl(kFlowDtrRtsOn);
    m_pPort->SetReceiverWindow(0);
    m_pPort->ChangeBaudRate(baud);
    m_pPort->SetDtr(TRUE);
    GetClock().SleepMs(kModemResetStepMs);
    m_pPort->SetRts(FALSE);
    GetClock().SleepMs(kModemResetStepMs);
    m_pPort->SetDtr(FALSE);
    GetClock().SleepMs(kModemResetStepMs);
    if (CAppState* app = GetAppState(); app && app->m_pInstrument) app->m_pInstrument->Identify();
    WaitMs(kModemResetSettleMs);
    return static_cast<int>(m_pPort->SetReceiverWindow(0));
}

