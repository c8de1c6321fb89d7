/*
 * Builds the models of the line from one table. Each constructor looks up the row of its own class
 * by name and passes it up the inheritance chain to the ZK4J constructor, which keeps a pointer to
 * it and applies the code, display name and boot data. The frequency limits are read through that
 * pointer on request. A registrar takes the same class names paired with their maker functions, so
 * a model needs an entry in both tables.
 */
#include "instruments/earlier/zk4j_models.h"

#include "firmware/boot_kernel.h"

namespace {

// The external range is 0x280000 - 0x260000 = 0x20000 bytes, two erase units. EraseExternalFlash
// sizes its progress as 0x20000 * 10 / 0x10000 = 20 steps, which its two erase operations fill
// with 10 each. The start address and page size are repeated as constants in zk4j_flash.cpp and
// must stay equal to these.
constexpr EarlierBootData kLineBoot = {
    .pageSize = 128,
    .baudRate = 57600,
    .baudCode = 12,
    .microFlashTop = 0x40000,
    .externalStart = 0x260000,
    .externalEnd = 0x280000,
    .externalEraseUnit = 0x10000,
    .kernel = &kKernelZk4j,
};

constexpr EarlierLimits kLineLimits = {.terrMin = 47.0, .terrMax = 878.0, .satMin = 930.0, .satMax = 2250.0};
// The ZK8J and the models built on it go down to 4 MHz.
constexpr EarlierLimits kZk8jLimits = {.terrMin = 4.0, .terrMax = 878.0, .satMin = 930.0, .satMax = 2250.0};

// The ZK8J, ZK7J and ZK8R answer the identify command with their display names.
const Zk4jModel kModels[] = {
    {.code = 6, .className = "CInstrument_ZK4J", .baseClassName = "CInstrument",
     .replyId = 21498, .nameId = 21487, .limits = &kLineLimits, .boot = &kLineBoot},
    {.code = 9, .className = "CInstrument_ZK8J", .baseClassName = "CInstrument_ZK4J",
     .replyId = 21667, .nameId = 21667, .limits = &kZk8jLimits, .boot = &kLineBoot},
    {.code = 8, .className = "CInstrument_ZK7J", .baseClassName = "CInstrument_ZK8J",
     .replyId = 21665, .nameId = 21665, .limits = &kZk8jLimits, .boot = &kLineBoot},
    {.code = 16, .className = "CInstrument_ZK8R", .baseClassName = "CInstrument_ZK8J",
     .replyId = 21509, .nameId = 21509, .limits = &kZk8jLimits, .boot = &kLineBoot},
    {.code = 17, .className = "CInstrument_ZV31", .baseClassName = "CInstrument_ZK8J",
     .replyId = 21615, .nameId = 2795, .limits = &kZk8jLimits, .boot = &kLineBoot},
    {.code = 29, .className = "CInstrument_ZV31J", .baseClassName = "CInstrument_ZV31",
     .replyId = 21930, .nameId = 21931, .limits = &kZk8jLimits, .boot = &kLineBoot},
    {.code = 14, .className = "CInstrument_ZV35J", .baseClassName = "CInstrument_ZK8J",
     .replyId = 2785, .nameId = 21507, .limits = &kZk8jLimits, .boot = &kLineBoot},
    {.code = 15, .className = "CInstrument_ZV35K", .baseClassName = "CInstrument_ZV35J",
     .replyId = 2794, .nameId = 21508, .limits = &kZk8jLimits, .boot = &kLineBoot},
};

// The name must be one listed in kModels: FindZk4jModel gives null for any other, and the result
// is dereferenced here.
const Zk4jModel& Row(const char* className) { return *FindZk4jModel(className); }

const EarlierClass kClasses[] = {
    {"CInstrument_ZK4J", MakeEarlier<CInstrument_ZK4J>},   {"CInstrument_ZK8J", MakeEarlier<CInstrument_ZK8J>},
    {"CInstrument_ZK7J", MakeEarlier<CInstrument_ZK7J>},   {"CInstrument_ZK8R", MakeEarlier<CInstrument_ZK8R>},
    {"CInstrument_ZV31", MakeEarlier<CInstrument_ZV31>},   {"CInstrument_ZV31J", MakeEarlier<CInstrument_ZV31J>},
    {"CInstrument_ZV35J", MakeEarlier<CInstrument_ZV35J>}, {"CInstrument_ZV35K", MakeEarlier<CInstrument_ZV35K>},
};

// Defined after kClasses because its constructor takes that table.
const CEarlierClassRegistrar kRegistrar(kClasses);

}  // namespace

