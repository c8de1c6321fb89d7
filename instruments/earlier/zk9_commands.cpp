// The command set of the ZK9 line. Every command has one shape (CbCommand): reception resumed,
// one frame 'r', letter, four parameters exchanged, the answer judged, reception suspended on
// every path; the rows below give what differs.
#include <algorithm>
#include <iterator>

#include "instruments/earlier/control_byte_engine.h"
#include "instruments/earlier/zk9_instrument.h"
#include "platform/io/serial_port.h"

// How a command is exchanged.
struct Zk9Command {
    const char* name;
    BYTE letter;
    WORD answer;  // answer mode, or kExactFromCall
    int showProgress = 0;
    BYTE kind = 0;
};

namespace {

// Zero can serve as the mark because TakeBlock refuses a length of 0, so no real count equals it.
// A row carrying it must go through TakeBlock, which puts the wanted length in its place before
// Run.
constexpr WORD kExactFromCall = 0;
constexpr BYTE kComma = ',';
constexpr BYTE kHomeKey = 23;
constexpr WORD kInitialiseFlashLength = 40000;  // a 'g' of this length initialises the flash
constexpr BYTE kEraseKind = 'g';
constexpr BYTE kInitialiseKind = '2';
constexpr BYTE kScreenKind = 1;
constexpr WORD kSerialNumberArea = 7;
constexpr WORD kPlanCountArea = 18;

// Area codes of ReadParameterByIndex, by index.
constexpr BYTE kAreaByIndex[] = {29, 20, 21, 22, 9, 11};

// The values index kCommands, so both lists must keep the same order; kOpCount stays last because
// it gives the number of rows.
enum Zk9Op {
    kKey, kHome, kD, kH, kIdentify, kVersion, kRevision, kParameter, kConfigByte, kValueE, kMemory, kW, kF, kJ, kG,
    kScreen, kOpCount
};

const Zk9Command kCommands[] = {
    {.name = "SendKey", .letter = 'n', .answer = kAnswerUntilEnd},
    {.name = "SendHomeKey", .letter = 'n', .answer = kAnswerUntilEnd},
    {.name = "SendDCommand", .letter = 'd', .answer = kAnswerUntilEnd},
    {.name = "SendHCommand", .letter = 'h', .answer = kAnswerUntilEnd},
    {.name = "Identify", .letter = 'r', .answer = kAnswerUntilEnd},
    {.name = "ReadVersion", .letter = 'z', .answer = kAnswerUntilEnd},
    {.name = "ReadFirmwareRevision", .letter = 'y', .answer = kAnswerUntilEnd},
    {.name = "ReadParameter", .letter = 'k', .answer = 2},
    {.name = "ReadConfigByte", .letter = 'i', .answer = 1},
    {.name = "ReadValueE", .letter = 'e', .answer = 1},
    {.name = "ReadMemory", .letter = '}', .answer = kExactFromCall},
    {.name = "SendWCommand", .letter = 'w', .answer = kExactFromCall},
    {.name = "SendFCommand", .letter = 'f', .answer = kAnswerUntilEnd},
    {.name = "SendJCommand", .letter = 'j', .answer = kAnswerUntilEnd},
    {.name = "SendGCommand", .letter = 'g', .answer = 2, .showProgress = 1, .kind = kEraseKind},
    {.name = "CaptureScreen", .letter = 'u', .answer = CInstrument_ZK9::kScreenSize, .showProgress = 1,
     .kind = kScreenKind},
};
// Catches a row or an operation added on one side only. Two rows swapped would still pass, and a
// command would then go out with the other's letter.
static_assert(std::size(kCommands) == kOpCount);

const Zk9Command& CommandOf(Zk9Op op) { return kCommands[op]; }

// Judge for commands whose answer holds nothing to store: their success rests on the exchange
// alone.
bool Answered(CByteArray&) { return true; }

// Addresses and lengths travel high byte first, so 0x0102 goes out as 01 02.
BYTE High(WORD value) { return static_cast<BYTE>(value >> 8); }
BYTE Low(WORD value) { return static_cast<BYTE>(value & 0xFF); }

// The 16-bit value of an exact two-byte answer, high byte first.
WORD Word(const CByteArray& answer) { return static_cast<WORD>(CbBigEndian(answer)); }

}  // namespace

