#include "link/factory.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <iterator>
#include <new>
#include <string>

#include "link/instrument.h"
#include "link/model_table.h"
#include "plan/app_state.h"
#include "platform/base/profile.h"
#include "testing/fake_instrument.h"

namespace {

// What one row of the model table must hold. The tag is null for a model without one; usb stands
// for a link of kind UsbHid.
struct ExpectedModel {
    int code;
    const char* displayName;
    const char* tag;
    const char* className;
    bool usb;
};

// The rows stand in the order of ModelTable(), for they are compared by index: code n is at index
// n - 1 up to 105, and 1001 follows at index 105. A model added to the table needs its row here at
// the same place. TearDown also walks this list to empty the registry.
const ExpectedModel kExpected[] = {
    {1, "GZE2_3", "GZE2_3", "CInstrument_GZE2_3", false},
    {2, "GZE5", "GZE5", "CInstrument_GZE5", false},
    {3, "GXE2", "GXE2", "CInstrument_GXE2", false},
    {4, "XZV7", "XZV7", "CInstrument_XZV7", false},
    {5, "ZK9", "ZK9", "CInstrument_ZK9", false},
    {6, "ZK4J", "ZK4J", "CInstrument_ZK4J", false},
    {7, "ZK3", "ZK3", "CInstrument_ZK3", false},
    {8, "ZK7J", "ZK7J", "CInstrument_ZK7J", false},
    {9, "ZK8J", "ZK8J", "CInstrument_ZK8J", false},
    {10, "ZK9K", "ZK9K", "CInstrument_ZK9K", false},
    {11, "KELVO2", "KELVO2", "CInstrument_KELVO2", false},
    {12, "KELVO3", "KELVO3", "CInstrument_KELVO3", false},
    {13, "KELVO4", "KELVO4", "CInstrument_KELVO4", false},
    {14, "ZV35J", "ZV35J", "CInstrument_ZV35J", false},
    {15, "ZV35K", "ZV35K", "CInstrument_ZV35K", false},
    {16, "ZK8R", "ZK8R", "CInstrument_ZK8R", false},
    {17, "ZV31", "ZV31", "CInstrument_ZV31", false},
    {18, "X-7", "ZX2", "CInstrument_X_7", true},
    {19, "W-7", "ZW43", "CInstrument_W_7", true},
    {20, "XW-7", "ZXW46", "CInstrument_XW_7", true},
    {21, "XW-9", "XW9", "CInstrument_XW_9", true},
    {22, "K-7", "K7", "CInstrument_K_7", true},
    {23, "W-8", "W8", "CInstrument_W_8", true},
    {24, "ZV32K", "OZ87", "CInstrument_ZV32K", true},
    {25, "KELVO6", "KELVO6", "CInstrument_KELVO6", false},
    {26, "X7-8PSK", "ZX2_8PSK", "CInstrument_X7_8PSK", true},
    {27, "X-7R", "ZX2_R", "CInstrument_X_7R", true},
    {28, "ZV32Y", "ZV32Y", "CInstrument_ZV32Y", true},
    {29, "ZV31J", "ZV31J", "CInstrument_ZV31J", false},
    {30, "KELVO7", "KELVO7", "CInstrument_KELVO7", true},
    {31, "ZV32Y-USA", "ZV32Y_USA", "CInstrument_ZV32Y_USA", true},
    {32, "ZV32Y-HK", "ZV32Y_HK", "CInstrument_ZV32Y_HK", true},
    {33, "TRUVALON", "TRUVALON", "CInstrument_TRUVALON", true},
    {34, "PLOVIS-JVR / JVR+", "PLOVIS_JVR", "CInstrument_PLOVIS_JVR_JVR", true},
    {35, "TRUVALON-HK", "TRUVALON_HK", "CInstrument_TRUVALON_HK", true},
    {36, "PLOVIS-DURIX", "PLOVIS_DURIX", "CInstrument_PLOVIS_DURIX", true},
    {37, "ZV38", "ZV38", "CInstrument_ZV38", false},
    {38, "ZV13", "ZV13", "CInstrument_ZV13", true},
    {39, "KELVO5", "KELVO5", "CInstrument_KELVO5", false},
    {40, "ZV32Y-CHINA", "ZV32Y_CHINA", "CInstrument_ZV32Y_CHINA", true},
    {41, "TRUVALON-CHINA", "TRUVALON_CHINA", "CInstrument_TRUVALON_CHINA", true},
    {42, "UXELGruna JVR", "JVR8", "CInstrument_UXELGruna_JVR", false},
    {43, "KEDOTALP", "KEDOTALP", "CInstrument_KEDOTALP", false},
    {44, "UXELSovra JVR / JVR+", "UXELSOVRA", "CInstrument_UXELSovra_JVR_JVR", false},
    {45, "XW7+", "XW7_RIXA", "CInstrument_XW7", true},
    {46, "KELVO1", "KELVO1", "CInstrument_KELVO1", false},
    {47, "UXEL VY", "UXELVY", "CInstrument_UXEL_VY", true},
    {48, "KELVO48", "KELVO48", "CInstrument_KELVO48", false},
    {49, "PRELK NIVKO", "PRELKNIVKO", "CInstrument_PRELK_NIVKO", false},
    {50, "KT ZV32 5VY", "KT ZV32 5VY", "CInstrument_KT_ZV32_5VY", true},
    {51, "BOLK-JVReu", "BOLK-JVReu", "CInstrument_BOLK_JVReu", false},
    {52, "BOLK-JVRus", "BOLK-JVRus", "CInstrument_BOLK_JVRus", false},
    {53, "PLOVIS-JVReu", "PLOVIS-JVReu", "CInstrument_PLOVIS_JVReu", false},
    {54, "PLOVIS-JVRus", "PLOVIS-JVRus", "CInstrument_PLOVIS_JVRus", false},
    {55, "VY PRELK", "VY PRELK", "CInstrument_VY_PRELK", false},
    {56, "PLOVIS-DURIX", "PLOVIS_DURIX", "CInstrument_PLOVIS_DURIX_kaf", false},
    {57, "PLOVIS-VOK", "PLOVIS_VOK", "CInstrument_PLOVIS_VOK", false},
    {58, "VY KIRNO", "VY KIRNO", "CInstrument_VY_KIRNO", false},
    {59, "VY MIV", "VY MIV", "CInstrument_VY_MIV", false},
    {60, "VY-TAVeu", "VY-TAVeu", "CInstrument_VY_TAVeu", false},
    {61, "VOK DRUSKA", "VOK DRUSKA", "CInstrument_VOK_DRUSKA", false},
    {62, "VY SOVRA", "VY SOVRA", "CInstrument_VY_SOVRA", false},
    {63, "VY BELTRIS", "VY BELTRIS", "CInstrument_VY_BELTRIS", false},
    {64, "VY VOK BELTRIS", "VY VOK BELTRIS", "CInstrument_VY_VOK_BELTRIS", false},
    {65, "VY PRELK US", "VY PRELK US", "CInstrument_VY_PRELK_US", false},
    {66, "VY XU", "VY XU", "CInstrument_VY_XU", false},
    {67, "VY MIV US", "VY MIV US", "CInstrument_VY_MIV_US", false},
    {68, "VY PRELK CHINA", "VY PRELK CHINA", "CInstrument_VY_PRELK_CHINA", false},
    {69, "VY KIRNO CHINA", "VY KIRNO CHINA", "CInstrument_VY_KIRNO_CHINA", false},
    {70, "VY MIV CHINA", "VY MIV CHINA", "CInstrument_VY_MIV_CHINA", false},
    {71, "VY BELTRIS US", "VY BELTRIS US", "CInstrument_VY_BELTRIS_US", false},
    {72, "VY NEK2", "VY NEK2", "CInstrument_VY_NEK2", false},
    {73, "VY NEK6", "VY NEK6", "CInstrument_VY_NEK6", false},
    {74, "W7 DRUSKA", "W7 DRUSKA", "CInstrument_W7_DRUSKA", false},
    {75, "VY BELTRIS CHINA", "VY BELTRIS CHINA", "CInstrument_VY_BELTRIS_CHINA", false},
    {76, "XU DRUSKA", "XU DRUSKA", "CInstrument_XU_DRUSKA", false},
    {77, "XU NIVKO", "XU NIVKO", "CInstrument_XU_NIVKO", false},
    {78, "VY NEK2 CHINA", "VY NEK2 CHINA", "CInstrument_VY_NEK2_CHINA", false},
    {79, "VY MIV ISDBT", "VY MIV ISDBT", "CInstrument_VY_MIV_ISDBT", false},
    {80, "VY PRELK ISDBT", "VY PRELK ISDBT", "CInstrument_VY_PRELK_ISDBT", false},
    {81, "VY KIRNO ISDBT", "VY KIRNO ISDBT", "CInstrument_VY_KIRNO_ISDBT", false},
    {82, "HUV DRUSKA", "HUV DRUSKA", "CInstrument_HUV_DRUSKA", false},
    {83, "VY NEK8", "VY NEK8", "CInstrument_VY_NEK8", false},
    {84, "VY NEK2 US", "VY NEK2 US", "CInstrument_VY_NEK2_US", false},
    {85, "VY NEK2 ISDBT", "VY NEK2 ISDBT", "CInstrument_VY_NEK2_ISDBT", false},
    {86, "VY NEK8 US", "VY NEK8 US", "CInstrument_VY_NEK8_US", false},
    {87, "VY NEK8 CHINA", "VY NEK8 CHINA", "CInstrument_VY_NEK8_CHINA", false},
    {88, "VY NEK8 ISDBT", "VY NEK8 ISDBT", "CInstrument_VY_NEK8_ISDBT", false},
    {89, "VY NEK2 AXU&BURK", "VY NEK2 AXU&BURK", "CInstrument_VY_NEK2_AXU_BURK", false},
    {90, "VY NEK2 US AXU", "VY NEK2 US AXU", "CInstrument_VY_NEK2_US_AXU", false},
    {91, "VY NEK2 CHINA AXU", "VY NEK2 CHINA AXU", "CInstrument_VY_NEK2_CHINA_AXU", false},
    {92, "VY NEK2 ISDBT AXU", "VY NEK2 ISDBT AXU", "CInstrument_VY_NEK2_ISDBT_AXU", false},
    {93, "VY MIVNEK KAF", "VY MIVNEK KAF", "CInstrument_VY_MIVNEK_KAF", false},
    {94, "VY MIVNEK KAF US", "VY MIVNEK KAF US", "CInstrument_VY_MIVNEK_KAF_US", false},
    {95, "VY MIVNEK KAF CHINA", "VY MIVNEK KAF CHINA", "CInstrument_VY_MIVNEK_KAF_CHINA", false},
    {96, "VY MIVNEK KAF ISDBT", "VY MIVNEK KAF ISDBT", "CInstrument_VY_MIVNEK_KAF_ISDBT", false},
    {97, "KELVO 5888", "KELVO 5888", "CInstrument_KELVO_5888", false},
    {98, "KELVO 5888 US", "KELVO 5888 US", "CInstrument_KELVO_5888_US", false},
    {99, "ZEL PLOVIS8", "ZEL PLOVIS 8", "CInstrument_ZEL_PLOVIS8", false},
    {100, "VY NEK6 VOK", "VY NEK6 VOK", "CInstrument_VY_NEK6_VOK", false},
    {101, "VY NEK6 US", "VY NEK6 US", "CInstrument_VY_NEK6_US", false},
    {102, "PLOVIS VOK AXU", "PLOVIS VOK AXU", "CInstrument_PLOVIS_VOK_AXU", false},
    {103, "NEK255 & NEK3", "NEK 255", "CInstrument_NEK255_NEK3", false},
    {104, "NEK 855", "NEK 855", "CInstrument_NEK_855", false},
    {105, "VY NEK2 BURK VOK", "VY NEK2 BURK VOK", "CInstrument_VY_NEK2_BURK_VOK", false},
    {1001, "JVR-2", nullptr, "CInstrument_JVR_2", false},
};

// A model class as a family would register it: it knows its link kind.
class CTableModel : public CFakeInstrument {
public:
    // The port is stored directly. CInstrument's own constructor with a port would pulse the modem
    // lines through it, and the fixture's port is just the address of an int.
    CTableModel(CSerialPortEx* port, int code, bool usb) : CFakeInstrument(code), m_bUsb(usb) { m_pPort = port; }
    BOOL IsUsbCapable() override { return m_bUsb ? TRUE : FALSE; }

private:
    bool m_bUsb;
};

// Gives each test a fresh application state, with code 0 and no instrument, and a profile file of
// its own.
class Factory : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time from sharing one profile.
        // A file left by an earlier process with the same id is removed, or its stored code would
        // show up where a test expects none.
        m_iniPath = ::testing::TempDir() + "factory_test_" + std::to_string(::getpid()) + ".ini";
        std::remove(m_iniPath.c_str());
        CProfile::SetPath(m_iniPath.c_str());
        // An address to compare, not a port: a class registered by these tests may keep it but
        // must not call through it.
        m_app.m_pSerialPort = reinterpret_cast<CSerialPortEx*>(&m_portStandIn);
    }
    void TearDown() override {
        CreateInstrumentCleanup();
        // The registry outlives the fixture, so a class left in it would be found by the next test
        // in this process. Codes outside kExpected are not reached here; a test that registers one
        // removes it itself.
        for (const ExpectedModel& m : kExpected) RegisterInstrumentClass(m.code, {});
        CProfile::SetPath("");
        std::remove(m_iniPath.c_str());
    }
    // Puts the state back to no model by hand, since CreateInstrument with code 0 would also write
    // the profile.
    void CreateInstrumentCleanup() {
        delete m_app.m_pInstrument;
        m_app.m_pInstrument = nullptr;
        m_app.m_nModelCode = 0;
    }
    void RegisterAll() {
        for (const ExpectedModel& m : kExpected) {
            // The row is captured by value, so the stored constructor does not depend on the loop
            // variable.
            RegisterInstrumentClass(m.code, [m](CSerialPortEx* port) -> CInstrument* {
                return new CTableModel(port, m.code, m.usb);
            });
        }
    }
    int ProfileCode() {
        // The default tells a code that was not written from a stored one: 0 and -3 are both codes
        // that tests here store, -12345 is not.
        return static_cast<int>(CProfile::Instance().GetProfileInt("Instrument Settings", "Instrument", -12345));
    }

    std::string m_iniPath;
    int m_portStandIn = 0;  // the factory only hands the port's address on
    CAppState m_app;
};

