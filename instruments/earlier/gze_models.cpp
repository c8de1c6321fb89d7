// The classes of the GZE2_3 family: CInstrument_GZE2_3 (model code 1) and CInstrument_GZE5
// (model code 2), their rows and boot data.
#include "firmware/boot_kernel.h"
#include "instruments/earlier/gze_instrument.h"
#include "instruments/earlier/model_rows.h"

namespace {

constexpr UINT IDS_GZE2_3 = 21468;  // "GZE2_3"
constexpr UINT IDS_GZE5 = 21469;    // "GZE5"
constexpr UINT IDS_GZE2_REPLY = 21451;  // "GZE2"
constexpr UINT IDS_GZE5_REPLY = 21452;  // "GZE5"

constexpr EarlierBootData kFamilyBoot = {
    .pageSize = 32,
    .baudRate = 57600,
    .baudCode = 10,
    .microFlashTop = 0x20000,
    .externalStart = 0,
    .externalEnd = 0,
    .externalEraseUnit = 0,
    .kernel = &kKernelGze2,
};

}  // namespace

// The rows, in model-code order. The GZE2_3 walk steps over the loggers (kinds 7 to 9).
const CInstrument_GZE2_3::Row CInstrument_GZE2_3::kRows[] = {
    {.code = 1, .nameId = IDS_GZE2_3, .replyId = IDS_GZE2_REPLY, .title = "GZE 2_3", .lastKind = 6},
    {.code = 2, .nameId = IDS_GZE5, .replyId = IDS_GZE5_REPLY, .title = "GZE 5", .lastKind = 9},
};

namespace {

const EarlierClass kClasses[] = {
    {"CInstrument_GZE2_3", MakeEarlier<CInstrument_GZE2_3>},
    {"CInstrument_GZE5", MakeEarlier<CInstrument_GZE5>},
};

const CEarlierClassRegistrar kRegistrar(kClasses);

}  // namespace

CInstrument_GZE2_3::CInstrument_GZE2_3() : CInstrument_GZE2_3(kRows[0], nullptr) {}

CInstrument_GZE2_3::CInstrument_GZE2_3(CSerialPortEx* port) : CInstrument_GZE2_3(kRows[0], port) {}

CInstrument_GZE2_3::CInstrument_GZE2_3(const Row& row, CSerialPortEx* port) : m_pRow(&row) {
    ApplyEarlierModel(*this, row.code, row.nameId, kFamilyBoot);
    // The port is only stored: constructing an object sends nothing to the instrument.
    m_pPort = port;
}

CInstrument_GZE2_3::~CInstrument_GZE2_3() { FreeReadBuffer(); }

CInstrument_GZE5::CInstrument_GZE5() : CInstrument_GZE2_3(kRows[1], nullptr) {}
CInstrument_GZE5::CInstrument_GZE5(CSerialPortEx* port) : CInstrument_GZE2_3(kRows[1], port) {}
CInstrument_GZE5::~CInstrument_GZE5() = default;
