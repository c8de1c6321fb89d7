// The KELVO4 family: its model row, its exchange and its two commands.
#include "instruments/earlier/kelvo4_instrument.h"

#include "firmware/boot_kernel.h"
#include "instruments/earlier/control_byte_engine.h"
#include "instruments/earlier/kernel_passes.h"

namespace {

constexpr UINT IDS_GET_SCREEN = 21817;          // "Get Screen in progress: Wait..."
constexpr UINT IDS_KELVO4 = 21506;
constexpr INT_PTR kSerialBytes = 2;
constexpr WORD kRtsLeadMs = 20;

constexpr EarlierBootData kKelvo4Boot = {
    .pageSize = 128,
    .baudRate = 9600,
    .baudCode = 25,
    .microFlashTop = 0x20000,
    .externalStart = 0,
    .externalEnd = 0,
    .externalEraseUnit = 0,
    .kernel = &kKernelKelvo4,
};

constexpr Kelvo4Model kKelvo4Model = {
    .code = 13,
    .className = "CInstrument_KELVO4",
    .baseClassName = "CInstrument",
    .reply = "TRV",
    .nameId = IDS_KELVO4,
    .boot = &kKelvo4Boot,
};

// The 1120-byte kernel takes its verify pass after one 'P', whatever it answers: the pass's pages
// tell whether it listens.
constexpr KernelVerifyOpening kVerifyByP = {.command = 'P', .tries = 1, .answerDecides = false};

constexpr CbKindRule kKelvo4Kinds[] = {
    {.kind = 1, .titleId = IDS_GET_SCREEN},
};

// How KELVO4 instruments frame their answers, and how the family waits for them: the RTS line
// is raised 20 ms before each frame and left raised.
constexpr CControlByteRow kKelvo4Framing = CbFamilyRow("KELVO4", kKelvo4Kinds, kRtsLeadMs);

const EarlierClass kClasses[] = {
    {"CInstrument_KELVO4", MakeEarlier<CInstrument_KELVO4>},
};

const CEarlierClassRegistrar kRegistrar(kClasses);

}  // namespace

const Kelvo4Model& Kelvo4ModelRow() { return kKelvo4Model; }

CInstrument_KELVO4::CInstrument_KELVO4() : CInstrument_KELVO4(nullptr) {}

CInstrument_KELVO4::CInstrument_KELVO4(CSerialPortEx* port) {
    ApplyEarlierModel(*this, kKelvo4Model.code, kKelvo4Model.nameId, *kKelvo4Model.boot);
    // The port is only stored: constructing an object sends nothing to the instrument.
    m_pPort = port;
}

CByteArray* CInstrument_KELVO4::Transact(CByteArray* frame, WORD answerMode, int showProgress, int reportSilence,
                                         BYTE kind) {
    return CbTransact(*this, kKelvo4Framing, frame, answerMode, showProgress, reportSilence, kind);
}

BOOL CInstrument_KELVO4::UpgradeMpegDecoder() { return TRUE; }

BOOL CInstrument_KELVO4::Identify() {
    CString reply;
    const bool answered = CbCommand(*this, {.code = 'r'}, [&reply](CByteArray& answer) {
        reply = CString(reinterpret_cast<const char*>(answer.GetData()), static_cast<int>(answer.GetSize()));
        return true;
    });
    if (!answered) return FALSE;
    // Any other answer stays shown as the model name.
    m_strModelName = reply;
    if (reply != kKelvo4Model.reply) return FALSE;
    m_nModelCode = kKelvo4Model.code;
    m_strModelName = CString::FromId(kKelvo4Model.nameId);
    return TRUE;
}

BOOL CInstrument_KELVO4::Connect() {
    return CbCommand(*this, {.code = 'e', .answerMode = kAnswerWordStream}, [this](CByteArray& answer) {
        if (answer.GetSize() != kSerialBytes) return false;
        m_dwSerialNumber = CbBigEndian(answer);
        return true;
    });
}

// The instrument has no version, revision or home key to ask for.
int CInstrument_KELVO4::ReadVersion(int) { return 1; }
int CInstrument_KELVO4::ReadFirmwareRevision() { return 1; }
int CInstrument_KELVO4::SendHomeKey() { return 1; }
int CInstrument_KELVO4::SendKey(BYTE) { return 0; }

int CInstrument_KELVO4::SetFastBaud() { return SwitchToFastBaud(*this, kFastBaudRate); }
int CInstrument_KELVO4::RestoreBaud() { return RestoreSavedBaud(*this); }

int CInstrument_KELVO4::BootBeginWrite(int) { return KernelBeginWrite(*this); }
int CInstrument_KELVO4::BootEndWrite(int skip) { return KernelEndPass(*this, skip); }
int CInstrument_KELVO4::BootBeginVerify(int) { return KernelBeginVerify(*this, kVerifyByP); }
int CInstrument_KELVO4::BootEndVerify(int skip) { return KernelEndPass(*this, skip); }
