/*
 * Sends command frames to an instrument and takes their answers byte by byte under a family's row
 * of rules. CbCommand builds a frame, resumes reception and goes through the instrument's
 * Transact. CbTransact writes a frame and calls ReceiveAnswer, which feeds queued chunks to a
 * CControlByteReceiver until the answer is complete, the deadline passes or the port closes. The
 * data bytes then go to a judge, and the CbTake helpers store what they say in the instrument.
 * Screen and block pointers set there point into vectors the caller owns, so those vectors must
 * outlive their use.
 */
#include "instruments/earlier/control_byte_engine.h"

#include <algorithm>

#include "link/instrument.h"
#include "platform/base/messagebox.h"
#include "platform/io/clock.h"
#include "platform/io/serial_port.h"
#include "platform/ui/progress_dlg.h"

namespace {
constexpr UINT IDS_COMMUNICATION_ERROR = 21716;  // "Comunication Error"
constexpr UINT IDS_NOT_RESPONDING = 21717;       // "Instrument not responding"
constexpr UINT IDS_UPLOAD_ERROR = 21889;         // "Error during upload: possible loss of data!!"
}  // namespace

// A special value the row does not support falls through to an exact count: 0xFFFE on a row
// without counted means 65534 data bytes. Only 0xFFFF is until-end under each row.
CbMode DecodeAnswerMode(const CControlByteRow& row, WORD answerMode) {
    if (answerMode == kAnswerUntilEnd) return {CbShape::UntilEnd, 0};
    if (answerMode == kAnswerLongUntilEnd && row.longUntilEnd) return {CbShape::UntilEnd, 0};
    if (answerMode == kAnswerCounted && row.counted) return {CbShape::Counted, 0};
    if (answerMode == kAnswerWordStream && row.wordStream) return {CbShape::WordStream, 0};
    return {CbShape::Exact, answerMode};
}

// ---- the state machine ------------------------------------------------------------------------

CControlByteReceiver::CControlByteReceiver(const CControlByteRow& row, WORD answerMode, size_t frameLength)
    : m_row(row),
      m_mode(DecodeAnswerMode(row, answerMode)),
      m_acksLeft(row.acks == CbAcks::Fixed ? row.fixedAcks : static_cast<int>(frameLength > 2 ? frameLength - 2 : 0)) {
    // Exact data is stored by position, so the array is sized once.
    if (m_mode.shape == CbShape::Exact) m_answer->SetSize(m_mode.count);
}

// Under PerFrameByte a six-byte frame starts the count at 4, so the fourth 06 moves on to the
// marker. The count is not refilled during an answer.
void CControlByteReceiver::CountAck() {
    --m_acksLeft;
    m_state = m_acksLeft > 0 ? State::Acks : State::Marker;
}

void CControlByteReceiver::BeginData() {
    // Set after a wrong trailer under EndElseSpent. Going to Dead makes the receiver ignore the
    // repeated data, so the old bytes are never handed out as a complete answer.
    if (m_spent) {
        m_state = State::Dead;
        return;
    }
    m_evenPosition = true;
    // A marker after a wrong trailer starts the data over: nothing is stored past the count.
    m_stored = 0;
    // An exact answer of no data has only its trailer left.
    m_state = m_mode.shape == CbShape::Exact && m_mode.count == 0 ? State::Trailer : State::Data;
}

// Going back to Waiting leaves m_acksLeft as it is: if two of four acknowledgements had come, a
// new start byte needs only the other two. The breaking byte itself is used up, even when it is
// 08.
void CControlByteReceiver::BreakAcks() {
    m_state = m_row.brokenAck == CbBrokenAck::Dead ? State::Dead : State::Waiting;
}

void CControlByteReceiver::Trailer(BYTE byte) {
    if (m_row.trailer == CbTrailer::AnyByte || byte == kCbEnd) {
        m_state = State::Done;
        return;
    }
    // Both remaining trailer rules go back to Waiting; they differ only in m_spent, which decides
    // whether the next marker may start the data over.
    m_state = m_row.trailer == CbTrailer::EndElseDead ? State::Dead : State::Waiting;
    m_spent = m_row.trailer == CbTrailer::EndElseSpent;
}

