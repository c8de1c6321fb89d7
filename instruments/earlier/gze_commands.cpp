// The command set of the GZE2_3 family. Every command has one shape (CbCommand): reception
// resumed, one frame 'r', letter, four parameters exchanged, the answer judged, reception
// suspended on every path; the rows below give what differs.
#include <iterator>

#include "instruments/earlier/control_byte_engine.h"
#include "instruments/earlier/gze_instrument.h"
#include "instruments/earlier/kernel_passes.h"
#include "instruments/earlier/model_rows.h"
#include "plan/item_walk.h"
#include "platform/base/messagebox.h"

namespace {

// Marks a row whose byte count comes from Run's exactCount. Zero is free for this use because
// TakeBlock turns away a zero length before it reaches Run.
constexpr WORD kExactFromCall = 0;
constexpr BYTE kComma = ',';
constexpr BYTE kHomeKey = 0x17;
// Must equal the kind of the screen row in kGzeKinds (gze_exchange.cpp), which gives the capture
// its own progress title.
constexpr BYTE kScreenKind = 1;
constexpr BYTE kConfigArea = 18;
constexpr WORD kSerialNumberAddress = 0x10E1;
constexpr UINT IDS_EXIT_BOOT_MODE_AND_RESET = 21734;

// Area codes of ReadParameterByIndex, by index.
constexpr BYTE kAreaByIndex[] = {29, 20, 21, 22, 9, 10, 11};

// How a command is exchanged.
struct GzeCommand {
    const char* name;
    BYTE letter;
    WORD answer;  // answer mode, or kExactFromCall
    int showProgress = 0;
    int reportErrors = 0;
    BYTE kind = 0;
};

// Indexes kCommands, so the order here must be the order of the rows there. The static_assert
// below compares the counts alone: two swapped rows would still compile and send the wrong letter.
enum GzeOp { kParameter, kScreen, kMemory, kJ, kI, kHome, kKey, kD, kIdentify, kVersion, kRevision, kOpCount };

// SendHomeKey and SendKey share the letter 'n' and differ in reportErrors: an unanswered home key
// is reported to the user, an unanswered ordinary key is not.
const GzeCommand kCommands[] = {
    {.name = "ReadParameter", .letter = 'k', .answer = 2, .reportErrors = 1},
    {.name = "CaptureScreen", .letter = 'u', .answer = CInstrument_GZE2_3::kScreenSize, .showProgress = 1,
     .reportErrors = 1, .kind = kScreenKind},
    {.name = "ReadMemory", .letter = '|', .answer = kExactFromCall, .reportErrors = 1},
    {.name = "SendJCommand", .letter = 'j', .answer = kAnswerUntilEnd, .reportErrors = 1},
    {.name = "ReadByte", .letter = 'i', .answer = 1, .reportErrors = 1},
    {.name = "SendHomeKey", .letter = 'n', .answer = kAnswerUntilEnd, .reportErrors = 1},
    {.name = "SendKey", .letter = 'n', .answer = kAnswerUntilEnd},
    {.name = "SendDCommand", .letter = 'd', .answer = kAnswerUntilEnd},
    {.name = "Identify", .letter = 'r', .answer = kAnswerUntilEnd},
    {.name = "ReadVersion", .letter = 'z', .answer = kAnswerUntilEnd, .showProgress = 1, .reportErrors = 1},
    {.name = "ReadFirmwareRevision", .letter = 'y', .answer = kAnswerUntilEnd, .showProgress = 1, .reportErrors = 1},
};
static_assert(std::size(kCommands) == kOpCount);

// The judge for commands whose answer holds nothing to check: a completed exchange is enough for
// success.
bool Answered(CByteArray&) { return true; }

// Addresses and lengths travel high byte first, so 0x10E1 goes out as 10 E1.
BYTE High(WORD value) { return static_cast<BYTE>(value >> 8); }
BYTE Low(WORD value) { return static_cast<BYTE>(value & 0xFF); }

}  // namespace

