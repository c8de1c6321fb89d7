// The root's exchanges without command frames: raw bytes to a boot loader and one
// acknowledgement byte back, the modem-line reset, and the USB-serial identification row.
// All of them use the serial port, never the USB HID link.
#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "link/exchange.h"
#include "link/instrument.h"
#include "link/timer_thread.h"
#include "plan/app_state.h"
#include "platform/base/messagebox.h"
#include "platform/io/clock.h"
#include "platform/io/serial_port.h"
#include "platform/ui/upgrade_progress_dlg.h"

namespace {

constexpr UINT kIdCommunicationError = 21716;  // "Comunication Error"
constexpr UINT kIdNotResponding = 21717;       // "Instrument not responding"

constexpr struct UsbIdRange {
    int firstCode;
    int lastCode;
    int row;  // row of the first code; the rows of a range follow the codes
} kUsbIdRows[] = {
    {39, 39, 0},  {43, 43, 1},   {37, 37, 2},   {42, 42, 2},   {44, 44, 3},   {1001, 1001, 3},
    {46, 46, 4},  {48, 48, 6},   {49, 49, 7},   {52, 52, 8},   {51, 51, 9},   {53, 59, 10},
    {65, 65, 17}, {60, 64, 18},  {66, 77, 23},  {79, 79, 35},  {78, 78, 36},  {80, 105, 37},
};

// The answer to the frame just sent: the first byte that came after it. What came after that
// byte in the same read stays queued for a reader that sends nothing before it: a kernel's erase
// answer that follows the echo of its last byte at once, as a pseudo-terminal or a USB bridge
// hands them over together. A read that came before the frame was on the line (onLineUs, 0 when
// not judged) answered an earlier one, whose answer was already taken: it is dropped and counted
// in `stale`, a byte no frame asked for. Empty while nothing came.
std::optional<BYTE> TakeAnswerByte(CSerialPortEx& port, uint64_t onLineUs, DWORD& stale) {
    uint64_t receivedAtMs = 0;
    while (std::unique_ptr<CByteArray> chunk = PopAnswerChunk(port, onLineUs, &stale, &receivedAtMs)) {
        const std::vector<BYTE>& bytes = chunk->vec();
        if (bytes.empty()) continue;
        if (bytes.size() > 1) {
            auto rest = std::make_unique<CByteArray>();
            rest->vec().assign(bytes.begin() + 1, bytes.end());
            port.UnreadReceived(std::move(rest), receivedAtMs);
        }
        return bytes.front();
    }
    return std::nullopt;
}

// The answer to the frame just sent, waited for until the deadline of the link's clock: its
// first byte decides. A NAK or any other byte is the frame's refusal at once, never skipped over
// to wait for a later byte, which would belong to another frame. Empty when nothing came in time,
// or the port can no longer receive (closed, or its device lost, which taking the chunks has just
// noticed: waiting on would turn the rest of the time-out into a busy loop). The wait is on the
// receive queue with the deadline: no timer thread is woken for each of a kernel's thousands of
// one-byte exchanges.
std::optional<BYTE> AwaitAnswerByte(CSerialPortEx& port, uint64_t deadlineMs, uint64_t onLineUs, DWORD& stale) {
    while (true) {
        if (const std::optional<BYTE> answer = TakeAnswerByte(port, onLineUs, stale)) return answer;
        const uint64_t now = GetClock().NowMs();
        if (now >= deadlineMs) return TakeAnswerByte(port, onLineUs, stale);
        if (!port.CanReceive()) return std::nullopt;
        port.WaitReceived(static_cast<DWORD>(deadlineMs - now));
    }
}

// What waits before a frame goes answered an earlier one (a doubled or late acknowledgement, a
// stray byte): it must not answer the frame about to go. Answers how many bytes went.
DWORD DiscardWaiting(CSerialPortEx& port) {
    DWORD discarded = 0;
    while (std::unique_ptr<CByteArray> chunk = port.PopReceived()) discarded += static_cast<DWORD>(chunk->GetSize());
    return discarded;
}

// A frame of several bytes (a page) that went unanswered may still be answered: the caller sends
// another frame next (its mode anew), which that late answer must not answer. It is given one
// more time-out to come and dropped. A single byte is asked again as it was (a sync or mode byte),
// so its late answer means what its own would.
void AwaitLateAnswer(CSerialPortEx& port, size_t frameLength, WORD timeout) {
    if (frameLength < 2 || !port.CanReceive()) return;
    const uint64_t until = GetClock().NowMs() + timeout;
    for (uint64_t now = GetClock().NowMs(); now < until && port.CanReceive(); now = GetClock().NowMs())
        if (port.WaitReceived(static_cast<DWORD>(until - now))) break;
    DiscardWaiting(port);
}

// The frame of frameLength bytes just sent: TRUE when its answer, awaited until the deadline, is
// the expected byte. The exchange's flag is raised when the time-out ran out without an answer,
// as the exchange timer would have raised it. Bytes that came too soon to answer the frame are
// added to `stale`.
BOOL JudgeAnswer(CSerialPortEx& port, std::atomic<int>& expired, BYTE expected, size_t frameLength, WORD timeout,
                 uint64_t deadline, uint64_t onLineUs, DWORD& stale) {
    if (const std::optional<BYTE> answer = AwaitAnswerByte(port, deadline, onLineUs, stale)) return *answer == expected;
    if (GetClock().NowMs() >= deadline) expired.store(1);
    AwaitLateAnswer(port, frameLength, timeout);
    return FALSE;
}

}  // namespace