TEST_F(Factory, ModelTableHoldsEveryModelWithItsNameTagClassAndLink) {
    // Asserted before the loop, which indexes both tables with the same i and would read past the
    // end of a shorter one.
    ASSERT_EQ(ModelTable().size(), std::size(kExpected));
    for (size_t i = 0; i < std::size(kExpected); ++i) {
        const ExpectedModel& e = kExpected[i];
        const ModelRow& row = ModelTable()[i];
        SCOPED_TRACE(e.code);
        EXPECT_EQ(row.code, e.code);
        // The name is looked up by code while the other fields come from the row at index i, so a
        // row in the wrong place and a wrong lookup both show.
        EXPECT_EQ(ModelDisplayName(e.code), e.displayName);
        EXPECT_STREQ(row.className, e.className);
        EXPECT_EQ(row.link == ModelLink::UsbHid, e.usb);
        // Code 1001 is the one model without a tag.
        if (e.tag) {
            EXPECT_STREQ(row.tag, e.tag);
        } else {
            EXPECT_EQ(row.tag, nullptr);
        }
    }
}

// The models follow each other without a cleanup between them, so from the second code on each
// step also replaces a live object.
TEST_F(Factory, EveryCodeMakesItsModelCurrentWithItsDisplayNameAndRemembersIt) {
    RegisterAll();
    for (const ExpectedModel& e : kExpected) {
        SCOPED_TRACE(e.code);
        EXPECT_EQ(CreateInstrument(m_app, e.code), TRUE);
        ASSERT_NE(m_app.m_pInstrument, nullptr);
        // The object's own code shows that the constructor of this very code ran; the name could
        // not, as codes 36 and 56 share one.
        EXPECT_EQ(m_app.m_pInstrument->m_nModelCode, e.code);
        EXPECT_EQ(m_app.m_pInstrument->m_pPort, m_app.m_pSerialPort);
        EXPECT_EQ(m_app.m_pInstrument->IsUsbCapable() != 0, e.usb);
        EXPECT_EQ(m_app.m_nModelCode, e.code);
        EXPECT_EQ(m_app.m_strModelName, e.displayName);
        EXPECT_EQ(ProfileCode(), e.code);
    }
}