CControlByteReceiver::Event CControlByteReceiver::Data(BYTE byte) {
    Event event{.data = true};
    switch (m_mode.shape) {
    case CbShape::UntilEnd:
    case CbShape::Counted:  // a counted answer whose handshake was skipped reads as until-end
        if (byte == kCbEnd)
            m_state = State::Done;
        else
            m_answer->Add(byte);
        break;
    // An 11 at an odd position is the second half of a unit and is stored. The data 00 11 11
    // therefore give the answer 00 11, ended by the last byte.
    case CbShape::WordStream:
        if (byte == kCbEnd && m_evenPosition)
            m_state = State::Done;
        else
            m_answer->Add(byte);
        m_evenPosition = !m_evenPosition;
        break;
    case CbShape::Exact:
        // Storing by position lets a repeated answer overwrite the first one in place. The step to
        // Trailer at the count keeps the index inside the array that was sized beforehand.
        m_answer->SetAt(m_stored++, byte);
        if (m_stored >= m_mode.count) m_state = State::Trailer;
        break;
    }
    event.done = m_state == State::Done;
    return event;
}

// Advances by one byte and must see the bytes in line order. Done and Dead absorb whatever
// follows; Dead is not reported to the caller, so such an exchange runs on to its deadline.
CControlByteReceiver::Event CControlByteReceiver::Feed(BYTE byte) {
    switch (m_state) {
    case State::Waiting:
        // Bytes that match none of the branches are skipped as noise. With no acknowledgements
        // due, as for a frame of two bytes or fewer under PerFrameByte, the start byte leads
        // straight to the marker.
        if (byte == kCbStart) {
            m_state = m_acksLeft > 0 ? State::Acks : State::Marker;
        } else if (byte == kCbAck && m_acksLeft > 0) {
            CountAck();  // the start byte was lost
        } else if (byte == kCbMarker) {
            BeginData();  // no handshake: a counted answer then has no length either
        }
        break;
    case State::Acks:
        if (byte == kCbAck)
            CountAck();
        else
            BreakAcks();
        break;
    case State::Marker:
        // A wrong byte here ends the answer under every row; brokenAck governs only the
        // acknowledgements before it.
        if (byte != kCbMarker) {
            m_state = State::Dead;
        } else if (m_mode.shape == CbShape::Counted) {
            m_state = State::Length;
        } else {
            BeginData();
        }
        break;
    case State::Length:
        // High byte first: 01 then 2C gives 0x012C, 300 data bytes.
        m_length = static_cast<WORD>(m_length << 8 | byte);
        if (--m_lengthBytesLeft > 0) break;
        // A length of zero has no data phase, so only the trailer is awaited and the answer stays
        // empty.
        if (m_length == 0) {
            m_state = State::Trailer;
        } else {
            // From here the counted answer is an exact one. If a wrong trailer sends it back to
            // Waiting, a new marker restarts the data with this count and no second length.
            m_mode = {CbShape::Exact, m_length};
            m_answer->SetSize(m_length);
            BeginData();
        }
        break;
    case State::Data:
        return Data(byte);
    case State::Trailer:
        Trailer(byte);
        break;
    case State::Done:
    case State::Dead:
        break;
    }
    return {.done = m_state == State::Done};
}

// ---- waiting on the port ----------------------------------------------------------------------

std::unique_ptr<CByteArray> NextChunkBefore(CSerialPortEx& port, uint64_t deadlineMs) {
    // A wait may end without a chunk, so each turn works out the time left again. The deadline
    // check comes before the subtraction, which keeps the unsigned difference from wrapping.
    for (;;) {
        // Nothing can arrive on a port that is not open: the wait would answer at once, forever.
        if (!port.IsOpen()) return nullptr;
        const uint64_t now = GetClock().NowMs();
        if (now >= deadlineMs) return nullptr;
        port.WaitReceived(static_cast<DWORD>(deadlineMs - now));
        if (std::unique_ptr<CByteArray> chunk = port.PopReceived()) return chunk;
    }
}

