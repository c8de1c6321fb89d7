// The two exchanges of the ZK4J line: Transact, the framed answer of every command, and
// TransactEcho, the echo and free reply of the data block for the NID board.
#include <algorithm>
#include <iterator>
#include <memory>

#include "instruments/earlier/control_byte_engine.h"
#include "instruments/earlier/zk4j_instrument.h"
#include "platform/base/messagebox.h"
#include "platform/io/clock.h"
#include "platform/io/serial_port.h"
#include "platform/ui/progress_dlg.h"

namespace {

constexpr UINT IDS_WAITING_CONNECTION = 21456;  // "Waiting connection"
constexpr UINT IDS_GET_SCREEN = 21817;          // "Get Screen in progress: Wait..."
constexpr UINT IDS_NOT_RESPONDING = 21717;      // "Instrument not responding"
constexpr BYTE kScreenKind = 1;

// How ZK4J instruments frame their answers.
constexpr CControlByteRow kZk4jFraming = {
    .family = "ZK4J",
    .acks = CbAcks::PerFrameByte,
    .fixedAcks = 0,
    .brokenAck = CbBrokenAck::Dead,
    .trailer = CbTrailer::AnyByte,
    .longUntilEnd = true,
    .counted = true,
    .wordStream = true,
    .rearmPerDataByte = true,
    .silence = CbSilence::NothingArrived,
};

// Time-outs of Transact by answer mode; an exact answer of N bytes waits 1500 + N/2 ms. A kind
// of its own overrides them.
struct ModeTimeout {
    WORD mode;
    WORD ms;
};
constexpr ModeTimeout kModeTimeouts[] = {
    {.mode = kAnswerUntilEnd, .ms = 1500},
    {.mode = kAnswerCounted, .ms = 1500},
    {.mode = kAnswerLongUntilEnd, .ms = 8000},
    {.mode = kAnswerWordStream, .ms = 1500},
};
constexpr WORD kExactBaseMs = 1500;
struct KindTimeout {
    BYTE kind;
    WORD ms;
};
constexpr KindTimeout kKindTimeouts[] = {
    {.kind = 0x81, .ms = 15000},  // the commit
};

// TransactEcho: the echo's time-outs (an exact answer adds N/2), and the reply's.
constexpr ModeTimeout kEchoModeTimeouts[] = {
    {.mode = kAnswerLongUntilEnd, .ms = 8000},
};
constexpr WORD kEchoBaseMs = 3000;
constexpr WORD kEchoReplyMs = 10000;
constexpr int kEchoMaxStrayBytes = 11;

WORD TimeoutMs(std::span<const ModeTimeout> table, WORD exactBase, WORD answerMode, bool isExact) {
    for (const ModeTimeout& row : table)
        if (row.mode == answerMode) return row.ms;
    return isExact ? static_cast<WORD>(exactBase + answerMode / 2) : exactBase;
}

WORD TransactTimeoutMs(WORD answerMode, BYTE kind) {
    for (const KindTimeout& row : kKindTimeouts)
        if (row.kind == kind) return row.ms;
    const bool exact = DecodeAnswerMode(kZk4jFraming, answerMode).shape == CbShape::Exact;
    return TimeoutMs(kModeTimeouts, kExactBaseMs, answerMode, exact);
}

// The window's step total: 32767 for the open-ended modes, the mode's value otherwise.
int ProgressRange(WORD answerMode) {
    return answerMode == kAnswerUntilEnd || answerMode == kAnswerWordStream ? 0x7FFF : answerMode;
}

std::unique_ptr<CProgressDlg> ShowProgress(int show, UINT title, WORD answerMode) {
    if (!show) return nullptr;
    auto progress = std::make_unique<CProgressDlg>();
    progress->Show(title);
    progress->SetRange(ProgressRange(answerMode));
    return progress;
}

// Closes the window on every way out.
struct ProgressCloser {
    std::unique_ptr<CProgressDlg>& progress;
    ~ProgressCloser() {
        if (progress) progress->Close();
    }
};

// The echo of a frame of frameLength bytes at the front of the collected bytes: at most 11
// stray bytes, 08, one 06 per frame byte after the second, 13, the expected value, 11. The
// number of bytes it takes up; 0 when it is not there.
size_t MatchEcho(const std::vector<BYTE>& bytes, size_t frameLength, int expected) {
    size_t at = 0;
    while (at < bytes.size() && bytes[at] != kCbStart) {
        if (++at > kEchoMaxStrayBytes) return 0;
    }
    std::vector<BYTE> echo{kCbStart};
    echo.insert(echo.end(), frameLength > 2 ? frameLength - 2 : 0, kCbAck);
    echo.insert(echo.end(), {kCbMarker, static_cast<BYTE>(expected), kCbEnd});
    if (bytes.size() - at < echo.size() || !std::equal(echo.begin(), echo.end(), bytes.begin() + at)) return 0;
    return at + echo.size();
}

void Append(std::vector<BYTE>& bytes, const CByteArray& chunk) {
    bytes.insert(bytes.end(), chunk.vec().begin(), chunk.vec().end());
}

}  // namespace

