#include "instruments/fixedframe/instrument_x_7.h"

#include "link/usb_link.h"
#include "plan/app_state.h"
#include "platform/io/serial_port.h"

namespace {

constexpr UINT IDS_X_7 = 2807;  // "X-7"

// Boot loader and flash map of the family's boot path.
constexpr WORD kBootBaudRate = 57600;
constexpr BYTE kBootBaudCode = 12;
constexpr WORD kFlashBlockSize = 256;
constexpr DWORD kFlashMapWord = 0x40050000;

constexpr int kMaxMemories = 100;
constexpr WORD kNoParameter = 0xFFFF;
// The limits are single-precision values.
constexpr float kTerrMaxFreqMHz = 878.0f;
constexpr float kTerrMinFreqMHz = 45.0f;
constexpr float kSatMaxFreqMHz = 2250.0f;
constexpr float kSatMinFreqMHz = 930.0f;

}  // namespace

CInstrument_X_7::CInstrument_X_7() { SetFamilyDefaults(); }

CInstrument_X_7::CInstrument_X_7(CSerialPortEx* port) {
    SetFamilyDefaults();
    m_pPort = port;
}

CInstrument_X_7::~CInstrument_X_7() { UsbClose(); }

void CInstrument_X_7::SetFamilyDefaults() {
    m_nModelCode = kModelCode;
    m_strModelName = CString::FromId(IDS_X_7);
    m_wBootBaudRate = kBootBaudRate;
    m_byBootBaudCode = kBootBaudCode;
    m_wFlashPageSize = kFlashBlockSize;
    m_flashAddress[0] = m_flashAddress[1] = m_flashAddress[2] = kFlashMapWord;
    m_flashAddress[3] = 0;
}

BOOL CInstrument_X_7::IsSerialPath() {
    if (m_bForceSerial == 1) return TRUE;
    CAppState* app = GetAppState();
    CInstrument* current = app && app->m_pInstrument ? app->m_pInstrument : this;
    return !current->IsUsbCapable();
}

CInstrument_X_7::CReception::CReception(CInstrument_X_7& instrument) {
    if (!instrument.IsSerialPath()) return;
    m_pPort = instrument.m_pPort;
    if (m_pPort) m_pPort->ResumeRx();
}

CInstrument_X_7::CReception::~CReception() {
    if (m_pPort) m_pPort->SuspendRx();
}

// ---- Constant answers --------------------------------------------------------------------------

int CInstrument_X_7::GetMaxMemories() { return kMaxMemories; }
WORD CInstrument_X_7::ReadParameter(WORD) { return kNoParameter; }
BOOL CInstrument_X_7::LoadKernel() { return TRUE; }
int CInstrument_X_7::SendProgramMap() { return TRUE; }
int CInstrument_X_7::SyncMicroBoot() { return TRUE; }
int CInstrument_X_7::PromptEnterBootMode() { return FALSE; }
int CInstrument_X_7::PromptExitBootMode() { return FALSE; }
int CInstrument_X_7::SyncInstrumentBoot() { return TRUE; }
double CInstrument_X_7::GetTerrMaxFreqMHz() { return kTerrMaxFreqMHz; }
double CInstrument_X_7::GetTerrMinFreqMHz() { return kTerrMinFreqMHz; }
double CInstrument_X_7::GetSatMaxFreqMHz() { return kSatMaxFreqMHz; }
double CInstrument_X_7::GetSatMinFreqMHz() { return kSatMinFreqMHz; }
int CInstrument_X_7::ResetViaModemLines() { return 0; }
BOOL CInstrument_X_7::IsUsbCapable() { return TRUE; }

// ---- The family's operations ---------------------------------------------------------------------
// Those whose commands, transfers and readers belong to later work answer failure until they are
// built; the few that are constant here answer their constant.

BOOL CInstrument_X_7::ReadRplItems(CDirectoryNodeInfo&) { return FALSE; }
BOOL CInstrument_X_7::SetFrequency(DWORD) { return FALSE; }
int CInstrument_X_7::ReservedFamilyOperation() { return 0; }
BOOL CInstrument_X_7::SendDataBlock(const BYTE*, BYTE, CByteArray&) { return FALSE; }
// The flash erase step and the file programming of the XW-9 line do nothing here.
BOOL CInstrument_X_7::EraseFlashStep() { return TRUE; }
BOOL CInstrument_X_7::ProgramFlashFile() { return TRUE; }
BOOL CInstrument_X_7::UpgradeFpgaFlash() { return FALSE; }
BOOL CInstrument_X_7::UpgradeOfdmFlash() { return FALSE; }
BOOL CInstrument_X_7::SendDCommand(BYTE) { return FALSE; }
BOOL CInstrument_X_7::AbortTransfer() { return FALSE; }
// Nothing in the program calls it on this family.
int CInstrument_X_7::EraseUnlistedLoggers(const BYTE*) { return 0; }
BOOL CInstrument_X_7::ReadSpectrumItems(CDirectoryNodeInfo&) { return FALSE; }
BOOL CInstrument_X_7::GetDefaultUserData(CString&, CString*) { return FALSE; }
BOOL CInstrument_X_7::EraseFlashArea(BYTE) { return FALSE; }
BOOL CInstrument_X_7::WriteFlashBlock(WORD, const BYTE*, BYTE) { return FALSE; }
WORD CInstrument_X_7::GetFlashCommandBase() { return kFlashCommandBase; }
BOOL CInstrument_X_7::CommitTransfer() { return FALSE; }
BOOL CInstrument_X_7::BeginWrite(BYTE, WORD) { return FALSE; }
BOOL CInstrument_X_7::WriteByte(WORD, BYTE) { return FALSE; }
BOOL CInstrument_X_7::WriteBlock(WORD, const BYTE*, WORD) { return FALSE; }
BOOL CInstrument_X_7::ReadByte(DWORD, BYTE*) { return FALSE; }
BOOL CInstrument_X_7::ReadBlockAt(DWORD, WORD, BYTE*) { return FALSE; }
BOOL CInstrument_X_7::SendCommand8B() { return FALSE; }
BOOL CInstrument_X_7::ReadBlock2(BYTE, BYTE) { return FALSE; }
BOOL CInstrument_X_7::EraseItem(BYTE, BYTE) { return FALSE; }
BOOL CInstrument_X_7::ReadMeasureBlock(BYTE, BYTE, BYTE, BYTE*) { return FALSE; }
// Nothing in the program calls it.
int CInstrument_X_7::ForEachItem() { return 0; }
DWORD CInstrument_X_7::GetMeasureKindMask(const char*) { return 0; }
