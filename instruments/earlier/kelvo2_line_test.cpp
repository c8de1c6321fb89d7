// The KELVO2 family and the KELVO4 end to end over a real pseudo-terminal: each model's object
// identifies its simulated instrument and reads it through the program's serial port; and the
// answers that go wrong (garbage, cut short, late, the instrument unplugged), on the
// pseudo-terminal and on the fake serial backend alike. Frames and answers are written out by
// hand.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "instruments/earlier/kelvo2_test_support.h"
#include "link/model_table.h"
#include "plan/app_state.h"

namespace {

SimBytes Kelvo2LineCounting(size_t count, BYTE from) {
    SimBytes bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<BYTE>(from + i);
    return bytes;
}

// ---- every model, over the pseudo-terminal ---------------------------------------------------------

struct LineCase {
    const char* name;
    int code;
    std::unique_ptr<CInstrument> (*make)(CSerialPortEx* port, CVirtualClock& clock);
    DWORD serial;
    std::vector<std::string> identifyFrames;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

template <class Class>
std::unique_ptr<CInstrument> Kelvo2LineMake(CSerialPortEx* port, CVirtualClock& clock) {
    return std::make_unique<CPacedModel<Class>>(port, clock);
}

const LineCase kLineCases[] = {
    {"Kelvo2", 11, Kelvo2LineMake<CInstrument_KELVO2>, 0x1234, {"72 84 06 00 00 00", "72 6B 00 00 00 00"}},
    {"Kelvo3", 12, Kelvo2LineMake<CInstrument_KELVO3>, 0x1234, {"72 6B 00 00 00 00"}},
    {"Kelvo6", 25, Kelvo2LineMake<CInstrument_KELVO6>, 0x00ABCDEF, {"72 6B 0D 00 00 00"}},
    {"Kelvo4", 13, Kelvo2LineMake<CInstrument_KELVO4>, 0x1234, {"72 72 00 00 00 00"}},
};

class Kelvo2LineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(Kelvo2LineTest, IdentifiesAndReadsItsInstrument) {
    const LineCase& c = GetParam();
    CSimKelvo2Identity identity = Kelvo2IdentityOf(c.code);
    identity.serialNumber = c.serial;
    identity.versionWord = 207;
    for (size_t i = 0; i < identity.screen.size(); ++i) identity.screen[i] = static_cast<BYTE>(i % 249);
    CKelvo2Bench<> bench(SimSerialFace::Pty, identity);
    std::unique_ptr<CInstrument> object = c.make(&bench.m_link.Port(), bench.m_clock);
    CAppState app;
    app.m_nModelCode = c.code;

    ASSERT_TRUE(object->Identify());
    EXPECT_EQ(object->m_nModelCode, c.code);
    EXPECT_EQ(object->m_strModelName, CString::FromId(FindModel(c.code)->nameId));
    ASSERT_TRUE(object->Connect());
    EXPECT_EQ(object->m_dwSerialNumber, c.serial);
    ASSERT_EQ(object->ReadVersion(0), 1);
    std::vector<std::string> frames = c.identifyFrames;
    frames.push_back("72 65 00 00 00 00");

    if (c.code == 13) {
        // The KELVO4 has no version to ask for.
        EXPECT_EQ(FramesSent(bench.m_sim), frames);
        EXPECT_TRUE(bench.m_boxes.Texts().empty());
        return;
    }
    EXPECT_EQ(object->GetVersionMajor(), 2);
    EXPECT_EQ(object->GetVersionMinor(), 7);
    ASSERT_EQ(object->CaptureScreen(), 1);
    ASSERT_EQ(object->m_nScreenDataLength, 2048);
    EXPECT_EQ(SimBytes(object->m_pScreenData, object->m_pScreenData + 2048), identity.screen);

