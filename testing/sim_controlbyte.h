// The framing of the older instrument families, written from the instrument's side: the part of
// their simulators that they share.
//
// Frames: 'r', the command byte, its parameters: 6 bytes, or the length that the family's
// length command (its byte 2) announced for the frames after it. On the serial line the length
// is the only way to cut frames; a write that ends inside a frame, and a frame that does not
// begin with 'r', are logged as errors.
//
// Answers: the start byte 08, one 06 per frame byte after the second, the marker 13, then the
// data in the shape of the command:
//   until-end    the data, 11 (data holding 11 ends early, as on the instrument)
//   counted      the length (2 bytes, high first), the data, the end byte 11
//   exact        the data, the end byte 11
//   word stream  the data, 11
//   echo         one byte (what the frame carries), 11, then the reply as it is
//
// Bytes of a frame that stop coming for a second are dropped, as the instruments drop them (a
// meter of another line, asked in its own way, may have sent part of a frame).
//
// Faults of the framing, each for the next answers: the start byte lost, the marker first (no
// 08 and no 06), one acknowledgement broken, no end byte, stray bytes before an echo, an answer
// held back until the test releases it. Silence, cut answers and stale chunks come from
// CSimDevice.
#pragma once

#include <optional>
#include <utility>

#include "testing/sim_device.h"

constexpr BYTE kCbFrameStart = 'r';
constexpr size_t kCbFrameLength = 6;

enum class CbAnswerShape { UntilEnd, Counted, Exact, WordStream, Echo };

struct CSimCbReply {
    CbAnswerShape shape = CbAnswerShape::UntilEnd;
    SimBytes data;     // the data; for an echo, the reply after it
    BYTE echoed = 0;   // echo only
    DWORD delayMs = 0; // the answer comes this long after the frame (the instrument thinks)
};

// Replies of the common shapes.
inline CSimCbReply CbUntilEnd(SimBytes data = {}) { return {.shape = CbAnswerShape::UntilEnd, .data = std::move(data)}; }
inline CSimCbReply CbExact(SimBytes data) { return {.shape = CbAnswerShape::Exact, .data = std::move(data)}; }
inline CSimCbReply CbWordStream(SimBytes data) { return {.shape = CbAnswerShape::WordStream, .data = std::move(data)}; }

// The bytes of an answer to a frame of frameLength bytes, as the instrument sends them.
SimBytes CbAnswer(size_t frameLength, const CSimCbReply& reply);
// A frame 'r', code, the parameters, padded with zeros to length.
SimBytes CbFrame(BYTE code, SimBytes parameters = {}, size_t length = kCbFrameLength);

class CSimControlByte : public CSimDevice {
public:
    // lengthCommand: the command whose byte 2 announces the next frames' length.
    explicit CSimControlByte(BYTE lengthCommand);

    size_t FrameLength() const;

    // ---- faults of the framing, for the next answers ----
    void LoseStartByteNext(int answers = 1);
    void MarkerFirstNext(int answers = 1);
    // The first acknowledgement becomes this byte.
    void BreakAcknowledgementNext(int answers = 1, BYTE instead = 0x15);
    void DropEndByteNext(int answers = 1);
    // These bytes go before the next echo, in the same chunk.
    void StrayBeforeEchoNext(SimBytes stray);
    // The answer to the next frame of this command is held back, as by an instrument that answers
    // after the program stopped waiting; ReleaseHeldAnswer sends it, answering no frame.
    void HoldAnswerTo(BYTE code);
    // False when no answer is held.
    bool ReleaseHeldAnswer();

protected:
    // Under the device's lock: the answer to a frame; none for a command the instrument does not
    // know (log an error).
    virtual std::optional<CSimCbReply> Reply(const SimBytes& frame) = 0;

    // Cut frames and answer them; a simulator whose instrument also takes loose bytes between
    // frames (a slow write) takes those first and hands the rest on.
    void OnBytes(const SimBytes& bytes, SimBoundary boundary) override;
    SimAnswer AnswerFrame(const SimBytes& frame) override;
    // Under the device's lock: some bytes of a frame came, not all of it yet.
    bool FrameInProgress() const { return !m_partial.empty(); }
    // Under the device's lock: no frame has begun to come.
    bool BetweenFrames() const { return m_partial.empty(); }

private:
    void OnVerify() override;
    void TakeFrame(const SimBytes& frame);

    const BYTE m_lengthCommand;
    size_t m_frameLength = kCbFrameLength;
    SimBytes m_partial;  // serial bytes of a frame not complete yet
    uint64_t m_lastByteMs = 0;

    int m_lostStarts = 0;
    int m_markersFirst = 0;
    int m_brokenAcks = 0;
    BYTE m_brokenAck = 0;
    int m_droppedEnds = 0;
    SimBytes m_strayBeforeEcho;
    std::optional<BYTE> m_holdCode;
    std::optional<SimBytes> m_held;
};
