/*
 * Gives each model of the family its fixed data and its constructors. One constant row per model
 * names its code, reply, limits and boot data. The public constructors look up the row of their
 * own class and pass it down to one shared constructor, which applies it and keeps a pointer to
 * it; the limit getters and the print header read from that row later. A registrar object built at
 * program start makes the classes known by name.
 */
#include "instruments/earlier/kelvo2_models.h"

#include "firmware/boot_kernel.h"

namespace {

constexpr UINT IDS_KELVO2 = 21857;
constexpr UINT IDS_KELVO2_REPLY = 21858;
constexpr UINT IDS_KELVO3 = 21859;
constexpr UINT IDS_KELVO3_REPLY = 21860;
constexpr UINT IDS_KELVO6_REPLY = 21915;
constexpr UINT IDS_KELVO6 = 21916;

constexpr EarlierBootData kKelvo2Boot = {
    .pageSize = 32,
    .baudRate = 57600,
    .baudCode = 10,
    .microFlashTop = 0x20000,
    .externalStart = 0,
    .externalEnd = 0,
    .externalEraseUnit = 0,
    .kernel = &kKernelGze2,
};
// No kernel is named here, unlike in the row above, because this model's console enters the boot
// loader. The external range is 0x280000 - 0x260000 = 0x20000, which is two erase units of
// 0x10000.
constexpr EarlierBootData kKelvo6Boot = {
    .pageSize = 128,
    .baudRate = 57600,
    .baudCode = 12,
    .microFlashTop = 0x40000,
    .externalStart = 0x260000,
    .externalEnd = 0x280000,
    .externalEraseUnit = 0x10000,
};

constexpr EarlierLimits kKelvo2Limits = {.terrMin = 5.0, .terrMax = 878.0, .satMin = 5.0, .satMax = 878.0};
constexpr EarlierLimits kKelvo6Limits = {.terrMin = 5.0, .terrMax = 999.999, .satMin = 5.0, .satMax = 999.999};

// The KELVO3 and KELVO6 ask without announcing the frame length first.
const Kelvo2Model kModels[] = {
    {.code = 11, .className = "CInstrument_KELVO2", .baseClassName = "CInstrument", .identifyParameter = 0,
     .identifySetsFrameLength = true, .instrumentReply = "KO6292", .replyId = IDS_KELVO2_REPLY, .nameId = IDS_KELVO2,
     .limits = &kKelvo2Limits, .boot = &kKelvo2Boot},
    {.code = 12, .className = "CInstrument_KELVO3", .baseClassName = "CInstrument_KELVO2", .identifyParameter = 0,
     .identifySetsFrameLength = false, .instrumentReply = "TRV6293", .replyId = IDS_KELVO3_REPLY,
     .nameId = IDS_KELVO3, .limits = &kKelvo2Limits, .boot = &kKelvo2Boot},
    {.code = 25, .className = "CInstrument_KELVO6", .baseClassName = "CInstrument_KELVO3", .identifyParameter = 13,
     .identifySetsFrameLength = false, .instrumentReply = "TRV6293RT", .replyId = IDS_KELVO6_REPLY,
     .nameId = IDS_KELVO6, .limits = &kKelvo6Limits, .boot = &kKelvo6Boot},
};

// The name must be one that kModels holds: the lookup gives null for any other, and the result is
// dereferenced unchecked.
const Kelvo2Model& Row(const char* className) { return *FindKelvo2Model(className); }

const EarlierClass kClasses[] = {
    {"CInstrument_KELVO2", MakeEarlier<CInstrument_KELVO2>},
    {"CInstrument_KELVO3", MakeEarlier<CInstrument_KELVO3>},
    {"CInstrument_KELVO6", MakeEarlier<CInstrument_KELVO6>},
};

// Its constructor does the registering during static initialisation, so kClasses has to stand
// above it in this file.
const CEarlierClassRegistrar kRegistrar(kClasses);

}  // namespace

std::span<const Kelvo2Model> Kelvo2Models() { return kModels; }

const Kelvo2Model* FindKelvo2Model(const char* className) { return FindRowOfClass<Kelvo2Model>(kModels, className); }

// ---- the family's class from its row ----------------------------------------------------------

CInstrument_KELVO2::CInstrument_KELVO2() : CInstrument_KELVO2(Row("CInstrument_KELVO2")) {}

CInstrument_KELVO2::CInstrument_KELVO2(CSerialPortEx* port) : CInstrument_KELVO2(Row("CInstrument_KELVO2"), port) {}

// Derived classes pass their own row down to here, so the row's data is applied once. The row must
// outlive the object, as only its address is kept; those in kModels are static.
CInstrument_KELVO2::CInstrument_KELVO2(const Kelvo2Model& model, CSerialPortEx* port) : m_pModel(&model) {
    ApplyEarlierModel(*this, model.code, model.nameId, *model.boot);
    // The port is only stored: constructing an object sends nothing to the instrument.
    m_pPort = port;
}

// The root's destructor runs after this class's members are gone, so its pointers must not lead to
// them by then.
CInstrument_KELVO2::~CInstrument_KELVO2() {
    // The root's pointers into the buffers that go with this object.
    m_pMemoryData = nullptr;
    m_pScreenData = nullptr;
}

void CInstrument_KELVO2::ResetRxBuffer() { m_itemPairs.RemoveAll(); }

// The limits come from the row, so the KELVO6 answers 999.999 here without an override of its own.
double CInstrument_KELVO2::GetTerrMaxFreqMHz() { return Model().limits->terrMax; }
double CInstrument_KELVO2::GetTerrMinFreqMHz() { return Model().limits->terrMin; }
double CInstrument_KELVO2::GetSatMaxFreqMHz() { return Model().limits->satMax; }
double CInstrument_KELVO2::GetSatMinFreqMHz() { return Model().limits->satMin; }

// The second line is emptied so that no earlier text of the caller's is left in it.
BOOL CInstrument_KELVO2::GetPrintHeader(CString& titleLine, CString& modelLine) {
    titleLine = CString::FromId(Model().nameId);
    modelLine.Empty();
    return TRUE;
}

// ---- the model classes ------------------------------------------------------------------------

CInstrument_KELVO3::CInstrument_KELVO3() : CInstrument_KELVO2(Row("CInstrument_KELVO3"), nullptr) {}
CInstrument_KELVO3::CInstrument_KELVO3(CSerialPortEx* port) : CInstrument_KELVO2(Row("CInstrument_KELVO3"), port) {}
CInstrument_KELVO6::CInstrument_KELVO6() : CInstrument_KELVO6(nullptr) {}
// The length is set after the base constructors have applied the boot data, so they cannot
// overwrite it.
CInstrument_KELVO6::CInstrument_KELVO6(CSerialPortEx* port) : CInstrument_KELVO3(Row("CInstrument_KELVO6"), port) {
    m_wKernelLength = kKernelLength;
}

int CInstrument_KELVO6::ResetViaModemLines() { return 0; }
