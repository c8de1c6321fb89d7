// The identification and link commands against the simulated instrument, and the baud and
// modem-line operations on the fake serial backend, all on the virtual clock. Frames and
// answers are written out by hand.
#include <gtest/gtest.h>

#include <ostream>

#include "instruments/lengthframed/lengthframed_test_support.h"

namespace {

using Face = SimSerialFace;

// Each test here runs twice, once per face named at the instantiation. The bench is built in the
// test body, not in the fixture, because the model codes differ from test to test.
class LfCommandTest : public ::testing::TestWithParam<Face> {};

// The name starts as "before", so the final check shows that Identify replaced it. The expected
// frame is the lead byte 72, the length 00 01 with the high byte first, and the one counted byte,
// the subcommand 72.
TEST_P(LfCommandTest, IdentifyAcceptsZV38AsModel37) {
    CLfBench bench(GetParam());
    bench.instrument->m_strModelName = "before";

    EXPECT_TRUE(bench.instrument->Identify());

    EXPECT_EQ(bench.instrument->m_nModelCode, 37);
    EXPECT_EQ(bench.instrument->m_strModelName, CString("ZV38"));
    EXPECT_EQ(bench.sim.Log().Frames(), std::vector<SimBytes>{LfHex("72 00 01 72")});
}

TEST_P(LfCommandTest, IdentifyRefusesAnotherModelsNameAndKeepsIt) {
    CLfBench bench(GetParam(), 37, 42);  // the instrument answers "JVR8"

    EXPECT_FALSE(bench.instrument->Identify());

    // Identify stores the reply as the model name before it compares it, so a refused name stays
    // readable afterwards. The model code is assigned only on a match and therefore stays 37.
    EXPECT_EQ(bench.instrument->m_strModelName, CString("JVR8"));
    EXPECT_EQ(bench.instrument->m_nModelCode, 37);
}

// The version travels as one word and is split in decimal: 123 (00 7B) gives 123 / 100 = 1 and 123
// % 100 = 23.
TEST_P(LfCommandTest, VersionWord123IsOnePointTwentyThree) {
    CLfBench bench(GetParam());
    EXPECT_TRUE(bench.instrument->ReadVersion(0));
    EXPECT_EQ(bench.instrument->GetVersionMajor(), 1);
    EXPECT_EQ(bench.instrument->GetVersionMinor(), 23);
    EXPECT_EQ(bench.sim.Log().Frames(), std::vector<SimBytes>{LfHex("72 00 01 73")});
}

// Every byte of the two longer values differs, so a swapped order would show: 01 02 03 04 read the
// wrong way round would give 0x04030201. The long parameter has three bytes, joined as 0x12 << 16
// | 0x3456. The revision is a single byte above 0x7F, which would also expose a sign extension.
TEST_P(LfCommandTest, RevisionSerialNumberAndLongParameterAreBigEndian) {
    CLfBench bench(GetParam(), 65, 65);
    CSimLfIdentity identity(65);
    identity.revision = 0xC8;
    identity.serialNumber = 0x01020304;
    identity.longParameter = 0x123456;
    bench.sim.SetIdentity(identity);

    EXPECT_TRUE(bench.instrument->ReadFirmwareRevision());
    EXPECT_TRUE(bench.instrument->Connect());
    EXPECT_TRUE(bench.instrument->ReadLongParameter());

    EXPECT_EQ(bench.instrument->GetFirmwareRevision(), 0xC8);
    EXPECT_EQ(bench.instrument->GetSerialNumber(), 0x01020304u);
    EXPECT_EQ(bench.instrument->m_dwLongParameter, 0x123456u);
    EXPECT_EQ(bench.sim.Log().Frames(),
              (std::vector<SimBytes>{LfHex("72 00 01 74"), LfHex("72 00 01 65"), LfHex("72 00 01 7E")}));
}

// SendKey does not pass its argument on: 14 and 0 both leave as 23 (17 hex), and only 100 is told
// apart, leaving as 200 (C8). SendHomeKey sends 100 itself (64). The length is 2 because it counts
// the subcommand and the key byte.
TEST_P(LfCommandTest, KeysGoOutAs23AndTheHomeKeyAs200OrItsOwnCode) {
    CLfBench bench(GetParam());
    EXPECT_TRUE(bench.instrument->SendKey(14));
    EXPECT_TRUE(bench.instrument->SendKey(100));
    EXPECT_TRUE(bench.instrument->SendKey(0));
    EXPECT_TRUE(bench.instrument->SendHomeKey());
    EXPECT_EQ(bench.sim.Log().Frames(), (std::vector<SimBytes>{LfHex("72 00 02 6E 17"), LfHex("72 00 02 6E C8"),
                                                               LfHex("72 00 02 6E 17"), LfHex("72 00 02 6E 64")}));
}

INSTANTIATE_TEST_SUITE_P(BothFaces, LfCommandTest, ::testing::Values(Face::Pty, Face::Backend),
                         [](const auto& info) { return std::string(SimSerialFaceName(info.param)); });

// ---- Answers the commands refuse ----------------------------------------------------------------

struct RefusedCase {
    // Becomes the suffix of the test's name, so it must be unique in the table and hold no blanks
    // or punctuation.
    const char* name;
    // The command the script expects, in hex. It has to match the call in the same row, or the
    // simulator sees an unexpected frame.
    const char* frame;
    const char* answer;  // the instrument's whole answer
    // A plain function pointer: the lambdas in the table may capture nothing and must return
    // exactly int, hence the casts around Connect and Identify.
    int (*call)(CInstrument_ZV38& instrument);
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

// A normal answer is 08, a two-byte length and that many data bytes. The rows break this in turn:
// a length other than the command's fixed size, a byte more than the length announces, a bare
// acknowledgement where data is due, data where an acknowledgement is due, and a different first
// byte. "08 00 02 00 7B 01" would read as version 1.23 if the surplus 01 were ignored.
const RefusedCase kRefusedCases[] = {
    {"VersionOfThreeBytes", "72 00 01 73", "08 00 03 00 7B 01", [](CInstrument_ZV38& i) { return i.ReadVersion(0); }},
    {"VersionWithBytesBeyondL", "72 00 01 73", "08 00 02 00 7B 01",
     [](CInstrument_ZV38& i) { return i.ReadVersion(0); }},
    {"VersionAcknowledged", "72 00 01 73", "08 00 00", [](CInstrument_ZV38& i) { return i.ReadVersion(0); }},
    {"RevisionOfTwoBytes", "72 00 01 74", "08 00 02 01 02",
     [](CInstrument_ZV38& i) { return i.ReadFirmwareRevision(); }},
    {"SerialNumberOfThreeBytes", "72 00 01 65", "08 00 03 01 02 03",
     [](CInstrument_ZV38& i) { return static_cast<int>(i.Connect()); }},
    {"LongParameterOfFourBytes", "72 00 01 7E", "08 00 04 01 02 03 04",
     [](CInstrument_ZV38& i) { return i.ReadLongParameter(); }},
    {"IdentifyAcknowledged", "72 00 01 72", "08 00 00", [](CInstrument_ZV38& i) { return static_cast<int>(i.Identify()); }},
    {"KeyAnsweredWithData", "72 00 02 6E 17", "08 00 01 06", [](CInstrument_ZV38& i) { return i.SendKey(14); }},
    {"KeyAnsweredWrongly", "72 00 02 6E 64", "06 00 00", [](CInstrument_ZV38& i) { return i.SendHomeKey(); }},
};

class LfRefusedTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(LfRefusedTest, CommandFailsAndStoresNothing) {
    const RefusedCase& c = GetParam();
    CLfBench bench(Face::Backend);
    bench.sim.SetScript({CSimStep::Expect(LfHex(c.frame), {{LfHex(c.answer), 0}})});
    CInstrument_ZV38& instrument = *bench.instrument;
    // Distinct non-zero marks, so that a command which stored part of a refused answer, or cleared
    // its field first, is caught below.
    instrument.m_byVersionMajor = 9;
    instrument.m_byVersionMinor = 8;
    instrument.m_wFirmwareRevision = 7;
    instrument.m_dwSerialNumber = 6;
    instrument.m_dwLongParameter = 5;

