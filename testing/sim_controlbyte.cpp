/*
 * Answers fixed-length command frames with control-byte framing and can damage the framing on
 * request. OnBytes gathers bytes and cuts frames, TakeFrame checks each and dispatches it, and
 * AnswerFrame turns the result of Reply into bytes through Encode. A frame with the length command
 * changes the length for the frames after it. The test's setters arm faults that later answers use
 * up, and an answer held back is sent by ReleaseHeldAnswer.
 */
#include "testing/sim_controlbyte.h"

#include "platform/base/byte_order.h"

#include "platform/io/clock.h"
#include "testing/sim_frame_bytes.h"

using namespace simframe;

namespace {

constexpr BYTE kStart = 0x08;
constexpr BYTE kAck = 0x06;
constexpr BYTE kMarker = 0x13;
constexpr BYTE kEnd = 0x11;
constexpr uint64_t kFrameGapMs = 1000;  // a frame's bytes that stop coming this long are dropped

// The defaults give an undamaged answer, which is what CbAnswer asks for with {}.
struct Framing {
    bool lostStart = false;
    bool markerFirst = false;
    std::optional<BYTE> brokenAck;
    bool dropEnd = false;
};

// Sends the start byte, one acknowledgement for each frame byte after the first two, then the
// marker: a six-byte frame gives 08 06 06 06 06 13. With markerFirst everything before the marker
// is left out, so lostStart and brokenAck change nothing.
SimBytes Encode(size_t frameLength, const CSimCbReply& reply, const Framing& framing) {
    SimBytes answer;
    if (!framing.markerFirst) {
        if (!framing.lostStart) answer.push_back(kStart);
        const size_t acks = frameLength > 2 ? frameLength - 2 : 0;
        for (size_t i = 0; i < acks; ++i) answer.push_back(i == 0 && framing.brokenAck ? *framing.brokenAck : kAck);
    }
    answer.push_back(kMarker);
    const auto end = [&] {
        if (!framing.dropEnd) answer.push_back(kEnd);
    };
    switch (reply.shape) {
    case CbAnswerShape::Counted: {
        // The count goes high byte first: data 01 04 becomes 00 02 01 04 and then the end byte.
        const SimBytes length = SimBigEndian(static_cast<uint32_t>(reply.data.size()), 2);
        answer.insert(answer.end(), length.begin(), length.end());
        answer.insert(answer.end(), reply.data.begin(), reply.data.end());
        end();
        break;
    }
    case CbAnswerShape::UntilEnd:
    case CbAnswerShape::Exact:
    case CbAnswerShape::WordStream:
        answer.insert(answer.end(), reply.data.begin(), reply.data.end());
        end();
        break;
    case CbAnswerShape::Echo:
        // Here the end byte closes the echoed byte, and the data follows after it.
        answer.push_back(reply.echoed);
        end();
        answer.insert(answer.end(), reply.data.begin(), reply.data.end());
        break;
    }
    return answer;
}

}  // namespace

SimBytes CbAnswer(size_t frameLength, const CSimCbReply& reply) { return Encode(frameLength, reply, {}); }

SimBytes CbFrame(BYTE code, SimBytes parameters, size_t length) {
    const size_t filled = 2 + parameters.size();
    // A length of 6 with one parameter asks for 3 more bytes. Parameters that already fill the
    // length get none, and the comparison keeps the unsigned subtraction from wrapping.
    return JoinBytes({kCbFrameStart, code}, parameters.data(), parameters.size(), length > filled ? length - filled : 0);
}

CSimControlByte::CSimControlByte(BYTE lengthCommand) : m_lengthCommand(lengthCommand) {}

// ---- framing ----------------------------------------------------------------------------------

