// The classes of the ZK9 line: CInstrument_ZK9 (model code 5) and CInstrument_ZK3 (model code
// 7), their rows, boot data and limits, the operations that need no exchange, and the boot
// acknowledgements that the interface may call.
#include "instruments/earlier/zk9_instrument.h"

#include "firmware/boot_kernel.h"

namespace {

constexpr UINT IDS_ZK9 = 21486;  // "ZK9": the display name, and the identify answer
constexpr UINT IDS_ZK3 = 21488;  // "ZK3"
constexpr UINT IDS_ZK3_REPLY = 21497;

constexpr EarlierBootData kLineBoot = {
    .pageSize = 32,
    .baudRate = 57600,
    .baudCode = 10,
    .microFlashTop = 0x20000,
    .externalStart = 0x250000,
    .externalEnd = 0x280000,
    .externalEraseUnit = 0x10000,
    .kernel = &kKernelZk9,
};

constexpr double kTerrMinMHz = 5.0;
constexpr double kTerrMaxMHz = 878.0;
constexpr double kSatMinMHz = 930.0;

constexpr BYTE kBootAck = 0x06;
constexpr BYTE kBootEnd = 'X';
constexpr BYTE kBootVerify = 'V';
constexpr int kVerifyTries = 5;

}  // namespace

// The rows, in model-code order.
const CInstrument_ZK9::Row CInstrument_ZK9::kRows[] = {
    {.code = 5, .className = "CInstrument_ZK9", .nameId = IDS_ZK9, .replyId = IDS_ZK9},
    {.code = 7, .className = "CInstrument_ZK3", .nameId = IDS_ZK3, .replyId = IDS_ZK3_REPLY},
};

namespace {

const EarlierClass kClasses[] = {
    {"CInstrument_ZK9", MakeEarlier<CInstrument_ZK9>},
    {"CInstrument_ZK3", MakeEarlier<CInstrument_ZK3>},
};

const CEarlierClassRegistrar kRegistrar(kClasses);

}  // namespace

CInstrument_ZK9::CInstrument_ZK9() : CInstrument_ZK9(kRows[0], nullptr) {}

CInstrument_ZK9::CInstrument_ZK9(CSerialPortEx* port) : CInstrument_ZK9(kRows[0], port) {}

CInstrument_ZK9::CInstrument_ZK9(const Row& row, CSerialPortEx* port) : m_pRow(&row) {
    ApplyEarlierModel(*this, row.code, row.nameId, kLineBoot);
    // The port is only stored: constructing an object sends nothing to the instrument.
    m_pPort = port;
}

CInstrument_ZK9::~CInstrument_ZK9() { FreeReadBuffer(); }

double CInstrument_ZK9::GetTerrMaxFreqMHz() { return kTerrMaxMHz; }
double CInstrument_ZK9::GetTerrMinFreqMHz() { return kTerrMinMHz; }
double CInstrument_ZK9::GetSatMinFreqMHz() { return kSatMinMHz; }

// ---- boot acknowledgements --------------------------------------------------------------------

namespace {

CByteArray* OneByte(BYTE value) {
    auto* bytes = new CByteArray();
    bytes->Add(value);
    return bytes;
}

}  // namespace

int CInstrument_ZK9::CheckExternalFlash(CByteArray& record) {
    return SendAndWaitAck(new CByteArray(record), &kBootAck, 0);
}

int CInstrument_ZK9::VerifyExternalFlash(CByteArray& record, int repeat) {
    return SendAndWaitAck(new CByteArray(record), &kBootAck, repeat);
}

int CInstrument_ZK9::BootEndWrite(int failed) { return SendAndWaitAck(OneByte(kBootEnd), &kBootAck, failed); }

int CInstrument_ZK9::BootBeginVerify(int) {
    for (int attempt = 0; attempt < kVerifyTries; ++attempt)
        if (SendAndWaitAck(OneByte(kBootVerify), &kBootAck, 0)) return TRUE;
    return FALSE;
}

int CInstrument_ZK9::BootEndVerify(int failed) { return SendAndWaitAck(OneByte(kBootEnd), &kBootAck, failed); }

// ---- operations that nothing calls -----------------------------------------------------------

int CInstrument_ZK9::ForEachItem(CDirectoryNodeInfo*) { return 0; }
int CInstrument_ZK9::ReadCustomInfoItemsA(CDirectoryNodeInfo*) { return 0; }
int CInstrument_ZK9::ReadCustomInfoItemsB(CDirectoryNodeInfo*) { return 0; }
int CInstrument_ZK9::ReadCustomInfoItemsC(CDirectoryNodeInfo*) { return 0; }

// ---- CInstrument_ZK3 --------------------------------------------------------------------------

CInstrument_ZK3::CInstrument_ZK3() : CInstrument_ZK9(kRows[1], nullptr) {}
CInstrument_ZK3::CInstrument_ZK3(CSerialPortEx* port) : CInstrument_ZK9(kRows[1], port) {}
CInstrument_ZK3::~CInstrument_ZK3() = default;

BOOL CInstrument_ZK3::UsesAltScreenLayout() { return TRUE; }
