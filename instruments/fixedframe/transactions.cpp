// The family's exchanges: the USB HID transaction and its flash-block variant, the serial
// transaction of the two serial branches, the echo exchange, and the command-operation pattern.
//
// Time-outs are deadlines on the link's clock: the exchanges wait on the receive queue or the USB
// ring until a byte comes or the deadline passes, instead of polling a timer's flag.
#include <algorithm>
#include <vector>

#include "instruments/fixedframe/instrument_x_7.h"
#include "instruments/fixedframe/lines.h"
#include "link/usb_link.h"
#include "plan/app_state.h"
#include "platform/base/link_loss.h"
#include "platform/base/messagebox.h"
#include "platform/io/clock.h"
#include "platform/io/serial_port.h"
#include "platform/ui/progress_dlg.h"

using namespace fixedframe;

namespace {

constexpr UINT IDS_WAITING_CONNECTION = 21456;  // "Waiting connection"
constexpr UINT IDS_NOT_RESPONDING = 21717;      // "Instrument not responding"
constexpr int kWaitingRangeUntilEnd = 32767;
constexpr int kEchoSkippableBytes = 11;

// Where an exchange stops waiting, on the link's clock.
class CDeadline {
public:
    explicit CDeadline(DWORD ms) { Restart(ms); }
    void Restart(DWORD ms) { m_end = GetClock().NowMs() + ms; }
    bool Passed() const { return GetClock().NowMs() >= m_end; }
    DWORD Remaining() const {
        const uint64_t now = GetClock().NowMs();
        return now >= m_end ? 0 : static_cast<DWORD>(std::min<uint64_t>(m_end - now, 0xFFFFFFFF));
    }

private:
    uint64_t m_end = 0;
};

void Pause(DWORD ms) { GetClock().SleepMs(ms); }

void Append(CByteArray& answer, const CByteArray& chunk) {
    answer.vec().insert(answer.vec().end(), chunk.vec().begin(), chunk.vec().end());
}

void RemoveLast(CByteArray& answer) {
    if (answer.GetSize() > 0) answer.RemoveAt(answer.GetSize() - 1);
}

bool StartsWithAck(const CByteArray& bytes) {
    return bytes.GetSize() >= 2 && bytes.GetAt(0) == kAckFirst && bytes.GetAt(1) == kAckSecond;
}


// "Waiting connection" for the life of a serial exchange, when the caller asks for it.
class CWaitingWindow {
public:
    CWaitingWindow(int show, WORD mode) {
        if (!show) return;
        m_window = std::make_unique<CProgressDlg>();
        m_window->Show(IDS_WAITING_CONNECTION);
        m_window->SetRange(mode == kModeUntilEnd || mode == kModeUntilEndEven ? kWaitingRangeUntilEnd : mode);
    }
    ~CWaitingWindow() {
        if (m_window) m_window->Close();
    }
    CWaitingWindow(const CWaitingWindow&) = delete;
    CWaitingWindow& operator=(const CWaitingWindow&) = delete;

private:
    std::unique_ptr<CProgressDlg> m_window;
};

// The serial port's receive queue as the serial exchanges read it; no port: nothing comes.
class CQueue {
public:
    explicit CQueue(CSerialPortEx* port) : m_pPort(port) {}

