// The receive side of the older families' exchanges. Their instruments answer a command frame
// with a start byte 08, acknowledgements 06, a marker 13, the data in the shape the caller asked
// for, and an end byte. The families differ in a few rules only; each describes its instruments
// in one row, and one state machine, driven by the row, takes the answer byte by byte from the
// port's receive queue until it is complete or its time-out has passed. The row also says how
// the exchange around the answer goes (CbTransact): its time-outs, its window, the kinds of
// exchange with rules of their own, and the RTS line.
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
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "link/exchange.h"
#include "platform/base/collections.h"
#include "platform/base/types.h"

class CInstrument;
class CProgressDlg;
class CSerialPortEx;
class CString;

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
    EndElseSpent,     // as EndElseWaiting, but the data are spent: data that start again are not
                      // stored and never complete the answer (it ends by its time-out)
};
// When a failed exchange tells the user, given that the caller asked for it.
enum class CbSilence {
    NothingArrived,          // "Instrument not responding" when not a byte came; else nothing
    NothingOrIncomplete,     // as above, and "Comunication Error" when bytes came
};

// A kind of exchange (the caller's kind byte) with rules of its own; what a rule leaves at 0
// keeps the row's.
struct CbKindRule {
    BYTE kind;
    UINT titleId = 0;          // the progress window's title
    WORD timeoutMs = 0;        // the time-out, whatever the answer mode
    WORD addedMs = 0;          // added to the time-out of the until-end, counted and exact modes
    WORD waitBeforeReadMs = 0; // a pause between the write and the first look at the answer
    int range = 0;             // the window's range, stepped once as it opens
    bool stepPerSecond = false;  // the window steps once a second from the write, not per data byte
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

    // ---- the exchange around the answer (CbTransact) ----
    UINT titleId = 0;            // the progress window's title
    WORD baseTimeoutMs = 0;      // until-end, counted and word stream; an exact answer of N adds N/2
    WORD longTimeoutMs = 0;      // the long until-end mode
    std::span<const CbKindRule> kinds = {};
    WORD rtsLeadMs = 0;          // RTS raised this long before each write and left raised; 0: untouched
};

// The answers of the ZK4J line and the KELVO2 and KELVO4 families: one acknowledgement per
// frame byte after the second (a wrong one ends the answer), any byte after exact data completes
// it, all four modes, every data byte gives the whole time-out again, and only silence is told;
// 1500 ms (8000 ms in the long mode) under the "Waiting connection" window.
constexpr UINT kCbWaitingConnectionId = 21456;
constexpr CControlByteRow kCbSixByteRules = {
    .family = "",
    .acks = CbAcks::PerFrameByte,
    .fixedAcks = 0,
    .brokenAck = CbBrokenAck::Dead,
    .trailer = CbTrailer::AnyByte,
    .longUntilEnd = true,
    .counted = true,
    .wordStream = true,
    .rearmPerDataByte = true,
    .silence = CbSilence::NothingArrived,
    .titleId = kCbWaitingConnectionId,
    .baseTimeoutMs = 1500,
    .longTimeoutMs = 8000,
};

// A family's row: the shared rules, its own kinds and RTS lead.
constexpr CControlByteRow CbFamilyRow(const char* family, std::span<const CbKindRule> kinds, WORD rtsLeadMs = 0) {
    CControlByteRow row = kCbSixByteRules;
    row.family = family;
    row.kinds = kinds;
    row.rtsLeadMs = rtsLeadMs;
    return row;
}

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
    // Taking the data or the byte after them.
    bool InData() const { return m_state == State::Data || m_state == State::Trailer; }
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
    bool m_spent = false;  // EndElseSpent: a wrong trailer came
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
    // Stepped once for every whole second since secondsFromMs (the link's clock) instead.
    CProgressDlg* secondsProgress = nullptr;
    uint64_t secondsFromMs = 0;
    // Every chunk taken from the queue, whole and in order, when given (a raw answer).
    std::vector<BYTE>* raw = nullptr;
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
// A read of the meter's files that failed: "Error during upload: possible loss of data!!", then
// why, as TellFailedStep (link/exchange.h) tells it, whatever the row tells of its exchanges. FALSE.
int CbTellFailedUpload(bool heard);

