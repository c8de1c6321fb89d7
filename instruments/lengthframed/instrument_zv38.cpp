// The family class: construction, the answers that are constants, the block buffers, and the
// firmware operations that are not built yet (they answer failure meanwhile).
#include "instruments/lengthframed/instrument_zv38.h"

#include <cstring>

#include "instruments/lengthframed/capture_file.h"
#include "link/usb_link.h"

namespace {

constexpr WORD kFlashPageSize = 256;
constexpr WORD kBootBaudRate = 57600;
constexpr BYTE kBootBaudCode = 12;
constexpr DWORD kFlashMapWords[4] = {0x40050000, 0x40050000, 0x40050000, 0};
constexpr int kFlashCommandBase = 13;

}  // namespace

CInstrument_ZV38::CInstrument_ZV38() {
    // The root's generic boot-loader settings; the family's own upgrade replaces the last
    // three flash-map words.
    m_pKernel = nullptr;
    m_wKernelLength = 0;
    m_wFlashPageSize = kFlashPageSize;
    m_wBootBaudRate = kBootBaudRate;
    m_byBootBaudCode = kBootBaudCode;
    std::memcpy(m_flashAddress, kFlashMapWords, sizeof m_flashAddress);
    ApplyModelRow(kModelCode);
}

CInstrument_ZV38::CInstrument_ZV38(CSerialPortEx* port) : CInstrument_ZV38() { m_pPort = port; }

// A block buffer still held goes with the object.
CInstrument_ZV38::~CInstrument_ZV38() {
    if (UsbIsOpen()) UsbClose();
}

// ---- Constant answers and small bodies -------------------------------------------------------

void CInstrument_ZV38::ResetRxBuffer() { m_lists[kListSnapshot].RemoveAll(); }
int CInstrument_ZV38::GetMaxMemories() { return CModelAnswers::kMaxMemories; }
WORD CInstrument_ZV38::ReadParameter(WORD) { return CModelAnswers::kNoParameter; }
BYTE CInstrument_ZV38::HasScreenCapture() { return TRUE; }
BOOL CInstrument_ZV38::CanWriteMemory() { return TRUE; }
int CInstrument_ZV38::CheckExternalFlash(CByteArray&) { return TRUE; }
int CInstrument_ZV38::VerifyExternalFlash(CByteArray&, int) { return TRUE; }
BOOL CInstrument_ZV38::LoadKernel() { return TRUE; }
int CInstrument_ZV38::SendProgramMap() { return TRUE; }
int CInstrument_ZV38::SyncMicroBoot() { return TRUE; }
int CInstrument_ZV38::SyncInstrumentBoot() { return TRUE; }
// The family's upgrade asks nothing of the user here.
int CInstrument_ZV38::PromptEnterBootMode() { return FALSE; }
int CInstrument_ZV38::PromptExitBootMode() { return FALSE; }
// The family has no modem-line reset.
int CInstrument_ZV38::ResetViaModemLines() { return 0; }
int CInstrument_ZV38::GetFlashCommandBase() { return kFlashCommandBase; }

CByteArray* CInstrument_ZV38::Transact(CByteArray* frame, WORD, int, int, BYTE) {
    delete frame;
    return nullptr;
}

void CInstrument_ZV38::SetDataBuffer(const BYTE* data, WORD length) {
    m_block1.Hold(std::span<const BYTE>(data, data ? length : 0), CLfBlockBuffer::Origin::kHandedIn);
}

// ---- Operations not built yet: failure until they are ---------------------------------------

BOOL CInstrument_ZV38::UpgradeMpegDecoder() { return FALSE; }

int CInstrument_ZV38::UpgradeOfdmFlash() { return FALSE; }