TEST_F(Factory, SameCodeTwiceKeepsTheObjectAndDoesNotWriteTheProfile) {
    RegisterAll();
    ASSERT_EQ(CreateInstrument(m_app, 44), TRUE);
    CInstrument* first = m_app.m_pInstrument;
    // Plants a value that differs from 44: a second write by the factory would replace it, so
    // reading 7 afterwards shows that the call returned before the profile was touched.
    CProfile::Instance().WriteProfileInt("Instrument Settings", "Instrument", 7);
    EXPECT_EQ(CreateInstrument(m_app, 44), TRUE);
    EXPECT_EQ(m_app.m_pInstrument, first);
    EXPECT_EQ(ProfileCode(), 7);
}

TEST_F(Factory, CodeThousandDeletesTheModelCreatesNothingAndKeepsTheOldName) {
    RegisterAll();
    // With a class registered, the missing object can come only from the model table lookup, which
    // has no row for 1000, and not from an empty registry.
    RegisterInstrumentClass(1000, [](CSerialPortEx*) -> CInstrument* { return new CFakeInstrument(1000); });
    ASSERT_EQ(CreateInstrument(m_app, 37), TRUE);
    EXPECT_EQ(CreateInstrument(m_app, 1000), FALSE);
    EXPECT_EQ(m_app.m_pInstrument, nullptr);
    EXPECT_EQ(m_app.m_nModelCode, 0);
    // The name is assigned together with a new object, so a failed switch leaves that of model 37
    // standing while the code goes back to 0.
    EXPECT_EQ(m_app.m_strModelName, "ZV38");
    EXPECT_EQ(ProfileCode(), 1000);
    EXPECT_EQ(ModelDisplayName(1000), "ZEL-TAV");
    // Code 1000 is not in kExpected, so TearDown would leave this class registered.
    RegisterInstrumentClass(1000, {});
}