namespace {

// The window that steps once a second: how many steps the time since the start has earned.
class CSecondsStepper {
public:
    explicit CSecondsStepper(const CbWait& wait) : m_progress(wait.secondsProgress), m_fromMs(wait.secondsFromMs) {}

    void CatchUp() {
        if (!m_progress) return;
        // Whole seconds only: 2500 ms after the start two steps are earned, and the loop makes up
        // those not yet taken, however long ago the last call was.
        const uint64_t earned = (GetClock().NowMs() - m_fromMs) / 1000;
        for (; m_stepped < earned; ++m_stepped) m_progress->Step();
    }
    // When to look again: the next whole second, or the deadline when that comes first.
    uint64_t NextWake(uint64_t deadlineMs) const {
        // With two steps taken the next wake is 3000 ms after the start, unless the deadline is
        // earlier.
        return m_progress ? std::min(deadlineMs, m_fromMs + (m_stepped + 1) * 1000) : deadlineMs;
    }

private:
    CProgressDlg* m_progress;
    uint64_t m_fromMs;
    uint64_t m_stepped = 0;
};

}  // namespace

CbOutcome ReceiveAnswer(const CControlByteRow& row, WORD answerMode, size_t frameLength, CbWait& wait) {
    CControlByteReceiver receiver(row, answerMode, frameLength);
    CbOutcome outcome;
    CSecondsStepper seconds(wait);
    // Both flags are cleared before the wait and exactly one is set after it, so a result left by
    // an earlier exchange cannot be mistaken for this one's.
    wait.expired = 0;
    wait.complete = 0;
    uint64_t deadline = GetClock().NowMs() + wait.timeoutMs;
    while (!receiver.Done()) {
        seconds.CatchUp();
        std::unique_ptr<CByteArray> chunk = NextChunkBefore(wait.port, seconds.NextWake(deadline));
        if (!chunk) {
            // No chunk means a closed port, a passed deadline or merely a wake for the seconds
            // window. Only the last goes round again.
            if (!wait.port.IsOpen() || GetClock().NowMs() >= deadline) break;
            continue;  // a second passed
        }
        outcome.arrived = true;
        // Copied before parsing, so the raw record also holds handshake bytes and anything after
        // the end of the answer in the same chunk.
        if (wait.raw) wait.raw->insert(wait.raw->end(), chunk->vec().begin(), chunk->vec().end());
        // Bytes after the end in the same chunk are not looked at; later chunks stay queued.
        for (INT_PTR i = 0; i < chunk->GetSize() && !receiver.Done(); ++i) {
            const CControlByteReceiver::Event event = receiver.Feed(chunk->GetAt(i));
            if (!event.data) continue;
            if (wait.progress) wait.progress->Step();
            // Only data-phase bytes extend the deadline. Acknowledgements, length bytes and the
            // trailer of an exact answer do not, so noise cannot keep a dead exchange waiting.
            if (row.rearmPerDataByte) deadline = GetClock().NowMs() + wait.timeoutMs;
        }
    }
    if (receiver.Done()) {
        wait.complete = 1;
        outcome.answer = receiver.TakeAnswer();
    } else {
        wait.expired = 1;
    }
    return outcome;
}

void ReportIncomplete(const CControlByteRow& row, const CbOutcome& outcome) {
    if (!outcome.arrived)
        AfxMessageBox(IDS_NOT_RESPONDING, MB_OK);
    else if (row.silence == CbSilence::NothingOrIncomplete)
        AfxMessageBox(IDS_COMMUNICATION_ERROR, MB_OK);
}

int CbTellFailedUpload(bool heard) {
    AfxMessageBox(IDS_UPLOAD_ERROR, MB_OK | MB_ICONWARNING);
    return TellFailedStep(heard);
}

// ---- the exchange -------------------------------------------------------------------------------

namespace {

// The first matching rule wins. Null means the kind has no rule of its own and the row's values
// apply.
const CbKindRule* FindKind(const CControlByteRow& row, BYTE kind) {
    for (const CbKindRule& rule : row.kinds)
        if (rule.kind == kind) return &rule;
    return nullptr;
}

}  // namespace