void CSimControlByte::OnBytes(const SimBytes& bytes, SimBoundary boundary) {
    const uint64_t now = GetClock().NowMs();
    if (now - m_lastByteMs >= kFrameGapMs) m_partial.clear();
    m_lastByteMs = now;
    m_partial.insert(m_partial.end(), bytes.begin(), bytes.end());
    // The length can change with each frame, so frames are cut one at a time.
    while (m_partial.size() >= m_frameLength) {
        const SimBytes frame(m_partial.begin(), m_partial.begin() + static_cast<std::ptrdiff_t>(m_frameLength));
        // Taken out before TakeFrame runs, because that call can change m_frameLength.
        m_partial.erase(m_partial.begin(), m_partial.begin() + static_cast<std::ptrdiff_t>(m_frameLength));
        TakeFrame(frame);
    }
    // Whole frames are gone by now, so what is left at a boundary is a broken frame. It is logged
    // and dropped, or it would shift the next one.
    if (boundary != SimBoundary::None && !m_partial.empty()) {
        Log().AddError("a write ended " + std::to_string(m_partial.size()) + " bytes into a frame of " +
                           std::to_string(m_frameLength),
                       m_partial);
        m_partial.clear();
    }
}

void CSimControlByte::TakeFrame(const SimBytes& frame) {
    if (At(frame, 0) != kCbFrameStart) {
        Log().AddError("a frame that does not begin with 'r'", frame);
        return;
    }
    // Answered in the length the frame came in; the next frames have the announced one.
    Dispatch(frame);
    if (At(frame, 1) != m_lengthCommand) return;
    // The frame has been dispatched by now; a length that is too short is only logged, and the old
    // one stays in force.
    if (At(frame, 2) < kCbFrameLength) {
        Log().AddError("an announced frame length of " + std::to_string(At(frame, 2)), frame);
        return;
    }
    m_frameLength = At(frame, 2);
}

void CSimControlByte::OnVerify() {
    if (m_partial.empty()) return;
    Log().AddError("the last " + std::to_string(m_partial.size()) + " bytes are not a whole frame of " +
                       std::to_string(m_frameLength),
                   m_partial);
    m_partial.clear();
}

SimAnswer CSimControlByte::AnswerFrame(const SimBytes& frame) {
    std::optional<CSimCbReply> reply = Reply(frame);
    // Without a reply the method leaves before the counters, so no armed fault is spent on
    // silence.
    if (!reply) return {};
    Framing framing;
    framing.lostStart = Take(m_lostStarts);
    framing.markerFirst = Take(m_markersFirst);
    if (Take(m_brokenAcks)) framing.brokenAck = m_brokenAck;
    framing.dropEnd = Take(m_droppedEnds);
    SimBytes answer = Encode(frame.size(), *reply, framing);
    // The stray bytes wait for the first echo answer, go ahead of its start byte and are used
    // once.
    if (reply->shape == CbAnswerShape::Echo && !m_strayBeforeEcho.empty()) {
        answer.insert(answer.begin(), m_strayBeforeEcho.begin(), m_strayBeforeEcho.end());
        m_strayBeforeEcho.clear();
    }
    // Holds one answer, with its faults already applied. Its delay is not kept: the release sends
    // it with 0.
    if (m_holdCode && *m_holdCode == frame[1]) {
        m_holdCode.reset();
        m_held = std::move(answer);
        return {};
    }
    return {{answer, reply->delayMs}};
}

// ---- the test's side --------------------------------------------------------------------------

size_t CSimControlByte::FrameLength() const { return Locked(m_frameLength); }

void CSimControlByte::LoseStartByteNext(int answers) { SetLocked(m_lostStarts, answers); }

void CSimControlByte::MarkerFirstNext(int answers) { SetLocked(m_markersFirst, answers); }

void CSimControlByte::BreakAcknowledgementNext(int answers, BYTE instead) {
    SetLocked(std::tie(m_brokenAcks, m_brokenAck), std::tuple(answers, instead));
}

void CSimControlByte::DropEndByteNext(int answers) { SetLocked(m_droppedEnds, answers); }

void CSimControlByte::StrayBeforeEchoNext(SimBytes stray) { SetLocked(m_strayBeforeEcho, std::move(stray)); }

void CSimControlByte::HoldAnswerTo(BYTE code) { SetLocked(m_holdCode, code); }

bool CSimControlByte::ReleaseHeldAnswer() {
    std::optional<SimBytes> held;
    {
        // The swap empties m_held under the lock, so a second call returns false. Sending happens
        // after this lock is let go.
        auto lock = Lock();
        held.swap(m_held);
    }
    if (!held) return false;
    SendUnasked({{std::move(*held), 0}});
    return true;
}