// The window of an exchange, closed and freed when it goes.
struct CbProgressClose {
    void operator()(CProgressDlg* progress) const;
};
using CbProgressWindow = std::unique_ptr<CProgressDlg, CbProgressClose>;
// The window when asked (null otherwise): shown with the title, its range 32767 for the
// open-ended modes (0xFFFF, 0xFFFC) and the mode's value otherwise.
CbProgressWindow CbShowProgress(int show, UINT titleId, WORD answerMode);
// A window shown with the title and range, not stepped.
CbProgressWindow CbShowWindow(const char* title, int range);

// An area of `count` bytes from `start` stays inside the 16-bit addresses.
constexpr bool CbFitsAddresses(WORD start, int count) { return start + count - 1 <= 0xFFFF; }

// The time-out an answer mode and kind byte give under the row.
WORD CbTimeoutMs(const CControlByteRow& row, WORD answerMode, BYTE kind);

// A family's Transact: writes the frame (the port frees it) and takes the answer under the row,
// with the window when asked (titled by the kind) and the failure message when asked. The data
// bytes as a new block the caller frees, or null. An exact answer of no bytes is refused
// unsent; so is any frame without a port. Pauses go through the instrument's WaitMs. `heard`,
// when given, says whether anything at all came back (false for a frame not sent).
CByteArray* CbTransact(CInstrument& instrument, const CControlByteRow& row, CByteArray* frame, WORD answerMode,
                       int showProgress, int reportSilence, BYTE kind, bool* heard = nullptr);

// The answer of one command, judged: TRUE when the command succeeded (the judge may take from
// the answer).
using CbJudge = std::function<bool(CByteArray& answer)>;

// What one command of a control-byte family sends and how it is exchanged.
struct CbCall {
    BYTE code;
    std::vector<BYTE> parameters = {};
    size_t frameLength = 6;  // the frame is filled to this length with zeros
    WORD answerMode = kAnswerUntilEnd;
    int showProgress = 0;
    int reportSilence = 0;
    BYTE kind = 0;
};

// One command as these families send it: what the line and the queue hold dropped (an answer
// that came after its exchange had given up is not the answer to this frame), reception
// resumed, the frame 'r', code, parameters exchanged through the instrument's Transact, the
// answer judged, reception suspended again on every path. FALSE without a port or an answer, or
// when the judge refuses it.
bool CbCommand(CInstrument& instrument, const CbCall& call, const CbJudge& judge);

// Big-endian, as these instruments send their numbers (the last four bytes count).
uint32_t CbBigEndian(const CByteArray& bytes);

// Answers these families read alike. The version word (100 × major + minor) of an answer of at
// most two bytes into the instrument; FALSE for a longer one.
bool CbTakeVersionWord(CInstrument& instrument, const CByteArray& answer);
// A screen of exactly `size` bytes kept in `screen`, the instrument's screen pointer on it;
// FALSE for another size.
bool CbTakeScreen(CInstrument& instrument, std::vector<BYTE>& screen, const CByteArray& answer, size_t size);
// The firmware revision of an answer of at most two bytes; 0 and FALSE for a longer one.
bool CbTakeRevisionWord(CInstrument& instrument, const CByteArray& answer);
// The answer as text (the identify reply), into `text`; always TRUE.
CbJudge CbKeepText(CString& text);
// What the identify reply makes of the instrument: the reply becomes its model-name text unless
// it is exactly (case-sensitive) the model's own reply (replyId); then the model's code and
// display name (nameId) are set, and the answer is TRUE.
BOOL CbTakeIdentity(CInstrument& instrument, const CString& reply, int code, UINT replyId, UINT nameId);
// A block read kept in the family's read buffer with one byte 0 after it, the instrument's
// memory pointer on it; CbFreeBlock empties the buffer and clears the pointer.
void CbTakeBlock(CInstrument& instrument, std::vector<BYTE>& buffer, const CByteArray& answer);
void CbFreeBlock(CInstrument& instrument, std::vector<BYTE>& buffer);
