// The eight models of the ZK4J line as the factory makes them: class, base, name, identify
// reply, limits and boot data, each identified by a simulated instrument of its own.
#include <gtest/gtest.h>

#include <ostream>

#include "instruments/earlier/zk4j_test_support.h"
#include "link/factory.h"
#include "link/model_table.h"
#include "plan/app_state.h"
#include "testing/isolated_profile.h"

namespace {

// One row per model, checked against both the general model table and the line's own table. The
// identify reply is held apart from the name because the two differ for one model: the ZK4J
// answers "ZK4".
struct Zk4jModelCase {
    int code;
    const char* className;
    const char* baseClassName;
    const char* name;
    const char* reply;
    double terrMinMHz;
    // A row cannot store a type, so it stores instantiated check functions: one for the model's
    // own class, one for the class it derives from.
    bool (*isClass)(CInstrument& object);
    bool (*isBase)(CInstrument& object);
};

// GoogleTest finds this by argument-dependent lookup, so a failing case is reported by model name
// instead of as the struct's raw bytes.
void PrintTo(const Zk4jModelCase& c, std::ostream* os) { *os << c.name; }

// Each row stands after the row of its base class, in the same order that
// RowsAreTheModelTablesClassesInTheLinesOrder expects.
const Zk4jModelCase kZk4jModelCases[] = {
    {6, "CInstrument_ZK4J", "CInstrument", "ZK4J", "ZK4", 47.0, IsExactly<CInstrument_ZK4J>, DerivesFrom<CInstrument>},
    {9, "CInstrument_ZK8J", "CInstrument_ZK4J", "ZK8J", "ZK8J", 4.0, IsExactly<CInstrument_ZK8J>,
     DerivesFrom<CInstrument_ZK4J>},
    {8, "CInstrument_ZK7J", "CInstrument_ZK8J", "ZK7J", "ZK7J", 4.0, IsExactly<CInstrument_ZK7J>,
     DerivesFrom<CInstrument_ZK8J>},
    {16, "CInstrument_ZK8R", "CInstrument_ZK8J", "ZK8R", "ZK8R", 4.0, IsExactly<CInstrument_ZK8R>,
     DerivesFrom<CInstrument_ZK8J>},
    {17, "CInstrument_ZV31", "CInstrument_ZK8J", "ZV31", "ZV31", 4.0, IsExactly<CInstrument_ZV31>,
     DerivesFrom<CInstrument_ZK8J>},
    {29, "CInstrument_ZV31J", "CInstrument_ZV31", "ZV31J", "ZV31J", 4.0, IsExactly<CInstrument_ZV31J>,
     DerivesFrom<CInstrument_ZV31>},
    {14, "CInstrument_ZV35J", "CInstrument_ZK8J", "ZV35J", "ZV35J", 4.0, IsExactly<CInstrument_ZV35J>,
     DerivesFrom<CInstrument_ZK8J>},
    {15, "CInstrument_ZV35K", "CInstrument_ZV35J", "ZV35K", "ZV35K", 4.0, IsExactly<CInstrument_ZV35K>,
     DerivesFrom<CInstrument_ZV35J>},
};

class ModelTest : public ::testing::TestWithParam<Zk4jModelCase> {
protected:
    // The factory's object for the code, bound to the bench's port.
    CInstrument* Create(CZk4jBench<>& bench) {
        // Set before the factory runs, because the new object must come out already bound to this
        // port.
        m_app.m_pSerialPort = &bench.m_link.Port();
        // EXPECT, since ASSERT cannot be used in a function that returns a value; the callers stop
        // on a null object themselves.
        EXPECT_TRUE(CreateInstrument(m_app, GetParam().code));
        return m_app.m_pInstrument;
    }
    void TearDown() override {
        CreateInstrument(m_app, kNoModel);
        // The port belongs to a bench local to the test body, which has ended by now, so the
        // pointer is not kept.
        m_app.m_pSerialPort = nullptr;
    }