void CbProgressClose::operator()(CProgressDlg* progress) const {
    progress->Close();
    delete progress;
}

CbProgressWindow CbShowProgress(int show, UINT titleId, WORD answerMode) {
    if (!show) return nullptr;
    return CbShowWindow(CString::FromId(titleId),
                        answerMode == kAnswerUntilEnd || answerMode == kAnswerWordStream ? 0x7FFF : answerMode);
}

CbProgressWindow CbShowWindow(const char* title, int range) {
    CbProgressWindow progress(new CProgressDlg());
    progress->Show(title);
    progress->SetRange(range);
    return progress;
}

// A kind's own time-out beats everything, then comes the long mode, which takes no addedMs.
// Otherwise the parts are summed: a base of 1500 ms and an exact answer of 300 bytes give 1500 +
// 150 = 1650 ms.
WORD CbTimeoutMs(const CControlByteRow& row, WORD answerMode, BYTE kind) {
    const CbKindRule* rule = FindKind(row, kind);
    if (rule && rule->timeoutMs > 0) return rule->timeoutMs;
    const CbMode mode = DecodeAnswerMode(row, answerMode);
    if (answerMode == kAnswerLongUntilEnd && mode.shape == CbShape::UntilEnd) return row.longTimeoutMs;
    uint32_t ms = row.baseTimeoutMs + (rule ? rule->addedMs : 0);
    if (mode.shape == CbShape::Exact) ms += mode.count / 2;
    // The instruments' 16-bit sum.
    return static_cast<WORD>(ms);
}

CByteArray* CbTransact(CInstrument& instrument, const CControlByteRow& row, CByteArray* frame, WORD answerMode,
                       int showProgress, int reportSilence, BYTE kind, bool* heard) {
    // Cleared before the early returns, so a frame that was not sent reads as unheard.
    if (heard) *heard = false;
    // Ownership is taken first so that the refusals below free the frame as well.
    std::unique_ptr<CByteArray> owned(frame);
    CSerialPortEx* port = instrument.m_pPort;
    if (!owned || !port) return nullptr;
    // No command asks for an exact answer of no bytes.
    const CbMode mode = DecodeAnswerMode(row, answerMode);
    if (mode.shape == CbShape::Exact && mode.count == 0) return nullptr;

    const CbKindRule* rule = FindKind(row, kind);
    CbProgressWindow progress =
        CbShowProgress(showProgress, rule && rule->titleId ? rule->titleId : row.titleId, answerMode);
    if (progress && rule && rule->range > 0) {
        progress->SetRange(rule->range);
        progress->Step();
    }
    if (row.rtsLeadMs > 0) {
        port->SetRts(TRUE);
        instrument.WaitMs(row.rtsLeadMs);
    }
    // The length has to be read before the write moves the frame away; the receiver derives its
    // acknowledgement count from it.
    const size_t frameLength = static_cast<size_t>(owned->GetSize());
    port->Write(std::move(owned));
    // Taken before the pause, so the seconds window counts the pause too. The answer's deadline is
    // set later, inside ReceiveAnswer, and loses nothing to it.
    const uint64_t writtenAt = GetClock().NowMs();
    if (rule && rule->waitBeforeReadMs > 0) instrument.WaitMs(rule->waitBeforeReadMs);

    // The window goes into just one of the two progress fields, otherwise it would step both per
    // byte and per second.
    const bool perSecond = rule && rule->stepPerSecond;
    CbWait wait{.port = *port,
                .expired = instrument.m_bExchangeExpired,
                .complete = instrument.m_bAnswerComplete,
                .timeoutMs = CbTimeoutMs(row, answerMode, kind),
                .progress = perSecond ? nullptr : progress.get(),
                .secondsProgress = perSecond ? progress.get() : nullptr,
                .secondsFromMs = writtenAt};
    CbOutcome outcome = ReceiveAnswer(row, answerMode, frameLength, wait);
    if (heard) *heard = outcome.arrived;
    // The window is still open while the message shows; it closes when this function returns.
    if (!outcome.answer && reportSilence) ReportIncomplete(row, outcome);
    return outcome.answer.release();
}

