// The ZK9 line's transaction against the simulated instrument on the fake serial backend, on the
// virtual clock. Answers and frames are written out by hand.
#include <gtest/gtest.h>

#include <ostream>

#include "instruments/earlier/control_byte_engine.h"
#include "instruments/earlier/zk9_test_support.h"
#include "testing/recording_progress_window.h"

namespace {

using Zk9ExchangeBench = CZk9Bench<>;

// Its second byte is 6E, not the erase letter 67 ('g'), so an exchange with this frame runs on the
// 4000 ms base.
const SimBytes kZk9ExchangeKey = Zk9Bytes("72 6E 0E 00 00 00");
// Transact reads the second byte, 67 ('g'), and takes the 20000 ms base instead of 4000.
const SimBytes kErase = Zk9Bytes("72 67 01 00 04 1F");

// ---- answers that complete --------------------------------------------------------------------

struct Zk9ExchangeAnswerCase {
    const char* name;
    // Either one of the kAnswer values or the exact number of data bytes wanted, so 2 asks for two
    // bytes and then the end byte.
    WORD mode;
    // Each chunk becomes an entry of its own in the simulated answer, with no delay, so a frame
    // can be cut at places the receiver must carry its state across.
    std::vector<const char*> chunks;
    // The data bytes alone: start byte, acknowledgements, 13 marker, length prefix and end byte
    // are all stripped.
    const char* expected;
};

void PrintTo(const Zk9ExchangeAnswerCase& c, std::ostream* os) { *os << c.name; }

// The end byte 11 counts as data wherever the mode still expects data. In the exact row, 11 22 11
// fills the count of three and the fourth byte, 11, ends the answer. In the paired row 41 11 is
// one pair and 42 43 the next, so only the 11 in first place ends it. A length is read only after
// the four acknowledgements: with the marker alone, 00 02 comes back as data and the answer runs
// to the end byte.
const Zk9ExchangeAnswerCase kZk9ExchangeAnswerCases[] = {
    {"WithTheStartByte", kAnswerUntilEnd, {"08 06 06 06 06 13 41 42 11"}, "41 42"},
    {"WithoutTheStartByte", 2, {"06 06 06 06 13 41 42 11"}, "41 42"},
    {"MarkerAloneInTheOpenMode", kAnswerUntilEnd, {"13 41 42 11"}, "41 42"},
    {"MarkerAloneInTheExactMode", 2, {"13 41 42 11"}, "41 42"},
    {"ExactTakesAnEndByteAsData", 3, {"08 06 06 06 06 13 11 22 11 11"}, "11 22 11"},
    {"LengthPrefixed", kAnswerCounted, {"08 06 06 06 06 13 00 02 11 22 11"}, "11 22"},
    {"LengthPrefixedEmpty", kAnswerCounted, {"06 06 06 06 13 00 00 11"}, ""},
    {"LengthPrefixedAfterAMarkerAloneReadsOpen", kAnswerCounted, {"13 00 02 41 11"}, "00 02 41"},
    {"PairedTakesAnEndByteInTheSecondPlace", kAnswerWordStream, {"06 06 06 06 13 41 11 42 43 11"}, "41 11 42 43"},
    {"BytesBeforeTheStartAreIgnored", kAnswerUntilEnd, {"55 11 08 06 06 06 06 13 41 11"}, "41"},
    {"SplitOverChunks", kAnswerUntilEnd, {"08 06 06", "06 06 13 41", "42 11"}, "41 42"},
};

class Zk9TransactAnswerTest : public ::testing::TestWithParam<Zk9ExchangeAnswerCase> {};

TEST_P(Zk9TransactAnswerTest, GivesTheDataBytesOnly) {
    const Zk9ExchangeAnswerCase& c = GetParam();
    Zk9ExchangeBench bench;
    SimAnswer answer;
    for (const char* chunk : c.chunks) answer.push_back({Zk9Bytes(chunk), 0});
    // The script is set before reception resumes, so the answer is ready when the frame is
    // written.
    bench.m_sim.SetScript({CSimStep::Expect(kZk9ExchangeKey, answer)});
    bench.m_link.Port().ResumeRx();

    // Transact takes ownership of the frame, hence release(), and hands back an array the caller
    // must delete, hence the unique_ptr.
    std::unique_ptr<CByteArray> got(bench.m_model.Transact(Zk9Frame(kZk9ExchangeKey).release(), c.mode, 0, 1, 0));

    EXPECT_EQ(Zk9Shown(got.get()), c.expected);
    EXPECT_EQ(bench.m_model.m_bAnswerComplete.load(), 1);
    EXPECT_EQ(bench.m_clock.NowMs(), 0u) << "no time passed";
}

// The row names become part of the test names, so they must be unique within the suite and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Zk9TransactAnswerTest, ::testing::ValuesIn(kZk9ExchangeAnswerCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- answers that do not complete ---------------------------------------------------------------

// The line's exchange tells nobody: no row has a message.
const Zk9FailureCase kZk9ExchangeFailureCases[] = {
    {"Silence", kAnswerUntilEnd, "", 4000},
    {"ExactWithoutItsEndByte", 2, "08 06 06 06 06 13 41 42", 4001},
    {"ExactWithAWrongEndByte", 2, "08 06 06 06 06 13 41 42 12 11", 4001},
    {"OpenWithoutItsEndByte", kAnswerUntilEnd, "08 06 06 06 06 13 41 42", 4000},
    {"ThreeAcknowledgements", kAnswerUntilEnd, "08 06 06 06 13 41 11", 4000},
    {"BrokenAcknowledgement", kAnswerUntilEnd, "08 06 15 06 06 13 41 11", 4000},
    {"LengthPrefixedWithoutItsEndByte", kAnswerCounted, "06 06 06 06 13 00 00 41 11", 36767},
};

class Zk9TransactFailureTest : public ::testing::TestWithParam<Zk9FailureCase> {};

// Once the framing is broken, later bytes cannot rescue the answer. After the wrong end byte 12
// the following 11 changes nothing, and a 15 among the acknowledgements spoils the whole answer;
// the exchange still runs to its full time-out instead of returning early.
TEST_P(Zk9TransactFailureTest, GivesNothingAtTheTimeOut) {
    Zk9ExchangeBench bench;
    // A fatal assertion inside the helper returns only from the helper; this wrapper stops the
    // test as well.
    ASSERT_NO_FATAL_FAILURE(ExpectTimeOut(bench, kZk9ExchangeKey, GetParam()));
    EXPECT_EQ(bench.m_model.m_bExchangeExpired.load(), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, Zk9TransactFailureTest, ::testing::ValuesIn(kZk9ExchangeFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- time-outs ------------------------------------------------------------------------------------

struct Zk9ExchangeTimeoutCase {
    const char* name;
    // Only the second byte matters for the time-out: 67 picks the 20000 ms base, the other letters
    // 4000 ms.
    const char* frame;
    WORD mode;
    // The base plus half the mode value, with nothing added for the open mode: 4000 + 2048 / 2 =
    // 5024, and for an erase with two bytes 20000 + 2 / 2 = 20001.
    long ms;
};

void PrintTo(const Zk9ExchangeTimeoutCase& c, std::ostream* os) { *os << c.name; }

const Zk9ExchangeTimeoutCase kZk9ExchangeTimeoutCases[] = {
    {"Open", "72 6E 0E 00 00 00", kAnswerUntilEnd, 4000},
    {"ExactAddsHalfItsCount", "72 75 00 00 00 00", 2048, 5024},
    {"TwoBytes", "72 6B 07 00 00 00", 2, 4001},
    {"Paired", "72 6E 0E 00 00 00", kAnswerWordStream, 36766},
    {"LengthPrefixed", "72 6E 0E 00 00 00", kAnswerCounted, 36767},
    {"EraseWaitsTwentySeconds", "72 67 01 00 04 1F", 2, 20001},
    {"EraseOpen", "72 67 01 00 04 1F", kAnswerUntilEnd, 20000},
};

class Zk9TransactTimeoutTest : public ::testing::TestWithParam<Zk9ExchangeTimeoutCase> {};

TEST_P(Zk9TransactTimeoutTest, SilenceEndsExactlyAtTheTimeOut) {
    const Zk9ExchangeTimeoutCase& c = GetParam();
    Zk9ExchangeBench bench;
    bench.m_sim.SilenceNext(1);
    bench.m_link.Port().ResumeRx();
    const SimBytes frame = Zk9Bytes(c.frame);
    // The exchange is in flight while the test moves the clock. Its lambda holds references to the
    // bench, the frame and the case, so it is declared after them and destroyed first.
    Zk9ExchangeBench::Running<CByteArray*> exchange(
        [&] { return bench.m_model.Transact(Zk9Frame(frame).release(), c.mode, 0, 0, 0); });
    ASSERT_EQ(bench.NextWait(), c.ms);
    // Stopping one millisecond short keeps an early expiry apart from an exact one: an exchange
    // that gave up too soon would not end at c.ms.
    bench.m_clock.Advance(static_cast<DWORD>(c.ms - 1));
    bench.m_clock.Advance(1);
    EXPECT_EQ(exchange.Get(), nullptr);
    EXPECT_EQ(exchange.EndedAt(), static_cast<uint64_t>(c.ms));
}

INSTANTIATE_TEST_SUITE_P(Cases, Zk9TransactTimeoutTest, ::testing::ValuesIn(kZk9ExchangeTimeoutCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An answer after 15000 ms is far beyond the ordinary 4001 ms for two bytes, so it succeeds only
// through the erase base. That base comes from the frame's letter; the 'g' passed as kind selects
// a window title, and no window is shown here.
TEST(Zk9Transact, EraseAnsweredAfterFifteenSecondsSucceeds) {
    Zk9ExchangeBench bench;
    bench.m_sim.SetEraseDelayMs(15000);
    bench.m_link.Port().ResumeRx();
    Zk9ExchangeBench::Running<CByteArray*> exchange([&] { return bench.m_model.Transact(Zk9Frame(kErase).release(), 2, 0, 0, 'g'); });
    ASSERT_EQ(bench.NextWait(), 20001);
    ASSERT_TRUE(bench.m_sim.Advance(bench.m_clock, 15000));
    std::unique_ptr<CByteArray> got(exchange.Get());
    EXPECT_EQ(Zk9Shown(got.get()), "04 1F");
    EXPECT_EQ(exchange.EndedAt(), 15000u);
}

TEST(Zk9Transact, DataBytesGiveNoTimeBack) {
    Zk9ExchangeBench bench;
    // The second delay runs from the first chunk, so 41 arrives at 100 + 3000 = 3100 ms, inside
    // the 4000 ms limit but with no end byte to follow.
    bench.m_sim.SetScript({CSimStep::Expect(kZk9ExchangeKey, {{Zk9Bytes("08 06 06 06 06 13"), 100}, {Zk9Bytes("41"), 3000}})});
    bench.m_link.Port().ResumeRx();
    Zk9ExchangeBench::Running<CByteArray*> exchange(
        [&] { return bench.m_model.Transact(Zk9Frame(kZk9ExchangeKey).release(), kAnswerUntilEnd, 0, 0, 0); });
    ASSERT_EQ(bench.NextWait(), 4000);
    // The acknowledgements first, and the exchange waiting again, before the data byte: the
    // clock moves on only once the wait it asks for has been taken.
    ASSERT_TRUE(bench.m_sim.Advance(bench.m_clock, 100));
    // What is left of the fixed deadline: 4000 - 100 = 3900. A time-out restarted by the received
    // bytes would ask for 4000 again.
    ASSERT_EQ(bench.NextWait(), 3900);
    ASSERT_TRUE(bench.m_sim.Advance(bench.m_clock, 3000));
    EXPECT_EQ(bench.NextWait(), 900) << "the deadline stays where the write put it";
    bench.m_clock.Advance(900);
    EXPECT_EQ(exchange.Get(), nullptr);
    EXPECT_EQ(exchange.EndedAt(), 4000u);
}

// ---- raw mode -------------------------------------------------------------------------------------

TEST(Zk9Transact, RawModeGivesEveryByteTakenFramingIncluded) {
    Zk9ExchangeBench bench;
    // In the framed result only 41 would remain. Raw mode also keeps the stray 55 ahead of the
    // start byte and the 99 that comes in the same chunk as the end byte. The framing is still
    // followed, since it decides when the exchange is complete.
    bench.m_sim.SetScript({CSimStep::Expect(kZk9ExchangeKey, {{Zk9Bytes("55 08 06 06 06"), 0}, {Zk9Bytes("06 13 41 11 99"), 0}})});
    bench.m_link.Port().ResumeRx();
    std::unique_ptr<CByteArray> got(bench.m_model.Transact(Zk9Frame(kZk9ExchangeKey).release(), kAnswerUntilEnd, 0, 0, 'm'));
    EXPECT_EQ(Zk9Shown(got.get()), "55 08 06 06 06 06 13 41 11 99");
}

// Raw bytes are handed over only when the framed answer completed. Here seven bytes were
// collected, but without the end byte Transact returns null before it looks at them.
TEST(Zk9Transact, RawModeGivesNothingOnTimeOut) {
    Zk9ExchangeBench bench;
    bench.m_sim.SetScript({CSimStep::Expect(kZk9ExchangeKey, {{Zk9Bytes("08 06 06 06 06 13 41"), 0}})});
    bench.m_link.Port().ResumeRx();
    Zk9ExchangeBench::Running<CByteArray*> exchange(
        [&] { return bench.m_model.Transact(Zk9Frame(kZk9ExchangeKey).release(), kAnswerUntilEnd, 0, 0, 'm'); });
    ASSERT_TRUE(bench.TakeWait(4000));
    bench.m_clock.Advance(4000);
    EXPECT_EQ(exchange.Get(), nullptr);
}

// ---- the window -----------------------------------------------------------------------------------

struct WindowCase {
    const char* name;
    WORD mode;
    BYTE kind;
    // One line for the caption, one for the range, one for each step and one for the closing. A
    // step at the end of the range logs the same position again.
    std::vector<std::string> log;
};

void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

// The answer is 41 42 then the end byte; the bar stops at its range.
const WindowCase kWindowCases[] = {
    {"OpenRangeIs7FFFAndTheEndByteSteps", kAnswerUntilEnd, 0,
     {"caption Waiting connection", "range 32767 at 0", "range 32767 at 1", "range 32767 at 2", "range 32767 at 3",
      "closed"}},
    {"ScreenKind", 2, 1, {"caption Get Screen in progress: Wait...", "range 2 at 0", "range 2 at 1", "range 2 at 2", "closed"}},
    {"EraseKindStepsAtOnce", 2, 'g',
     {"caption Wait while erase selected file on istrument...", "range 2 at 0", "range 2 at 1", "range 2 at 2",
      "range 2 at 2", "closed"}},
    {"FlashKindStepsAtOnce", 2, '2',
     {"caption Wait while initialize flash.....", "range 2 at 0", "range 2 at 1", "range 2 at 2", "range 2 at 2",
      "closed"}},
};

class Zk9TransactWindowTest : public ::testing::TestWithParam<WindowCase> {};

// In the open mode the end byte steps too, so 41 42 11 moves the bar to 3. With an exact count of
// 2 it does not: the erase kind goes 0, then 1 as it opens, 2 for 41, and stays at 2 for 42. The
// frame is the same in every row, so the caption follows from the kind argument alone.
TEST_P(Zk9TransactWindowTest, ShowsTheKindsTitleAndStepsPerDataByte) {
    const WindowCase& c = GetParam();
    std::vector<std::string> log;
    // The factory is shared by all progress windows and keeps a reference to the local log, so it
    // must be taken out again before this test returns.
    CProgressDlg::SetWindowFactory([&log] { return std::make_unique<CRecordingProgressWindow>(&log); });
    {
        // The bench lives in an inner block so that it is gone before the factory is reset and the
        // log compared.
        Zk9ExchangeBench bench;
        bench.m_sim.SetScript({CSimStep::Expect(kZk9ExchangeKey, {{Zk9Bytes("08 06 06 06 06 13 41 42 11"), 0}})});
        bench.m_link.Port().ResumeRx();
        // The third argument is 1 here, which makes Transact open a window; the other tests pass 0
        // and run without one.
        std::unique_ptr<CByteArray> got(bench.m_model.Transact(Zk9Frame(kZk9ExchangeKey).release(), c.mode, 1, 0, c.kind));
        EXPECT_EQ(Zk9Shown(got.get()), "41 42");
    }
    CProgressDlg::SetWindowFactory(nullptr);
    EXPECT_EQ(log, c.log);
}

INSTANTIATE_TEST_SUITE_P(Cases, Zk9TransactWindowTest, ::testing::ValuesIn(kWindowCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