bool AnswersAnEarlierFrame(uint64_t receivedAtMs, uint64_t onLineUs) {
    // The clock counts whole milliseconds: the read came before the next one began.
    return onLineUs != 0 && (receivedAtMs + 1) * 1000 <= onLineUs;
}

std::unique_ptr<CByteArray> PopAnswerChunk(CSerialPortEx& port, uint64_t onLineUs, DWORD* stale,
                                           uint64_t* receivedAtMs) {
    uint64_t readAtMs = 0;
    while (std::unique_ptr<CByteArray> chunk = port.PopReceived(&readAtMs)) {
        if (!AnswersAnEarlierFrame(readAtMs, onLineUs)) {
            if (receivedAtMs) *receivedAtMs = readAtMs;
            return chunk;
        }
        if (stale) *stale += static_cast<DWORD>(chunk->GetSize());
    }
    return nullptr;
}

BYTE UsbIdIndexOf(int modelCode) {
    for (const UsbIdRange& r : kUsbIdRows) {
        if (modelCode >= r.firstCode && modelCode <= r.lastCode) {
            return static_cast<BYTE>(r.row + modelCode - r.firstCode);
        }
    }
    return kNoUsbIdRow;
}

int TellFailedStep(bool heard) {
    AfxMessageBox(heard ? kIdCommunicationError : kIdNotResponding, MB_OK);
    return FALSE;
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

DWORD CInstrument::TakeStrayBytes() {
    if (m_pPort) m_dwStrayBytes += DiscardWaiting(*m_pPort);
    return m_dwStrayBytes;
}

uint64_t CInstrument::StartAnswerWait(WORD timeout) {
    m_bExchangeExpired = 0;
    const uint64_t deadline = GetClock().NowMs() + timeout;
    // The frame is on its way: an upgrade step due to show is painted now, in the frame's wire
    // time, rather than between the last answer and this frame. The answer is judged by when it
    // was read, so the paint cannot make it count or not.
    if (m_pUpgradeProgress) m_pUpgradeProgress->PaintDue();
    return deadline;
}

BOOL CInstrument::SendAndWaitAck(CByteArray* bytes, const BYTE* expected, int skip) {
    std::unique_ptr<CByteArray> owned(bytes);
    if (skip || !m_pPort || !owned) return FALSE;
    const WORD timeout = AckTimeoutMs(owned->GetSize() > 0 ? owned->GetAt(0) : 0);
    const size_t length = static_cast<size_t>(owned->GetSize());
    m_dwStrayBytes += DiscardWaiting(*m_pPort);
    // Writing also notices a device that has gone (the port then closes and says so).
    m_pPort->Write(std::move(owned));
    if (!m_pPort->CanReceive()) return FALSE;
    const uint64_t deadline = StartAnswerWait(timeout);
    const uint64_t onLineUs = m_bAnswersAfterWire ? m_pPort->WrittenOnLineAtUs() : 0;
    return JudgeAnswer(*m_pPort, m_bExchangeExpired, *expected, length, timeout, deadline, onLineUs, m_dwStrayBytes);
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
    m_dwStrayBytes += DiscardWaiting(*m_pPort);
    SendBytesSlow(bytes.GetData(), static_cast<size_t>(bytes.GetSize()));
    if (!m_pPort->CanReceive()) return FALSE;
    const uint64_t deadline = StartAnswerWait(timeout);
    const uint64_t onLineUs = m_bAnswersAfterWire ? m_pPort->WrittenOnLineAtUs() : 0;
    return JudgeAnswer(*m_pPort, m_bExchangeExpired, *expected, static_cast<size_t>(bytes.GetSize()), timeout,
                       deadline, onLineUs, m_dwStrayBytes);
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