// ---- one command --------------------------------------------------------------------------------

bool CbCommand(CInstrument& instrument, const CbCall& call, const CbJudge& judge) {
    CSerialPortEx* port = instrument.m_pPort;
    if (!port) return false;
    auto frame = std::make_unique<CByteArray>();
    std::vector<BYTE>& bytes = frame->vec();
    bytes.reserve(2 + call.parameters.size());
    bytes = {'r', call.code};
    bytes.insert(bytes.end(), call.parameters.begin(), call.parameters.end());
    // Pads but never cuts: one parameter and a length of 6 give 'r', code, parameter and three
    // zeros, while a longer frame goes out whole.
    if (bytes.size() < call.frameLength) bytes.resize(call.frameLength, 0);

    // Reception is suspended between commands: a late answer waits on the line, or in the queue.
    port->Purge();
    port->ResumeRx();
    std::unique_ptr<CByteArray> received(
        instrument.Transact(frame.release(), call.answerMode, call.showProgress, call.reportSilence, call.kind));
    // The judge is not called without an answer, and it runs before reception is suspended.
    const bool succeeded = received && judge(*received);
    port->SuspendRx();
    return succeeded;
}

// The bytes 01 2C give 300, and an empty answer gives 0.
uint32_t CbBigEndian(const CByteArray& bytes) {
    uint32_t value = 0;
    for (BYTE b : bytes.vec()) value = value << 8 | b;
    return value;
}

// A version word of 205 becomes major 2, minor 5. An answer that is too long leaves the stored
// version untouched.
bool CbTakeVersionWord(CInstrument& instrument, const CByteArray& answer) {
    if (answer.GetSize() > 2) return false;
    const uint32_t version = CbBigEndian(answer);
    instrument.m_byVersionMajor = static_cast<BYTE>(version / 100);
    instrument.m_byVersionMinor = static_cast<BYTE>(version % 100);
    return true;
}

bool CbTakeScreen(CInstrument& instrument, std::vector<BYTE>& screen, const CByteArray& answer, size_t size) {
    if (answer.GetSize() != static_cast<INT_PTR>(size)) return false;
    screen = answer.vec();
    // Points into the caller's vector, so resizing or destroying that vector leaves the instrument
    // with a stale pointer.
    instrument.m_pScreenData = screen.data();
    instrument.m_nScreenDataLength = static_cast<int32_t>(screen.size());
    return true;
}

bool CbTakeRevisionWord(CInstrument& instrument, const CByteArray& answer) {
    // Cleared before the length check, so a refused answer leaves 0 and not the previous revision.
    instrument.m_wFirmwareRevision = 0;
    if (answer.GetSize() > 2) return false;
    instrument.m_wFirmwareRevision = static_cast<WORD>(CbBigEndian(answer));
    return true;
}

// The judge keeps a reference to the text, which must still exist when the judge runs.
CbJudge CbKeepText(CString& text) {
    return [&text](CByteArray& answer) {
        text = CString(reinterpret_cast<const char*>(answer.GetData()), static_cast<int>(answer.GetSize()));
        return true;
    };
}

BOOL CbTakeIdentity(CInstrument& instrument, const CString& reply, int code, UINT replyId, UINT nameId) {
    // Stored before the comparison, so after a mismatch the raw reply stays as the model name and
    // the model code is unchanged.
    instrument.m_strModelName = reply;
    if (reply != CString::FromId(replyId)) return FALSE;
    instrument.m_nModelCode = code;
    instrument.m_strModelName = CString::FromId(nameId);
    return TRUE;
}

void CbTakeBlock(CInstrument& instrument, std::vector<BYTE>& buffer, const CByteArray& answer) {
    buffer = answer.vec();
    // The extra byte also gives an empty answer an element to point at. It must be added before
    // data() is taken, since growing the vector may move its storage.
    buffer.push_back(0);
    instrument.m_pMemoryData = buffer.data();
}

void CbFreeBlock(CInstrument& instrument, std::vector<BYTE>& buffer) {
    buffer.clear();
    instrument.m_pMemoryData = nullptr;
}