    // The longest block there is, and read back.
    auto& family = dynamic_cast<CInstrument_KELVO2&>(*object);
    const SimBytes data = Kelvo2LineCounting(250, 3);
    ASSERT_EQ(family.WriteMemoryBlock(0x0100, data.data(), 250), 1);
    ASSERT_EQ(family.ReadMemory(0x0100, 250), 1);
    EXPECT_EQ(family.ReadBuffer()->vec(), data);
    EXPECT_EQ(bench.m_sim.FrameLength(), 6u);

    frames.insert(frames.end(), {"72 83 00 00 00 00", "72 75 00 00 00 00", "72 84 FF 00 00 00",
                                 SimHex(SimJoin({Kelvo2Bytes("72 6A 01 00 2C"), data})),
                                 SimHex(SimJoin({Kelvo2Bytes("72 84 06"), SimBytes(252, 0)})), "72 7F 01 00 00 FA"});
    EXPECT_EQ(FramesSent(bench.m_sim), frames);
    EXPECT_TRUE(bench.m_boxes.Texts().empty());
}

INSTANTIATE_TEST_SUITE_P(Models, Kelvo2LineTest, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- answers that go wrong, on both faces ------------------------------------------------------------

const char* const kVersion = "72 83 00 00 00 00";

class Kelvo2BadAnswerTest : public ::testing::TestWithParam<SimSerialFace> {
protected:
    // The version is asked (silence is reported), and the instrument's answer comes 100 ms
    // after the frame, timed by the test once the frame is in. The answer reaches the exchange
    // before the clock moves on.
    int VersionAnsweredWith(const char* answer) {
        m_bench.m_sim.SetScript({CSimStep::Expect(Kelvo2Bytes(kVersion), {})});
        Bench::Running<int> read([&] { return m_bench.m_model.ReadVersion(0); });
        EXPECT_EQ(m_bench.NextWait(), 1500);
        EXPECT_TRUE(m_bench.m_sim.Log().WaitForFrames(1));
        m_bench.m_sim.SendUnasked({{Kelvo2Bytes(answer), 100}});
        EXPECT_TRUE(m_bench.m_sim.Advance(m_bench.m_clock, 100));
        return Run(read);
    }

    using Bench = CKelvo2Bench<>;

    // Moves the clock on by the waits the exchange asks for once the answer is in, to its end.
    int Run(Bench::Running<int>& read) {
        const long left = m_stepAfterAnswer;
        EXPECT_TRUE(m_bench.TakeWait(left)) << m_bench.m_sim.Log().Dump();
        m_bench.m_clock.Advance(static_cast<DWORD>(left));
        return read.Get();
    }

    Bench m_bench{GetParam()};
    long m_stepAfterAnswer = 0;
};

TEST_P(Kelvo2BadAnswerTest, GarbageFailsAtTheTimeOutWithoutAMessage) {
    // Bytes that are neither start, acknowledgement nor marker: the time-out is not given again.
    m_stepAfterAnswer = 1400;
    EXPECT_EQ(VersionAnsweredWith("55 AA 3C C3 7E 00 FF"), 0);
    EXPECT_EQ(m_bench.m_model.GetVersionMajor(), 0);
    EXPECT_TRUE(m_bench.m_boxes.Texts().empty()) << "bytes came";
}

TEST_P(Kelvo2BadAnswerTest, GarbageWithAMarkerIsTakenAsDataUntilItsEnd) {
    // 13 opens the data whatever came before it; the rest is data up to 11. Over two bytes the
    // version fails.
    m_stepAfterAnswer = 0;
    m_bench.m_sim.SetScript({CSimStep::Expect(Kelvo2Bytes(kVersion), {{Kelvo2Bytes("55 13 01 02 03 11"), 0}})});
    EXPECT_EQ(m_bench.m_model.ReadVersion(0), 0);
    EXPECT_TRUE(m_bench.m_boxes.Texts().empty());
}

TEST_P(Kelvo2BadAnswerTest, AnswerCutShortFailsAtTheTimeOutWithoutAMessage) {
    // The data byte gives the whole time-out again, from when it came.
    m_stepAfterAnswer = 1500;
    EXPECT_EQ(VersionAnsweredWith("08 06 06 06 06 13 01"), 0);
    EXPECT_TRUE(m_bench.m_boxes.Texts().empty());
}

TEST_P(Kelvo2BadAnswerTest, LateAnswerIsNotTakenForTheNextCommandsAnswer) {
    m_bench.m_sim.SetScript({
        CSimStep::Expect(Kelvo2Bytes(kVersion), {}),
        CSimStep::Expect(Kelvo2Bytes("72 7F 01 00 00 02"), {{Kelvo2Bytes("08 06 06 06 06 13 AA BB 11"), 0}}),
    });
    Bench::Running<int> version([&] { return m_bench.m_model.ReadVersion(0); });
    EXPECT_EQ(m_bench.NextWait(), 1500);
    ASSERT_TRUE(m_bench.m_sim.Log().WaitForFrames(1));
    m_bench.m_clock.Advance(1500);
    EXPECT_EQ(version.Get(), 0);
    EXPECT_EQ(m_bench.m_boxes.Texts(), std::vector<CString>{"Instrument not responding"});

    // The answer comes now, with no command waiting for it; it is on the program's side before
    // the next command goes.
    CSerialPortEx& port = m_bench.m_link.Port();
    port.ResumeRx();
    m_bench.m_sim.SendUnasked({{Kelvo2Bytes("08 06 06 06 06 13 01 2C 11"), 500}});
    ASSERT_TRUE(m_bench.m_sim.Advance(m_bench.m_clock, 500));
    ASSERT_TRUE(port.WaitReceived(CSimSerialLink::kPatientMs));
    m_bench.ForgetWaits();

    ASSERT_EQ(m_bench.m_model.ReadMemory(0x0100, 2), 1);
    EXPECT_EQ(SimHex(m_bench.m_model.ReadBuffer()->vec()), "AA BB");
    EXPECT_EQ(m_bench.m_boxes.Texts().size(), 1u);
}

TEST_P(Kelvo2BadAnswerTest, UnpluggedInstrumentEndsTheExchangeAtOnce) {
    m_bench.m_sim.SetScript({CSimStep::Expect(Kelvo2Bytes(kVersion), {})});
    Bench::Running<int> version([&] { return m_bench.m_model.ReadVersion(0); });
    EXPECT_EQ(m_bench.NextWait(), 1500);
    ASSERT_TRUE(m_bench.m_sim.Log().WaitForFrames(1));
    m_bench.m_link.Unplug();
    EXPECT_EQ(version.Get(), 0);
    EXPECT_EQ(version.EndedAt(), 0u) << "no time-out waited for";
    CSerialPortEx& port = m_bench.m_link.Port();
    EXPECT_FALSE(port.IsOpen());
    // The port says what happened; the command, as ever, that nothing answered.
    const CString lost =
        "Connection lost: the serial device " + port.GetPortName() + " is no longer available. The port has been closed.";
    EXPECT_EQ(m_bench.m_boxes.Texts(), (std::vector<CString>{lost, "Instrument not responding"}));

    // What comes after fails at once and unsent.
    EXPECT_FALSE(m_bench.m_model.Identify());
    EXPECT_EQ(m_bench.m_model.ReadMemory(0x0100, 2), 0);
    EXPECT_EQ(m_bench.m_sim.Log().Frames().size(), 1u);
    EXPECT_EQ(m_bench.m_boxes.Texts(),
              (std::vector<CString>{lost, "Instrument not responding", "Instrument not responding"}));
    EXPECT_EQ(m_bench.m_clock.NowMs(), 0u);
}

INSTANTIATE_TEST_SUITE_P(BothFaces, Kelvo2BadAnswerTest,
                         ::testing::Values(SimSerialFace::Pty, SimSerialFace::Backend),
                         [](const auto& info) { return std::string(SimSerialFaceName(info.param)); });

}  // namespace
