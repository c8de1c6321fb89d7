// The GZE2_3 family's exchange and commands against the memory-map meter on the fake serial
// backend, on the virtual clock. Frames and answers are written out by hand.
#include <gtest/gtest.h>

#include <ostream>

#include "instruments/earlier/control_byte_engine.h"
#include "instruments/earlier/gze_test_support.h"
#include "link/factory.h"
#include "link/model_table.h"
#include "plan/app_state.h"
#include "testing/isolated_profile.h"

namespace {

using GzeLinkBench = CGzeBench<>;
using Model = CPacedModel<CInstrument_GZE2_3>;

// The frame SendKey(14) would send; the exchange tests use it as a plain sample, since Transact is
// given the frame ready-made.
const SimBytes kKey = Zk9Bytes("72 6E 0E 00 00 00");

// ---- the exchange ---------------------------------------------------------------------------------

struct GzeLinkAnswerCase {
    const char* name;
    // Either kAnswerUntilEnd or the exact number of data bytes.
    WORD mode;
    const char* answer;
    const char* expected;
};

// Lets GoogleTest print the case name in a failure instead of the raw bytes of the struct.
void PrintTo(const GzeLinkAnswerCase& c, std::ostream* os) { *os << c.name; }

// In the open mode the first 11 ends the data, so 41 11 42 43 11 gives just 41. With an exact
// count of 2, the bytes 11 22 are both data and the 11 after them is the trailer.
const GzeLinkAnswerCase kGzeLinkAnswerCases[] = {
    {"WithTheStartByte", kAnswerUntilEnd, "08 06 06 06 06 13 41 42 11", "41 42"},
    {"MarkerFirst", 2, "13 41 42 11", "41 42"},
    {"FirstAcknowledgementWithoutStartByte", 2, "06 06 06 06 13 41 42 11", "41 42"},
    {"BytesAfterTheEndInTheChunkIgnored", kAnswerUntilEnd, "08 06 06 06 06 13 41 11 42 43 11", "41"},
    {"ExactTakesAnEndByteAsData", 2, "08 06 06 06 06 13 11 22 11", "11 22"},
};

class GzeTransactAnswerTest : public ::testing::TestWithParam<GzeLinkAnswerCase> {};

TEST_P(GzeTransactAnswerTest, GivesTheDataBytes) {
    const GzeLinkAnswerCase& c = GetParam();
    GzeLinkBench bench;
    bench.m_sim.SetScript({CSimStep::Expect(kKey, SimAnswer{{Zk9Bytes(c.answer), 0}})});
    // Transact is called directly here, so the test must resume reception itself; for the commands
    // CbCommand does it.
    bench.m_link.Port().ResumeRx();
    // Transact takes over the released frame, and the answer it returns belongs to the caller.
    std::unique_ptr<CByteArray> got(bench.m_model.Transact(Zk9Frame(kKey).release(), c.mode, 0, 1, 0));
    EXPECT_EQ(Zk9Shown(got.get()), c.expected);
    // The virtual clock has not moved: a complete answer is taken at once, without waiting out the
    // time-out.
    EXPECT_EQ(bench.m_clock.NowMs(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, GzeTransactAnswerTest, ::testing::ValuesIn(kGzeLinkAnswerCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The fourth column is the time-out: 8000 ms plus half an exact count, so 4 bytes give 8002 and
// 2048 bytes give 9024, while the open mode stays at 8000. No byte at all gives the "not
// responding" text, anything incomplete the other one. A second 08 breaks the handshake and a 12
// in place of the end byte spoils the answer; the good bytes that follow do not rescue either.
const Zk9FailureCase kGzeLinkFailureCases[] = {
    {"Silence", kAnswerUntilEnd, "", 8000, "Instrument not responding"},
    {"SecondStartByte", kAnswerUntilEnd, "08 08 06 06 06 06 13 41 11", 8000, "Comunication Error"},
    {"CountWithoutItsEndByte", 4, "08 06 06 06 06 13 41 42 43 44", 8002, "Comunication Error"},
    {"CountWithAnotherTrailer", 4, "08 06 06 06 06 13 41 42 43 44 12 11", 8002, "Comunication Error"},
    {"SilenceOfALongCount", 2048, "", 9024, "Instrument not responding"},
};

class GzeTransactFailureTest : public ::testing::TestWithParam<Zk9FailureCase> {};

TEST_P(GzeTransactFailureTest, FailsAtTheTimeOutWithItsMessage) {
    GzeLinkBench bench;
    ExpectTimeOut(bench, kKey, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Cases, GzeTransactFailureTest, ::testing::ValuesIn(kGzeLinkFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- commands -------------------------------------------------------------------------------------

using CommandCase = EarlierCommandCase<Model>;

// Each lambda returns 1 on success, and those that read a value also compare it with the simulated
// meter's memory, so a case checks the decoding as well as the frame. The frames are in hex: key
// 14 is 0E, mode 244 is F4 and area 18 is 12.
const CommandCase kCommandCases[] = {
    {"SendKey", [](Model& m) { return m.SendKey(14); }, "72 6E 0E 00 00 00"},
    {"SendHomeKey", [](Model& m) { return m.SendHomeKey(); }, "72 6E 17 00 00 00"},
    {"SendDCommand", [](Model& m) { return m.SendDCommand(244); }, "72 64 F4 00 00 00"},
    {"Identify", [](Model& m) { return int(m.Identify()); }, "72 72 00 00 00 00"},
    {"ReadVersion", [](Model& m) { return m.ReadVersion(1); }, "72 7A 00 00 00 00"},
    {"ReadFirmwareRevision", [](Model& m) { return m.ReadFirmwareRevision(); }, "72 79 00 00 00 00"},
    {"ReadParameter", [](Model& m) { return int(m.ReadParameter(9) == 0x1000); }, "72 6B 09 00 00 00"},
    {"ReadParameterByIndex4",
     [](Model& m) {
         // Index 4 stands for area 9, so the frame and the value are those of the ReadParameter
         // case above.
         WORD value = 0;
         return m.ReadParameterByIndex(4, &value) && value == 0x1000 ? 1 : 0;
     },
     "72 6B 09 00 00 00"},
    {"ReadParameterByIndex6",
     [](Model& m) {
         WORD value = 0;
         return m.ReadParameterByIndex(6, &value) && value == 0x2000 ? 1 : 0;
     },
     "72 6B 0B 00 00 00"},
    {"ReadConfigByte",
     [](Model& m) {
         WORD value = 0;
         return m.ReadConfigByte(&value) && value == 0x0042 ? 1 : 0;
     },
     "72 6B 12 00 00 00"},
    {"ReadByte",
     [](Model& m) {
         BYTE value = 0;
         // 0x10E2 holds the low byte of the serial number 0x1234 that the Connect case reads from
         // 0x10E1.
         return m.ReadByte(0x10E2, &value) && value == 0x34 ? 1 : 0;
     },
     "72 69 10 E2 00 00"},
    {"ReadMemory", [](Model& m) { return m.ReadMemory(0x0102, 0x0304); }, "72 7C 01 02 03 04"},
    {"SendJCommand", [](Model& m) { return m.SendJCommand(0x0102, 0x37); }, "72 6A 01 02 2C 37"},
    {"CaptureScreen", [](Model& m) { return m.CaptureScreen(); }, "72 75 00 00 00 00"},
    {"Connect", [](Model& m) { return int(m.Connect() && m.m_dwSerialNumber == 4660); }, "72 7C 10 E1 00 02"},
};

class GzeCommandFrameTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(GzeCommandFrameTest, SendsOneFrameAndSucceeds) { ExpectOneFrame<GzeLinkBench>(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Cases, GzeCommandFrameTest, ::testing::ValuesIn(kCommandCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The table has seven entries, so 7 is the first index outside it. The preset 0x5555 shows that
// the output is left alone.
TEST(GzeCommands, ReadParameterByIndexPastTheTableSendsNothing) {
    GzeLinkBench bench;
    WORD value = 0x5555;
    EXPECT_EQ(bench.m_model.ReadParameterByIndex(7, &value), 0);
    EXPECT_EQ(value, 0x5555);
    EXPECT_TRUE(FramesSent(bench.m_sim).empty());
}

TEST(GzeCommands, IdentifyTakesOnlyItsOwnExactName) {
    {
        GzeLinkBench bench("GZE2");
        // Cleared first, so that the 1 expected below can only come from Identify.
        bench.m_model.m_nModelCode = 0;
        EXPECT_TRUE(bench.m_model.Identify());
        EXPECT_EQ(bench.m_model.m_nModelCode, 1);
        EXPECT_EQ(std::string(bench.m_model.m_strModelName), "GZE2_3");
    }
    {
        GzeLinkBench bench("gze2");
        EXPECT_FALSE(bench.m_model.Identify());
        // A refused reply still becomes the model name.
        EXPECT_EQ(std::string(bench.m_model.m_strModelName), "gze2");
    }
    {
        CGzeBench<CInstrument_GZE5> bench("GZE5");
        EXPECT_TRUE(bench.m_model.Identify());
        EXPECT_EQ(bench.m_model.m_nModelCode, 2);
        EXPECT_EQ(std::string(bench.m_model.m_strModelName), "GZE5");
    }
    {
        // The derived class does not accept its base family's reply.
        CGzeBench<CInstrument_GZE5> bench("GZE2");
        EXPECT_FALSE(bench.m_model.Identify());
    }
}

TEST(GzeCommands, VersionAndRevisionTakeAtMostTwoBytes) {
    GzeLinkBench bench;
    // Scripted in call order: a version of two bytes, a version of three and a revision of three.
    // The first, 01 2C, is 300 and reads as version 3.0; the other two are refused for their third
    // byte.
    bench.m_sim.SetScript({CSimStep::Expect(Zk9Bytes("72 7A 00 00 00 00"), {{Zk9Bytes("06 06 06 06 13 01 2C 11"), 0}}),
                           CSimStep::Expect(Zk9Bytes("72 7A 00 00 00 00"), {{Zk9Bytes("13 01 02 03 11"), 0}}),
                           CSimStep::Expect(Zk9Bytes("72 79 00 00 00 00"), {{Zk9Bytes("13 01 02 03 11"), 0}})});
    EXPECT_EQ(bench.m_model.ReadVersion(0), 1);
    EXPECT_EQ(bench.m_model.m_byVersionMajor, 3);
    EXPECT_EQ(bench.m_model.m_byVersionMinor, 0);
    EXPECT_EQ(bench.m_model.ReadVersion(0), 0);
    // A value that must change: a refused revision answer sets the field to 0 and does not keep
    // the old 77.
    bench.m_model.m_wFirmwareRevision = 77;
    EXPECT_EQ(bench.m_model.ReadFirmwareRevision(), 0);
    EXPECT_EQ(bench.m_model.m_wFirmwareRevision, 0);
}

TEST(GzeCommands, KeysAndDCommandsSucceedUnansweredAndSilently) {
    GzeLinkBench bench;
    bench.m_sim.SilenceNextOf('n');
    bench.m_sim.SilenceNextOf('d');
    uint64_t elapsed = 0;
    // Each call returns 1 although its command gets no answer, hence the sum of 2. The automatic
    // clock lets both time-outs run down in virtual time.
    EXPECT_EQ(OnAutoClock([&] { return bench.m_model.SendKey(14) + bench.m_model.SendDCommand(244); }, &elapsed), 2);
    EXPECT_TRUE(bench.m_boxes.Texts().empty());
}

TEST(GzeCommands, ConnectFailsWithoutTheSerialNumber) {
    GzeLinkBench bench;
    bench.m_sim.SilenceNextOf('|');
    // Preset to show that a failed read keeps the earlier number. Unlike the keys, the block read
    // reports its silence, so one message is expected.
    bench.m_model.m_dwSerialNumber = 9;
    EXPECT_EQ(OnAutoClock([&] { return bench.m_model.Connect(); }), FALSE);
    EXPECT_EQ(bench.m_model.m_dwSerialNumber, 9u);
    EXPECT_EQ(bench.m_boxes.Texts(), std::vector<CString>{CString("Instrument not responding")});
}

TEST(GzeModels, TheFactoryMakesBothCodesWithoutAKernel) {
    CIsolatedProfile profile{"kavlo_gze"};
    CAppState app;
    for (int code : {1, 2}) {
        ASSERT_TRUE(CreateInstrument(app, code));
        CInstrument* object = app.m_pInstrument;
        ASSERT_NE(object, nullptr);
        // The exact type is compared because CInstrument_GZE5 derives from CInstrument_GZE2_3: a
        // check through the base would accept the wrong class for code 1.
        EXPECT_TRUE(code == 1 ? IsExactly<CInstrument_GZE2_3>(*object) : IsExactly<CInstrument_GZE5>(*object));
        EXPECT_EQ(object->m_nModelCode, code);
        EXPECT_EQ(std::string(object->m_strModelName), code == 1 ? "GZE2_3" : "GZE5");
        EXPECT_EQ(object->m_pKernel, nullptr);
        EXPECT_EQ(object->m_wKernelLength, 0);
    }
    CreateInstrument(app, kNoModel);
}

}  // namespace
