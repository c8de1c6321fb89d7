// The receive side of the older families' exchanges. Their instruments answer a command frame
// with a start byte 08, acknowledgements 06, a marker 13, the data in the shape the caller asked
// for, and an end byte. The families differ in a few rules only; each describes its instruments
// in one row, and one state machine, driven by the row, takes the answer byte by byte from the
// port's receive queue until it is complete or its time-out has passed.
//
// Answer modes (the caller's 16-bit "expected" value):
//   0xFFFF  until-end    data up to the first 11
//   0xFFFD  long         as 0xFFFF (a family row may not know it: then it is a count)
//   0xFFFE  counted      two length bytes, high first, then that many data bytes, the end byte
//   0xFFFC  word stream  data in two-byte units; 11 ends the answer only at an even position
//   other   exact        exactly that many data bytes, then the end byte
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/base/collections.h"
#include "platform/base/types.h"

class CProgressDlg;
class CSerialPortEx;

constexpr WORD kAnswerUntilEnd = 0xFFFF;
constexpr WORD kAnswerCounted = 0xFFFE;
constexpr WORD kAnswerLongUntilEnd = 0xFFFD;
constexpr WORD kAnswerWordStream = 0xFFFC;

constexpr BYTE kCbStart = 0x08;
constexpr BYTE kCbAck = 0x06;
constexpr BYTE kCbMarker = 0x13;
constexpr BYTE kCbEnd = 0x11;

// How many acknowledgements an answer carries.
enum class CbAcks {
    PerFrameByte,  // one for each frame byte after the first two
    Fixed,         // the row's fixedAcks, whatever the frame's length
};
// What a byte other than 06 among the acknowledgements does.
enum class CbBrokenAck {
    Dead,     // the rest of the answer is ignored; the exchange ends by its time-out
    Waiting,  // back to waiting for the start, the count kept
};
// The byte after the last data byte of a counted or exact answer.
enum class CbTrailer {
    AnyByte,          // completes the answer whatever it is
    EndElseDead,      // only 11 completes it; another byte ends in the time-out
    EndElseWaiting,   // only 11 completes it; another byte goes back to waiting for the start
};
// When a failed exchange tells the user, given that the caller asked for it.
enum class CbSilence {
    NothingArrived,          // "Instrument not responding" when not a byte came; else nothing
    NothingOrIncomplete,     // as above, and "Comunication Error" when bytes came
};

struct CControlByteRow {
    const char* family;
    CbAcks acks;
    BYTE fixedAcks;  // with CbAcks::Fixed
    CbBrokenAck brokenAck;
    CbTrailer trailer;
    bool longUntilEnd;      // 0xFFFD is the long until-end mode (else an exact count)
    bool counted;           // 0xFFFE is the counted mode
    bool wordStream;        // 0xFFFC is the word stream
    bool rearmPerDataByte;  // every data byte gives the answer its whole time-out again
    CbSilence silence;
};

enum class CbShape { Exact, UntilEnd, Counted, WordStream };

struct CbMode {
    CbShape shape;
    WORD count;  // exact only
};

// The shape a row gives an answer mode.
CbMode DecodeAnswerMode(const CControlByteRow& row, WORD answerMode);

// The state machine of one answer.
class CControlByteReceiver {
public:
    struct Event {
        bool data = false;  // a byte of the data phase (the one that ends it included)
        bool done = false;  // the answer is complete
    };

    CControlByteReceiver(const CControlByteRow& row, WORD answerMode, size_t frameLength);

    Event Feed(BYTE byte);
    bool Done() const { return m_state == State::Done; }
    // The data bytes; the receiver is spent afterwards.
    std::unique_ptr<CByteArray> TakeAnswer() { return std::move(m_answer); }

private:
    enum class State { Waiting, Acks, Marker, Length, Data, Trailer, Done, Dead };

    void CountAck();
    void BeginData();
    Event Data(BYTE byte);
    void BreakAcks();
    void Trailer(BYTE byte);

    const CControlByteRow& m_row;
    CbMode m_mode;
    State m_state = State::Waiting;
    int m_acksLeft;
    int m_lengthBytesLeft = 2;
    WORD m_length = 0;
    INT_PTR m_stored = 0;     // exact: data bytes stored so far
    bool m_evenPosition = true;
    std::unique_ptr<CByteArray> m_answer = std::make_unique<CByteArray>();
};

// What an exchange waits with: the port, the instrument's two flags (time-out passed, answer
// complete), the time-out, and the progress window stepped per data byte (may be null).
struct CbWait {
    CSerialPortEx& port;
    std::atomic<int>& expired;
    std::atomic<int>& complete;
    WORD timeoutMs;
    CProgressDlg* progress = nullptr;
};

struct CbOutcome {
    std::unique_ptr<CByteArray> answer;  // null: no complete answer
    bool arrived = false;                // at least one chunk came
};

// Takes the answer to a frame of frameLength bytes that has just been written. The time-out is
// a deadline on the link's clock; the wait is on the port's queue (WaitReceived), one chunk at a
// time, never a busy loop. A port that is not open fails at once.
CbOutcome ReceiveAnswer(const CControlByteRow& row, WORD answerMode, size_t frameLength, CbWait& wait);

// The next chunk of the port's queue, waiting for it until the deadline (milliseconds of the
// link's clock); null when the deadline passed or the port is not open.
std::unique_ptr<CByteArray> NextChunkBefore(CSerialPortEx& port, uint64_t deadlineMs);

// The failure message the row gives an incomplete exchange, shown when the caller asked.
void ReportIncomplete(const CControlByteRow& row, const CbOutcome& outcome);