    std::unique_ptr<CByteArray> Take() { return m_pPort ? m_pPort->PopReceived() : nullptr; }
    // Appends the oldest chunk; FALSE when none waits.
    bool TakeInto(CByteArray& answer) {
        std::unique_ptr<CByteArray> chunk = Take();
        if (!chunk) return false;
        Append(answer, *chunk);
        return true;
    }
    // A closed port, or one whose device went, gets nothing more: its waits end at once.
    bool CanReceive() const { return m_pPort && m_pPort->IsOpen(); }
    // Waits until a chunk waits or the deadline passes.
    void WaitUntil(const CDeadline& deadline) {
        if (CanReceive()) m_pPort->WaitReceived(deadline.Remaining());
    }
    // Takes chunks, oldest first, until `enough` holds or nothing more comes in time. TRUE when
    // `enough` holds.
    template <class Enough>
    bool CollectUntil(CByteArray& answer, const CDeadline& deadline, Enough enough) {
        while (!enough()) {
            if (TakeInto(answer)) continue;
            if (deadline.Passed() || !CanReceive()) return false;
            WaitUntil(deadline);
        }
        return true;
    }
    // Stale chunks before a frame and leftovers after an answer.
    void Drain(bool oneWithoutPause) {
        if (oneWithoutPause) {
            Take();
            return;
        }
        while (std::unique_ptr<CByteArray> chunk = Take()) Pause(kSerialChunkPauseMs);
    }

private:
    CSerialPortEx* m_pPort;
};

// ---- USB HID --------------------------------------------------------------------------------

// The reader runs only while an exchange does.
class CUsbReception {
public:
    CUsbReception() { UsbResumeReader(); }
    ~CUsbReception() { UsbSuspendReader(); }
    CUsbReception(const CUsbReception&) = delete;
    CUsbReception& operator=(const CUsbReception&) = delete;
};

// During an upgrade, or any command that talks to the meter, a device that went away is told
// as the exchange ends, here on that command's thread, before the step that failed with it
// speaks: the command keeps the step's own message unshown then, and calls nothing done (one
// event, one message). Elsewhere the message loop tells it.
class CUsbLossCheck {
public:
    explicit CUsbLossCheck(bool upgrading) : m_upgrading(upgrading) {}
    ~CUsbLossCheck() {
        if (m_upgrading || AfxLinkCommandOpen()) UsbCheckDeviceLost();
    }
    CUsbLossCheck(const CUsbLossCheck&) = delete;
    CUsbLossCheck& operator=(const CUsbLossCheck&) = delete;

private:
    bool m_upgrading;
};

// No device, or the exchange went wrong on the way in (device lost, malformed reports).
bool UsbReadFailed() {
    CUsbRxD* reader = UsbGetReceiveThread();
    return !reader || reader->HasFailed();
}

// Bytes of an answer that did not come whole wait in the reader.
bool UsbBytesWaiting() {
    CUsbRxD* reader = UsbGetReceiveThread();
    return reader && reader->GetAvailable() > 0;
}

bool UsbReadAll(BYTE* destination, WORD count, const CDeadline& deadline) {
    return UsbReadWithin(destination, count, deadline.Remaining()) == count;
}

enum class UsbSend { Answered, NoAnswerMode, Failed };

// Writes the frame and reads `count` bytes back; while nothing comes, writes it again, at most
// kUsbAttempts times in all (once when `once`). A read error ends the tries. `heard` is set when
// any byte came back to a try.
UsbSend SendAndRead(const CByteArray& frame, WORD mode, WORD count, bool once, std::vector<BYTE>& reply,
                    bool& heard) {
    reply.assign(count, 0);
    for (int attempt = 0; attempt < kUsbAttempts; ++attempt) {
        UsbFlush();
        UsbWrite(frame.GetData(), static_cast<WORD>(frame.GetSize()));
        if (mode == kModeNone) return UsbSend::NoAnswerMode;
        const bool answered = UsbRead(reply.data(), count) == count;
        if (answered || UsbBytesWaiting()) heard = true;
        if (answered) return UsbSend::Answered;
        if (once || UsbReadFailed()) return UsbSend::Failed;
    }
    return UsbSend::Failed;
}

// The answer after the acknowledgement; FALSE when it was not complete by the deadline.
bool ReceiveUsbAnswer(CByteArray& answer, WORD mode, bool blockRead, const CDeadline& deadline) {
    enum class Kind { UntilEnd, UntilEndEven, Length, Count };
    Kind kind = Kind::Count;
    if (mode == kModeUntilEnd || mode == kModeUntilEndLong) kind = Kind::UntilEnd;
    if (mode == kModeUntilEndEven) kind = Kind::UntilEndEven;
    if (mode == kModeLengthPrefixed) kind = Kind::Length;
    WORD count = mode;
    BYTE length[2];
    int lengthHeld = 0;

    while (!deadline.Passed()) {
        BYTE byte;
        switch (kind) {
        case Kind::UntilEnd:
        case Kind::UntilEndEven:
            if (!UsbReadAll(&byte, 1, deadline)) break;
            // In the even mode a 0x11 at an odd count is a data byte.
            if (byte == kAnswerEnd && (kind == Kind::UntilEnd || answer.GetSize() % 2 == 0)) return true;
            answer.Add(byte);
            continue;
        case Kind::Length:
            if (!UsbReadAll(&length[lengthHeld], 1, deadline)) break;
            if (++lengthHeld == 2) {
                count = static_cast<WORD>(length[0] << 8 | length[1]);
                kind = Kind::Count;
            }
            continue;
        case Kind::Count: {
            if (count == 0) return true;
            std::vector<BYTE> bytes(count);
            if (!UsbReadAll(bytes.data(), count, deadline)) break;
            // An item block keeps all its bytes and is followed by one more, read and dropped;
            // other answers lose their end byte.
            if (blockRead) UsbRead(&byte, 1);
            const WORD keep = blockRead ? count : static_cast<WORD>(count - 1);
            answer.vec().insert(answer.vec().end(), bytes.begin(), bytes.begin() + keep);
            return true;
        }
        }
        if (UsbReadFailed()) return false;
    }
    return false;
}

}  // namespace

// ---- Command operations --------------------------------------------------------------------------

