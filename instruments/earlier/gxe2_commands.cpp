// The GXE2 class, its construction data and its command set. Every command has one shape
// (CbCommand): reception resumed, one frame 'r', letter, four parameters exchanged byte by byte,
// the answer judged, reception suspended on every path; the rows below give what differs.
#include <iterator>

#include "firmware/boot_kernel.h"
#include "instruments/earlier/control_byte_engine.h"
#include "instruments/earlier/gxe2_instrument.h"
#include "instruments/earlier/kernel_passes.h"
#include "instruments/earlier/model_rows.h"

// How a command is exchanged.
struct Gxe2Command {
    const char* name;
    BYTE letter;
    WORD answer;          // a count of data bytes, or kAnswerUntilEnd
    bool reportErrors;    // the exchange tells the user when it fails
};

namespace {

constexpr UINT IDS_GXE2 = 21470;        // "GXE2": the display name
constexpr UINT IDS_GXE2_REPLY = 21453;  // "GXE2": the identify answer, exact and case-sensitive
constexpr char kOtherReply[] = "VOK6295";  // another answer of the same instrument

constexpr EarlierBootData kBoot = {
    .pageSize = 32,
    .baudRate = 57600,
    .baudCode = 10,
    .microFlashTop = 0x20000,
    .externalStart = 0,
    .externalEnd = 0,
    .externalEraseUnit = 0,
    .kernel = &kKernelGze2,
};

constexpr BYTE kComma = ',';
// Answer modes from here on are no byte counts.
constexpr WORD kAnswerExactLimit = 0xFFFC;
constexpr BYTE kHomeKey = 0x17;
constexpr WORD kSerialNumberAddress = 0x0460;
constexpr BYTE kVersionKey[] = {'3', '4', '5', '6'};

enum Gxe2Op { kParameter, kWrite, kScreen, kMemory, kHome, kKey, kD, kIdentify, kVersion, kRevision, kOpCount };

const Gxe2Command kCommands[] = {
    {.name = "ReadParameter", .letter = 'k', .answer = 2, .reportErrors = true},
    {.name = "WriteByte", .letter = 'j', .answer = kAnswerUntilEnd, .reportErrors = true},
    {.name = "CaptureScreen", .letter = 'u', .answer = CInstrument_GXE2::kScreenSize, .reportErrors = true},
    {.name = "ReadMemory", .letter = '|', .answer = kAnswerUntilEnd, .reportErrors = true},
    {.name = "SendHomeKey", .letter = 'n', .answer = kAnswerUntilEnd, .reportErrors = true},
    {.name = "SendKey", .letter = 'n', .answer = kAnswerUntilEnd, .reportErrors = false},
    {.name = "SendDCommand", .letter = 'd', .answer = kAnswerUntilEnd, .reportErrors = false},
    {.name = "Identify", .letter = 'r', .answer = kAnswerUntilEnd, .reportErrors = false},
    {.name = "ReadVersion", .letter = 'z', .answer = kAnswerUntilEnd, .reportErrors = false},  // as asked
    {.name = "ReadFirmwareRevision", .letter = 'y', .answer = kAnswerUntilEnd, .reportErrors = true},
};
static_assert(std::size(kCommands) == kOpCount);

const Gxe2Command& CommandOf(Gxe2Op op) { return kCommands[op]; }

bool Answered(CByteArray&) { return true; }

BYTE High(WORD value) { return static_cast<BYTE>(value >> 8); }
BYTE Low(WORD value) { return static_cast<BYTE>(value & 0xFF); }

const EarlierClass kClasses[] = {
    {"CInstrument_GXE2", MakeEarlier<CInstrument_GXE2>},
};

const CEarlierClassRegistrar kRegistrar(kClasses);

}  // namespace

CInstrument_GXE2::CInstrument_GXE2() : CInstrument_GXE2(nullptr) {}

CInstrument_GXE2::CInstrument_GXE2(CSerialPortEx* port) {
    ApplyEarlierModel(*this, 3, IDS_GXE2, kBoot);
    // The port is only stored: constructing an object sends nothing to the instrument.
    m_pPort = port;
}

CInstrument_GXE2::~CInstrument_GXE2() { FreeReadBuffer(); }

int CInstrument_GXE2::Run(const Gxe2Command& command, std::vector<BYTE> parameters,
                          const std::function<bool(CByteArray& answer)>& judge) {
    return CbCommand(*this,
                     {.code = command.letter,
                      .parameters = std::move(parameters),
                      .answerMode = command.answer,
                      .reportSilence = command.reportErrors ? 1 : 0},
                     judge)
               ? 1
               : 0;
}

// ---- identification and versions --------------------------------------------------------------

BOOL CInstrument_GXE2::UpgradeMpegDecoder() { return TRUE; }