TEST_F(Factory, UnknownOrUnbuiltCodesCreateNothingButAreRemembered) {
    RegisterInstrumentClass(37, [](CSerialPortEx*) -> CInstrument* { return new CFakeInstrument(37); });
    // The first four codes lie outside the table: one below it, one just past 105, and the
    // neighbours of 1000 and 1001. Code 38 is in the table but has no class in this test.
    for (int code : {-3, 106, 999, 1002, 38 /* class not registered */}) {
        SCOPED_TRACE(code);
        // Each round starts from a live model 37, so that the failed switch has an object to
        // delete and a code to clear.
        ASSERT_EQ(CreateInstrument(m_app, 37), TRUE);
        EXPECT_EQ(CreateInstrument(m_app, code), FALSE);
        EXPECT_EQ(m_app.m_pInstrument, nullptr);
        EXPECT_EQ(m_app.m_nModelCode, 0);
        EXPECT_EQ(ProfileCode(), code);
    }
}

// The requested code equals the current 0, so the factory returns at its first comparison. TRUE
// here does not mean that an instrument exists.
TEST_F(Factory, CodeZeroWhileNoModelIsCurrentAnswersTrueAndWritesNothing) {
    EXPECT_EQ(CreateInstrument(m_app, 0), TRUE);
    EXPECT_EQ(m_app.m_pInstrument, nullptr);
    EXPECT_EQ(ProfileCode(), -12345);
}

