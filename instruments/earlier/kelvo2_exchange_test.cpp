// The exchanges of the KELVO2 and KELVO4 families against the simulated instrument on the fake
// serial backend, on the virtual clock: the two families' rows of the control-byte engine side
// by side, the directory listing's wait and window, and the byte-paced exchange. Answers and
// frames are written out by hand.
#include <gtest/gtest.h>

#include <ostream>
#include <tuple>

#include "instruments/earlier/control_byte_engine.h"
#include "instruments/earlier/kelvo2_test_support.h"

namespace {

// The family is also carried as a value because the template argument cannot name a test or give a
// start time at run time. Callers must pass the value that matches the model class, or the
// expected end is 20 ms off.
enum class Family { Kelvo2, Kelvo4 };

const char* FamilyName(Family family) { return family == Family::Kelvo2 ? "Kelvo2" : "Kelvo4"; }

// The KELVO4 raises RTS and waits 20 ms before it writes.
uint64_t WrittenAt(Family family) { return family == Family::Kelvo2 ? 0 : 20; }

// Callers release() the result into Transact or TransactNoLength, which take a raw pointer; from
// there on the test neither frees nor reads the frame.
std::unique_ptr<CByteArray> Frame(const SimBytes& bytes) {
    auto frame = std::make_unique<CByteArray>();
    frame->vec() = bytes;
    return frame;
}

// The answer's bytes, or "null".
std::string Shown(const CByteArray* answer) { return answer ? SimHex(answer->vec()) : std::string("null"); }

// One frame serves nearly all cases: 'r' (0x72), 0x67 and four zero parameters. The scripted
// simulator answers with the bytes of the case, so the command itself does not decide the shape of
// the answer.
const SimBytes kReady = Kelvo2Bytes("72 67 00 00 00 00");

// ---- the two rows, one table ----------------------------------------------------------------------

struct RowCase {
    // Becomes part of the GoogleTest name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    // Either one of the kAnswer constants or a plain count: 3 means exactly three data bytes and
    // then one trailer byte, whatever its value.
    WORD mode;
    const char* answer;    // one chunk; empty: silence
    // A complete answer without data shows no bytes at all and is a success; "null" is a failed
    // exchange. The two must not be mixed up, since the flags and the end time are judged by it.
    const char* expected;  // the data bytes, or "null"
    int reportSilence = 1;
    std::vector<CString> messages = {};
    long timeoutMs = 1500;  // for a null answer: when it comes
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages;
// without it a failure would show the raw bytes of the struct.
void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }

// In the word stream, 0x11 ends the answer only at an even data position: in "41 11 11" the first
// 0x11 stands at position 1 and is data, the second at position 2 ends it. An answer that begins
// with the marker 0x13 is read up to 0x11 even in the counted mode, so its length bytes 00 02 come
// back as data.
const RowCase kRowCases[] = {
    {"ExactWithoutItsTrailerIsNullAtTheTimeOut", 3, "08 06 06 06 06 13 41 42 43", "null", 1, {}, 1501},
    {"ExactCompletesOnAnyTrailerByte", 3, "08 06 06 06 06 13 41 42 43 55", "41 42 43"},
    {"ExactTrailerMayBeTheMarker", 1, "08 06 06 06 06 13 41 13", "41"},
    {"WordStreamEndAtPositionZeroIsEmpty", kAnswerWordStream, "08 06 06 06 06 13 11 11", ""},
    {"WordStreamEndAtAnOddPositionIsData", kAnswerWordStream, "08 06 06 06 06 13 41 11 11", "41 11"},
    {"WordStreamEndsAtTheNextEvenPosition", kAnswerWordStream, "08 06 06 06 06 13 12 11 11", "12 11"},
    {"CountedOfLengthZeroIsEmpty", kAnswerCounted, "08 06 06 06 06 13 00 00 99", ""},
    {"CountedTakesItsLength", kAnswerCounted, "08 06 06 06 06 13 00 02 41 42 55", "41 42"},
    {"MarkerFirstSkipsTheAcknowledgements", kAnswerUntilEnd, "13 41 42 11", "41 42"},
    {"MarkerFirstSkipsTheLengthOfACountedAnswer", kAnswerCounted, "13 00 02 41 11", "00 02 41"},
    {"StartByteLost", kAnswerUntilEnd, "06 06 06 06 13 41 11", "41"},
    {"LongUntilEnd", kAnswerLongUntilEnd, "08 06 06 06 06 13 41 11", "41"},
    {"BrokenAcknowledgementFailsSilently", kAnswerUntilEnd, "08 06 15 06 06 13 41 11", "null"},
    {"MissingMarkerFailsSilently", kAnswerUntilEnd, "08 06 06 06 06 41 11", "null"},
    {"UntilEndWithoutItsEndFailsSilently", kAnswerUntilEnd, "08 06 06 06 06 13 41", "null"},
    {"SilenceIsReportedOnce", kAnswerUntilEnd, "", "null", 1, {"Instrument not responding"}},
    {"SilenceIsNotReportedUnasked", kAnswerUntilEnd, "", "null", 0},
    {"SilenceOfALongAnswer", kAnswerLongUntilEnd, "", "null", 1, {"Instrument not responding"}, 8000},
};

// Plays one row against a fresh bench. A row that succeeds must end at the moment the frame is
// written, as its whole answer comes in one chunk without delay; a row that fails must use up its
// full time-out.
template <class Model>
void RunRowCase(const RowCase& c, Family family) {
    CKelvo2Bench<Model> bench;
    const SimBytes answer = Kelvo2Bytes(c.answer);
    // An empty SimAnswer makes the simulator take the frame and stay silent, while a chunk with
    // delay 0 is there at once.
    bench.m_sim.SetScript({CSimStep::Expect(kReady, answer.empty() ? SimAnswer{} : SimAnswer{{answer, 0}})});
    bench.m_link.Port().ResumeRx();
    // The exchange runs beside the test, because a wait on the virtual clock ends only when an
    // answer comes or the test advances the time. Called directly, a failing row would never
    // return.
    typename CKelvo2Bench<Model>::template Running<CByteArray*> exchange(
        [&] { return bench.m_model.Transact(Frame(kReady).release(), c.mode, 0, c.reportSilence, 0); });
    // Compared as std::string, since == on two char pointers would compare addresses.
    const bool fails = std::string(c.expected) == "null";
    // A broken acknowledgement or a missing marker does not end the exchange early: it goes on
    // waiting and fails at the time-out like a silent one. Bytes that came add one wait, so a
    // silent row has one and the other failing rows two.
    if (fails) {
        // One wait before the chunk, and the one that only the time-out ends.
        for (size_t wait = 0; wait <= (answer.empty() ? 0u : 1u); ++wait) EXPECT_EQ(bench.NextWait(), c.timeoutMs);
        bench.m_clock.Advance(static_cast<DWORD>(c.timeoutMs));
    }
    // Transact returns a raw pointer that the caller owns; the unique_ptr frees it, and also takes
    // the null of a failed row.
    std::unique_ptr<CByteArray> got(exchange.Get());
    EXPECT_EQ(Shown(got.get()), c.expected);
    // For example, the silent long answer ends at 8000 ms on the KELVO2 and at 8020 ms on the
    // KELVO4.
    EXPECT_EQ(exchange.EndedAt(), WrittenAt(family) + (fails ? static_cast<uint64_t>(c.timeoutMs) : 0));
    EXPECT_EQ(bench.m_boxes.Texts(), c.messages);
    // The two flags are opposites after each row: complete without expiry, or expired without
    // completion.
    EXPECT_EQ(bench.m_model.m_bAnswerComplete.load(), fails ? 0 : 1);
    EXPECT_EQ(bench.m_model.m_bExchangeExpired.load(), fails ? 1 : 0);
}

class FamilyRowTest : public ::testing::TestWithParam<std::tuple<Family, RowCase>> {};

TEST_P(FamilyRowTest, TakesTheAnswerAsTheRowSays) {
    const auto& [family, c] = GetParam();
    // The model class is a template argument and must be known at compile time, so the run-time
    // parameter is turned into one of two instantiations here.
    if (family == Family::Kelvo2)
        RunRowCase<CInstrument_KELVO2>(c, family);
    else
        RunRowCase<CInstrument_KELVO4>(c, family);
}

INSTANTIATE_TEST_SUITE_P(BothRows, FamilyRowTest,
                         ::testing::Combine(::testing::Values(Family::Kelvo2, Family::Kelvo4),
                                            ::testing::ValuesIn(kRowCases)),
                         [](const auto& info) {
                             // The family comes first, so that one row gives two distinct names,
                             // such as Kelvo2_StartByteLost and Kelvo4_StartByteLost.
                             return std::string(FamilyName(std::get<0>(info.param))) + "_" +
                                    std::get<1>(info.param).name;
                         });

// Data bytes 1400 ms apart against a time-out of 1502 ms: each gives the whole time again.
template <class Model>
void RunSlowAnswer(Family family) {
    // Mode 4 asks for four data bytes and a trailer. The whole answer takes 5 * 1400 = 7000 ms,
    // far more than 1502 ms, so it can only succeed if the time-out starts afresh with each byte.
    CKelvo2Bench<Model> bench;
    bench.m_sim.SetScript({CSimStep::Expect(kReady, {{Kelvo2Bytes("08 06 06 06 06 13"), 0},
                                                     {Kelvo2Bytes("41"), 1400},
                                                     {Kelvo2Bytes("42"), 1400},
                                                     {Kelvo2Bytes("43"), 1400},
                                                     {Kelvo2Bytes("44"), 1400},
                                                     {Kelvo2Bytes("55"), 1400}})});
    bench.m_link.Port().ResumeRx();
    typename CKelvo2Bench<Model>::template Running<CByteArray*> exchange(
        [&] { return bench.m_model.Transact(Frame(kReady).release(), 4, 0, 1, 0); });
    EXPECT_EQ(bench.NextWait(), 1502);
    EXPECT_EQ(bench.NextWait(), 1502) << "the handshake gives no time";
    for (int chunk = 0; chunk < 5; ++chunk) {
        ASSERT_TRUE(bench.m_sim.Advance(bench.m_clock, 1400));
        // The fifth chunk is the trailer 0x55, which completes the answer; no further wait follows
        // it, and asking for one would hang or fail the test.
        if (chunk < 4) {
            EXPECT_EQ(bench.NextWait(), 1502) << "after data byte " << chunk;
        }
    }
    std::unique_ptr<CByteArray> got(exchange.Get());
    EXPECT_EQ(Shown(got.get()), "41 42 43 44");
    EXPECT_EQ(exchange.EndedAt(), WrittenAt(family) + 7000);
}

TEST(FamilyRows, DataBytesEachWithinTheTimeOutNeverTimeOut) {
    RunSlowAnswer<CInstrument_KELVO2>(Family::Kelvo2);
    RunSlowAnswer<CInstrument_KELVO4>(Family::Kelvo4);
}

// The same renewal of the time-out, but with an answer the simulator builds itself rather than a
// scripted one.
TEST(FamilyRows, SlowDataOfTheSimulatorIsTakenWhole) {
    CKelvo2Bench<> bench;
    bench.m_sim.SlowDataNext(1, 1000);
    bench.m_link.Port().ResumeRx();
    CKelvo2Bench<>::Running<CByteArray*> exchange([&] {
        return bench.m_model.Transact(Frame(Kelvo2Bytes("72 83 00 00 00 00")).release(), kAnswerUntilEnd, 0, 1, 0);
    });
    EXPECT_EQ(bench.NextWait(), 1500);
    EXPECT_EQ(bench.NextWait(), 1500) << "after the handshake";
    // Three chunks for two data bytes: 01, 2C and the end byte, each 1000 ms after the one before.
    // Together they take 3000 ms, twice the time-out.
    for (int chunk = 0; chunk < 3; ++chunk) {
        ASSERT_TRUE(bench.m_sim.Advance(bench.m_clock, 1000));
        if (chunk < 2) {
            EXPECT_EQ(bench.NextWait(), 1500) << "after data byte " << chunk;
        }
    }
    std::unique_ptr<CByteArray> got(exchange.Get());
    EXPECT_EQ(Shown(got.get()), "01 2C");
}

// ---- time-outs ------------------------------------------------------------------------------------

struct TimeoutCase {
    const char* name;
    WORD mode;
    BYTE kind;
    long ms;
};

// An exact count n adds n / 2 ms to the base of 1500: 2048 gives 1500 + 1024 = 2524, and 11 gives
// 1500 + 5 = 1505. The directory kind adds 10000, but the long mode keeps its fixed 8000 and
// ignores that addition.
const TimeoutCase kTimeoutCases[] = {
    {"UntilEnd", kAnswerUntilEnd, 0, 1500},
    {"Counted", kAnswerCounted, 0, 1500},
    {"WordStream", kAnswerWordStream, 0, 1500},
    {"LongUntilEnd", kAnswerLongUntilEnd, 0, 8000},
    {"ScreenAddsHalfItsCount", 2048, 1, 2524},
    {"OddCountIsHalvedDown", 11, 0, 1505},
    {"DirectoryAddsTenSeconds", kAnswerWordStream, '{', 11500},
    {"DirectoryInTheLongModeWaitsEightSeconds", kAnswerLongUntilEnd, '{', 8000},
};

TEST(Kelvo2Timeouts, EachModeAndKindHasItsTimeOut) {
    for (const TimeoutCase& c : kTimeoutCases) {
        // A new bench for each case starts the clock at 0 again, which the check of the end time
        // relies on.
        CKelvo2Bench<> bench;
        bench.m_sim.SilenceNext(1);
        bench.m_link.Port().ResumeRx();
        CKelvo2Bench<>::Running<CByteArray*> exchange(
            [&] { return bench.m_model.Transact(Frame(kReady).release(), c.mode, 0, 0, c.kind); });
        ASSERT_EQ(bench.NextWait(), c.ms) << c.name;
        // Stopping 1 ms short of the time-out lets an exchange that gives up too early record an
        // earlier end than the one expected below.
        bench.m_clock.Advance(static_cast<DWORD>(c.ms - 1));
        bench.m_clock.Advance(1);
        EXPECT_EQ(exchange.Get(), nullptr) << c.name;
        // The directory's wait comes before its time-out.
        const uint64_t waited = c.kind == '{' ? 2000 : 0;
        EXPECT_EQ(exchange.EndedAt(), waited + static_cast<uint64_t>(c.ms)) << c.name;
    }
}

// As a mode, 0 would be an exact answer of no bytes. Transact returns null at once and the
// simulator logs no frame, so the call needs no second thread and no clock movement.
TEST(Kelvo2Timeouts, ExactAnswerOfNoBytesIsRefusedUnsent) {
    CKelvo2Bench<> bench;
    bench.m_link.Port().ResumeRx();
    EXPECT_EQ(bench.m_model.Transact(Frame(kReady).release(), 0, 0, 1, 0), nullptr);
    EXPECT_TRUE(bench.m_sim.Log().Frames().empty());
}

// ---- the directory listing's wait and window ---------------------------------------------------------

const SimBytes kDirectory = Kelvo2Bytes("72 7B 00 00 00 00");

// The listing is ready at 0 ms, yet it is read at 2000 ms. The frame time of 0 shows that the
// pause lies between write and read, not before the write. The pause moves the virtual clock by
// itself, so the test can call Transact directly.
TEST(Kelvo2Directory, ReadsOnlyAfterTwoSeconds) {
    CKelvo2Bench<> bench;
    bench.m_sim.SetDirectoryDelay(0);
    bench.m_sim.Items().Put({1, 4}, Kelvo2Bytes("01 04"));
    bench.m_link.Port().ResumeRx();
    std::unique_ptr<CByteArray> got(
        bench.m_model.Transact(Frame(kDirectory).release(), kAnswerWordStream, 0, 0, '{'));
    EXPECT_EQ(Shown(got.get()), "01 04");
    EXPECT_EQ(bench.m_model.m_pauses, std::vector<WORD>{2000});
    EXPECT_EQ(bench.m_clock.NowMs(), 2000u) << "the answer waited in the queue";
    EXPECT_EQ(bench.m_sim.Log().FrameTimes(), std::vector<uint64_t>{0});
}

// With a window the long time-out is waited out in slices of one second, so that the bar can step
// between them. The listing comes at 4500 ms, in the middle of a slice, and ends the exchange
// there without another step.
TEST(Kelvo2Directory, WindowOfFifteenStepsTwoTakenByTheWaitThenOneASecond) {
    CProgressRecorder windows;
    CKelvo2Bench<> bench;
    bench.m_sim.SetDirectoryDelay(4500);
    bench.m_sim.Items().Put({0, 1}, Kelvo2Bytes("00 01"));
    bench.m_sim.Items().Put({2, 3}, Kelvo2Bytes("02 03"));
    bench.m_link.Port().ResumeRx();
    CKelvo2Bench<>::Running<CByteArray*> exchange([&] {
        return bench.m_model.Transact(Frame(kDirectory).release(), kAnswerWordStream, 1, 1, '{');
    });
    // The 2000 ms pause is already over here, and the bar stands at 3 before the first slice runs
    // out.
    EXPECT_EQ(bench.NextWait(), 1000) << "to the third second";
    EXPECT_EQ(windows.Position(), 3);
    bench.m_clock.Advance(1000);
    EXPECT_EQ(bench.NextWait(), 1000);
    EXPECT_EQ(windows.Position(), 4);
    bench.m_clock.Advance(1000);
    EXPECT_EQ(bench.NextWait(), 1000);
    EXPECT_EQ(windows.Position(), 5);
    ASSERT_TRUE(bench.m_sim.Advance(bench.m_clock, 500));
    std::unique_ptr<CByteArray> got(exchange.Get());
    EXPECT_EQ(Shown(got.get()), "00 01 02 03");
    EXPECT_EQ(exchange.EndedAt(), 4500u);

    EXPECT_EQ(windows.Titles(), std::vector<std::string>{"Wait while scanning the files table"});
    using Bar = CProgressRecorder::Bar;
    // The window opens with the default range 0x7FFF, and the directory kind then sets 15. Steps
    // fall at 0 ms, twice at 2000 ms, and at 3000 and 4000 ms.
    const std::vector<Bar> expected = {
        {.atMs = 0, .range = 0x7FFF, .position = 0},
        {.atMs = 0, .range = 15, .position = 0},
        {.atMs = 0, .range = 15, .position = 1},
        {.atMs = 2000, .range = 15, .position = 2},
        {.atMs = 2000, .range = 15, .position = 3},
        {.atMs = 3000, .range = 15, .position = 4},
        {.atMs = 4000, .range = 15, .position = 5},
    };
    EXPECT_EQ(windows.Bars(), expected) << "the data bytes do not step it";
    EXPECT_TRUE(bench.m_boxes.Texts().empty());
}

// No bar has to step, so a single wait covers the whole 1500 + 10000 = 11500 ms instead of
// one-second slices.
TEST(Kelvo2Directory, WithoutTheWindowTheWaitIsTheWholeTimeOut) {
    CKelvo2Bench<> bench;
    bench.m_sim.Items().Put({0, 1}, Kelvo2Bytes("00 01"));
    bench.m_link.Port().ResumeRx();
    CKelvo2Bench<>::Running<CByteArray*> exchange([&] {
        return bench.m_model.Transact(Frame(kDirectory).release(), kAnswerWordStream, 0, 0, '{');
    });
    EXPECT_EQ(bench.NextWait(), 11500);
    // The simulator's delay counts from the frame, and 2000 ms of it have passed in the pause
    // before the read; only the rest is left to advance.
    ASSERT_TRUE(bench.m_sim.Advance(bench.m_clock, kKelvo2DirectoryDelayMs - 2000));
    std::unique_ptr<CByteArray> got(exchange.Get());
    EXPECT_EQ(Shown(got.get()), "00 01");
}

TEST(Kelvo2Progress, OtherKindsStepOncePerDataByteUnderTheirTitle) {
    // The last number is the range expected on the first bar: the mode's own value for the exact
    // and counted answers, 0x7FFF where the end byte decides the length.
    const std::tuple<BYTE, const char*, WORD, int> kinds[] = {
        {1, "Get Screen in progress: Wait...", 3, 3},
        {0, "Waiting connection", kAnswerUntilEnd, 0x7FFF},
        {0, "Waiting connection", kAnswerCounted, kAnswerCounted},
    };
    for (const auto& [kind, title, mode, range] : kinds) {
        // Made anew in each round, so that the titles and bars hold this case's window only.
        CProgressRecorder windows;
        CKelvo2Bench<> bench;
        const char* answer = mode == kAnswerCounted ? "08 06 06 06 06 13 00 01 41 11" : "08 06 06 06 06 13 41 42 43 11";
        bench.m_sim.SetScript({CSimStep::Expect(kReady, {{Kelvo2Bytes(answer), 0}})});
        bench.m_link.Port().ResumeRx();
        std::unique_ptr<CByteArray> got(bench.m_model.Transact(Frame(kReady).release(), mode, 1, 0, kind));
        ASSERT_NE(got, nullptr) << title;
        EXPECT_EQ(windows.Titles(), std::vector<std::string>{title});
        const std::vector<CProgressRecorder::Bar> bars = windows.Bars();
        ASSERT_FALSE(bars.empty());
        EXPECT_EQ(bars.front().range, range) << title;
        // Data bytes, the end byte or trailer included; the length of a counted answer is not data.
        const int steps = mode == kAnswerCounted ? 1 : (mode == kAnswerUntilEnd ? 4 : 3);
        EXPECT_EQ(windows.Position(), steps) << title;
    }
}

// ---- the KELVO4's RTS line ---------------------------------------------------------------------------

TEST(Kelvo4Rts, RaisedTwentyMillisecondsBeforeEachFrameAndLeftRaised) {
    // The exchanges are called directly: the simulator answers at once, and the 20 ms pause before
    // each write advances the virtual clock itself.
    CKelvo2Bench<CInstrument_KELVO4> bench(SimSerialFace::Backend, Kelvo2IdentityOf(13));
    bench.m_link.Port().ResumeRx();
    for (int frame = 0; frame < 2; ++frame) {
        std::unique_ptr<CByteArray> got(bench.m_model.Transact(Frame(Kelvo2Bytes("72 72 00 00 00 00")).release(),
                                                               kAnswerUntilEnd, 0, 0, 0));
        EXPECT_EQ(Shown(got.get()), "54 52 56");
        bench.m_clock.Advance(100);
    }
    const std::vector<CSimRtsAtFrame> frames = bench.m_sim.RtsAtFrames();
    ASSERT_EQ(frames.size(), 2u);
    // Each frame is paired with the last RTS change before it, which must be a raise exactly 20 ms
    // earlier.
    for (size_t i = 0; i < frames.size(); ++i) {
        ASSERT_TRUE(frames[i].lastChange) << i;
        EXPECT_EQ(frames[i].lastChange->change.on, TRUE) << i;
        EXPECT_EQ(frames[i].frameAtMs, frames[i].lastChange->atMs + 20) << i;
    }
    // The first frame goes out at 20 ms, 100 ms pass, the line is raised again at 120 ms and the
    // second frame follows at 140 ms.
    EXPECT_EQ(frames[1].frameAtMs, 140u);
    using Change = CFakeSerialBackend::LineChange;
    // Two raises and no lowering: the line is set before each frame even though it is already up.
    const Change raised{CFakeSerialBackend::Line::Rts, TRUE};
    EXPECT_EQ(bench.m_link.FakeBackend()->LineChanges(), (std::vector<Change>{raised, raised})) << "never lowered";
    EXPECT_EQ(bench.m_model.m_pauses, (std::vector<WORD>{20, 20}));
}

// QueryReady serves as an ordinary exchange that succeeds; neither a line change nor a pause may
// come from it.
TEST(Kelvo4Rts, Kelvo2LeavesTheLineAlone) {
    CKelvo2Bench<> bench;
    EXPECT_TRUE(bench.m_model.QueryReady());
    EXPECT_TRUE(bench.m_link.FakeBackend()->LineChanges().empty());
    EXPECT_TRUE(bench.m_model.m_pauses.empty());
}

// ---- the byte-paced exchange -------------------------------------------------------------------------

// The fake backend answers the first `answered` single-byte writes with one byte each.
class PacedTest : public ::testing::Test {
protected:
    void Answer(size_t answered) {
        m_bench.m_link.FakeBackend()->SetWriteHandler([this, answered](const std::vector<BYTE>& bytes) {
            // The write is recorded before it is counted, so write number n gets its byte when n
            // <= answered; with 0 even the first stays unanswered.
            m_writes.push_back(bytes);
            if (m_writes.size() <= answered) m_bench.m_link.FakeBackend()->QueueChunk({0x06});
        });
        m_bench.m_link.Port().ResumeRx();
    }