std::unique_ptr<CByteArray> CInstrument_X_7::Exchange(std::unique_ptr<CByteArray> frame, const CExchange& exchange) {
    return std::unique_ptr<CByteArray>(Transact(frame.release(), exchange.mode, exchange.showProgress,
                                                exchange.reportNoAnswer, exchange.timeoutClass));
}

std::unique_ptr<CByteArray> CInstrument_X_7::Command(std::unique_ptr<CByteArray> frame, const CExchange& exchange) {
    CReception reception(*this);
    return Exchange(std::move(frame), exchange);
}

// ---- USB HID --------------------------------------------------------------------------------------

CByteArray* CInstrument_X_7::Transact(CByteArray* rawFrame, WORD mode, int, int, BYTE timeoutClass) {
    std::unique_ptr<CByteArray> frame(rawFrame);
    m_bLastHeard = false;
    if (!frame || frame->GetSize() > kMaxUsbFrameLength) return nullptr;
    const BYTE command = FrameByte(*frame, 1);
    auto answer = std::make_unique<CByteArray>();
    bool complete = false;
    const CUsbLossCheck lossCheck(m_pUpgradeProgress != nullptr);
    UsbFlush();
    {
        CUsbReception reception;
        std::vector<BYTE> ack;
        // Writes and commits change the instrument: they are never sent twice.
        const bool once = command == kCommandWrite || command == kCommandCommit;
        if (SendAndRead(*frame, mode, 2, once, ack, m_bLastHeard) != UsbSend::Answered) return nullptr;
        if (ack[0] != kAckFirst || ack[1] != kAckSecond) return nullptr;
        const CDeadline deadline(UsbAnswerTimeoutMs(*frame, mode, timeoutClass));
        complete = ReceiveUsbAnswer(*answer, mode, command == kCommandReadItem, deadline);
    }
    if (!complete) {
        Pause(kUsbFailurePauseMs);
        return nullptr;
    }
    UsbFlush();
    return answer.release();
}

CByteArray* CInstrument_X_7::UsbTransactBlock(CByteArray* rawFrame, WORD mode, int, int, int) {
    std::unique_ptr<CByteArray> frame(rawFrame);
    m_bLastHeard = false;
    if (!frame || frame->GetSize() > kMaxUsbFrameLength) return nullptr;
    std::vector<BYTE> reply;
    UsbSend sent;
    const CUsbLossCheck lossCheck(m_pUpgradeProgress != nullptr);
    {
        CUsbReception reception;
        sent = SendAndRead(*frame, mode, kBlockAnswerLength, false, reply, m_bLastHeard);
    }
    if (sent != UsbSend::Answered) return nullptr;
    if (reply[0] != kAckFirst || reply[1] != kAckSecond || reply[kBlockAnswerLength - 2] != kBlockStatus ||
        reply[kBlockAnswerLength - 1] != kAnswerEnd) {
        return nullptr;
    }
    auto answer = std::make_unique<CByteArray>();
    answer->vec().assign(reply.begin() + 2, reply.end());
    return answer.release();
}

// ---- Serial line -----------------------------------------------------------------------------------

