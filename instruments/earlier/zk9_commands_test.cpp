// The ZK9 line's commands and classes against the memory-map meter: the frames they send, what
// they make of the answers, the classes the factory makes. Frames are written out by hand.
#include <gtest/gtest.h>

#include <ostream>

#include "instruments/earlier/control_byte_engine.h"
#include "instruments/earlier/zk9_test_support.h"
#include "link/factory.h"
#include "link/model_table.h"
#include "plan/app_state.h"
#include "testing/isolated_profile.h"
#include "testing/recording_progress_window.h"

namespace {

using Zk9CommandsBench = CZk9Bench<>;
using Zk9CommandsModel = CPacedModel<CInstrument_ZK9>;

// ---- one frame each -------------------------------------------------------------------------------

using Zk9CommandCase = EarlierCommandCase<Zk9CommandsModel>;

// Each row pairs a call with the single frame it must send: 72 is 'r', the second byte the command
// letter, then four parameters filled up with 00. The lambdas return nonzero for success, so those
// that read a value can fold the check of it into the result.
const Zk9CommandCase kZk9CommandCases[] = {
    {"SendKey", [](Zk9CommandsModel& m) { return m.SendKey(14); }, "72 6E 0E 00 00 00"},
    {"SendHomeKey", [](Zk9CommandsModel& m) { return m.SendHomeKey(); }, "72 6E 17 00 00 00"},
    {"SendDCommand", [](Zk9CommandsModel& m) { return m.SendDCommand(244); }, "72 64 F4 00 00 00"},
    {"SendHCommand", [](Zk9CommandsModel& m) { return m.SendHCommand(); }, "72 68 00 00 00 00"},
    {"Identify", [](Zk9CommandsModel& m) { return int(m.Identify()); }, "72 72 00 00 00 00"},
    {"ReadVersion", [](Zk9CommandsModel& m) { return m.ReadVersion(1); }, "72 7A 00 00 00 00"},
    {"ReadFirmwareRevision", [](Zk9CommandsModel& m) { return m.ReadFirmwareRevision(); }, "72 79 00 00 00 00"},
    {"ReadParameter", [](Zk9CommandsModel& m) { return int(m.ReadParameter(9) == 0x0100); }, "72 6B 09 00 00 00"},
    {"ReadParameterByIndex",
     [](Zk9CommandsModel& m) {
         // Index 4 stands for area code 9, hence the same 6B 09 frame and the same expected 0x0100
         // as in the ReadParameter row.
         WORD value = 0;
         return m.ReadParameterByIndex(4, &value) && value == 0x0100 ? 1 : 0;
     },
     "72 6B 09 00 00 00"},
    {"ReadValueE",
     [](Zk9CommandsModel& m) {
         BYTE value = 0;
         return m.ReadValueE(0x1234, &value);
     },
     "72 65 12 34 00 00"},
    {"ReadMemory", [](Zk9CommandsModel& m) { return m.ReadMemory(0x0102, 0x0304); }, "72 7D 01 02 03 04"},
    {"SendWCommand", [](Zk9CommandsModel& m) { return m.SendWCommand(0x0102, 778); }, "72 77 01 02 03 0A"},
    {"SendFCommand", [](Zk9CommandsModel& m) { return m.SendFCommand(0x0102, 0x37); }, "72 66 01 02 2C 37"},
    {"SendJCommand", [](Zk9CommandsModel& m) { return m.SendJCommand(0x0102, 0x37); }, "72 6A 01 02 2C 37"},
    {"SendGCommand", [](Zk9CommandsModel& m) { return m.SendGCommand(0x0100, 800); }, "72 67 01 00 04 1F"},
    {"CaptureScreen", [](Zk9CommandsModel& m) { return m.CaptureScreen(); }, "72 75 00 00 00 00"},
};

class Zk9CommandFrameTest : public ::testing::TestWithParam<Zk9CommandCase> {};

TEST_P(Zk9CommandFrameTest, SendsOneFrameAndSucceedsOnTheAnswer) { ExpectOneFrame<Zk9CommandsBench>(GetParam()); }

// The name becomes part of the test's name, so it must be unique in the table and use only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Zk9CommandFrameTest, ::testing::ValuesIn(kZk9CommandCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- reads ----------------------------------------------------------------------------------------

TEST(Zk9Commands, ReadParameterByIndexFollowsTheTableAndRefusesPastIt) {
    Zk9CommandsBench bench;
    // Written out again rather than taken from kAreaByIndex, so that a change to that table fails
    // here.
    const BYTE codes[] = {29, 20, 21, 22, 9, 11};
    // Each area gets its own value, 0x0A00 to 0x0A05, so two swapped codes would show up.
    for (BYTE index = 0; index < 6; ++index) bench.m_sim.SetArea(codes[index], static_cast<WORD>(0x0A00 + index));
    for (BYTE index = 0; index < 6; ++index) {
        WORD value = 0;
        EXPECT_TRUE(bench.m_model.ReadParameterByIndex(index, &value));
        EXPECT_EQ(value, 0x0A00 + index);
    }
    // Counted before the refused call, so that the comparison at the end proves no frame was
    // added.
    const size_t frames = bench.m_sim.Log().Frames().size();
    // A value that no area holds, to show that the refused call leaves the result alone.
    WORD value = 0x1111;
    EXPECT_FALSE(bench.m_model.ReadParameterByIndex(6, &value));
    EXPECT_EQ(value, 0x1111);
    EXPECT_EQ(bench.m_sim.Log().Frames().size(), frames) << "nothing sent";
}

TEST(Zk9Commands, SilentAreaReadsAsFFFF) {
    Zk9CommandsBench bench;
    bench.m_sim.RemoveArea(9);
    // The read blocks until its time runs out, so it has to be under way while the test moves the
    // clock.
    Zk9CommandsBench::Running<WORD> read([&] { return bench.m_model.ReadParameter(9); });
    // An exact two-byte answer is waited for 4001 ms and the 2048-byte screen 5024 ms; both
    // figures equal 4000 plus half the byte count.
    ASSERT_EQ(bench.NextWait(), 4001);
    bench.m_clock.Advance(4001);
    EXPECT_EQ(read.Get(), 0xFFFF);
}

TEST(Zk9Commands, ReadMemoryKeepsTheBlockAndAByteMore) {
    Zk9CommandsBench bench;
    bench.m_sim.SetTableMemory(0x0200, Zk9Bytes("01 02 03"));
    // Three bytes are asked for and four are held: the block is followed by one 00 that is not
    // part of the answer.
    ASSERT_TRUE(bench.m_model.ReadMemory(0x0200, 3));
    EXPECT_EQ(SimHex(bench.m_model.ReadBuffer()), "01 02 03 00");
    EXPECT_EQ(bench.m_model.m_pMemoryData, bench.m_model.ReadBuffer().data());
    // The same address now holds different bytes in the plan memory. '}' reads the table memory
    // and 'w' the plan memory, so getting 0A 0B proves that the two letters are not mixed up.
    bench.m_sim.SetPlanMemory(0x0200, Zk9Bytes("0A 0B"));
    ASSERT_TRUE(bench.m_model.SendWCommand(0x0200, 2));
    EXPECT_EQ(SimHex(bench.m_model.ReadBuffer()), "0A 0B 00") << "the other memory";
}

TEST(Zk9Commands, BlockPastTheAddressSpaceIsRefusedUnsent) {
    Zk9CommandsBench bench;
    // 0xFF00 + 0x101 - 1 is 0x10000, one past the last address. The next call fails on the address
    // alone, and the third would end at 0x10000 as well.
    EXPECT_FALSE(bench.m_model.ReadMemory(0xFF00, 0x101));
    EXPECT_FALSE(bench.m_model.ReadMemory(0x10000, 1));
    EXPECT_FALSE(bench.m_model.SendWCommand(0xFFFF, 2));
    EXPECT_TRUE(bench.m_sim.Log().Frames().empty());
    // The largest block that still fits from this address: its last byte lies at 0xFFFF.
    EXPECT_TRUE(bench.m_model.ReadMemory(0xFF00, 0x100));
}

TEST(Zk9Commands, ReadConfigByteReadsTheByteAtArea18) {
    Zk9CommandsBench bench;
    bench.m_sim.SetArea(18, 0x0345);
    bench.m_sim.SetTableMemory(0x0345, {3});
    WORD n = 0;
    ASSERT_TRUE(bench.m_model.ReadConfigByte(&n));
    EXPECT_EQ(n, 3);
    // Area 18 is 0x12 in the first frame; the address it answers, 0x0345, returns as the
    // parameters of the second.
    EXPECT_EQ(FramesSent(bench.m_sim), (std::vector<std::string>{"72 6B 12 00 00 00", "72 69 03 45 00 00"}));
}

TEST(Zk9Commands, ReadConfigByteWithoutItsAreaSendsNothingMore) {
    Zk9CommandsBench bench;
    bench.m_sim.RemoveArea(18);
    Zk9CommandsBench::Running<int> read([&] {
        WORD n = 7;
        const int result = bench.m_model.ReadConfigByte(&n);
        // Both checks travel in one number: 1 means that the call succeeded or that n was changed,
        // so the expected result is 0.
        return result || n != 7 ? 1 : 0;
    });
    ASSERT_TRUE(bench.TakeWait(4001));
    bench.m_clock.Advance(4001);
    EXPECT_EQ(read.Get(), 0);
    EXPECT_EQ(bench.m_sim.Log().Frames().size(), 1u);
}

TEST(Zk9Commands, ConnectReadsTheSerialNumberAtArea7) {
    Zk9CommandsBench bench;
    // The bytes are placed at 0x0010 because that is what the simulated area 7 answers, as the
    // second frame shows.
    bench.m_sim.SetTableMemory(0x0010, Zk9Bytes("12 34"));
    ASSERT_TRUE(bench.m_model.Connect());
    EXPECT_EQ(bench.m_model.GetSerialNumber(), 0x1234u);
    EXPECT_TRUE(bench.m_model.ReadBuffer().empty()) << "the buffer is freed";
    EXPECT_EQ(FramesSent(bench.m_sim), (std::vector<std::string>{"72 6B 07 00 00 00", "72 7D 00 10 00 02"}));
}

TEST(Zk9Commands, ConnectWithoutArea7SendsNothingMore) {
    Zk9CommandsBench bench;
    bench.m_sim.RemoveArea(7);
    Zk9CommandsBench::Running<BOOL> connect([&] { return bench.m_model.Connect(); });
    ASSERT_TRUE(bench.TakeWait(4001));
    bench.m_clock.Advance(4001);
    EXPECT_FALSE(connect.Get());
    // The failed area read ends Connect before the '}' frame, so the serial number keeps the 0 of
    // a fresh object.
    EXPECT_EQ(FramesSent(bench.m_sim), std::vector<std::string>{"72 6B 07 00 00 00"});
    EXPECT_EQ(bench.m_model.GetSerialNumber(), 0u);
}

// ---- versions -------------------------------------------------------------------------------------

struct VersionCase {
    const char* name;
    const char* answer;
    int result;
    int major, minor;
};

// GoogleTest finds this overload by the argument's type; without it a failing case would be
// printed as raw bytes.
void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }

