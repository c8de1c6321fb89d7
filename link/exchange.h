// Times and tables of the root's exchange helpers (CInstrument::SendAndWaitAck,
// SendBytesSlowAndWait, WaitMs, ResetViaModemLines, GetUsbIdIndex). The times are of the clock
// in platform/io/clock.h, so tests run them scaled.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/base/types.h"

class CByteArray;
class CSerialPortEx;

constexpr WORD kAckTimeoutMs = 1000;
constexpr WORD kAckTimeoutEraseMs = 2500;  // when the first byte sent is 'E'
constexpr DWORD kSlowBytePauseMs = 1;      // pause before each byte of SendBytesSlowAndWait
constexpr DWORD kAckPollSliceMs = 10;  // longest wait for a chunk before looking at the time-out flag
constexpr WORD kModemPulseMs = 100;
constexpr DWORD kModemResetStepMs = 200;
constexpr WORD kModemResetSettleMs = 2500;
constexpr BYTE kNoUsbIdRow = 255;

// A read at receivedAtMs (the link's clock) came before a frame whose last byte reached the line
// at onLineUs (microseconds, as CSerialPort::WrittenOnLineAtUs): it cannot be that frame's
// answer. FALSE when onLineUs is 0 (not judged).
bool AnswersAnEarlierFrame(uint64_t receivedAtMs, uint64_t onLineUs);

// The next received chunk that can answer a frame on the line at onLineUs (0: any chunk): the
// chunks read before it answered an earlier frame and are dropped, their bytes added to *stale
// when given. *receivedAtMs, when given, is the kept chunk's read time. Empty when none waits.
std::unique_ptr<CByteArray> PopAnswerChunk(CSerialPortEx& port, uint64_t onLineUs, DWORD* stale = nullptr,
                                           uint64_t* receivedAtMs = nullptr);

// Why a step of a write failed, so that the command's closing box never gives its failure
// without a cause: "Instrument not responding" when nothing came back to the step's exchange
// (`heard` false), "Comunication Error" when an answer came that was not the one asked for
// (refused, garbled, cut short, or judged wrong). FALSE, the step's result.
int TellFailedStep(bool heard);

// How long an acknowledgement may take, by the first byte sent.
WORD AckTimeoutMs(BYTE firstByte);

// The row of the USB-serial identification tables for a model code; kNoUsbIdRow for none.
BYTE UsbIdIndexOf(int modelCode);