namespace {

// Joins the fixed row of op with the caller's parameters and turns CbCommand's outcome into 1 or
// 0. Parameters left out go as zeros: SendKey(14) sends 72 6E 0E 00 00 00. exactCount matters just
// for a row marked kExactFromCall.
int Run(CInstrument& instrument, GzeOp op, std::vector<BYTE> parameters, const CbJudge& judge,
        WORD exactCount = 0) {
    const GzeCommand& command = kCommands[op];
    return CbCommand(instrument,
                     {.code = command.letter,
                      .parameters = std::move(parameters),
                      .answerMode = command.answer == kExactFromCall ? exactCount : command.answer,
                      .showProgress = command.showProgress,
                      .reportSilence = command.reportErrors,
                      .kind = command.kind},
                     judge)
               ? 1
               : 0;
}

}  // namespace

// ---- the flash kernel's passes; the meter has no external flash ---------------------------------

int CInstrument_GZE2_3::BootBeginWrite(int) { return KernelBeginWrite(*this); }
int CInstrument_GZE2_3::BootEndWrite(int skip) { return KernelEndPass(*this, skip); }
int CInstrument_GZE2_3::BootBeginVerify(int) { return KernelBeginVerify(*this, kKernelVerifyByV); }
int CInstrument_GZE2_3::BootEndVerify(int skip) { return KernelEndPass(*this, skip); }
int CInstrument_GZE2_3::RestartAfterMicroFlash() { return 1; }
int CInstrument_GZE2_3::CheckExternalFlash(CByteArray&) { return 1; }
int CInstrument_GZE2_3::VerifyExternalFlash(CByteArray&, int) { return 1; }
int CInstrument_GZE2_3::EraseExternalFlash() { return 1; }

int CInstrument_GZE2_3::PromptExitBootMode() {
    return AfxMessageBox(IDS_EXIT_BOOT_MODE_AND_RESET, MB_OK | MB_ICONINFORMATION);
}

// ---- identification and versions --------------------------------------------------------------

BOOL CInstrument_GZE2_3::UpgradeMpegDecoder() { return TRUE; }

// The reply must equal the row's identify answer, so the GZE2_3 row takes "GZE2" and refuses
// "gze2". A failed exchange returns before CbTakeIdentity and leaves the model code and name as
// they were.
BOOL CInstrument_GZE2_3::Identify() {
    CString reply;
    if (!Run(*this, kIdentify, {}, CbKeepText(reply))) return FALSE;
    return CbTakeIdentity(*this, reply, m_pRow->code, m_pRow->replyId, m_pRow->nameId);
}

// The option has no effect. Data bytes 01 2C, which is 300, give major 3 and minor 0; an answer of
// three bytes is refused by the judge and the result is 0.
int CInstrument_GZE2_3::ReadVersion(int) {
    return Run(*this, kVersion, {}, [this](CByteArray& answer) { return CbTakeVersionWord(*this, answer); });
}

int CInstrument_GZE2_3::ReadFirmwareRevision() {
    return Run(*this, kRevision, {}, [this](CByteArray& answer) { return CbTakeRevisionWord(*this, answer); });
}

BOOL CInstrument_GZE2_3::Connect() {
    // A failed read returns here, so an earlier serial number is kept.
    if (!ReadMemory(kSerialNumberAddress, 2)) return FALSE;
    // High byte first: 12 34 becomes 0x1234, or 4660. The exact count of 2 guarantees that both
    // indexes exist.
    m_dwSerialNumber = static_cast<DWORD>(m_readBuffer[0]) << 8 | m_readBuffer[1];
    FreeReadBuffer();
    return TRUE;
}

// ---- keys and short commands ------------------------------------------------------------------

int CInstrument_GZE2_3::SendKey(BYTE key) {
    // The result is dropped on purpose: a key without an answer still counts as sent, so callers
    // can end a transfer with it on failure paths too.
    Run(*this, kKey, {key}, Answered);
    return 1;
}

int CInstrument_GZE2_3::SendHomeKey() {
    // Silence is reported by the row's reportErrors, yet the method still returns 1.
    Run(*this, kHome, {kHomeKey}, Answered);
    return 1;
}

int CInstrument_GZE2_3::SendDCommand(BYTE code) {
    Run(*this, kD, {code}, Answered);
    return 1;
}