// The answer is read as one number and split by hundreds: 01 2C is 300, giving 3 and 0, and 63 is
// 99, giving 0 and 99. An empty answer counts as 0 and succeeds, while three bytes are refused and
// leave both fields as they were.
const VersionCase kVersionCases[] = {
    {"TwoBytes", "01 2C", 1, 3, 0},
    {"OneByte", "63", 1, 0, 99},
    {"Empty", "", 1, 0, 0},
    {"ThreeBytesKeepTheOldValues", "00 01 2C", 0, 7, 7},
};

class Zk9VersionTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(Zk9VersionTest, FoldsAtMostTwoBytes) {
    const VersionCase& c = GetParam();
    Zk9CommandsBench bench;
    // No accepted case yields 7, so finding it afterwards proves that the fields were not written.
    bench.m_model.m_byVersionMajor = 7;
    bench.m_model.m_byVersionMinor = 7;
    // The case's bytes go between 13 and 11. The five bytes ahead of 13 do not count towards the
    // answer, otherwise even the one-byte case would exceed the limit of two.
    SimBytes answer = Zk9Bytes("08 06 06 06 06 13");
    for (BYTE b : Zk9Bytes(c.answer)) answer.push_back(b);
    answer.push_back(0x11);
    bench.m_sim.SetScript({CSimStep::Expect(Zk9Bytes("72 7A 00 00 00 00"), {{answer, 0}})});
    EXPECT_EQ(bench.m_model.ReadVersion(0), c.result);
    EXPECT_EQ(bench.m_model.GetVersionMajor(), c.major);
    EXPECT_EQ(bench.m_model.GetVersionMinor(), c.minor);
}

