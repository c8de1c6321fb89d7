// The models of the KELVO2 family (11, 12, 25) and the KELVO4 (13) as the factory makes them:
// class, base, name, the identify reply they take, limits and boot data, each identified by a
// simulated instrument of its own.
#include <gtest/gtest.h>

#include <ostream>

#include "instruments/earlier/kelvo2_test_support.h"
#include "link/factory.h"
#include "link/model_table.h"
#include "plan/app_state.h"
#include "testing/isolated_profile.h"
#include "testing/virtual_clock.h"

namespace {

// The rows below fill this by position, so the order of the members matters: {48.0, 875.0, 950.0,
// 2150.0} is terrestrial 48 to 875 and satellite 950 to 2150.
struct Limits {
    double terrMin, terrMax, satMin, satMax;
};

// Also filled by position. The widths hold the largest values used: 57600 fits a WORD, whose limit
// is 65535.
struct Boot {
    WORD pageSize;
    WORD baudRate;
    BYTE baudCode;
    DWORD flashSize;
    DWORD externalStart, externalEnd, externalStep;
};

// What one model is expected to be, written out as literals instead of taken from the model's row,
// so that a wrong value in the row shows up as a difference.
struct Kelvo2ModelCase {
    int code;
    const char* className;
    const char* baseClassName;
    const char* name;
    const char* reply;
    // A type cannot be stored in a table, so each row carries an instance of a checking template
    // for its class and another for its base.
    bool (*isClass)(CInstrument& object);
    bool (*isBase)(CInstrument& object);
    Limits limits;
    Boot boot;
};

// GoogleTest finds this by argument lookup and prints the model's name in a failure, not the bytes
// of the struct.
void PrintTo(const Kelvo2ModelCase& c, std::ostream* os) { *os << c.name; }

constexpr Limits kKelvo2Limits = {5.0, 878.0, 5.0, 878.0};
constexpr Boot kKelvo2Boot = {32, 57600, 10, 0x20000, 0, 0, 0};

const Kelvo2ModelCase kModelCases[] = {
    {11, "CInstrument_KELVO2", "CInstrument", "KELVO2", "KO6292", IsExactly<CInstrument_KELVO2>,
     DerivesFrom<CInstrument>, kKelvo2Limits, kKelvo2Boot},
    {12, "CInstrument_KELVO3", "CInstrument_KELVO2", "KELVO3", "TRV6293", IsExactly<CInstrument_KELVO3>,
     DerivesFrom<CInstrument_KELVO2>, kKelvo2Limits, kKelvo2Boot},
    {25, "CInstrument_KELVO6", "CInstrument_KELVO3", "KELVO6", "TRV6293RT", IsExactly<CInstrument_KELVO6>,
     DerivesFrom<CInstrument_KELVO3>, {5.0, 999.999, 5.0, 999.999}, {128, 57600, 12, 0x40000, 0x260000, 0x280000, 0x10000}},
    // The KELVO4 keeps the interface's limits.
    {13, "CInstrument_KELVO4", "CInstrument", "KELVO4", "TRV", IsExactly<CInstrument_KELVO4>,
     DerivesFrom<CInstrument>, {48.0, 875.0, 950.0, 2150.0}, {128, 9600, 25, 0x20000, 0, 0, 0}},
};

// The factory's object for the code, on the port of a bench with the model's simulated
// instrument; the object goes before the bench, and its timers with it while their clock exists.
class Kelvo2ModelTest : public ::testing::TestWithParam<Kelvo2ModelCase> {
protected:
    // The port goes into the app state first, because CreateInstrument is given nothing else to
    // take it from. A function that returns a value cannot use ASSERT, so callers check the
    // pointer themselves.
    CInstrument* Create() {
        m_app.m_pSerialPort = &m_bench.m_link.Port();
        EXPECT_TRUE(CreateInstrument(m_app, GetParam().code));
        return m_app.m_pInstrument;
    }
    // The object is dropped while the port is still there, and only then is the app state's
    // pointer to the port cleared.
    void TearDown() override {
        CreateInstrument(m_app, kNoModel);
        m_app.m_pSerialPort = nullptr;
    }

    // Declared first and so destroyed last: the app state below points at this bench's port.
    CKelvo2Bench<> m_bench{SimSerialFace::Backend, Kelvo2IdentityOf(GetParam().code)};
    CIsolatedProfile m_profile{"kavlo_kelvo2"};
    CAppState m_app;
};

TEST_P(Kelvo2ModelTest, FactoryMakesTheModelsClassUnderTheModelTablesName) {
    const Kelvo2ModelCase& c = GetParam();
    const ModelRow* row = FindModel(c.code);
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row->className, c.className);
    EXPECT_STREQ(row->baseClassName, c.baseClassName);

    CInstrument* object = Create();
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(c.isClass(*object));
    EXPECT_TRUE(c.isBase(*object));
    EXPECT_EQ(object->m_nModelCode, c.code);
    EXPECT_EQ(object->m_strModelName, CString(c.name));
    EXPECT_EQ(object->m_pPort, &m_bench.m_link.Port());
    // The second line starts as "x" so that an empty result proves the call cleared it.
    CString title, second = "x";
    if (c.code != 13) {
        EXPECT_TRUE(object->GetPrintHeader(title, second));
        EXPECT_EQ(title, CString(c.name));
        EXPECT_EQ(second, CString(""));
    }
}