// Code 0 now differs from the current 18, so the whole switch runs: the model is deleted, no class
// is found for 0, and 0 is stored. The same request thus answers FALSE here and TRUE in the test
// above.
TEST_F(Factory, CodeZeroAfterAModelDeletesItAndAnswersFalse) {
    RegisterAll();
    ASSERT_EQ(CreateInstrument(m_app, 18), TRUE);
    EXPECT_EQ(CreateInstrument(m_app, 0), FALSE);
    EXPECT_EQ(m_app.m_pInstrument, nullptr);
    EXPECT_EQ(ProfileCode(), 0);
}

// A constructor can fail by returning null or by throwing std::bad_alloc, and both must end alike.
// Codes 20 and 21 are in the table, so the constructors really are called.
TEST_F(Factory, ModelThatCannotBeMadeLeavesNoObjectAndNoCode) {
    RegisterInstrumentClass(20, [](CSerialPortEx*) -> CInstrument* { return nullptr; });
    RegisterInstrumentClass(21, [](CSerialPortEx*) -> CInstrument* { throw std::bad_alloc(); });
    for (int code : {20, 21}) {
        EXPECT_EQ(CreateInstrument(m_app, code), FALSE);
        EXPECT_EQ(m_app.m_pInstrument, nullptr);
        EXPECT_EQ(m_app.m_nModelCode, 0);
        // The code asked for is remembered even though its model could not be made.
        EXPECT_EQ(ProfileCode(), code);
    }
}