INSTANTIATE_TEST_SUITE_P(Cases, Zk9VersionTest, ::testing::ValuesIn(kVersionCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Zk9Commands, RevisionIsClearedByAnyAnswerAndTakesAtMostTwoBytes) {
    Zk9CommandsBench bench;
    // A good read comes first so that there is a value to clear: the three-byte answer then fails
    // and leaves 0, unlike the version, which keeps its old values when refused.
    ASSERT_TRUE(bench.m_model.ReadFirmwareRevision());
    EXPECT_EQ(bench.m_model.GetFirmwareRevision(), 0x0102);
    bench.m_sim.SetScript({CSimStep::Expect(Zk9Bytes("72 79 00 00 00 00"), {{Zk9Bytes("13 01 02 03 11"), 0}})});
    EXPECT_FALSE(bench.m_model.ReadFirmwareRevision());
    EXPECT_EQ(bench.m_model.GetFirmwareRevision(), 0);
}

// ---- keys and 'd' succeed unanswered; 'h' does not ------------------------------------------------

TEST(Zk9Commands, KeysAndDSucceedUnansweredButHFails) {
    struct Case {
        const char* name;
        int (*run)(Zk9CommandsModel& model);
        int result;
    };
    // The first three drop the outcome of the exchange and return 1 regardless; the others hand it
    // back and so report 0 when nothing answers.
    const Case cases[] = {
        {"SendKey", [](Zk9CommandsModel& m) { return m.SendKey(14); }, 1},
        {"SendHomeKey", [](Zk9CommandsModel& m) { return m.SendHomeKey(); }, 1},
        {"SendDCommand", [](Zk9CommandsModel& m) { return m.SendDCommand(244); }, 1},
        {"SendHCommand", [](Zk9CommandsModel& m) { return m.SendHCommand(); }, 0},
        {"SendFCommand", [](Zk9CommandsModel& m) { return m.SendFCommand(1, 2); }, 0},
        {"SendJCommand", [](Zk9CommandsModel& m) { return m.SendJCommand(1, 2); }, 0},
    };
    for (const Case& c : cases) {
        // A new bench for each case, so that the silence and the moved clock do not carry over to
        // the next.
        Zk9CommandsBench bench;
        bench.m_sim.SilenceNext(1);
        Zk9CommandsBench::Running<int> run([&] { return c.run(bench.m_model); });
        // These commands read until the end of the answer rather than a fixed count, and the wait
        // is 4000 ms flat.
        ASSERT_TRUE(bench.TakeWait(4000)) << c.name;
        bench.m_clock.Advance(4000);
        EXPECT_EQ(run.Get(), c.result) << c.name;
    }
}

// ---- the erase and the screen -----------------------------------------------------------------------

TEST(Zk9Commands, EraseWindowTellsTheFlashInitialisationApart) {
    struct Case {
        WORD length;
        const char* frame;
        const char* caption;
    };
    // Both frames carry an inclusive end address: 0x0100 + 800 - 1 is 0x041F and 0x0100 + 40000 -
    // 1 is 0x9D3F. The frame has no other sign of an initialisation; only the kind chosen for
    // length 40000 changes the caption.
    const Case cases[] = {
        {800, "72 67 01 00 04 1F", "caption Wait while erase selected file on istrument..."},
        {40000, "72 67 01 00 9D 3F", "caption Wait while initialize flash....."},
    };
    for (const Case& c : cases) {
        std::vector<std::string> log;
        // The factory is set on the class, not on one dialog, and its lambda refers to the local
        // log, so it must be removed before log goes out of scope.
        CProgressDlg::SetWindowFactory([&log] { return std::make_unique<CRecordingProgressWindow>(&log); });
        {
            Zk9CommandsBench bench;
            EXPECT_TRUE(bench.m_model.SendGCommand(0x0100, c.length));
            EXPECT_EQ(FramesSent(bench.m_sim), std::vector<std::string>{c.frame});
        }
        // Done ahead of the ASSERT below, which returns from the test on failure and would
        // otherwise leave the factory pointing at a dead log.
        CProgressDlg::SetWindowFactory(nullptr);
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.front(), c.caption);
        EXPECT_EQ(log[1], "range 2 at 0");
        EXPECT_EQ(log[2], "range 2 at 1") << "one step at once";
        EXPECT_EQ(log.back(), "closed");
    }
}