CByteArray* CInstrument_ZK4J::Transact(CByteArray* frame, WORD answerMode, int showProgress, int reportSilence,
                                       BYTE kind) {
    std::unique_ptr<CByteArray> owned(frame);
    if (!owned || !m_pPort) return nullptr;
    // No command of the line asks for an exact answer of no bytes.
    const CbMode mode = DecodeAnswerMode(kZk4jFraming, answerMode);
    if (mode.shape == CbShape::Exact && mode.count == 0) return nullptr;

    std::unique_ptr<CProgressDlg> progress =
        ShowProgress(showProgress, kind == kScreenKind ? IDS_GET_SCREEN : IDS_WAITING_CONNECTION, answerMode);
    ProgressCloser closer{progress};
    const size_t frameLength = static_cast<size_t>(owned->GetSize());
    m_pPort->Write(std::move(owned));
    CbWait wait{.port = *m_pPort,
                .expired = m_bExchangeExpired,
                .complete = m_bAnswerComplete,
                .timeoutMs = TransactTimeoutMs(answerMode, kind),
                .progress = progress.get()};
    CbOutcome outcome = ReceiveAnswer(kZk4jFraming, answerMode, frameLength, wait);
    if (!outcome.answer && reportSilence) ReportIncomplete(kZk4jFraming, outcome);
    return outcome.answer.release();
}

CByteArray* CInstrument_ZK4J::TransactEcho(CByteArray* frame, WORD answerMode, int showProgress,
                                           int reportSilence, int expected) {
    std::unique_ptr<CByteArray> owned(frame);
    if (!owned || !m_pPort) return nullptr;
    std::unique_ptr<CProgressDlg> progress = ShowProgress(showProgress, IDS_WAITING_CONNECTION, answerMode);
    ProgressCloser closer{progress};

    // A chunk left over from before is not part of this answer.
    m_pPort->PopReceived();
    const size_t frameLength = static_cast<size_t>(owned->GetSize());
    m_pPort->Write(std::move(owned));
    const bool exact = DecodeAnswerMode(kZk4jFraming, answerMode).shape == CbShape::Exact;
    m_bExchangeExpired = 0;
    m_bAnswerComplete = 0;
    const uint64_t echoDeadline = GetClock().NowMs() + TimeoutMs(kEchoModeTimeouts, kEchoBaseMs, answerMode, exact);

    // The echo: whole chunks until there are enough bytes for it.
    std::vector<BYTE> bytes;
    while (bytes.size() < frameLength + 2) {
        std::unique_ptr<CByteArray> chunk = NextChunkBefore(*m_pPort, echoDeadline);
        if (!chunk) break;
        Append(bytes, *chunk);
    }
    if (bytes.size() < frameLength + 2) {
        m_bExchangeExpired = 1;
        if (reportSilence) AfxMessageBox(IDS_NOT_RESPONDING, MB_OK);
        return nullptr;
    }
    m_bAnswerComplete = 1;
    const size_t echoEnd = MatchEcho(bytes, frameLength, expected);

    std::unique_ptr<CByteArray> reply;
    if (echoEnd > 0) {
        // The reply: what followed the echo, then every chunk until the queue is found empty
        // with enough bytes, or nothing has come for the reply's time.
        reply = std::make_unique<CByteArray>();
        reply->vec().assign(bytes.begin() + static_cast<std::ptrdiff_t>(echoEnd), bytes.end());
        uint64_t deadline = GetClock().NowMs() + kEchoReplyMs;
        for (;;) {
            if (std::unique_ptr<CByteArray> chunk = m_pPort->PopReceived()) {
                Append(reply->vec(), *chunk);
                deadline = GetClock().NowMs() + kEchoReplyMs;
                continue;
            }
            if (reply->GetSize() >= expected + 2) break;
            std::unique_ptr<CByteArray> chunk = NextChunkBefore(*m_pPort, deadline);
            if (!chunk) break;
            Append(reply->vec(), *chunk);
            deadline = GetClock().NowMs() + kEchoReplyMs;
        }
    }
    m_pPort->PopReceived();
    return reply.release();
}