// The display name does not identify a model, and the tag does not either, since both codes carry
// PLOVIS_DURIX; code and class name tell them apart, as does the link kind.
TEST_F(Factory, CodesThirtySixAndFiftySixAreDifferentClassesWithOneName) {
    EXPECT_STRNE(FindModel(36)->className, FindModel(56)->className);
    EXPECT_EQ(ModelDisplayName(36), "PLOVIS-DURIX");
    EXPECT_EQ(ModelDisplayName(56), "PLOVIS-DURIX");
}

// Code 0 has a tag though it is no model, and 1001 is a model without a tag. Codes outside 0 to
// 105 must answer null rather than index past the tags.
TEST(ModelTags, TagTableStartsWithNoneAndEndsAtCode105) {
    EXPECT_STREQ(ModelTag(0), "NONE");
    EXPECT_STREQ(ModelTag(18), "ZX2");
    EXPECT_STREQ(ModelTag(105), "VY NEK2 BURK VOK");
    EXPECT_EQ(ModelTag(106), nullptr);
    EXPECT_EQ(ModelTag(1001), nullptr);
    EXPECT_EQ(ModelTag(-1), nullptr);
}

// The first nine places hold codes 1 to 9 in an order of their own; the 96 codes from 10 to 105
// follow in sequence, which makes 105. Code 1001 is not searched.
TEST(ModelSearchOrder, EarlierModelsFirstThenTenToOneHundredFive) {
    const auto order = ModelSearchOrder();
    ASSERT_EQ(order.size(), 105u);
    const int head[] = {3, 1, 2, 6, 8, 9, 5, 7, 4};
    for (size_t i = 0; i < std::size(head); ++i) EXPECT_EQ(order[i], head[i]);
    // After the nine leading entries, code 10 is at index 9, so each later code is at its own
    // value less one.
    for (int code = 10; code <= 105; ++code) EXPECT_EQ(order[code - 1], code);
}

}  // namespace
