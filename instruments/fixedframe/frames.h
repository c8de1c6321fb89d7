// The wire of the fixed-frame family: command frames, answer modes, the acknowledgement, and the
// tables that time an answer on the USB HID link and on the two serial branches.
//
// A command frame is {'r', command byte, four parameters}, longer only where a command says so.
// Every frame sent with an answer mode other than 0 is acknowledged by 08 13 before its answer.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/base/collections.h"
#include "platform/base/types.h"

namespace fixedframe {

constexpr BYTE kFrameStart = 'r';
constexpr INT_PTR kFrameLength = 6;
// The USB transaction copies a frame into a buffer of this size; a longer one is refused.
constexpr INT_PTR kMaxUsbFrameLength = 2052;
constexpr BYTE kAckFirst = 0x08;
constexpr BYTE kAckSecond = 0x13;
constexpr BYTE kAnswerEnd = 0x11;

// Command bytes that the transactions themselves look at.
constexpr BYTE kCommandDirectory = '{';
constexpr BYTE kCommandReadItem = '|';
constexpr BYTE kCommandWrite = 0x80;
constexpr BYTE kCommandCommit = 0x81;
// Announces the length of the frames that follow; with 6 in a flash frame it ends a flash transfer.
constexpr BYTE kCommandFrameLength = 0x60;

// Answer modes: the transaction's second argument. Any other value is a fixed count N.
constexpr WORD kModeNone = 0;                // nothing is read (on USB not even the acknowledgement)
constexpr WORD kModeUntilEndEven = 0xFFFC;   // up to a 0x11 met at an even count
constexpr WORD kModeUntilEndLong = 0xFFFD;   // up to the first 0x11, with the long time-out
constexpr WORD kModeLengthPrefixed = 0xFFFE; // a big-endian length L, then L bytes as fixed count L
constexpr WORD kModeUntilEnd = 0xFFFF;       // up to the first 0x11

// Modes 0 to 0xFFFB count bytes (0 counts none).
constexpr bool IsFixedCount(WORD mode) { return mode < kModeUntilEndEven; }

// The arguments of an exchange besides its frame.
struct CExchange {
    WORD mode = kModeUntilEnd;
    int showProgress = 0;
    int reportNoAnswer = 0;
    BYTE timeoutClass = 0;
};

// A new frame {'r', command, p1..p4}, zero-padded to `length`.
std::unique_ptr<CByteArray> MakeCommandFrame(BYTE command, BYTE p1 = 0, BYTE p2 = 0, BYTE p3 = 0, BYTE p4 = 0,
                                             INT_PTR length = kFrameLength);
// Byte i of a frame, 0 beyond its end.
BYTE FrameByte(const CByteArray& frame, INT_PTR i);

// ---- Time-outs ---------------------------------------------------------------------------------

// A time-out class and the time it gives; a row read from the frame takes bytes 6 and 7.
struct CTimeoutClass {
    BYTE timeoutClass;
    WORD ms = 0;
    WORD pauseMs = 0;        // waited before the time-out starts
    bool fromFrame = false;  // frame bytes 6 and 7, big-endian
};

// The USB answer time-out in milliseconds (16-bit arithmetic, as the instruments were timed).
WORD UsbAnswerTimeoutMs(const CByteArray& frame, WORD mode, BYTE timeoutClass);

// What differs between the serial transactions of the two serial branches.
enum class SerialBranch { BolkJVReu, Kelvo5 };

struct CSerialBranch {
    const char* name;
    std::span<const CTimeoutClass> headerClasses;
    BYTE countKeepingClass;                    // 0: every class but '|' reads up to 0x11
    bool lateChunkEndsAnswer;                  // a chunk taken after the data time-out is dropped
    bool drainsOneChunkAtEnd;                  // else every waiting chunk, with a pause after each
    std::span<const int> endWithoutPauseModels;  // current models whose 0x11 ends an answer at once
};

const CSerialBranch& SerialBranchRow(SerialBranch branch);

struct CHeaderTimeout {
    WORD ms;
    WORD pauseMs;
};
CHeaderTimeout SerialHeaderTimeout(const CSerialBranch& branch, WORD mode, BYTE timeoutClass);

// The serial header time-out before the classes: 3000 ms, 3000 + N / 2 for a fixed count N,
// 8000 for mode 0xFFFD. The echo exchange has no classes and keeps it.
WORD SerialBaseTimeoutMs(WORD mode);

// The silence after which the data of a serial answer are taken as they are.
constexpr WORD kSerialDataTimeoutMs = 10000;
// The pause after each stale chunk, and before a 0x11 is taken as the end of an answer (except
// for the models of a branch that end it at once).
constexpr WORD kSerialChunkPauseMs = 200;
// The pause before a failed USB exchange returns.
constexpr WORD kUsbFailurePauseMs = 200;
constexpr int kUsbAttempts = 10;
// UsbTransactBlock's answer: 08 13, 256 data bytes, 06 11.
constexpr WORD kBlockAnswerLength = 260;
constexpr BYTE kBlockStatus = 0x06;

}  // namespace fixedframe