BOOL CInstrument_GXE2::Identify() {
    CString reply;
    if (!Run(CommandOf(kIdentify), {}, CbKeepText(reply))) return FALSE;
    if (reply == kOtherReply) reply = CString::FromId(IDS_GXE2_REPLY);
    return CbTakeIdentity(*this, reply, 3, IDS_GXE2_REPLY, IDS_GXE2);
}

int CInstrument_GXE2::ReadVersion(int reportErrors) {
    Gxe2Command version = CommandOf(kVersion);
    version.reportErrors = reportErrors != 0;
    return Run(version, {std::begin(kVersionKey), std::end(kVersionKey)},
               [this](CByteArray& answer) { return CbTakeVersionWord(*this, answer); });
}

int CInstrument_GXE2::ReadFirmwareRevision() {
    return Run(CommandOf(kRevision), {}, [this](CByteArray& answer) { return CbTakeRevisionWord(*this, answer); });
}

BOOL CInstrument_GXE2::Connect() {
    if (!ReadMemory(kSerialNumberAddress, 2)) return FALSE;
    m_dwSerialNumber = static_cast<DWORD>(m_readBuffer[0]) << 8 | m_readBuffer[1];
    FreeReadBuffer();
    return TRUE;
}

// ---- keys and short commands ------------------------------------------------------------------

int CInstrument_GXE2::SendKey(BYTE key) {
    Run(CommandOf(kKey), {key}, Answered);
    return 1;
}

int CInstrument_GXE2::SendHomeKey() {
    Run(CommandOf(kHome), {kHomeKey}, Answered);
    return 1;
}

int CInstrument_GXE2::SendDCommand(BYTE code) {
    Run(CommandOf(kD), {code}, Answered);
    return 1;
}

// ---- areas, reads and writes --------------------------------------------------------------------

WORD CInstrument_GXE2::ReadParameter(WORD code) {
    WORD value = kNoArea;
    Run(CommandOf(kParameter), {Low(code)}, [&value](CByteArray& answer) {
        value = static_cast<WORD>(CbBigEndian(answer));
        return true;
    });
    return value;
}

int CInstrument_GXE2::ReadParameterByIndex(BYTE, WORD*) { return 0; }
int CInstrument_GXE2::ReadConfigByte(WORD*) { return 0; }

void CInstrument_GXE2::FreeReadBuffer() { CbFreeBlock(*this, m_readBuffer); }

int CInstrument_GXE2::ReadMemory(DWORD address, DWORD length) {
    // The frame carries 16-bit values.
    if (address > 0xFFFF || length > 0xFFFF) return 0;
    const WORD at = static_cast<WORD>(address);
    const WORD count = static_cast<WORD>(length);
    // The length is known: the answer is read to it, so that a memory byte 11 is data and not
    // the end (an open answer would stop at it, short).
    Gxe2Command read = CommandOf(kMemory);
    if (count != 0 && count < kAnswerExactLimit) read.answer = count;
    return Run(read, {High(at), Low(at), High(count), Low(count)}, [this, length](CByteArray& answer) {
        if (answer.GetSize() != static_cast<INT_PTR>(length)) return false;
        CbTakeBlock(*this, m_readBuffer, answer);
        return true;
    });
}

int CInstrument_GXE2::WriteByte(WORD address, BYTE value) {
    return Run(CommandOf(kWrite), {High(address), Low(address), kComma, value}, Answered);
}

// ---- screen and port ----------------------------------------------------------------------------

int CInstrument_GXE2::CaptureScreen() {
    return Run(CommandOf(kScreen), {}, [this](CByteArray& answer) {
        return CbTakeScreen(*this, m_screen, answer, kScreenSize);
    });
}

int CInstrument_GXE2::SetFastBaud() { return SwitchToFastBaud(*this, kFastBaudRate); }

int CInstrument_GXE2::RestoreBaud() { return RestoreSavedBaud(*this); }

// ---- upgrade steps without an exchange: the meter has no external flash ------------------------

int CInstrument_GXE2::RestartAfterMicroFlash() { return 1; }
int CInstrument_GXE2::CheckExternalFlash(CByteArray&) { return 1; }
int CInstrument_GXE2::VerifyExternalFlash(CByteArray&, int) { return 1; }
int CInstrument_GXE2::EraseExternalFlash() { return 1; }

// ---- the flash kernel's passes -----------------------------------------------------------------

int CInstrument_GXE2::BootBeginWrite(int) { return KernelBeginWrite(*this); }
int CInstrument_GXE2::BootEndWrite(int skip) { return KernelEndPass(*this, skip); }
int CInstrument_GXE2::BootBeginVerify(int) { return KernelBeginVerify(*this, kKernelVerifyByV); }
int CInstrument_GXE2::BootEndVerify(int skip) { return KernelEndPass(*this, skip); }
