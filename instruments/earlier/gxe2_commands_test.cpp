// The GXE2 class and its commands against the simulated meter, over the fake serial backend and
// a real pseudo-terminal, on the virtual clock. Frames and answers written out by hand.
#include <gtest/gtest.h>

#include <vector>

#include "instruments/earlier/gxe2_test_support.h"
#include "link/factory.h"
#include "link/model_table.h"
#include "plan/app_state.h"
#include "testing/isolated_profile.h"
#include "testing/process_idle.h"

namespace {

using Bench = CGxe2Bench<>;

// Each TEST_P body runs once per face on a bench of its own, since gtest builds a new fixture
// object for each run; the frame log therefore starts empty and can be compared as a whole.
class Gxe2CommandTest : public ::testing::TestWithParam<SimSerialFace> {
protected:
    Bench m_bench{GetParam()};
    // These two are references into m_bench, so m_bench has to stay declared above them: members
    // are initialised in declaration order.
    CSimGxe2& m_sim = m_bench.m_sim;
    CInstrument_GXE2& m_model = m_bench.m_model;
};

INSTANTIATE_TEST_SUITE_P(Faces, Gxe2CommandTest, ::testing::Values(SimSerialFace::Backend, SimSerialFace::Pty),
                         [](const auto& info) { return std::string(SimSerialFaceName(info.param)); });

// ---- identification -----------------------------------------------------------------------------

struct IdentifyCase {
    const char* reply;
    BOOL identified;
    int code;
    // The model name expected after Identify, which is not always the reply: the first row's other
    // answer is turned into the GXE2 text, while a refused reply is itself left as the name.
    const char* name;
};

TEST_P(Gxe2CommandTest, IdentifiesByItsAnswer) {
    const IdentifyCase cases[] = {
        {"VOK6295", TRUE, 3, "GXE2"},
        {"GXE2", TRUE, 3, "GXE2"},
        {"gxe2", FALSE, 0, "gxe2"},
        {"VOK62950", FALSE, 0, "VOK62950"},
    };
    for (const IdentifyCase& c : cases) {
        // The constructor and each successful row leave the code at 3. Zeroing it makes a success
        // prove that Identify set the code, and a refusal prove that it did not.
        m_model.m_nModelCode = 0;
        m_sim.SetIdentity({.identifyReply = c.reply});
        EXPECT_EQ(m_model.Identify(), c.identified) << c.reply;
        EXPECT_EQ(m_model.m_nModelCode, c.code) << c.reply;
        EXPECT_EQ(m_model.m_strModelName, CString(c.name)) << c.reply;
    }
    // Four rows log four frames, so only the first is checked. 72 is the frame's leading 'r' and
    // the second 72 the command letter, also 'r'; Identify passes no parameters, and the four
    // places go out as zeros.
    EXPECT_EQ(FramesSent(m_sim).front(), "72 72 00 00 00 00");
    EXPECT_TRUE(m_bench.m_boxes.Texts().empty());
}

TEST(Gxe2Identify, SilentMeterFailsUntold) {
    Bench bench;
    bench.m_sim.Mute(true);
    uint64_t elapsed = 0;
    EXPECT_FALSE(OnAutoClock([&] { return bench.m_model.Identify(); }, &elapsed));
    // Only a time-out moves this clock, so 10000 means that the silent exchange waited once and
    // was not repeated.
    EXPECT_EQ(elapsed, 10000u);
    EXPECT_EQ(bench.m_model.m_strModelName, CString("GXE2")) << "the name stays without an answer";
    EXPECT_TRUE(bench.m_boxes.Texts().empty());
}

// ---- versions and the serial number -------------------------------------------------------------

TEST_P(Gxe2CommandTest, ReadsTheVersionWithItsKey) {
    EXPECT_EQ(m_model.ReadVersion(1), 1);
    EXPECT_EQ(m_model.GetVersionMajor(), 3);
    EXPECT_EQ(m_model.GetVersionMinor(), 0);
    // The key characters '3' to '6' fill all four parameter places as 33 34 35 36.
    EXPECT_EQ(FramesSent(m_sim), std::vector<std::string>{"72 7A 33 34 35 36"});

    // The answer arrives whole and is then refused by the judge. No box appears even with
    // reporting on, because that flag reaches the exchange as reportSilence and this meter was not
    // silent.
    m_sim.SetIdentity({.versionAnswer = SimFromHex("01 02 03")});
    EXPECT_EQ(m_model.ReadVersion(1), 0) << "three bytes";
    EXPECT_EQ(m_model.GetVersionMajor(), 3) << "unchanged";
    // No data bytes still make a valid answer here, so a result of 1 does not prove that the meter
    // sent a version: the version may simply have become 0.
    m_sim.SetIdentity({.versionAnswer = {}});
    EXPECT_EQ(m_model.ReadVersion(1), 1);
    EXPECT_EQ(m_model.GetVersionMajor(), 0) << "an empty answer is version 0";
    EXPECT_TRUE(m_bench.m_boxes.Texts().empty());
}

TEST_P(Gxe2CommandTest, ReadsTheRevision) {
    EXPECT_EQ(m_model.ReadFirmwareRevision(), 1);
    EXPECT_EQ(m_model.GetFirmwareRevision(), 0x0102);
    EXPECT_EQ(FramesSent(m_sim), std::vector<std::string>{"72 79 00 00 00 00"});
    // A refused revision behaves unlike a refused version: the old 0x0102 is gone afterwards,
    // where ReadVersion keeps its former value.
    m_sim.SetIdentity({.revisionAnswer = SimFromHex("01 02 03")});
    EXPECT_EQ(m_model.ReadFirmwareRevision(), 0);
    EXPECT_EQ(m_model.GetFirmwareRevision(), 0) << "cleared before the answer is judged";
}

TEST(Gxe2Version, SilenceIsToldOnlyWhenAsked) {
    for (int report : {0, 1}) {
        // A fresh bench per round keeps the box list of one round out of the other. ReadVersion
        // overrides the flag in its own copy of the command row, so the shared table stays as it
        // was.
        Bench bench;
        bench.m_sim.Mute(true);
        EXPECT_EQ(OnAutoClock([&] { return bench.m_model.ReadVersion(report); }), 0);
        EXPECT_EQ(bench.m_boxes.Texts(), report ? std::vector<CString>{"Instrument not responding"}
                                                : std::vector<CString>{});
    }
}

TEST_P(Gxe2CommandTest, ConnectReadsTheSerialNumberAt0x460) {
    // The high byte comes first: 12 34 becomes 0x12 << 8 | 0x34 = 0x1234. In the frame below, 04
    // 60 is the address and 00 02 the count.
    m_sim.SetMemory(kGxe2SerialAddress, SimFromHex("12 34"));
    EXPECT_TRUE(m_model.Connect());
    EXPECT_EQ(m_model.m_dwSerialNumber, 0x1234u);
    EXPECT_EQ(FramesSent(m_sim), std::vector<std::string>{"72 7C 04 60 00 02"});
    EXPECT_TRUE(m_model.ReadBuffer().empty()) << "freed";
}

// ---- memory ---------------------------------------------------------------------------------------

TEST_P(Gxe2CommandTest, ReadMemoryTakesExactlyTheCountAsked) {
    SimBytes block(16);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<BYTE>(0x20 + i);
    m_sim.SetMemory(0x0300, block);
    ASSERT_EQ(m_model.ReadMemory(0x0300, 16), 1);
    EXPECT_EQ(SimHex(m_model.ReadBuffer()), SimHex(SimJoin({block, {0}}))) << "one byte more than read";
    // The raw pointer refers to the buffer's own storage, not to a copy, so it must not be used
    // once the buffer has been freed.
    EXPECT_EQ(m_model.m_pMemoryData, m_model.ReadBuffer().data());

    // The count is known: a byte 11 in memory is data, not the answer's end.
    const SimBytes with11 = SimJoin({SimBytes(7, 0x41), {0x11}, SimBytes(7, 0x42), {0x11}});
    // 7 + 1 + 7 + 1 gives the 16 bytes asked for, with one 0x11 inside and one as the very last
    // byte. An answer read as open would stop after 7 bytes, and the length check would refuse it.
    m_sim.SetMemory(0x0400, with11);
    EXPECT_EQ(m_model.ReadMemory(0x0400, 16), 1);
    EXPECT_EQ(SimHex(m_model.ReadBuffer()), SimHex(SimJoin({with11, {0}})));
    EXPECT_EQ(FramesSent(m_sim).back(), "72 7C 04 00 00 10");
    // The range check returns before a frame is built; cut to 16 bits, 0x10000 would read address
    // 0 instead.
    EXPECT_EQ(m_model.ReadMemory(0x10000, 1), 0) << "no 16-bit address";
}

TEST_P(Gxe2CommandTest, WriteByteStoresOneByte) {
    EXPECT_EQ(m_model.WriteByte(0x1234, 0x56), 1);
    EXPECT_EQ(SimHex(m_sim.Memory(0x1234, 1)), "56");
    // The parameters are address high, address low, a comma (2C) and the value, so the value is
    // always the fourth.
    EXPECT_EQ(FramesSent(m_sim), std::vector<std::string>{"72 6A 12 34 2C 56"});
}

TEST_P(Gxe2CommandTest, ReadParameterGivesTheArea) {
    EXPECT_EQ(m_model.ReadParameter(10), kGxe2DigitalArea);
    EXPECT_EQ(m_model.ReadParameter(9), kGxe2AnalogArea);
    EXPECT_EQ(FramesSent(m_sim), (std::vector<std::string>{"72 6B 0A 00 00 00", "72 6B 09 00 00 00"}));
}

TEST(Gxe2Parameter, UntoldAreaFailsWithItsMessage) {
    Bench bench;
    bench.m_sim.RemoveArea(10);
    uint64_t elapsed = 0;
    // ReadParameter starts from its no-area value and only the judge replaces it; without a
    // complete answer the judge's value never arrives and 0xFFFF comes back.
    EXPECT_EQ(OnAutoClock([&] { return bench.m_model.ReadParameter(10); }, &elapsed), 0xFFFF);
    EXPECT_EQ(elapsed, 10000u);
    // The acknowledgements came, then nothing for the last frame byte.
    EXPECT_EQ(bench.m_boxes.Texts(), std::vector<CString>{"Instrument not responding"});
}

// ---- the meter's faults through the simulator ------------------------------------------------------

TEST(Gxe2Faults, LateMarkerIsWaitedFor) {
    Bench bench;
    bench.m_sim.LateMarkerNext(3000);
    // ReadParameter blocks until the clock moves, and this test moves it by hand, so the read
    // needs a thread of its own.
    Bench::Running<WORD> read([&] { return bench.m_model.ReadParameter(10); });
    // Every frame byte but the last answered at once; the exchange waits for the last one's.
    ASSERT_TRUE(bench.TakeWait(10000));
    ASSERT_TRUE(WaitUntilProcessIdle());
    // 3000 ms is inside the 10000 ms wait, so the late byte arrives before the time-out. Advancing
    // earlier, before the reader had settled into its wait, could make the end time below
    // unreliable.
    ASSERT_TRUE(bench.m_sim.Advance(bench.m_clock, 3000));
    EXPECT_EQ(read.Get(), kGxe2DigitalArea);
    EXPECT_EQ(read.EndedAt(), 3000u);
}

TEST(Gxe2Faults, StrayByteAmongTheAcknowledgementsIsPassedOver) {
    Bench bench;
    bench.m_sim.StrayAmongAcksNext(0x55);
    EXPECT_EQ(bench.m_model.ReadParameter(9), kGxe2AnalogArea);
    // No time has passed, so the stray byte was skipped at once and not waited out.
    EXPECT_EQ(bench.m_clock.NowMs(), 0u);
}

TEST(Gxe2Faults, WrongTrailerFailsAtTenSecondsAsAnIncompleteAnswer) {
    Bench bench;
    bench.m_sim.WrongTrailerNext(0x12);
    uint64_t elapsed = 0;
    EXPECT_EQ(OnAutoClock([&] { return bench.m_model.ReadParameter(10); }, &elapsed), 0xFFFF);
    EXPECT_EQ(elapsed, 10000u);
    // The text differs from the one for silence, because here part of an answer did come.
    EXPECT_EQ(bench.m_boxes.Texts(), std::vector<CString>{"Comunication Error"});
}

// ---- keys and short commands ------------------------------------------------------------------------

TEST_P(Gxe2CommandTest, KeysAndTheDCommandGoOut) {
    EXPECT_EQ(m_model.SendKey(14), 1);
    EXPECT_EQ(m_model.SendHomeKey(), 1);
    EXPECT_EQ(m_model.SendDCommand(244), 1);
    EXPECT_EQ(FramesSent(m_sim),
              (std::vector<std::string>{"72 6E 0E 00 00 00", "72 6E 17 00 00 00", "72 64 F4 00 00 00"}));
    // The home key is sent with the same letter as SendKey, 6E, with 17 as its parameter, so the
    // simulator lists both as keys.
    EXPECT_EQ(SimHex(m_sim.Keys()), "0E 17");
    EXPECT_EQ(SimHex(m_sim.DCommands()), "F4");
}

TEST(Gxe2Keys, UnansweredKeysSucceedTheHomeKeyTells) {
    Bench bench;
    bench.m_sim.Mute(true);
    // The three senders drop the exchange's result and return 1 whatever happens; only a message
    // box can reveal a failure, and of the three only the home key's table row asks for one.
    EXPECT_EQ(OnAutoClock([&] { return bench.m_model.SendKey(14); }), 1);
    EXPECT_EQ(OnAutoClock([&] { return bench.m_model.SendDCommand(244); }), 1);
    EXPECT_TRUE(bench.m_boxes.Texts().empty()) << "silent";
    EXPECT_EQ(OnAutoClock([&] { return bench.m_model.SendHomeKey(); }), 1);
    EXPECT_EQ(bench.m_boxes.Texts(), std::vector<CString>{"Instrument not responding"});
}

// ---- screen and port -----------------------------------------------------------------------------

TEST_P(Gxe2CommandTest, CapturesTheScreen) {
    SimBytes screen(kGxe2ScreenSize);
    // 7 is odd, so the low byte takes all 256 values before it repeats, and a lost or shifted byte
    // shows in the comparison.
    for (size_t i = 0; i < screen.size(); ++i) screen[i] = static_cast<BYTE>(i * 7);
    // A byte 11 in the picture is data: the answer is counted.
    screen[5] = 0x11;
    m_sim.SetIdentity({.screen = screen});
    ASSERT_EQ(m_model.CaptureScreen(), 1);
    ASSERT_EQ(m_model.m_nScreenDataLength, 2048);
    EXPECT_EQ(SimBytes(m_model.m_pScreenData, m_model.m_pScreenData + 2048), screen);
    EXPECT_EQ(FramesSent(m_sim), std::vector<std::string>{"72 75 00 00 00 00"});
}

TEST(Gxe2Screen, AnotherSizeFails) {
    Bench bench;
    bench.m_sim.SetIdentity({.screen = SimBytes(100, 0)});
    // The exchange counts on a full screen and gets 100 bytes, so it waits for the rest; the
    // automatic clock lets that wait run out.
    EXPECT_EQ(OnAutoClock([&] { return bench.m_model.CaptureScreen(); }), 0);
    EXPECT_EQ(bench.m_model.m_pScreenData, nullptr);
}

TEST(Gxe2Port, FastBaudAndBack) {
    Bench bench;
    CSerialPortEx& port = bench.m_link.Port();
    port.ChangeBaudRate(9600);
    port.SetReceiverWindow(HWND{0x55});
    int baud = 0;
    EXPECT_EQ(bench.m_model.SetFastBaud(), 1);
    EXPECT_EQ(*port.GetBaudRate(&baud), 38400);
    EXPECT_EQ(bench.m_model.m_nSavedBaudRate, 9600);
    // SetReceiverWindow returns the previous window, so it serves as the reader here. Passing 0
    // changes nothing while the port is detached, and RestoreBaud must bring 0x55 back from what
    // SetFastBaud kept.
    EXPECT_EQ(port.SetReceiverWindow(0), 0) << "detached";
    EXPECT_EQ(bench.m_model.RestoreBaud(), 1);
    EXPECT_EQ(*port.GetBaudRate(&baud), 9600);
    EXPECT_EQ(port.SetReceiverWindow(0), HWND{0x55}) << "attached again";
    // Both switches act on the port alone; no command tells the instrument about the new rate.
    EXPECT_TRUE(bench.m_sim.Log().Frames().empty());
}

TEST(Gxe2Constants, AnswerWithoutAnExchange) {
    Bench bench;
    // 7 is a marker: the two calls that return 0 must leave the caller's value untouched.
    WORD value = 7;
    CByteArray record;
    EXPECT_EQ(bench.m_model.ReadParameterByIndex(0, &value), 0);
    EXPECT_EQ(bench.m_model.ReadConfigByte(&value), 0);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(bench.m_model.RestartAfterMicroFlash(), 1);
    EXPECT_EQ(bench.m_model.CheckExternalFlash(record), 1);
    EXPECT_EQ(bench.m_model.VerifyExternalFlash(record, 1), 1);
    EXPECT_EQ(bench.m_model.EraseExternalFlash(), 1);
    EXPECT_TRUE(bench.m_sim.Log().Frames().empty());
}

// ---- the class as the factory makes it -------------------------------------------------------------

TEST(Gxe2Model, FactoryMakesItForCodeThree) {
    Bench bench;
    CIsolatedProfile profile{"kavlo_gxe2"};
    CAppState app;
    app.m_pSerialPort = &bench.m_link.Port();
    ASSERT_TRUE(CreateInstrument(app, 3));
    CInstrument* object = app.m_pInstrument;
    ASSERT_NE(object, nullptr);
    // The exact class is compared, so an object of a derived class would fail here.
    EXPECT_TRUE(IsExactly<CInstrument_GXE2>(*object));
    EXPECT_STREQ(FindModel(3)->className, "CInstrument_GXE2");
    EXPECT_EQ(object->m_nModelCode, 3);
    EXPECT_EQ(object->m_strModelName, CString("GXE2"));
    EXPECT_EQ(object->m_pPort, &bench.m_link.Port());
    EXPECT_EQ(object->m_pKernel, nullptr) << "the kernel is not part of the program";
    EXPECT_EQ(object->m_wKernelLength, 0);
    EXPECT_EQ(object->m_wFlashPageSize, 32);
    EXPECT_EQ(object->m_wBootBaudRate, 57600);
    EXPECT_EQ(object->m_byBootBaudCode, 10);
    EXPECT_EQ(object->m_dwInternalFlashSize, 0x20000u);
    EXPECT_EQ(object->m_dwExternalFlashStart, 0u);
    EXPECT_EQ(object->m_dwExternalFlashEnd, 0u);
    EXPECT_EQ(object->m_dwExternalEraseDivisor, 0u);
    EXPECT_TRUE(bench.m_sim.Log().Frames().empty()) << "made without a word to the instrument";
    CreateInstrument(app, kNoModel);
    // The port belongs to the bench, which outlives app; app only borrowed it, and gives it up
    // once the instrument using it has been replaced.
    app.m_pSerialPort = nullptr;

    // The default constructor passes a null port on to the other one, so the model data is filled
    // in without a factory or a port.
    CInstrument_GXE2 standalone;
    EXPECT_EQ(standalone.m_nModelCode, 3);
    EXPECT_EQ(standalone.m_pPort, nullptr);
}

}  // namespace
