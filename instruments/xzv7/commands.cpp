// The XZV7 class: its model row, the answers it gives without asking the instrument, and the
// commands of identification and the presentation texts.
#include "firmware/boot_kernel.h"
#include "instruments/earlier/kernel_passes.h"
#include "instruments/earlier/model_rows.h"
#include "instruments/xzv7/xzv7_instrument.h"

namespace {

constexpr UINT IDS_XZV7 = 21471;

constexpr EarlierBootData kXzv7Boot = {
    .pageSize = 128,
    .baudRate = 9600,
    .baudCode = 25,
    .microFlashTop = 0x20000,
    .externalStart = 0,
    .externalEnd = 0,
    .externalEraseUnit = 0,
    .kernel = &kKernelKelvo4,
};

const EarlierClass kClasses[] = {
    {"CInstrument_XZV7", MakeEarlier<CInstrument_XZV7>},
};

const CEarlierClassRegistrar kRegistrar(kClasses);

constexpr BYTE kVersionCommand = 'u';
constexpr BYTE kVersionAnswer = 'v';
constexpr BYTE kMask1Command = 'p';
constexpr BYTE kMask2Command = 'q';
constexpr BYTE kTextAnswer = 't';
// 'v', major digit, separator, two minor digits, checksum.
constexpr INT_PTR kVersionAnswerBytes = 6;
constexpr INT_PTR kVersionShortest = 5;

bool IsDigit(BYTE b) { return b >= '0' && b <= '9'; }

}  // namespace

CInstrument_XZV7::CInstrument_XZV7() : CInstrument_XZV7(nullptr) {}

CInstrument_XZV7::CInstrument_XZV7(CSerialPortEx* port) {
    ApplyEarlierModel(*this, kModelCode, IDS_XZV7, kXzv7Boot);
    // The port is only stored: constructing an object sends nothing to the instrument.
    m_pPort = port;
}

CInstrument_XZV7::~CInstrument_XZV7() = default;

// ---- Answers without an exchange ------------------------------------------------------------------

BOOL CInstrument_XZV7::Connect() {
    m_dwSerialNumber = 0;
    return TRUE;
}

int CInstrument_XZV7::ReadFirmwareRevision() { return 0; }
int CInstrument_XZV7::CaptureScreen() { return 0; }
int CInstrument_XZV7::ReadMemory(DWORD, DWORD) { return 0; }
int CInstrument_XZV7::ReadConfigByte(WORD*) { return 0; }
int CInstrument_XZV7::ReadParameterByIndex(BYTE, WORD*) { return 0; }
WORD CInstrument_XZV7::ReadParameter(WORD) { return CModelAnswers::kNoParameter; }
int CInstrument_XZV7::SendHomeKey() { return 1; }
int CInstrument_XZV7::SendKey(BYTE) { return 0; }
int CInstrument_XZV7::RestartAfterMicroFlash() { return 1; }
int CInstrument_XZV7::CheckExternalFlash(CByteArray&) { return 1; }
int CInstrument_XZV7::VerifyExternalFlash(CByteArray&, int) { return 1; }
int CInstrument_XZV7::EraseExternalFlash() { return 1; }

// ---- The flash kernel's passes ------------------------------------------------------------------

namespace {

// The 1120-byte kernel takes its verify pass after a 'P'; whether that was acknowledged, the
// pass's pages tell.
constexpr KernelVerifyOpening kVerifyByP = {.command = 'P', .tries = 5, .answerDecides = false};

}  // namespace

int CInstrument_XZV7::BootBeginWrite(int) { return KernelBeginWrite(*this); }
int CInstrument_XZV7::BootEndWrite(int skip) { return KernelEndPass(*this, skip); }
int CInstrument_XZV7::BootBeginVerify(int) { return KernelBeginVerify(*this, kVerifyByP); }
int CInstrument_XZV7::BootEndVerify(int skip) { return KernelEndPass(*this, skip); }

int CInstrument_XZV7::SetFastBaud() { return SwitchToFastBaud(*this, kListBaudRate); }
int CInstrument_XZV7::RestoreBaud() { return RestoreSavedBaud(*this); }

// ---- Identification -------------------------------------------------------------------------------

int CInstrument_XZV7::ReadVersion(int) {
    const std::unique_ptr<CByteArray> answer = Command({kVersionCommand}, 0);
    if (!answer) return 0;
    m_byVersionMajor = 0;
    m_byVersionMinor = 0;
    const std::vector<BYTE>& a = answer->vec();
    if (answer->GetSize() < kVersionShortest || a[0] != kVersionAnswer) return 0;
    // The minor's digits only when the answer holds them before its checksum.
    if (answer->GetSize() < kVersionAnswerBytes || !IsDigit(a[1]) || !IsDigit(a[3]) || !IsDigit(a[4])) return 0;
    m_byVersionMajor = static_cast<BYTE>(a[1] - '0');
    m_byVersionMinor = static_cast<BYTE>((a[3] - '0') * 10 + (a[4] - '0'));
    return 1;
}

BOOL CInstrument_XZV7::UpgradeMpegDecoder() { return TRUE; }

BOOL CInstrument_XZV7::Identify() {
    if (ReadVersion(1) != 1) return FALSE;
    // Any instrument that answers 'u' is taken for an XZV7: it tells no model.
    m_strModelName = CString::FromId(IDS_XZV7);
    m_nModelCode = kModelCode;
    return TRUE;
}

// ---- Presentation texts ---------------------------------------------------------------------------

int CInstrument_XZV7::ReadPresentationMask(BYTE command, CString& mask) {
    const std::unique_ptr<CByteArray> answer = Command({command}, 1);
    if (!answer || answer->GetSize() == 0 || answer->GetAt(0) != kTextAnswer) return 0;
    const std::vector<BYTE>& a = answer->vec();
    // The text lies between the answer code and the checksum byte.
    const INT_PTR length = answer->GetSize() >= 2 ? answer->GetSize() - 2 : 0;
    mask = CString(reinterpret_cast<const char*>(a.data() + 1), static_cast<int>(length));
    return 1;
}

int CInstrument_XZV7::ReadPresentationMask1() { return ReadPresentationMask(kMask1Command, m_strPresentationMask1); }
int CInstrument_XZV7::ReadPresentationMask2() { return ReadPresentationMask(kMask2Command, m_strPresentationMask2); }