// Callers may pass fewer than four parameters; the places left over go out as 00, so SendKey(14)
// sends 72 6E 0E 00 00 00. A judge that returns false makes the whole command return 0.
int CInstrument_ZK9::Run(const Zk9Command& command, std::vector<BYTE> parameters,
                         const std::function<bool(CByteArray& answer)>& judge) {
    return CbCommand(*this,
                     {.code = command.letter,
                      .parameters = std::move(parameters),
                      .answerMode = command.answer,
                      .showProgress = command.showProgress,
                      .kind = command.kind},
                     judge)
               ? 1
               : 0;
}

// ---- identification and versions --------------------------------------------------------------

BOOL CInstrument_ZK9::Identify() {
    CString reply;
    // The reply is compared with this model's row only after the exchange has succeeded, so a
    // silent instrument never reaches CbTakeIdentity.
    if (!Run(CommandOf(kIdentify), {}, CbKeepText(reply))) return FALSE;
    return CbTakeIdentity(*this, reply, m_pRow->code, m_pRow->replyId, m_pRow->nameId);
}

int CInstrument_ZK9::ReadVersion(int) {
    return Run(CommandOf(kVersion), {}, [this](CByteArray& answer) { return CbTakeVersionWord(*this, answer); });
}

int CInstrument_ZK9::ReadFirmwareRevision() {
    return Run(CommandOf(kRevision), {}, [this](CByteArray& answer) { return CbTakeRevisionWord(*this, answer); });
}

BOOL CInstrument_ZK9::Connect() {
    // Two exchanges: 'k' gives the address of the serial number, then '}' fetches the two bytes
    // stored there. Address 0x0010 holding 12 34 gives 0x1234. If either exchange fails,
    // m_dwSerialNumber keeps its earlier value.
    const WORD address = ReadParameter(kSerialNumberArea);
    if (address == kNoArea || !ReadMemory(address, 2)) return FALSE;
    // The bytes have to be taken out before FreeReadBuffer, which empties the buffer.
    m_dwSerialNumber = static_cast<DWORD>(m_readBuffer[0]) << 8 | m_readBuffer[1];
    FreeReadBuffer();
    return TRUE;
}

// ---- keys and short commands ------------------------------------------------------------------

int CInstrument_ZK9::SendKey(BYTE key) {
    // Run's result is dropped, so a key reports 1 even when no answer comes; SendHCommand passes
    // the result on instead.
    Run(CommandOf(kKey), {key}, Answered);
    return 1;
}

int CInstrument_ZK9::SendHomeKey() {
    Run(CommandOf(kHome), {kHomeKey}, Answered);
    return 1;
}

int CInstrument_ZK9::SendDCommand(BYTE value) {
    Run(CommandOf(kD), {value}, Answered);
    return 1;
}

int CInstrument_ZK9::SendHCommand() { return Run(CommandOf(kH), {}, Answered); }

// ---- areas and reads ----------------------------------------------------------------------------

WORD CInstrument_ZK9::ReadParameter(WORD code) {
    // Stays kNoArea unless the judge runs, which is how callers learn that the area could not be
    // read.
    WORD value = kNoArea;
    Run(CommandOf(kParameter), {Low(code)}, [&value](CByteArray& answer) {
        value = Word(answer);
        return true;
    });
    return value;
}

int CInstrument_ZK9::ReadParameterByIndex(BYTE index, WORD* result) {
    // Checked before the table is touched: 5 is the last valid index, and a larger one sends
    // nothing and leaves *result alone.
    if (index >= std::size(kAreaByIndex)) return 0;
    return Run(CommandOf(kParameter), {kAreaByIndex[index]}, [result](CByteArray& answer) {
        // A null result is allowed; the exchange still takes place and its success is still
        // returned.
        if (result) *result = Word(answer);
        return true;
    });
}

