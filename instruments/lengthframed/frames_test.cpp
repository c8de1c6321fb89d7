// The family's exchange against the simulated instrument on the fake serial backend, where each
// chunk the instrument sends is one read, on the virtual clock. Expected bytes are written out
// by hand.
#include "instruments/lengthframed/frames.h"

#include <gtest/gtest.h>

#include <ostream>

#include "instruments/lengthframed/lengthframed_test_support.h"
#include "testing/process_idle.h"

namespace {

using Face = SimSerialFace;

const char kVersionFrame[] = "72 00 01 73";  // answered 08 00 02 00 7B
// N is 3 here: the sub-command 7C and its two parameters, 01 and 03.
const char kReadFrame[] = "72 00 03 7C 01 03";  // file (1, 3), stored as AA BB by the cases

// A null answer alone does not tell an acknowledgement from a failure. The length does: 0 after an
// acknowledgement, kLfNoLength when the exchange ended before both length bytes were in.
struct Exchanged {
    bool answered = false;
    SimBytes answer;
    WORD length = 0;
};

// Calls TransactSerial directly, so a case sees one exchange without the attempts and the
// judgement of RunCommand. The frame is released to the callee, which owns it from then on; the
// answer comes back owned by the caller.
Exchanged Exchange(CInstrument_ZV38& instrument, const char* frame, BYTE selector = 0) {
    Exchanged result;
    // Preset because TransactSerial writes the length only once it has both bytes; an earlier
    // failure leaves this value standing.
    result.length = kLfNoLength;
    std::unique_ptr<CByteArray> answer(
        instrument.TransactSerial(LfBytes(LfHex(frame)).release(), &result.length, 0, selector));
    result.answered = answer != nullptr;
    if (answer) result.answer = answer->vec();
    return result;
}

// Chunks waiting in the port's queue before the exchange begins.
void Leftovers(CLfBench& bench, std::vector<SimBytes> chunks) {
    SimAnswer unasked;
    for (SimBytes& chunk : chunks) unasked.push_back({std::move(chunk), 0});
    bench.sim.SendUnasked(unasked);
    // Without this wait the exchange could clear the queue before the stale chunk got there, and
    // then read it as its answer. A failed ASSERT leaves only this helper, not the test that
    // called it.
    ASSERT_TRUE(bench.link.Port().WaitReceived(CSimSerialLink::kPatientMs));
}

struct ExchangeCase {
    const char* name;
    void (*setup)(CLfBench& bench);
    const char* frame;
    BYTE selector;
    const char* answer;  // null: no answer
    WORD length;
};

// GoogleTest finds this by argument type and prints the case's name instead of its raw bytes.
void PrintTo(const ExchangeCase& c, std::ostream* os) { *os << c.name; }

// The test calls setup unconditionally, so a case without preparation needs a function here, not
// null.
void Nothing(CLfBench&) {}

// Split after 1 byte, the next chunk must bring both length bytes; split after 2, the 00 in hand
// joins the 02 that follows to make L = 2. Extra bytes stay because the data loop stops once the
// answer holds at least L, here 4 bytes for L = 2. One stale chunk is popped before the command is
// written, so a second one, 15, is read as the first chunk and fails as a start byte. In the last
// case selector 0xD3 asks for the model's screen size, which is 0, and the exchange ends as for an
// acknowledgement.
const ExchangeCase kExchangeCases[] = {
    {"OneChunk", Nothing, kReadFrame, 0, "AA BB", 2},
    {"StartByteAloneThenTheRest", [](CLfBench& b) { b.sim.SplitNextAnswer(1); }, kReadFrame, 0, "AA BB", 2},
    {"StartAndOneLengthByteThenTheRest", [](CLfBench& b) { b.sim.SplitNextAnswer(2); }, kReadFrame, 0, "AA BB", 2},
    {"StartByte06EndsAtOnce", [](CLfBench& b) { b.sim.WrongStartNext(); }, kReadFrame, 0, nullptr, kLfNoLength},
    {"AcknowledgementHasLengthZero", Nothing, "72 00 02 6E 17", 0, nullptr, 0},
    {"BytesBeyondLAreKept", [](CLfBench& b) { b.sim.ExtraBytesNext(LfHex("11 22")); }, kReadFrame, 0,
     "AA BB 11 22", 2},
    {"StaleChunkIsDiscarded", [](CLfBench& b) { Leftovers(b, {LfHex("08 00 02 11 22")}); }, kReadFrame, 0,
     "AA BB", 2},
    {"SecondStaleChunkFailsTheExchange", [](CLfBench& b) { Leftovers(b, {LfHex("08 00 02 11 22"), LfHex("15")}); },
     kReadFrame, 0, nullptr, kLfNoLength},
    {"WholeScreenOnAModelWithoutOneIsAnAcknowledgement", Nothing, "72 00 02 6E 17", 0xD3, nullptr, 0},
};

class LfExchangeTest : public ::testing::TestWithParam<ExchangeCase> {};

TEST_P(LfExchangeTest, AnswerAndLengthAsTheChunksCameWithoutWaitingForTime) {
    const ExchangeCase& c = GetParam();
    CLfBench bench(Face::Backend);
    bench.sim.Files().Put({1, 3}, LfHex("AA BB"));
    c.setup(bench);

    const Exchanged result = Exchange(*bench.instrument, c.frame, c.selector);

    EXPECT_EQ(result.answered, c.answer != nullptr);
    if (c.answer) {
        EXPECT_EQ(SimHex(result.answer), SimHex(LfHex(c.answer)));
    }
    EXPECT_EQ(result.length, c.length);
    EXPECT_EQ(bench.clock.NowMs(), 0u) << "no time-out was waited for";
    // Exactly one frame, even for the failing cases: TransactSerial never sends again by itself.
    EXPECT_EQ(bench.sim.Log().Frames(), std::vector<SimBytes>{LfHex(c.frame)});
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, LfExchangeTest, ::testing::ValuesIn(kExchangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct SilenceCase {
    BYTE selector;
    DWORD timeoutMs;
};

// The cast makes the selector print as a number; a BYTE would go to the stream as a character.
void PrintTo(const SilenceCase& c, std::ostream* os) { *os << "selector " << int(c.selector); }

class LfSilenceTest : public ::testing::TestWithParam<SilenceCase> {};

TEST_P(LfSilenceTest, SilenceEndsTheExchangeWhenTheSelectorsTimeOutHasPassed) {
    const SilenceCase& c = GetParam();
    CLfBench bench(Face::Backend);
    bench.sim.SilenceNext(1);

    auto running = LfStart([&] { return Exchange(*bench.instrument, kVersionFrame, c.selector); });
    // The clock has not moved since the deadline was set, so the first wait is the whole time-out.
    ASSERT_EQ(LfNextWait(bench.clock), static_cast<long>(c.timeoutMs));
    ASSERT_TRUE(LfEndsExactlyAfter(running, bench.clock, c.timeoutMs)) << bench.sim.Log().Dump();

    const Exchanged result = running.get();
    EXPECT_FALSE(result.answered);
    EXPECT_EQ(result.length, kLfNoLength);
}

// The frame is the same throughout, so the selector alone sets the time-out. 0x00 and 0x73 have no
// row in the table and get the default of 5000 ms.
INSTANTIATE_TEST_SUITE_P(Selectors, LfSilenceTest,
                         ::testing::Values(SilenceCase{0x00, 5000}, SilenceCase{0x81, 10000},
                                           SilenceCase{0x86, 10000}, SilenceCase{0xD3, 10000},
                                           SilenceCase{0x41, 25000}, SilenceCase{0xA0, 3000},
                                           SilenceCase{0xAD, 15000}, SilenceCase{0x73, 5000}),
                         [](const auto& info) { return "Selector" + SimHex({info.param.selector}); });

// BB at 9000 ms moves the deadline from 10000 to 19000, so CC DD at 18000 is still in time. With a
// single deadline for the whole answer this would fail.
TEST(LfExchange, ChunksNineSecondsApartCompleteUnderTheTenSecondSelector) {
    CLfBench bench(Face::Backend);
    bench.sim.SetScript({CSimStep::Expect(
        LfHex("72 00 01 81"), {{LfHex("08 00 04 AA"), 0}, {LfHex("BB"), 9000}, {LfHex("CC DD"), 9000}})});

    auto running = LfStart([&] { return Exchange(*bench.instrument, "72 00 01 81", 0x81); });
    ASSERT_TRUE(bench.sim.Log().WaitForSent(1));
    ASSERT_TRUE(bench.sim.Advance(bench.clock, 9000));
    ASSERT_TRUE(bench.sim.Advance(bench.clock, 9000));
    ASSERT_TRUE(LfEnded(running, bench.clock)) << bench.sim.Log().Dump();

    const Exchanged result = running.get();
    EXPECT_EQ(SimHex(result.answer), "AA BB CC DD");
    EXPECT_EQ(result.length, 4);
    EXPECT_EQ(bench.clock.NowMs(), 18000u);
}

TEST(LfExchange, DataThatStopsComingFailsOnlyTenSecondsAfterTheLastChunk) {
    CLfBench bench(Face::Backend);
    bench.sim.SetScript(
        {CSimStep::Expect(LfHex("72 00 01 81"), {{LfHex("08 00 04 AA"), 0}, {LfHex("BB"), 9000}})});

    auto running = LfStart([&] { return Exchange(*bench.instrument, "72 00 01 81", 0x81); });
    ASSERT_TRUE(bench.sim.Log().WaitForSent(1));
    ASSERT_TRUE(bench.sim.Advance(bench.clock, 9000));
    // The clock now stands at 18999 ms, one short of the deadline that BB set at 9000 + 10000.
    bench.clock.Advance(9999);
    EXPECT_TRUE(LfStillRunning(running)) << "19 s after the frame, 10 s after the last chunk";
    ASSERT_TRUE(LfEndsAsTimePasses(running, bench.clock)) << bench.sim.Log().Dump();

    const Exchanged result = running.get();
    // AA BB had come, but a partial answer is dropped whole; only the length remains.
    EXPECT_FALSE(result.answered);
    EXPECT_EQ(result.length, 4) << "L came";
}

// The chunk 08 00 does not restart the time-out: start byte and length share one deadline, which
// restarts only when the data begin.
TEST(LfExchange, LengthThatNeverComesFailsAfterTheTimeOutOfTheFrame) {
    CLfBench bench(Face::Backend);
    bench.sim.SplitNextAnswer(2, 60000);

    auto running = LfStart([&] { return Exchange(*bench.instrument, kVersionFrame); });
    ASSERT_GE(LfNextWait(bench.clock), 0) << "waiting";
    // The first two bytes taken and the exchange waiting again before the clock moves.
    ASSERT_TRUE(WaitUntilProcessIdle());
    ASSERT_TRUE(LfEndsExactlyAfter(running, bench.clock, 5000)) << bench.sim.Log().Dump();

    const Exchanged result = running.get();
    EXPECT_FALSE(result.answered);
    EXPECT_EQ(result.length, kLfNoLength);
}

// After a lone start byte, a next chunk shorter than two bytes ends the exchange at once, without
// waiting for more.
TEST(LfExchange, StartByteAloneThenOneByteFails) {
    CLfBench bench(Face::Backend);
    bench.sim.SetScript({CSimStep::Expect(LfHex(kVersionFrame), {{LfHex("08"), 0}, {LfHex("00"), 0}})});
    const Exchanged result = Exchange(*bench.instrument, kVersionFrame);
    EXPECT_FALSE(result.answered);
    EXPECT_EQ(result.length, kLfNoLength);
    EXPECT_EQ(bench.clock.NowMs(), 0u);
}

// Model 65 is in the small-screen list, so 1036854 bytes are awaited although L is 0, and the
// length stays 0.
TEST(LfExchange, WholeScreenAfterLengthZeroCollectsTheModelsBitmap) {
    CLfBench bench(Face::Backend, 65, 65);

    const Exchanged result = Exchange(*bench.instrument, "72 00 01 D3", 0xD3);

    EXPECT_EQ(result.length, 0);
    ASSERT_EQ(result.answer.size(), 1036854u);
    EXPECT_EQ(result.answer, SimLfWholeScreen(1036854));
}

TEST(LfExchange, WholeScreenOverThePseudoTerminalToo) {
    CLfBench bench(Face::Pty, 55, 55);
    const Exchanged result = Exchange(*bench.instrument, "72 00 01 D3", 0xD3);
    EXPECT_EQ(result.answer, SimLfWholeScreen(1244214));
}

// The port object still exists, so the null check does not stop the exchange; the wait finds an
// empty queue and a closed port and gives up before looking at the deadline.
TEST(LfExchange, AClosedPortFailsAtOnce) {
    CLfBench bench(Face::Backend);
    bench.link.Port().Close();
    const Exchanged result = Exchange(*bench.instrument, kVersionFrame);
    EXPECT_FALSE(result.answered);
    EXPECT_EQ(bench.clock.NowMs(), 0u);
    EXPECT_TRUE(bench.sim.Log().Frames().empty());
}

// 0x7C takes the default time-out, and models 66 and 37 are in neither screen list, hence 0.
TEST(LfFrames, SelectorTableAndWholeScreenSizes) {
    EXPECT_EQ(LfTimeoutMs(0x86), 10000);
    EXPECT_EQ(LfTimeoutMs(0x7C), 5000);
    EXPECT_EQ(LfWholeScreenSize(96), 1244214u);
    EXPECT_EQ(LfWholeScreenSize(94), 1036854u);
    EXPECT_EQ(LfWholeScreenSize(66), 0u);
    EXPECT_EQ(LfWholeScreenSize(37), 0u);
}

TEST(LfFrames, FrameCarriesTheSubCommandAndParametersAfterTheirLength) {
    const BYTE parameters[] = {0x02, 0x09, 0x2C};
    EXPECT_EQ(SimHex(LfBuildFrame(0x7D, parameters)->vec()), "72 00 04 7D 02 09 2C");
    EXPECT_EQ(SimHex(LfBuildFrame(0x72, {})->vec()), "72 00 01 72");
    // The most that fits: N = 0xFFFE + 1 = 0xFFFF, after three bytes of command byte and length.
    // One parameter more would wrap N to 0, so no frame is built.
    const std::vector<BYTE> most(0xFFFE, 0x55);
    EXPECT_EQ(LfBuildFrame(0x80, most)->GetSize(), 3 + 0xFFFF);
    const std::vector<BYTE> tooMany(0xFFFF, 0x55);
    EXPECT_EQ(LfBuildFrame(0x80, tooMany), nullptr);
}

}  // namespace
