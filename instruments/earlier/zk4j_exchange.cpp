// The two exchanges of the ZK4J line: Transact, the framed answer of every command, and
// TransactEcho, the echo and free reply of the data block for the NID board.
#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>

#include "instruments/earlier/control_byte_engine.h"
#include "instruments/earlier/zk4j_instrument.h"
#include "platform/base/messagebox.h"
#include "platform/io/clock.h"
#include "platform/io/serial_port.h"
#include "platform/ui/progress_dlg.h"

namespace {

constexpr UINT IDS_GET_SCREEN = 21817;          // "Get Screen in progress: Wait..."
constexpr UINT IDS_NOT_RESPONDING = 21717;      // "Instrument not responding"

constexpr CbKindRule kZk4jKinds[] = {
    {.kind = 1, .titleId = IDS_GET_SCREEN},   // the screen capture
    {.kind = 0x81, .timeoutMs = 15000},       // the commit
};

// How ZK4J instruments frame their answers, and how the line waits for them.
constexpr CControlByteRow kZk4jFraming = CbFamilyRow("ZK4J", kZk4jKinds);

// TransactEcho: the echo's time-outs (an exact answer adds N/2), and the reply's.
constexpr WORD kEchoBaseMs = 3000;
constexpr WORD kEchoLongMs = 8000;
constexpr WORD kEchoReplyMs = 10000;
constexpr int kEchoMaxStrayBytes = 11;

WORD EchoTimeoutMs(WORD answerMode) {
    if (answerMode == kAnswerLongUntilEnd) return kEchoLongMs;
    const CbMode mode = DecodeAnswerMode(kZk4jFraming, answerMode);
    return static_cast<WORD>(mode.shape == CbShape::Exact ? kEchoBaseMs + mode.count / 2 : kEchoBaseMs);
}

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
    if (!frame || !m_pPort)
        return CbTransact(*this, kZk4jFraming, frame, answerMode, showProgress, reportSilence, kind, &m_bLastHeard);
    std::vector<BYTE> sent = frame->vec();
    CByteArray* answer =
        CbTransact(*this, kZk4jFraming, frame, answerMode, showProgress, reportSilence, kind, &m_bLastHeard);
    m_unanswered.reset();
    if (!answer && m_pPort->CanReceive()) {
        m_unanswered = UnansweredCommand{.frame = std::move(sent),
                                         .answerMode = answerMode,
                                         .lateUntilMs = GetClock().NowMs() + CbTimeoutMs(kZk4jFraming, answerMode, kind)};
    }
    return answer;
}

void CInstrument_ZK4J::DropOwedAnswer(const std::vector<BYTE>& next) {
    const std::optional<UnansweredCommand> owed = std::exchange(m_unanswered, std::nullopt);
    // The same command again takes the late answer as its own.
    if (!owed || owed->frame == next || !m_pPort) return;
    const uint64_t now = GetClock().NowMs();
    if (now >= owed->lateUntilMs) return;
    m_pPort->ResumeRx();
    if (!m_pPort->CanReceive()) return;
    CbWait wait{.port = *m_pPort,
                .expired = m_bExchangeExpired,
                .complete = m_bAnswerComplete,
                .timeoutMs = static_cast<WORD>(owed->lateUntilMs - now)};
    ReceiveAnswer(kZk4jFraming, owed->answerMode, owed->frame.size(), wait);
}

CByteArray* CInstrument_ZK4J::TransactEcho(CByteArray* frame, WORD answerMode, int showProgress,
                                           int reportSilence, int expected) {
    std::unique_ptr<CByteArray> owned(frame);
    m_bLastHeard = false;
    if (!owned || !m_pPort) return nullptr;
    CbProgressWindow progress = CbShowProgress(showProgress, kCbWaitingConnectionId, answerMode);

    // A chunk left over from before is not part of this answer.
    m_pPort->PopReceived();
    const size_t frameLength = static_cast<size_t>(owned->GetSize());
    m_pPort->Write(std::move(owned));
    m_bExchangeExpired = 0;
    m_bAnswerComplete = 0;
    const uint64_t echoDeadline = GetClock().NowMs() + EchoTimeoutMs(answerMode);

    // The echo: whole chunks until there are enough bytes for it.
    std::vector<BYTE> bytes;
    while (bytes.size() < frameLength + 2) {
        std::unique_ptr<CByteArray> chunk = NextChunkBefore(*m_pPort, echoDeadline);
        if (!chunk) break;
        Append(bytes, *chunk);
    }
    m_bLastHeard = !bytes.empty();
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