TEST(Zk9Commands, EraseFillsTheRangeOfThePlanMemory) {
    Zk9CommandsBench bench;
    // The planted bytes straddle both ends of the range 0x0100 to 0x041F: 01 lies just before the
    // start and 05 just after the end, so both must survive while 02, 03 and 04 turn to FF.
    bench.m_sim.SetPlanMemory(0x00FF, Zk9Bytes("01 02 03"));
    bench.m_sim.SetPlanMemory(0x041F, Zk9Bytes("04 05"));
    ASSERT_TRUE(bench.m_model.SendGCommand(0x0100, 800));
    EXPECT_EQ(SimHex(bench.m_sim.PlanMemory(0x00FF, 3)), "01 FF FF");
    EXPECT_EQ(SimHex(bench.m_sim.PlanMemory(0x041E, 3)), "FF FF 05");
}

TEST(Zk9Commands, ScreenOfExactly2048BytesIsKept) {
    CSimZk9Identity identity;
    // Neighbouring bytes differ and the pattern repeats only every 256 positions, so a block
    // shifted by a few bytes would not compare equal.
    for (size_t i = 0; i < identity.screen.size(); ++i) identity.screen[i] = static_cast<BYTE>(i * 7);
    Zk9CommandsBench bench(SimSerialFace::Backend, identity);
    ASSERT_TRUE(bench.m_model.CaptureScreen());
    ASSERT_EQ(bench.m_model.m_nScreenDataLength, 2048);
    EXPECT_EQ(SimBytes(bench.m_model.m_pScreenData, bench.m_model.m_pScreenData + 2048), identity.screen);
}

