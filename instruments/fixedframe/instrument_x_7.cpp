#include "instruments/fixedframe/instrument_x_7.h"

#include "instruments/fixedframe/models.h"
#include "link/usb_link.h"
#include "plan/app_state.h"
#include "platform/io/clock.h"
#include "platform/io/serial_port.h"

namespace {

constexpr int kRootModelCode = 18;

// Boot loader and flash map of the family's boot path.
constexpr WORD kBootBaudRate = 57600;
constexpr BYTE kBootBaudCode = 12;
constexpr WORD kFlashBlockSize = 256;
constexpr DWORD kFlashMapWord = 0x40050000;

constexpr int kMaxMemories = 100;
constexpr WORD kNoParameter = 0xFFFF;
// The limits are single-precision values; the terrestrial ones are the model's (models.cpp).
constexpr float kSatMaxFreqMHz = 2250.0f;
constexpr float kSatMinFreqMHz = 930.0f;

}  // namespace

CInstrument_X_7::CInstrument_X_7() {
    SetFamilyDefaults();
    ApplyModelRow(kRootModelCode);
}

CInstrument_X_7::CInstrument_X_7(CSerialPortEx* port) {
    SetFamilyDefaults();
    ApplyModelRow(kRootModelCode);
    m_pPort = port;
}

CInstrument_X_7::~CInstrument_X_7() { UsbClose(); }

void CInstrument_X_7::SetFamilyDefaults() {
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
double CInstrument_X_7::GetTerrMaxFreqMHz() { return Model().limits->maxMHz; }
double CInstrument_X_7::GetTerrMinFreqMHz() { return Model().limits->minMHz; }
double CInstrument_X_7::GetSatMaxFreqMHz() { return kSatMaxFreqMHz; }
double CInstrument_X_7::GetSatMinFreqMHz() { return kSatMinFreqMHz; }
int CInstrument_X_7::ResetViaModemLines() { return 0; }
BOOL CInstrument_X_7::IsUsbCapable() { return TRUE; }
BYTE CInstrument_X_7::HasScreenCapture() { return Model().screenCapture; }
WORD CInstrument_X_7::GetFlashCommandBase() { return Model().flashCommandBase; }

BOOL CInstrument_X_7::WaitMs(WORD milliseconds) {
    if (milliseconds != 0) GetClock().SleepMs(milliseconds);
    return TRUE;
}

// ---- The family's operations ---------------------------------------------------------------------
// Those whose commands, transfers and readers belong to later work answer failure until they are
// built; the few that are constant here answer their constant.

int CInstrument_X_7::ReservedFamilyOperation() { return 0; }
// Nothing in the program calls it on this family: it erases nothing, and so never answers done.
int CInstrument_X_7::EraseUnlistedLoggers(std::span<const BYTE>) { return 0; }
// Nothing in the program calls it.
int CInstrument_X_7::ForEachItem() { return 0; }