    // Declared before m_app, so the profile is set up first and outlives the application state.
    CIsolatedProfile m_profile{"kavlo_zk4j"};
    CAppState m_app;
};

TEST_P(ModelTest, FactoryMakesTheModelsClassUnderTheModelTablesName) {
    const Zk4jModelCase& c = GetParam();
    const ModelRow* row = FindModel(c.code);
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row->className, c.className);
    EXPECT_STREQ(row->baseClassName, c.baseClassName);
    // Looked up by class name where FindModel goes by code, so the two tables are compared from
    // independent keys.
    const Zk4jModel* line = FindZk4jModel(c.className);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->code, c.code);
    EXPECT_STREQ(line->baseClassName, c.baseClassName);
    EXPECT_EQ(line->nameId, row->nameId);

    CZk4jBench<> bench(SimSerialFace::Backend, Zk4jIdentityOf(c.code));
    CInstrument* object = Create(bench);
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(c.isClass(*object));
    EXPECT_TRUE(c.isBase(*object));
    EXPECT_EQ(object->m_nModelCode, c.code);
    EXPECT_EQ(object->m_strModelName, CString(c.name));
    EXPECT_EQ(object->m_pPort, &bench.m_link.Port());
}

TEST_P(ModelTest, FreshObjectAnswersLimitsAndBootDataWithoutTraffic) {
    const Zk4jModelCase& c = GetParam();
    CZk4jBench<> bench(SimSerialFace::Backend, Zk4jIdentityOf(c.code));
    CInstrument* object = Create(bench);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetTerrMinFreqMHz(), c.terrMinMHz);
    EXPECT_EQ(object->GetTerrMaxFreqMHz(), 878.0);
    EXPECT_EQ(object->GetSatMinFreqMHz(), 930.0);
    EXPECT_EQ(object->GetSatMaxFreqMHz(), 2250.0);
    EXPECT_EQ(object->GetMaxMemories(), 100);
    // The value must compare equal to 65535; a sign-extended -1 would fail.
    EXPECT_EQ(object->ReadParameter(3), 0xFFFF) << "-1";
    EXPECT_EQ(object->HasScreenCapture(), TRUE);
    EXPECT_EQ(object->CanWriteMemory(), TRUE);
    EXPECT_EQ(object->IsUsbCapable(), FALSE);

    EXPECT_EQ(object->m_pKernel, nullptr) << "the kernel is not part of the program";
    EXPECT_EQ(object->m_wKernelLength, 0);
    EXPECT_EQ(object->m_wFlashPageSize, 128);
    EXPECT_EQ(object->m_wBootBaudRate, 57600);
    EXPECT_EQ(object->m_byBootBaudCode, 12);
    EXPECT_EQ(object->m_byMicroBootByte, 12);
    EXPECT_EQ(object->m_dwInternalFlashSize, 0x40000u);
    // The external range spans 0x280000 - 0x260000 = 0x20000 bytes, two units of the 0x10000 erase
    // divisor.
    EXPECT_EQ(object->m_dwExternalFlashStart, 0x260000u);
    EXPECT_EQ(object->m_dwExternalFlashEnd, 0x280000u);
    EXPECT_EQ(object->m_dwExternalEraseDivisor, 0x10000u);

    auto* line = dynamic_cast<CInstrument_ZK4J*>(object);
    ASSERT_NE(line, nullptr);
    // SendNidCommand and SendNidHexLine compare against this field to decide whether to announce a
    // new length, so it has to start at the ordinary 6-byte frame.
    EXPECT_EQ(line->m_frameLength, 6);
    EXPECT_EQ(line->m_blockHeld, 0);
    EXPECT_EQ(line->HeldBlock(), nullptr);
    // Checked last, so it covers the getters above as well as the construction.
    EXPECT_TRUE(bench.m_sim.Log().Entries().empty()) << "made without a byte on the line";
}