int CInstrument_ZK9::ReadConfigByte(WORD* result) {
    // The area gives only an address; the byte itself comes from the second command, which is
    // skipped when there is no address.
    const WORD address = ReadParameter(kPlanCountArea);
    if (address == kNoArea) return 0;
    return Run(CommandOf(kConfigByte), {High(address), Low(address)}, [result](CByteArray& answer) {
        if (result) *result = answer.GetAt(0);
        return true;
    });
}

int CInstrument_ZK9::ReadValueE(WORD address, BYTE* value) {
    return Run(CommandOf(kValueE), {High(address), Low(address)}, [value](CByteArray& answer) {
        if (value) *value = answer.GetAt(0);
        return true;
    });
}

void CInstrument_ZK9::FreeReadBuffer() { CbFreeBlock(*this, m_readBuffer); }

// Shared by '}' and 'w', which differ only in their row. The sum is computed as int and so cannot
// wrap: 0xFF00 with length 0x100 ends at 0xFFFF and passes, with 0x101 it reaches 0x10000 and is
// refused.
int CInstrument_ZK9::TakeBlock(const Zk9Command& command, WORD address, WORD length) {
    // The count must not read as an answer mode, and the block must stay inside the 16-bit
    // address space.
    if (length == 0 || length >= kAnswerWordStream || address + length - 1 > 0xFFFF) return 0;
    // The table row is const and shared, so the length goes into a copy. It is used twice: as the
    // exact answer count and as the last two parameters.
    Zk9Command exact = command;
    exact.answer = length;
    return Run(exact, {High(address), Low(address), High(length), Low(length)}, [this](CByteArray& answer) {
        CbTakeBlock(*this, m_readBuffer, answer);
        return true;
    });
}

int CInstrument_ZK9::ReadMemory(DWORD address, DWORD length) {
    // Must come before the casts: 0x10000 would shrink to 0 and read from the wrong place.
    if (address > 0xFFFF || length > 0xFFFF) return 0;
    return TakeBlock(CommandOf(kMemory), static_cast<WORD>(address), static_cast<WORD>(length));
}

int CInstrument_ZK9::SendWCommand(WORD address, WORD length) { return TakeBlock(CommandOf(kW), address, length); }

// ---- writes and the erase -----------------------------------------------------------------------

int CInstrument_ZK9::SendFCommand(WORD address, BYTE value) {
    return Run(CommandOf(kF), {High(address), Low(address), kComma, value}, Answered);
}

int CInstrument_ZK9::SendJCommand(WORD address, BYTE value) {
    return Run(CommandOf(kJ), {High(address), Low(address), kComma, value}, Answered);
}

int CInstrument_ZK9::SendGCommand(WORD start, WORD length) {
    // A copy, so that the changed kind lasts for this call only.
    Zk9Command erase = CommandOf(kG);
    if (length == kInitialiseFlashLength) erase.kind = kInitialiseKind;
    // The frame carries the last address, not the length: 0x0100 with 800 bytes ends at 0x041F.
    const WORD end = static_cast<WORD>(start + length - 1);
    return Run(erase, {High(start), Low(start), High(end), Low(end)}, Answered);
}

// ---- screen and port ----------------------------------------------------------------------------

int CInstrument_ZK9::CaptureScreen() {
    // The row asks for exactly kScreenSize bytes, and CbTakeScreen has the last word on success.
    return Run(CommandOf(kScreen), {}, [this](CByteArray& answer) {
        return CbTakeScreen(*this, m_screen, answer, kScreenSize);
    });
}

int CInstrument_ZK9::SetFastBaud() { return SwitchToFastBaud(*this, kFastBaudRate); }

int CInstrument_ZK9::RestoreBaud() { return RestoreSavedBaud(*this); }
