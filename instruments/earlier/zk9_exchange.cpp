// The one exchange of the ZK9 line: a six-byte frame out, the framed answer back. The answer's
// shape is the control-byte engine's under the line's row; the time-out, the window and the raw
// mode are the line's own.
#include <memory>

#include "instruments/earlier/control_byte_engine.h"
#include "instruments/earlier/zk9_instrument.h"
#include "platform/io/clock.h"
#include "platform/io/serial_port.h"
#include "platform/ui/progress_dlg.h"

namespace {

constexpr UINT IDS_GET_SCREEN = 21817;  // "Get Screen in progress: Wait..."

// Four acknowledgements whatever the frame; a broken handshake or a wrong end byte leaves the
// answer to its time-out; the deadline is fixed from the write.
constexpr CControlByteRow kZk9Framing = {
    .family = "ZK9",
    .acks = CbAcks::Fixed,
    .fixedAcks = 4,
    .brokenAck = CbBrokenAck::Dead,
    .trailer = CbTrailer::EndElseDead,
    .longUntilEnd = false,
    .counted = true,
    .wordStream = true,
    .rearmPerDataByte = false,
    .silence = CbSilence::NothingArrived,
};

constexpr WORD kTimeoutMs = 4000;
constexpr WORD kEraseTimeoutMs = 20000;  // the 'g' erase
constexpr BYTE kEraseLetter = 'g';

// The kinds of exchange with a window or an answer of their own.
struct Zk9Kind {
    BYTE kind;
    UINT titleId = 0;
    const char* title = nullptr;
    bool stepAtOnce = false;  // the window steps once as it opens
    bool raw = false;         // the answer is every byte taken from the queue
};

constexpr Zk9Kind kKinds[] = {
    {.kind = 1, .titleId = IDS_GET_SCREEN},
    {.kind = 'g', .title = "Wait while erase selected file on istrument...", .stepAtOnce = true},
    {.kind = '2', .title = "Wait while initialize flash.....", .stepAtOnce = true},
    {.kind = 'm', .raw = true},
};

const Zk9Kind* FindKind(BYTE kind) {
    for (const Zk9Kind& k : kKinds)
        if (k.kind == kind) return &k;
    return nullptr;
}

CbProgressWindow ShowWindow(const Zk9Kind* kind, WORD answerMode) {
    CbProgressWindow progress(new CProgressDlg());
    if (kind && kind->title)
        progress->Show(kind->title);
    else
        progress->Show(kind && kind->titleId ? kind->titleId : kCbWaitingConnectionId);
    progress->SetRange(answerMode == kAnswerUntilEnd ? 0x7FFF : answerMode);
    if (kind && kind->stepAtOnce) progress->Step();
    return progress;
}

}  // namespace

CByteArray* CInstrument_ZK9::Transact(CByteArray* frame, WORD answerMode, int showProgress, int, BYTE kind) {
    std::unique_ptr<CByteArray> owned(frame);
    m_bLastHeard = false;
    if (!owned || !m_pPort || m_bLineHeld) return nullptr;
    // No command asks for an exact answer of no bytes.
    if (answerMode == 0) return nullptr;
    const Zk9Kind* rule = FindKind(kind);
    const bool erase = owned->GetSize() > 1 && owned->GetAt(1) == kEraseLetter;
    // The 16-bit sum of the instrument's timer: an open answer adds nothing, the others half
    // their mode value (a paired answer 36766 ms, a length-prefixed one 36767 ms).
    const WORD timeoutMs = static_cast<WORD>((erase ? kEraseTimeoutMs : kTimeoutMs) +
                                             (answerMode == kAnswerUntilEnd ? 0 : answerMode / 2));

    CbProgressWindow progress = showProgress ? ShowWindow(rule, answerMode) : nullptr;
    m_pPort->Write(std::move(owned));
    std::vector<BYTE> raw;
    const bool rawMode = rule && rule->raw;
    CbWait wait{.port = *m_pPort,
                .expired = m_bExchangeExpired,
                .complete = m_bAnswerComplete,
                .timeoutMs = timeoutMs,
                .progress = progress.get(),
                .raw = rawMode ? &raw : nullptr};
    CbOutcome outcome = ReceiveAnswer(kZk9Framing, answerMode, 6, wait);
    m_bLastHeard = outcome.arrived;
    if (!outcome.answer) return nullptr;
    if (!rawMode) return outcome.answer.release();
    auto answer = std::make_unique<CByteArray>();
    answer->vec() = std::move(raw);
    return answer.release();
}