    // Nothing advances the stepped clock, so the failure comes from the answer itself and not from
    // the 5000 ms running out.
    EXPECT_FALSE(c.call(instrument));

    EXPECT_EQ(instrument.m_byVersionMajor, 9);
    EXPECT_EQ(instrument.m_byVersionMinor, 8);
    EXPECT_EQ(instrument.m_wFirmwareRevision, 7);
    EXPECT_EQ(instrument.m_dwSerialNumber, 6u);
    EXPECT_EQ(instrument.m_dwLongParameter, 5u);
    EXPECT_EQ(instrument.m_nModelCode, 37);
}

INSTANTIATE_TEST_SUITE_P(Cases, LfRefusedTest, ::testing::ValuesIn(kRefusedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LfCommands, ACurrentInstrumentOnUsbTakesTheUsbExchangeWhichSendsNothing) {
    CLfBench bench(Face::Backend);
    // The link is chosen by the program's current instrument, not by the object whose Identify is
    // called; this one differs from its base only in reporting USB.
    struct UsbCurrent : CInstrument_ZV38 {
        BOOL IsUsbCapable() override { return TRUE; }
    } current;
    bench.app.m_pInstrument = &current;

    EXPECT_FALSE(bench.instrument->Identify());
    bench.instrument->m_bForceSerial = 1;
    bench.sim.SetIdentity(CSimLfIdentity(37));
    EXPECT_TRUE(bench.instrument->Identify()) << "forced onto the serial link";

    // The current instrument is a local declared after the bench and so is destroyed first; the
    // bench's state must not keep pointing to it.
    bench.app.m_pInstrument = nullptr;
    EXPECT_EQ(bench.sim.Log().Frames(), std::vector<SimBytes>{LfHex("72 00 01 72")});
}

// ---- The boot-loader banner -----------------------------------------------------------------------

struct BannerCase {
    const char* name;
    int model;
    const char* banner;  // padded with blanks by the instrument
    size_t sentLength;   // 0: the model's own
    bool accepted;
    // For a refused banner these are 0, the values from before the call, since DetectBootMode
    // stores nothing then.
    BYTE major;
    BYTE minor;
};

void PrintTo(const BannerCase& c, std::ostream* os) { *os << c.name; }

// Length alone decides acceptance: 19 bytes for the family, 26 for the VY models, and one byte
// more or less is refused. For "v1.05" the digits left after the word removal must read 105,
// giving 105 / 100 = 1 and 105 % 100 = 5. A banner of the right length without digits is still
// accepted, as version 0.0.
const BannerCase kBannerCases[] = {
    {"Family19Bytes", 37, "ZV38boot v1.05", 0, true, 1, 5},
    {"FamilyWithBlank", 43, "ZV38 boot v1.05", 0, true, 1, 5},
    {"Family18Bytes", 37, "ZV38boot v1.05", 18, false, 0, 0},
    {"Family20Bytes", 1001, "ZV38boot v1.05", 20, false, 0, 0},
    {"FamilyWithoutDigits", 42, "ZV38boot", 0, true, 0, 0},
    {"Vy26Bytes", 80, "KEDOTALP VY boot v2.05", 0, true, 2, 5},
    {"Vy26BytesOnASubclass", 105, "KEDOTALP VY boot v3.17", 0, true, 3, 17},
    {"Vy25Bytes", 80, "KEDOTALP VY boot v2.05", 25, false, 0, 0},
    {"Vy27Bytes", 80, "KEDOTALP VY boot v2.05", 27, false, 0, 0},
    {"Vy26BytesOnModel68", 68, "KEDOTALP VY boot v2.05", 0, true, 2, 5},
    {"VyAnswerOf19BytesIsNotIts", 55, "ZV38boot v1.05", 19, false, 0, 0},
};

class LfBannerTest : public ::testing::TestWithParam<BannerCase> {};

TEST_P(LfBannerTest, VersionIsWhatRemainsOfTheBanner) {
    const BannerCase& c = GetParam();
    CLfBench bench(Face::Backend, c.model, static_cast<WORD>(c.model));
    CSimLfIdentity identity(static_cast<WORD>(c.model));
    identity.bootBanner = c.banner;
    bench.sim.SetIdentity(identity);
    bench.sim.SetBootMode(true);
    if (c.sentLength) bench.sim.WrongBannerNext(1, c.sentLength);

    EXPECT_EQ(bench.instrument->DetectBootMode(), c.accepted ? TRUE : FALSE);

    EXPECT_EQ(bench.instrument->m_byBootVersionMajor, c.major);
    EXPECT_EQ(bench.instrument->m_byBootVersionMinor, c.minor);
    // The query is a bare '?' without lead byte or length, and it is sent once even when the
    // answer is refused.
    EXPECT_EQ(bench.sim.Log().Frames(), std::vector<SimBytes>{LfHex("3F")});
    EXPECT_EQ(bench.clock.NowMs(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, LfBannerTest, ::testing::ValuesIn(kBannerCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LfBanner, SilentBootLoaderFailsAfterThreeSeconds) {
    CLfBench bench(Face::Backend);
    bench.sim.SetBootMode(true);
    bench.sim.SilenceNext(1);

    // The call blocks on the virtual clock, so it needs its own thread while this one moves the
    // time. The wait is awaited first; advancing earlier could let the time pass before the call
    // had asked for it.
    auto running = LfStart([&] { return bench.instrument->DetectBootMode(); });
    ASSERT_EQ(LfNextWait(bench.clock), 3000);
    ASSERT_TRUE(LfEndsExactlyAfter(running, bench.clock, 3000));
    EXPECT_FALSE(running.get());
}

// ---- Baud switch and modem lines on the fake backend ---------------------------------------------

class LfLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_port.SetPortName("/dev/ttySIM0");
        m_port.SetBaudSetting(115200);
        m_port.SetFlowControl(kFlowDtrOnRtsOff);
        ASSERT_EQ(m_port.Open(), 1);
        // Opening the port applies line settings too; those events are dropped so that each test
        // sees only its own.
        m_backend->TakeEvents();
    }
    void TearDown() override { m_port.Close(); }

    // The instrument's pauses (WaitMs) pass once every thread waits, and only then: while the
    // instrument works between pauses, its time stands still.
    CAutoClock m_clock;
    // Declared after the clock and before the backend, port and instrument. Members are destroyed
    // in reverse order, so those three go while the clock is still in use.
    CScopedClock m_useClock{&m_clock};
    // Shared with the port, which works on it while the tests read its events.
    std::shared_ptr<CLfRecordingBackend> m_backend = std::make_shared<CLfRecordingBackend>();
    CSerialPortEx m_port{m_backend};
    CInstrument_ZV38 m_instrument{&m_port};
};

// SetFastBaud saves the rate and the window that RestoreBaud puts back, so the two must be called
// in this order. Only the rate changes reach the device; DTR and RTS keep the state chosen in
// SetUp.
TEST_F(LfLineTest, FastBaudFor38400ThenTheFormerRateAndWindow) {
    const HWND window = 0x4711;
    m_port.SetReceiverWindow(window);

    EXPECT_TRUE(m_instrument.SetFastBaud());
    EXPECT_EQ(m_port.GetReceiverWindow(), 0u);
    EXPECT_TRUE(m_instrument.RestoreBaud());

    EXPECT_EQ(m_port.GetReceiverWindow(), window);
    int baud = 0;
    EXPECT_EQ(*m_port.GetBaudRate(&baud), 115200);
    EXPECT_EQ(m_backend->TakeEvents(), (std::vector<CLfRecordingBackend::Event>{{0, "38400 baud, DTR held, RTS free"},
                                                                         {0, "115200 baud, DTR held, RTS free"}}));
    EXPECT_TRUE(m_backend->Written().empty());
}

TEST_F(LfLineTest, EndSessionPulsesDtrAroundRtsOffWithPausesOfTenMs) {
    m_instrument.EndSession();
    // Each pause of 10 ms lasts 10 ms, the second too, though the wait timer was idle in a step.
    EXPECT_EQ(m_backend->TakeEvents(),
              (std::vector<CLfRecordingBackend::Event>{{0, "DTR on"}, {10, "RTS off"}, {20, "DTR off"}}));
}

// The times add up from the pauses: 100 before the first switch, 100 after it, then two of 10
// within the pulse. The second switch repeats the rate but carries the new flow control, so both
// lines turn from held to free.
TEST_F(LfLineTest, RestartAfterMicroFlashSwitchesTo38400TwicePulsesTheLinesAndSettles) {
    ASSERT_TRUE(m_instrument.RestartAfterMicroFlash());

    EXPECT_EQ(m_backend->TakeEvents(), (std::vector<CLfRecordingBackend::Event>{
                                           {100, "38400 baud, DTR held, RTS held"},
                                           {200, "DTR on"},
                                           {210, "RTS off"},
                                           {220, "DTR off"},
                                           {220, "38400 baud, DTR free, RTS free"},
                                       }));
    // 220 ms up to the second switch plus 2500 ms of settling; the reset through the modem lines
    // adds neither time nor an event here.
    EXPECT_EQ(m_clock.NowMs(), 2720u);
    EXPECT_EQ(m_port.GetReceiverWindow(), 0u);
    EXPECT_TRUE(m_backend->Written().empty());
}

}  // namespace