TEST(Zk9Commands, ScreenOf2047BytesFailsAfter5024Ms) {
    Zk9CommandsBench bench;
    // One byte short of the 2048 required: the command keeps waiting for the missing byte until
    // its time is up.
    bench.m_sim.SetScript({CSimStep::Expect(Zk9Bytes("72 75 00 00 00 00"),
                                            {{CbAnswer(6, {.shape = CbAnswerShape::Exact, .data = SimBytes(2047, 0)}), 0}})});
    Zk9CommandsBench::Running<int> capture([&] { return bench.m_model.CaptureScreen(); });
    ASSERT_TRUE(bench.TakeWait(5024));
    bench.m_clock.Advance(5024);
    EXPECT_EQ(capture.Get(), 0);
    EXPECT_EQ(capture.EndedAt(), 5024u);
    // The short answer is not stored even in part; the screen pointer stays null.
    EXPECT_EQ(bench.m_model.m_pScreenData, nullptr);
}

// ---- the classes ----------------------------------------------------------------------------------

TEST(Zk9Classes, FreshObjectsCarryTheirRowAndTheLinesBootData) {
    CInstrument_ZK9 zk9;
    EXPECT_EQ(zk9.m_nModelCode, 5);
    EXPECT_EQ(zk9.m_strModelName, CString("ZK9"));
    EXPECT_EQ(zk9.m_wFlashPageSize, 32);
    EXPECT_EQ(zk9.m_wBootBaudRate, 57600);
    EXPECT_EQ(zk9.m_byBootBaudCode, 10);
    EXPECT_EQ(zk9.m_dwInternalFlashSize, 0x20000u);
    // The external range spans 0x30000 bytes, three times the erase divisor of 0x10000.
    EXPECT_EQ(zk9.m_dwExternalFlashStart, 0x250000u);
    EXPECT_EQ(zk9.m_dwExternalFlashEnd, 0x280000u);
    EXPECT_EQ(zk9.m_dwExternalEraseDivisor, 0x10000u);
    EXPECT_EQ(zk9.m_pKernel, nullptr) << "the kernel comes with the flash steps";
    EXPECT_EQ(zk9.m_wKernelLength, 0);
    EXPECT_EQ(zk9.GetTerrMinFreqMHz(), 5.0);
    EXPECT_EQ(zk9.GetTerrMaxFreqMHz(), 878.0);
    EXPECT_EQ(zk9.GetSatMinFreqMHz(), 930.0);
    // The qualified call bypasses virtual dispatch and gives the base class's own figure to
    // compare with.
    EXPECT_EQ(zk9.GetSatMaxFreqMHz(), zk9.CInstrument::GetSatMaxFreqMHz()) << "the interface's";
    EXPECT_FALSE(zk9.UsesAltScreenLayout());
    EXPECT_FALSE(zk9.IsUsbCapable());
    EXPECT_EQ(zk9.m_pPort, nullptr);

    // The second class repeats the line's page size and baud rate; its code, name and screen
    // layout set it apart.
    CInstrument_ZK3 zk3;
    EXPECT_EQ(zk3.m_nModelCode, 7);
    EXPECT_EQ(zk3.m_strModelName, CString("ZK3"));
    EXPECT_EQ(zk3.m_wFlashPageSize, 32);
    EXPECT_EQ(zk3.m_wBootBaudRate, 57600);
    EXPECT_TRUE(zk3.UsesAltScreenLayout());
}