    CKelvo2Bench<> m_bench;
    std::vector<std::vector<BYTE>> m_writes;
};

// The bar's range is the frame's length, and each answered byte moves it one step, so six bytes
// fill it. The clock stays at 0 because no answer keeps the exchange waiting.
TEST_F(PacedTest, EveryByteGoesAloneAndIsAnswered) {
    CProgressRecorder windows;
    Answer(6);
    EXPECT_EQ(m_bench.m_model.TransactNoLength(Frame(kReady).release(), 1, 1), 1);
    EXPECT_EQ(m_writes, (std::vector<std::vector<BYTE>>{{0x72}, {0x67}, {0}, {0}, {0}, {0}}));
    EXPECT_EQ(windows.Titles(), std::vector<std::string>{"Waiting connection"});
    EXPECT_EQ(windows.Bars().front().range, 6);
    EXPECT_EQ(windows.Position(), 6);
    EXPECT_EQ(m_bench.m_clock.NowMs(), 0u);
    EXPECT_TRUE(m_bench.m_boxes.Texts().empty());
}

// The message depends on how far the exchange came: silence from the first byte on is an
// instrument that does not respond, silence after some answers is a communication error. Without
// reportErrors neither is shown.
struct PacedFailure {
    size_t answered;
    int reportErrors;
    std::vector<CString> messages;
};

TEST_F(PacedTest, ByteLeftUnansweredForASecondEndsIt) {
    const PacedFailure failures[] = {
        {.answered = 2, .reportErrors = 1, .messages = {"Comunication Error"}},
        {.answered = 0, .reportErrors = 1, .messages = {"Instrument not responding"}},
        {.answered = 2, .reportErrors = 0, .messages = {}},
    };
    for (const PacedFailure& f : failures) {
        CKelvo2Bench<> bench;
        std::vector<std::vector<BYTE>> writes;
        bench.m_link.FakeBackend()->SetWriteHandler([&](const std::vector<BYTE>& bytes) {
            writes.push_back(bytes);
            if (writes.size() <= f.answered) bench.m_link.FakeBackend()->QueueChunk({0x06});
        });
        bench.m_link.Port().ResumeRx();
        CKelvo2Bench<>::Running<int> exchange(
            [&] { return bench.m_model.TransactNoLength(Frame(kReady).release(), 0, f.reportErrors); });
        // One wait for each byte written: with two answered, the third is the one that runs out.
        // The answered bytes take no virtual time, so a single advance of 1000 ms ends the
        // exchange.
        for (size_t byte = 0; byte <= f.answered; ++byte) EXPECT_EQ(bench.NextWait(), 1000);
        bench.m_clock.Advance(1000);
        EXPECT_EQ(exchange.Get(), 0);
        // With two answers, three of the six bytes have gone out; the rest of the frame is dropped
        // once a byte stays unanswered.
        EXPECT_EQ(writes.size(), f.answered + 1) << "nothing after the unanswered byte";
        EXPECT_EQ(bench.m_boxes.Texts(), f.messages);
        EXPECT_EQ(bench.m_model.m_bExchangeExpired.load(), 1);
    }
}

}  // namespace