CByteArray* CInstrument_X_7::SerialTransact(CByteArray* rawFrame, WORD mode, int showProgress, int reportSilence,
                                            BYTE timeoutClass, const CSerialBranch& branch) {
    std::unique_ptr<CByteArray> frame(rawFrame);
    m_bLastHeard = false;
    CWaitingWindow window(showProgress, mode);
    CQueue queue(m_pPort);
    auto answer = std::make_unique<CByteArray>();

    queue.Drain(false);
    if (frame && m_pPort) m_pPort->Write(std::move(frame));

    const CHeaderTimeout header = SerialHeaderTimeout(branch, mode, timeoutClass);
    if (header.pauseMs) Pause(header.pauseMs);
    const bool blockRead = timeoutClass == kCommandReadItem;
    const INT_PTR headerLength = blockRead ? 4 : 2;
    CDeadline deadline(header.ms);
    const bool headed = queue.CollectUntil(*answer, deadline, [&] { return answer->GetSize() >= headerLength; });
    m_bLastHeard = answer->GetSize() > 0;
    if (!headed) {
        if (reportSilence) AfxMessageBox(IDS_NOT_RESPONDING, MB_OK);
        return nullptr;
    }
    if (!StartsWithAck(*answer)) {
        queue.Drain(branch.drainsOneChunkAtEnd);
        return nullptr;
    }

    // Answers of an announced length end after it and one trailing byte; the others at 0x11.
    DWORD count = 0;
    if (blockRead) {
        count = (static_cast<DWORD>(answer->GetAt(2)) << 8 | answer->GetAt(3)) + 1;
    } else if (branch.countKeepingClass && timeoutClass == branch.countKeepingClass && IsFixedCount(mode)) {
        count = mode;
    }
    answer->RemoveAt(0, headerLength);

    const int model = FfCurrentModelCode();
    const bool pausesBeforeEnd = std::ranges::find(branch.endWithoutPauseModels, model) ==
                                 branch.endWithoutPauseModels.end();
    bool complete = false;
    bool takeFirst = true;
    deadline.Restart(kSerialDataTimeoutMs);
    while (!complete) {
        if (takeFirst && queue.TakeInto(*answer)) deadline.Restart(kSerialDataTimeoutMs);
        takeFirst = true;
        if (count != 0) {
            if (static_cast<DWORD>(answer->GetSize()) >= count) {
                RemoveLast(*answer);
                complete = true;
            }
        } else if (answer->GetSize() > 0 && answer->GetAt(answer->GetSize() - 1) == kAnswerEnd &&
                   !(mode == kModeUntilEndEven && answer->GetSize() % 2 == 0)) {
            // A 0x11 ends the answer only when nothing follows it within the pause (a chunk may
            // end in a data byte 0x11); in the even mode one at an odd count is always data.
            if (pausesBeforeEnd) Pause(kSerialChunkPauseMs);
            std::unique_ptr<CByteArray> more = queue.Take();
            if (more && !(branch.lateChunkEndsAnswer && deadline.Passed())) {
                Append(*answer, *more);
                deadline.Restart(kSerialDataTimeoutMs);
                takeFirst = false;
                continue;
            }
            RemoveLast(*answer);
            complete = true;
        }
        if (complete || deadline.Passed() || !queue.CanReceive()) break;
        queue.WaitUntil(deadline);
    }
    queue.Drain(branch.drainsOneChunkAtEnd);
    // After the silence the bytes so far are the answer, unless it announced a longer one. In the
    // even mode a last 0x11 that nothing followed was the end after all (an answer cut short).
    if (!complete && blockRead) return nullptr;
    if (!complete && mode == kModeUntilEndEven && answer->GetSize() > 0 &&
        answer->GetAt(answer->GetSize() - 1) == kAnswerEnd)
        RemoveLast(*answer);
    return answer.release();
}

CByteArray* CInstrument_X_7::TransactEcho(CByteArray* rawFrame, WORD mode, int showProgress, int reportSilence,
                                          BYTE expectedLength) {
    std::unique_ptr<CByteArray> frame(rawFrame);
    if (!frame) return nullptr;
    CWaitingWindow window(showProgress, mode);
    const bool serial = IsSerialPath();
    CQueue queue(serial ? m_pPort : nullptr);
    auto answer = std::make_unique<CByteArray>();

    queue.Take();
    const INT_PTR frameLength = frame->GetSize();
    if (serial && m_pPort) m_pPort->Write(std::move(frame));

    // Header: 08, one 06 for each frame byte after the second, 13, the length, 11.
    const INT_PTR echoes = std::max<INT_PTR>(frameLength - 2, 0);
    std::vector<BYTE> expected{kAckFirst};
    expected.insert(expected.end(), echoes, 0x06);
    expected.insert(expected.end(), {kAckSecond, expectedLength, kAnswerEnd});

    CDeadline deadline(SerialBaseTimeoutMs(mode));
    // Over USB nothing was sent and nothing comes: the exchange ends by its time-out.
    if (!serial) Pause(deadline.Remaining());
    const INT_PTR headerLength = static_cast<INT_PTR>(expected.size());
    if (!queue.CollectUntil(*answer, deadline, [&] { return answer->GetSize() >= headerLength; })) {
        if (reportSilence) AfxMessageBox(IDS_NOT_RESPONDING, MB_OK);
        return nullptr;
    }

    std::vector<BYTE>& bytes = answer->vec();
    size_t start = 0;
    while (start < bytes.size() && bytes[start] != kAckFirst) {
        if (++start > kEchoSkippableBytes) break;
    }
    const bool headerOk = start <= kEchoSkippableBytes && bytes.size() >= start + expected.size() &&
                          std::equal(expected.begin(), expected.end(), bytes.begin() + static_cast<std::ptrdiff_t>(start));
    if (!headerOk) {
        queue.Take();
        return nullptr;
    }
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(start + expected.size()));

    // Data: everything that comes until the queue runs dry with at least L + 2 bytes held, or
    // until 10 s after the last data.
    deadline.Restart(kSerialDataTimeoutMs);
    bool seen = false;
    for (;;) {
        if (queue.TakeInto(*answer)) {
            seen = true;
            continue;
        }
        if (seen) {
            deadline.Restart(kSerialDataTimeoutMs);
            seen = false;
        }
        if (answer->GetSize() >= static_cast<INT_PTR>(expectedLength) + 2) break;
        if (deadline.Passed() || !queue.CanReceive()) break;
        queue.WaitUntil(deadline);
    }
    queue.Take();
    return answer.release();
}