struct Zk9CommandsModelCase {
    int code;
    const char* reply;
    const char* name;
    // Tests for the exact class, since a ZK3 object also passes as a CInstrument_ZK9 by
    // derivation.
    bool (*isClass)(CInstrument& object);
    BOOL altLayout;
};

void PrintTo(const Zk9CommandsModelCase& c, std::ostream* os) { *os << c.name; }

const Zk9CommandsModelCase kZk9CommandsModelCases[] = {
    {5, "ZK9", "ZK9", IsExactly<CInstrument_ZK9>, FALSE},
    {7, "ZK3", "ZK3", IsExactly<CInstrument_ZK3>, TRUE},
};

class Zk9ModelTest : public ::testing::TestWithParam<Zk9CommandsModelCase> {
protected:
    // Runs after the test body, when the bench and its port are already gone. Clearing the port
    // pointer keeps m_app from holding a dangling address while it is destroyed.
    void TearDown() override {
        CreateInstrument(m_app, kNoModel);
        m_app.m_pSerialPort = nullptr;
    }
    // Declared before m_app and therefore destroyed after it, so the isolated profile outlasts the
    // application state.
    CIsolatedProfile m_profile{"kavlo_zk9"};
    CAppState m_app;
};

TEST_P(Zk9ModelTest, FactoryMakesTheClassAndItKnowsOnlyItsOwnAnswer) {
    const Zk9CommandsModelCase& c = GetParam();
    CSimZk9Identity identity;
    identity.identifyReply = c.reply;
    Zk9CommandsBench bench(SimSerialFace::Backend, identity);
    // The port belongs to the bench; m_app only borrows it for the length of the test body.
    m_app.m_pSerialPort = &bench.m_link.Port();
    ASSERT_TRUE(CreateInstrument(m_app, c.code));
    CInstrument* object = m_app.m_pInstrument;
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(c.isClass(*object));
    EXPECT_TRUE(DerivesFrom<CInstrument_ZK9>(*object));
    EXPECT_EQ(object->UsesAltScreenLayout(), c.altLayout);
    EXPECT_TRUE(object->Identify());
    EXPECT_EQ(object->m_nModelCode, c.code);
    EXPECT_EQ(object->m_strModelName, CString(c.name));

    // A trailing space and lower case must both fail, so the reply has to match exactly. The list
    // also holds both real names, so each model is tried with the other's answer while its own is
    // skipped.
    for (const char* other : {"ZK9 ", "zk9", "ZK3", "ZK9"}) {
        if (std::string(other) == c.reply) continue;
        CSimZk9Identity wrong;
        wrong.identifyReply = other;
        bench.m_sim.SetIdentity(wrong);
        EXPECT_FALSE(object->Identify()) << other;
        // The name is stored before the verdict counts, so after a failed Identify m_strModelName
        // shows what the instrument said, not what the class expects.
        EXPECT_EQ(object->m_strModelName, CString(other)) << "the answer stays as the name";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Zk9ModelTest, ::testing::ValuesIn(kZk9CommandsModelCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