int CInstrument_GZE2_3::StubTrueA(int) { return 1; }
int CInstrument_GZE2_3::StubTrueB(int) { return 1; }

// ---- areas and reads ----------------------------------------------------------------------------

WORD CInstrument_GZE2_3::ReadParameter(WORD code) {
    // Stays 0xFFFF when the exchange fails, so callers need one test for both a failure and an
    // instrument that answers FF FF.
    WORD value = kNoArea;
    // Only the low byte of the code is sent; the high byte is ignored.
    Run(*this, kParameter, {Low(code)}, [&value](CByteArray& answer) {
        value = static_cast<WORD>(CbBigEndian(answer));
        return true;
    });
    return value;
}

// Index 4 asks for area 9, for instance. An index past the table returns 0 without sending, and on
// failure *result keeps its old value. A null result is allowed: the command is still exchanged.
int CInstrument_GZE2_3::ReadParameterByIndex(BYTE index, WORD* result) {
    if (index >= std::size(kAreaByIndex)) return 0;
    return Run(*this, kParameter, {kAreaByIndex[index]}, [result](CByteArray& answer) {
        if (result) *result = static_cast<WORD>(CbBigEndian(answer));
        return true;
    });
}

int CInstrument_GZE2_3::ReadConfigByte(WORD* result) {
    return Run(*this, kParameter, {kConfigArea}, [result](CByteArray& answer) {
        if (result) *result = static_cast<WORD>(CbBigEndian(answer));
        return true;
    });
}

int CInstrument_GZE2_3::ReadByte(WORD address, BYTE* value) {
    return Run(*this, kI, {High(address), Low(address)}, [value](CByteArray& answer) {
        if (value) *value = answer.GetAt(0);
        return true;
    });
}

void CInstrument_GZE2_3::FreeReadBuffer() { CbFreeBlock(*this, m_readBuffer); }

// Drops the previous block first, so old data cannot be taken for the result of a failed read. The
// sum below is done in int and cannot wrap: one byte at 0xFFFF is accepted, two bytes there are
// refused. On success the caller reads m_readBuffer and then frees it.
int CInstrument_GZE2_3::TakeBlock(WORD address, WORD length) {
    FreeReadBuffer();
    // The count must not read as the open mode, and the block must stay inside the 16-bit
    // address space.
    if (length == 0 || length == kAnswerUntilEnd || address + length - 1 > 0xFFFF) return 0;
    return Run(
        *this, kMemory, {High(address), Low(address), High(length), Low(length)},
        [this](CByteArray& answer) {
            CbTakeBlock(*this, m_readBuffer, answer);
            return true;
        },
        length);
}

int CInstrument_GZE2_3::ReadMemory(DWORD address, DWORD length) {
    // Checked before the casts, which would otherwise turn address 0x10102 into a valid-looking
    // 0x0102.
    if (address > 0xFFFF || length > 0xFFFF) {
        FreeReadBuffer();
        return 0;
    }
    return TakeBlock(static_cast<WORD>(address), static_cast<WORD>(length));
}

// The comma is the third of the four parameters: value 0x37 at 0x0102 sends 72 6A 01 02 2C 37.
// Nothing is read back here; the plan and table writers do their own comparison.
int CInstrument_GZE2_3::SendJCommand(WORD address, BYTE value) {
    return Run(*this, kJ, {High(address), Low(address), kComma, value}, Answered);
}

void CInstrument_GZE2_3::RefreshDirectoryFileNumbers(CDirectoryNodeInfo* info) { RefreshFolderFileNumbers(info); }

// ---- screen and port ----------------------------------------------------------------------------

int CInstrument_GZE2_3::CaptureScreen() {
    return Run(*this, kScreen, {}, [this](CByteArray& answer) {
        return CbTakeScreen(*this, m_screen, answer, kScreenSize);
    });
}

int CInstrument_GZE2_3::SetFastBaud() { return SwitchToFastBaud(*this, kFastBaudRate); }

int CInstrument_GZE2_3::RestoreBaud() { return RestoreSavedBaud(*this); }