std::span<const Zk4jModel> Zk4jModels() { return kModels; }

const Zk4jModel* FindZk4jModel(const char* className) { return FindRowOfClass<Zk4jModel>(kModels, className); }

// ---- the line's class from its row ------------------------------------------------------------

CInstrument_ZK4J::CInstrument_ZK4J() : CInstrument_ZK4J(Row("CInstrument_ZK4J")) {}

CInstrument_ZK4J::CInstrument_ZK4J(CSerialPortEx* port) : CInstrument_ZK4J(Row("CInstrument_ZK4J"), port) {}

// The pointer is set in the initializer list because ApplyModel already reads the row through
// Model(). Only the address is kept, so the row must outlive the object, as the static rows of
// kModels do.
CInstrument_ZK4J::CInstrument_ZK4J(const Zk4jModel& model, CSerialPortEx* port) : m_pModel(&model) {
    ApplyModel();
    // The port is only stored: constructing an object sends nothing to the instrument.
    m_pPort = port;
}

// Runs during base construction, so virtual calls made on this object from here cannot reach the
// overrides of a model class.
void CInstrument_ZK4J::ApplyModel() {
    const Zk4jModel& model = Model();
    ApplyEarlierModel(*this, model.code, model.nameId, *model.boot);
}

double CInstrument_ZK4J::GetTerrMaxFreqMHz() { return Model().limits->terrMax; }
// The model classes need no override for their limits: a ZV35K gives 4.0 here through its row, a
// ZK4J 47.0.
double CInstrument_ZK4J::GetTerrMinFreqMHz() { return Model().limits->terrMin; }
double CInstrument_ZK4J::GetSatMaxFreqMHz() { return Model().limits->satMax; }
double CInstrument_ZK4J::GetSatMinFreqMHz() { return Model().limits->satMin; }

// ---- the model classes ------------------------------------------------------------------------

CInstrument_ZK8J::CInstrument_ZK8J() : CInstrument_ZK4J(Row("CInstrument_ZK8J"), nullptr) {}
CInstrument_ZK8J::CInstrument_ZK8J(CSerialPortEx* port) : CInstrument_ZK4J(Row("CInstrument_ZK8J"), port) {}
CInstrument_ZK7J::CInstrument_ZK7J() : CInstrument_ZK8J(Row("CInstrument_ZK7J"), nullptr) {}
CInstrument_ZK7J::CInstrument_ZK7J(CSerialPortEx* port) : CInstrument_ZK8J(Row("CInstrument_ZK7J"), port) {}
CInstrument_ZK8R::CInstrument_ZK8R() : CInstrument_ZK8J(Row("CInstrument_ZK8R"), nullptr) {}
CInstrument_ZK8R::CInstrument_ZK8R(CSerialPortEx* port) : CInstrument_ZK8J(Row("CInstrument_ZK8R"), port) {}
CInstrument_ZV31::CInstrument_ZV31() : CInstrument_ZK8J(Row("CInstrument_ZV31"), nullptr) {}
CInstrument_ZV31::CInstrument_ZV31(CSerialPortEx* port) : CInstrument_ZK8J(Row("CInstrument_ZV31"), port) {}
CInstrument_ZV31J::CInstrument_ZV31J() : CInstrument_ZV31(Row("CInstrument_ZV31J"), nullptr) {}
CInstrument_ZV31J::CInstrument_ZV31J(CSerialPortEx* port) : CInstrument_ZV31(Row("CInstrument_ZV31J"), port) {}
CInstrument_ZV35J::CInstrument_ZV35J() : CInstrument_ZK8J(Row("CInstrument_ZV35J"), nullptr) {}
CInstrument_ZV35J::CInstrument_ZV35J(CSerialPortEx* port) : CInstrument_ZK8J(Row("CInstrument_ZV35J"), port) {}
// The row passes unchanged through the ZV35J and ZK8J constructors, so the object gets code 15
// from its own row, not the 14 of its base.
CInstrument_ZV35K::CInstrument_ZV35K() : CInstrument_ZV35J(Row("CInstrument_ZV35K"), nullptr) {}
CInstrument_ZV35K::CInstrument_ZV35K(CSerialPortEx* port) : CInstrument_ZV35J(Row("CInstrument_ZV35K"), port) {}