TEST_P(Kelvo2ModelTest, FreshObjectAnswersLimitsAndBootDataWithoutTraffic) {
    const Kelvo2ModelCase& c = GetParam();
    CInstrument* object = Create();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetTerrMinFreqMHz(), c.limits.terrMin);
    EXPECT_EQ(object->GetTerrMaxFreqMHz(), c.limits.terrMax);
    EXPECT_EQ(object->GetSatMinFreqMHz(), c.limits.satMin);
    EXPECT_EQ(object->GetSatMaxFreqMHz(), c.limits.satMax);

    EXPECT_EQ(object->m_pKernel, nullptr) << "the kernel is not part of the program";
    // The KELVO6 counts its kernel's length in the upgrade's progress but sends no kernel.
    EXPECT_EQ(object->m_wKernelLength, c.code == 25 ? 1606 : 0);
    EXPECT_EQ(object->m_wFlashPageSize, c.boot.pageSize);
    EXPECT_EQ(object->m_wBootBaudRate, c.boot.baudRate);
    EXPECT_EQ(object->m_byBootBaudCode, c.boot.baudCode);
    EXPECT_EQ(object->m_dwInternalFlashSize, c.boot.flashSize);
    EXPECT_EQ(object->m_dwExternalFlashStart, c.boot.externalStart);
    EXPECT_EQ(object->m_dwExternalFlashEnd, c.boot.externalEnd);
    EXPECT_EQ(object->m_dwExternalEraseDivisor, c.boot.externalStep);

    // The cast succeeds for codes 11, 12 and 25, and gives null for the KELVO4, which derives from
    // the root directly and skips these checks.
    if (auto* family = dynamic_cast<CInstrument_KELVO2*>(object)) {
        EXPECT_EQ(family->m_itemPairs.GetSize(), 0);
        EXPECT_EQ(family->m_itemBuffer, nullptr);
        EXPECT_EQ(family->m_longParameter, 0u);
        EXPECT_EQ(family->ReadBuffer(), nullptr);
    }
    // Checked last, so it covers the getters above as well as the construction.
    EXPECT_TRUE(m_bench.m_sim.Log().Entries().empty()) << "made without a byte on the line";
}

TEST_P(Kelvo2ModelTest, IdentifyTakesItsOwnReplyOnly) {
    const Kelvo2ModelCase& c = GetParam();
    CInstrument* object = Create();
    ASSERT_NE(object, nullptr);
    // The factory's KELVO4 pauses on its timer before each frame: a clock that passes the pause
    // once every thread waits.
    CAutoClock pauses;
    CScopedClock usePauses(&pauses);
    // A name no model has, so the check below passes only if Identify wrote the new one.
    object->m_strModelName = "before";
    EXPECT_TRUE(object->Identify());
    EXPECT_EQ(object->m_nModelCode, c.code);
    EXPECT_EQ(object->m_strModelName, CString(c.name));

    // The other models' replies, and this one's in lower case or with a blank.
    std::string lower = c.reply;
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF.
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // With the three other models' replies this makes five refusals per model. TRV, TRV6293 and
    // TRV6293RT each begin with the one before, so a comparison of prefixes alone would fail here.
    std::vector<std::string> others = {lower, std::string(c.reply) + " "};
    for (const Kelvo2ModelCase& other : kModelCases)
        if (other.code != c.code) others.push_back(other.reply);
    for (const std::string& reply : others) {
        // Built afresh for each reply, so the reply is the only thing that differs from the
        // instrument accepted above.
        CSimKelvo2Identity identity = Kelvo2IdentityOf(c.code);
        identity.identifyReply = reply;
        m_bench.m_sim.SetIdentity(identity);
        EXPECT_FALSE(object->Identify()) << "'" << reply << "'";
        // A refused reply stays as the model name, while the code keeps the value it had.
        EXPECT_EQ(object->m_strModelName, CString(reply.c_str()));
        EXPECT_EQ(object->m_nModelCode, c.code);
    }
    // The object's timers end on the clock they run on.
    CreateInstrument(m_app, kNoModel);
}

// The model's name becomes the suffix of each test's name, so it must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Family, Kelvo2ModelTest, ::testing::ValuesIn(kModelCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Compares the family's rows with the general model table, which repeats the class, base and
// display name; a change to one without the other fails here.
TEST(Kelvo2Models, RowsAreTheModelTablesClassesInTheFamilysOrder) {
    std::vector<int> codes;
    for (const Kelvo2Model& model : Kelvo2Models()) {
        codes.push_back(model.code);
        const ModelRow* row = FindModel(model.code);
        ASSERT_NE(row, nullptr) << model.code;
        EXPECT_STREQ(row->className, model.className);
        EXPECT_STREQ(row->baseClassName, model.baseClassName);
        EXPECT_EQ(row->nameId, model.nameId);
    }
    EXPECT_EQ(codes, (std::vector<int>{11, 12, 25}));
    // The KELVO4 has a row of its own outside this family, so the lookup by class name must give
    // null.
    EXPECT_EQ(FindKelvo2Model("CInstrument_KELVO4"), nullptr);
    const Kelvo4Model& kelvo4 = Kelvo4ModelRow();
    EXPECT_STREQ(FindModel(13)->className, kelvo4.className);
    EXPECT_EQ(FindModel(13)->nameId, kelvo4.nameId);
}

// Made directly, without factory or bench. The KELVO6 passes through each constructor of its
// chain, so its code and name also show that its own row reached the shared one, not that of a
// base.
TEST(Kelvo2Models, DefaultConstructorsHaveNoPort) {
    CInstrument_KELVO6 kelvo6;
    EXPECT_EQ(kelvo6.m_pPort, nullptr);
    EXPECT_EQ(kelvo6.m_nModelCode, 25);
    EXPECT_EQ(kelvo6.m_strModelName, CString("KELVO6"));
    CInstrument_KELVO4 kelvo4;
    EXPECT_EQ(kelvo4.m_pPort, nullptr);
    EXPECT_EQ(kelvo4.m_nModelCode, 13);
    EXPECT_EQ(kelvo4.m_strModelName, CString("KELVO4"));
}

}  // namespace