TEST_P(ModelTest, IdentifyTakesItsOwnReplyOnly) {
    const Zk4jModelCase& c = GetParam();
    CZk4jBench<> bench(SimSerialFace::Backend, Zk4jIdentityOf(c.code));
    CInstrument* object = Create(bench);
    ASSERT_NE(object, nullptr);
    // A marker no instrument replies with, so the name check below proves that Identify wrote the
    // field.
    object->m_strModelName = "before";
    EXPECT_TRUE(object->Identify());
    EXPECT_EQ(object->m_nModelCode, c.code);
    EXPECT_EQ(object->m_strModelName, CString(c.name));

    const std::string reply = c.reply;
    std::string lower = reply;
    // The cast to unsigned char matters because std::tolower is undefined for negative values
    // other than EOF.
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // Wrong case, trailing space, leading space and a missing last character. For the ZV31J the
    // shortened reply is "ZV31", which is another model's valid answer.
    for (const std::string& other : {lower, reply + " ", " " + reply, reply.substr(0, reply.size() - 1)}) {
        CSimZk4jIdentity identity;
        identity.identifyReply = other;
        bench.m_sim.SetIdentity(identity);
        EXPECT_FALSE(object->Identify()) << "'" << other << "'";
        // A refused reply still replaces the model name, while the model code stays as the factory
        // set it.
        EXPECT_EQ(object->m_strModelName, CString(other.c_str()));
        EXPECT_EQ(object->m_nModelCode, c.code);
    }
    // One accepted and four refused calls make five identical frames: a refusal causes no retry,
    // and creating the object sent nothing.
    EXPECT_EQ(bench.m_sim.Log().Frames(), std::vector<SimBytes>(5, Zk4jBytes("72 72 00 00 00 00")));
}

// The model name becomes the test's suffix, as in
// Line/ModelTest.IdentifyTakesItsOwnReplyOnly/ZK8J, so names must be unique and free of
// punctuation.
INSTANTIATE_TEST_SUITE_P(Line, ModelTest, ::testing::ValuesIn(kZk4jModelCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each model refuses its neighbours' replies.
TEST(Zk4jModels, ModelsRefuseTheRepliesOfTheModelsTheyDeriveFrom) {
    // The first four pairs give a model its base class's reply. The last gives the ZK4J its own
    // name, which it must refuse because it expects "ZK4".
    const std::tuple<int, const char*> refused[] = {{9, "ZK4"}, {8, "ZK8J"}, {29, "ZV31"}, {15, "ZV35J"}, {6, "ZK4J"}};
    CIsolatedProfile profile{"kavlo_zk4j"};
    for (const auto& [code, reply] : refused) {
        CZk4jBench<> bench(SimSerialFace::Backend, Zk4jIdentityOf(code));
        CSimZk4jIdentity identity;
        identity.identifyReply = reply;
        // Replaces the matching identity the bench was built with, so only the reply text can
        // cause the refusal.
        bench.m_sim.SetIdentity(identity);
        CAppState app;
        app.m_pSerialPort = &bench.m_link.Port();
        ASSERT_TRUE(CreateInstrument(app, code));
        EXPECT_FALSE(app.m_pInstrument->Identify()) << code << " " << reply;
        EXPECT_EQ(app.m_pInstrument->m_strModelName, CString(reply));
        // Done while this round's bench, and so the port, still exists; app is declared after
        // bench and is destroyed before it.
        CreateInstrument(app, kNoModel);
    }
}

TEST(Zk4jModels, RowsAreTheModelTablesClassesInTheLinesOrder) {
    std::vector<int> codes;
    for (const Zk4jModel& model : Zk4jModels()) {
        codes.push_back(model.code);
        const ModelRow* row = FindModel(model.code);
        ASSERT_NE(row, nullptr) << model.code;
        EXPECT_STREQ(row->className, model.className);
    }
    // Comparing whole vectors also catches a missing, extra or repeated row.
    EXPECT_EQ(codes, (std::vector<int>{6, 9, 8, 16, 17, 29, 14, 15}));
    EXPECT_EQ(FindZk4jModel("CInstrument_ZK9"), nullptr);
}

TEST(Zk4jModels, DefaultConstructorsHaveNoPort) {
    // The deepest chain in the line: ZV35K, ZV35J, ZK8J, ZK4J. Each base constructor runs first,
    // so code 15 and the name must be those of the last one, not 14, 9 or 6.
    CInstrument_ZV35K object;
    EXPECT_EQ(object.m_pPort, nullptr);
    EXPECT_EQ(object.m_nModelCode, 15);
    EXPECT_EQ(object.m_strModelName, CString("ZV35K"));
}

}  // namespace
