// The ZK4J line's exchanges against the simulated instrument on the fake serial backend, on the
// virtual clock. Answers and frames are written out by hand.
#include <gtest/gtest.h>

#include <ostream>

#include "instruments/earlier/control_byte_engine.h"
#include "instruments/earlier/zk4j_test_support.h"

namespace {

using Zk4jExchangeBench = CZk4jBench<>;

// Six bytes, the length the exchange takes without an announcement. Its content doesn't matter to
// most tests here, so it serves as the stock frame wherever only the answer varies.
const SimBytes kZk4jExchangeReady = Zk4jBytes("72 67 00 00 00 00");

// Callers release the pointer into Transact or TransactEcho, so the frame's ownership goes with
// the call and no test deletes it afterwards.
std::unique_ptr<CByteArray> Zk4jExchangeFrame(const SimBytes& bytes) {
    auto frame = std::make_unique<CByteArray>();
    frame->vec() = bytes;
    return frame;
}

// The answer's bytes, or "null".
std::string Zk4jExchangeShown(const CByteArray* answer) { return answer ? SimHex(answer->vec()) : std::string("null"); }

// ---- answers that complete --------------------------------------------------------------------

struct Zk4jExchangeAnswerCase {
    // Also becomes the test's name through the name generator, so it has to be unique in its table
    // and hold only letters, digits and underscores.
    const char* name;
    WORD mode;
    // Each string is delivered as one received chunk with no delay, so a case can cut the answer
    // at any byte.
    std::vector<const char*> chunks;
    // Data bytes only, as hex text: the start, the acknowledgements, the marker, a count that was
    // used and the closing byte are left out.
    const char* expected;
    // Two less than this is the number of 06 bytes expected: 4 for a frame of 6, 6 for a frame of
    // 8. Anything other than 6 makes the test announce the length first.
    size_t frameLength = 6;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure
// instead of a dump of the struct's bytes.
void PrintTo(const Zk4jExchangeAnswerCase& c, std::ostream* os) { *os << c.name; }

// Mode 3 takes 11 22 33 as data, although 11 is the end byte elsewhere, and closes on the 55.
// Counted reads 00 02 as a high-byte-first count, takes 11 22 and also closes on 55. With the
// marker first, the count is not interpreted: 00 02 41 all come back as data, up to the 11. In the
// word stream 22 11 11, the first 11 is the second half of a pair and so data; the next one starts
// a pair and ends the answer.
const Zk4jExchangeAnswerCase kZk4jExchangeAnswerCases[] = {
    {"UntilEnd", kAnswerUntilEnd, {"08 06 06 06 06 13 41 42 11"}, "41 42"},
    {"ExactEndsOnTheByteAfterTheLastWhateverItIs", 3, {"08 06 06 06 06 13 11 22 33 55"}, "11 22 33"},
    {"StartByteLost", kAnswerUntilEnd, {"06 06 06 06 13 41 11"}, "41"},
    {"MarkerFirst", 2, {"13 41 42 99"}, "41 42"},
    {"MarkerFirstReadsACountedAnswerUntilItsEnd", kAnswerCounted, {"13 00 02 41 11"}, "00 02 41"},
    {"Counted", kAnswerCounted, {"08 06 06 06 06 13 00 02 11 22 55"}, "11 22"},
    {"CountedEmptyIsAnEmptyAnswer", kAnswerCounted, {"08 06 06 06 06 13 00 00 11"}, ""},
    {"WordStreamTakesAnEndByteAtAnOddPosition", kAnswerWordStream, {"08 06 06 06 06 13 22 11 11"}, "22 11"},
    {"WordStreamEndingAtOnce", kAnswerWordStream, {"08 06 06 06 06 13 11"}, ""},
    {"LongUntilEnd", kAnswerLongUntilEnd, {"08 06 06 06 06 13 41 11"}, "41"},
    {"BytesBeforeTheStartAreIgnored", kAnswerUntilEnd, {"55 11 08 06 06 06 06 13 41 11"}, "41"},
    {"SplitOverChunks", kAnswerUntilEnd, {"08 06 06", "06 06 13 41", "42 11"}, "41 42"},
    {"LongerFrameHasAnAcknowledgementPerByte", kAnswerUntilEnd, {"08 06 06 06 06 06 06 13 41 11"}, "41", 8},
};

// Empty on purpose: it only binds the case type to the suite, and each test builds its own bench
// so that no state passes between cases.
class TransactAnswerTest : public ::testing::TestWithParam<Zk4jExchangeAnswerCase> {};

// Runs on the test's own thread without moving the clock, which works because every chunk is due
// at once and the answer completes from the bytes alone.
TEST_P(TransactAnswerTest, GivesTheDataBytesOnly) {
    const Zk4jExchangeAnswerCase& c = GetParam();
    Zk4jExchangeBench bench;
    SimBytes frame = kZk4jExchangeReady;
    // The ready frame is padded with zeros to the case's length; the simulator expects exactly
    // these bytes.
    frame.resize(c.frameLength, 0);
    SimAnswer answer;
    for (const char* chunk : c.chunks) answer.push_back({Zk4jBytes(chunk), 0});
    std::vector<CSimStep> steps;
    // A frame that is not six bytes long is preceded by a 0x60 command carrying its length, here
    // 8.
    const SimBytes announce = CbFrame(0x60, {static_cast<BYTE>(c.frameLength)});
    // The script is matched in order, so the announcement's step has to stand before the frame's.
    if (c.frameLength != 6) steps.push_back(CSimStep::Expect(announce, {{CbAnswer(6, {}), 0}}));
    steps.push_back(CSimStep::Expect(frame, answer));
    bench.m_sim.SetScript(steps);
    // Sent straight over the link, not through the model, so that the Transact below is the only
    // model exchange under test.
    if (c.frameLength != 6) bench.m_link.Exchange(announce, 7);
    bench.m_link.Port().ResumeRx();

    // Transact returns a raw pointer that the caller owns; the unique_ptr frees it even when an
    // assertion leaves the test early.
    std::unique_ptr<CByteArray> got(bench.m_model.Transact(Zk4jExchangeFrame(frame).release(), c.mode, 0, 1, 0));

    // Fatal, because the next line dereferences the answer. An empty answer is a non-null array of
    // no bytes, so null means failure only.
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(SimHex(got->vec()), c.expected);
    EXPECT_EQ(bench.m_model.m_bAnswerComplete.load(), 1);
    // Shows that the answer ended on its closing byte: an exchange that ran on to its time-out
    // would have needed the clock to move.
    EXPECT_EQ(bench.m_clock.NowMs(), 0u) << "no time passed";
    EXPECT_TRUE(bench.m_boxes.Texts().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, TransactAnswerTest, ::testing::ValuesIn(kZk4jExchangeAnswerCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Two exchanges on one bench: the first covers what stands before and after the answer, the second
// a chunk of its own that follows the answer.
TEST(Transact, BytesAfterTheEndInItsChunkAreDroppedAndLaterChunksStayQueued) {
    Zk4jExchangeBench bench;
    // The 99 shares a chunk with the end byte 11, so it goes away with that chunk.
    bench.m_sim.SetScript({CSimStep::Expect(kZk4jExchangeReady, {{Zk4jBytes("08 06 06 06 06 13 41 11 99"), 0}})});
    bench.m_sim.SendUnasked({{Zk4jBytes("77"), 0}});
    bench.m_link.Port().ResumeRx();
    // The unasked chunk came first: it is before the answer in the queue and ignored there.
    std::unique_ptr<CByteArray> got(bench.m_model.Transact(Zk4jExchangeFrame(kZk4jExchangeReady).release(), kAnswerUntilEnd, 0, 0, 0));
    EXPECT_EQ(Zk4jExchangeShown(got.get()), "41");

    // Here 77 is a separate chunk behind the finished answer. Transact stops taking chunks at the
    // 11, so this one must still be in the queue afterwards.
    bench.m_sim.SetScript(
        {CSimStep::Expect(kZk4jExchangeReady, {{Zk4jBytes("08 06 06 06 06 13 41 11"), 0}, {Zk4jBytes("77"), 0}})});
    got.reset(bench.m_model.Transact(Zk4jExchangeFrame(kZk4jExchangeReady).release(), kAnswerUntilEnd, 0, 0, 0));
    EXPECT_EQ(Zk4jExchangeShown(got.get()), "41");
    // Fatal, so that the pop below is only reached once a chunk is there to take.
    ASSERT_TRUE(bench.m_link.Port().WaitReceived(CSimSerialLink::kPatientMs));
    EXPECT_EQ(Zk4jExchangeShown(bench.m_link.Port().PopReceived().get()), "77");
}

// Mode 0 would be an exact count of zero. It gives null before anything goes out, and shows no
// message although silence is to be reported.
TEST(Transact, ExactAnswerOfNoBytesIsRefusedWithoutSending) {
    Zk4jExchangeBench bench;
    bench.m_link.Port().ResumeRx();
    EXPECT_EQ(bench.m_model.Transact(Zk4jExchangeFrame(kZk4jExchangeReady).release(), 0, 0, 1, 0), nullptr);
    EXPECT_TRUE(bench.m_sim.Log().Frames().empty());
    EXPECT_TRUE(bench.m_boxes.Texts().empty());
}

// The null must come at once: a closed port is not treated as a silent instrument that has to be
// waited for.
TEST(Transact, ClosedPortFailsAtOnce) {
    Zk4jExchangeBench bench;
    bench.m_link.Port().Close();
    EXPECT_EQ(bench.m_model.Transact(Zk4jExchangeFrame(kZk4jExchangeReady).release(), kAnswerUntilEnd, 0, 0, 0), nullptr);
    EXPECT_EQ(bench.m_clock.NowMs(), 0u);
}

// ---- answers that do not complete ---------------------------------------------------------------

struct Zk4jExchangeFailureCase {
    const char* name;
    WORD mode;
    const char* answer;  // one chunk; empty: silence
    // Passed as Transact's fourth argument. It allows the message for complete silence only; once
    // some bytes have come, a failure stays without a message even at 1.
    int reportSilence;
    // The exact list of message texts, in order; empty means that no box may appear.
    std::vector<CString> messages;
    // Exact modes add half their count, rounded down, so the cases of 3 and of 2 bytes both give
    // 1500 + 1 = 1501.
    long timeoutMs = 1500;
};

void PrintTo(const Zk4jExchangeFailureCase& c, std::ostream* os) { *os << c.name; }

// A wrong handshake byte doesn't end the exchange early: with 15 in place of an 06, or 41 in place
// of the marker 13, the rest is not taken as an answer and the time-out decides. Having all the
// data is not enough either: mode 2 with 41 42 still lacks the byte that closes it. The counted
// case promises 00 03 and brings one byte.
const Zk4jExchangeFailureCase kZk4jExchangeFailureCases[] = {
    {"SilenceIsReportedOnce", kAnswerUntilEnd, "", 1, {"Instrument not responding"}},
    {"SilenceUnreported", kAnswerUntilEnd, "", 0, {}},
    {"BrokenAcknowledgementIsSilent", kAnswerUntilEnd, "08 06 15 06 06 13 41 11", 1, {}},
    {"MissingMarkerIsSilent", kAnswerUntilEnd, "08 06 06 06 06 41 11", 1, {}},
    {"ExactWithoutItsLastByte", 3, "08 06 06 06 06 13 41 42", 1, {}, 1501},
    {"ExactWithoutTheByteAfter", 2, "08 06 06 06 06 13 41 42", 1, {}, 1501},
    {"CountedCutShort", kAnswerCounted, "08 06 06 06 06 13 00 03 41", 1, {}},
    {"UntilEndWithoutItsEnd", kAnswerUntilEnd, "08 06 06 06 06 13 41 42", 1, {}},
};

class TransactFailureTest : public ::testing::TestWithParam<Zk4jExchangeFailureCase> {};

// The exchange blocks on the virtual clock, so it runs beside the test, which watches its waits
// and moves the time.
TEST_P(TransactFailureTest, GivesNullAtTheTimeOut) {
    const Zk4jExchangeFailureCase& c = GetParam();
    Zk4jExchangeBench bench;
    const SimBytes answer = Zk4jBytes(c.answer);
    // An empty answer still makes a script step: the frame must arrive and be right, only nothing
    // is sent back.
    bench.m_sim.SetScript({CSimStep::Expect(kZk4jExchangeReady, answer.empty() ? SimAnswer{} : SimAnswer{{answer, 0}})});
    bench.m_link.Port().ResumeRx();

    Zk4jExchangeBench::Running<CByteArray*> exchange(
        [&] { return bench.m_model.Transact(Zk4jExchangeFrame(kZk4jExchangeReady).release(), c.mode, 0, c.reportSilence, 0); });
    // One wait before each chunk, and the one that only the time-out ends.
    const long timeout = c.timeoutMs;
    // Silence gives one wait, an answer two. Both are the full time-out because the chunk arrives
    // at time 0. Seeing the last wait before advancing matters: time moved earlier would not count
    // against a wait that has not begun.
    for (size_t wait = 0; wait <= (answer.empty() ? 0u : 1u); ++wait) EXPECT_EQ(bench.NextWait(), timeout);
    bench.m_clock.Advance(static_cast<DWORD>(timeout));

    std::unique_ptr<CByteArray> got(exchange.Get());
    EXPECT_EQ(got, nullptr);
    // The end time is compared exactly, so giving up early or late both fail.
    EXPECT_EQ(exchange.EndedAt(), static_cast<uint64_t>(timeout));
    EXPECT_EQ(bench.m_model.m_bExchangeExpired.load(), 1);
    EXPECT_EQ(bench.m_boxes.Texts(), c.messages);
}

INSTANTIATE_TEST_SUITE_P(Cases, TransactFailureTest, ::testing::ValuesIn(kZk4jExchangeFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- time-outs ------------------------------------------------------------------------------------

struct Zk4jExchangeTimeoutCase {
    const char* name;
    WORD mode;
    // Transact's fifth argument; 0x81 selects the commit time-out whatever the mode is.
    BYTE kind;
    long ms;
};

void PrintTo(const Zk4jExchangeTimeoutCase& c, std::ostream* os) { *os << c.name; }

// 41078 / 2 = 20539, which makes 22039 ms with the base of 1500; 11 / 2 gives 5 and so 1505. For
// kind 0x81 the 15000 replaces the other result, both the longer 8000's and the 1500 + 20000 =
// 21500 that a count of 40000 would give.
const Zk4jExchangeTimeoutCase kZk4jExchangeTimeoutCases[] = {
    {"UntilEnd", kAnswerUntilEnd, 0, 1500},
    {"Counted", kAnswerCounted, 0, 1500},
    {"LongUntilEnd", kAnswerLongUntilEnd, 0, 8000},
    {"WordStream", kAnswerWordStream, 0, 1500},
    {"ExactAddsHalfItsCount", 41078, 1, 1500 + 20539},
    {"ExactOddCountIsHalvedDown", 11, 0, 1505},
    {"CommitWaitsFifteenSecondsWhateverItsMode", kAnswerLongUntilEnd, 0x81, 15000},
    {"CommitKindOverExactToo", 40000, 0x81, 15000},
};

class TransactTimeoutTest : public ::testing::TestWithParam<Zk4jExchangeTimeoutCase> {};

TEST_P(TransactTimeoutTest, SilenceEndsExactlyAtTheTimeOut) {
    const Zk4jExchangeTimeoutCase& c = GetParam();
    Zk4jExchangeBench bench;
    // The next frame gets no reply, so the first wait is also the last and shows the bare
    // time-out.
    bench.m_sim.SilenceNext(1);
    bench.m_link.Port().ResumeRx();
    Zk4jExchangeBench::Running<CByteArray*> exchange(
        [&] { return bench.m_model.Transact(Zk4jExchangeFrame(kZk4jExchangeReady).release(), c.mode, 0, 0, c.kind); });
    ASSERT_EQ(bench.NextWait(), c.ms);
    // Stops one millisecond short first: an exchange that gave up too soon would then report an
    // end time of ms - 1.
    bench.m_clock.Advance(static_cast<DWORD>(c.ms - 1));
    bench.m_clock.Advance(1);
    EXPECT_EQ(exchange.Get(), nullptr);
    EXPECT_EQ(exchange.EndedAt(), static_cast<uint64_t>(c.ms));
}

INSTANTIATE_TEST_SUITE_P(Cases, TransactTimeoutTest, ::testing::ValuesIn(kZk4jExchangeTimeoutCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Transact, EachDataByteGivesTheWholeTimeOutAgain) {
    // A screen of 41078 bytes: 22039 ms before the first data byte, again after every one; the
    // handshake bytes give no time.
    Zk4jExchangeBench bench;
    const SimBytes frame = Zk4jBytes("72 86 01 00 00 00");
    // Each delay counts from the chunk before it, so the chunks come at 100, 300 and 1300 ms.
    bench.m_sim.SetScript({CSimStep::Expect(frame, {{Zk4jBytes("08 06 06 06 06 13"), 100},
                                                    {Zk4jBytes("AA"), 200},
                                                    {Zk4jBytes("BB"), 1000}})});
    bench.m_link.Port().ResumeRx();
    Zk4jExchangeBench::Running<CByteArray*> exchange(
        [&] { return bench.m_model.Transact(Zk4jExchangeFrame(frame).release(), 41078, 0, 1, 1); });

    EXPECT_EQ(bench.NextWait(), 22039);
    // Time goes through the simulator while a chunk is due, so that it is delivered on the way;
    // the clock is moved alone once nothing more will come.
    ASSERT_TRUE(bench.m_sim.Advance(bench.m_clock, 100));
    // The deadline stays at 22039 on the clock, so 21939 ms are left at 100.
    EXPECT_EQ(bench.NextWait(), 22039 - 100) << "the handshake gives no time";
    ASSERT_TRUE(bench.m_sim.Advance(bench.m_clock, 200));
    EXPECT_EQ(bench.NextWait(), 22039) << "after the first data byte";
    ASSERT_TRUE(bench.m_sim.Advance(bench.m_clock, 1000));
    EXPECT_EQ(bench.NextWait(), 22039) << "after the second";

    bench.m_clock.Advance(22038);
    bench.m_clock.Advance(1);
    EXPECT_EQ(exchange.Get(), nullptr);
    // The last data byte came at 1300 and set the deadline to 23339.
    EXPECT_EQ(exchange.EndedAt(), 1300u + 22039u);
    EXPECT_TRUE(bench.m_boxes.Texts().empty()) << "bytes came: no message";
}

// ---- the echo exchange ----------------------------------------------------------------------------

struct EchoCase {
    const char* name;
    // How many bytes of 0x55 the simulator puts before the echo.
    size_t stray;
    const char* expected;
};

void PrintTo(const EchoCase& c, std::ostream* os) { *os << c.name; }

// Eleven and twelve stand on the two sides of the limit; the reply is the same however many strays
// were passed over.
const EchoCase kEchoCases[] = {
    {"NoStrayBytes", 0, "4F 4B 2D 44 4F 4E 45"},
    {"ThreeStrayBytesPass", 3, "4F 4B 2D 44 4F 4E 45"},
    {"ElevenStrayBytesPass", 11, "4F 4B 2D 44 4F 4E 45"},
    {"TwelveStrayBytesFail", 12, "null"},
};

class TransactEchoTest : public ::testing::TestWithParam<EchoCase> {};

// The echo has to repeat the call's last argument, 3, which is also the third byte of the frame.
TEST_P(TransactEchoTest, FindsTheEchoBehindAtMostElevenStrayBytes) {
    const EchoCase& c = GetParam();
    Zk4jExchangeBench bench;
    bench.m_sim.SetEchoReply(Zk4jBytes("4F 4B 2D 44 4F 4E 45"));  // "OK-DONE": enough to end at once
    bench.m_sim.StrayBeforeEchoNext(SimBytes(c.stray, 0x55));
    bench.m_link.Port().ResumeRx();
    const SimBytes frame = Zk4jBytes("72 8F 03 41 42 43");
    std::unique_ptr<CByteArray> reply(bench.m_model.TransactEcho(Zk4jExchangeFrame(frame).release(), kAnswerCounted, 0, 1, 3));
    EXPECT_EQ(Zk4jExchangeShown(reply.get()), c.expected);
    EXPECT_TRUE(bench.m_boxes.Texts().empty());
    // Holds for the twelve-byte case too: too many strays fail at once, not after a time-out.
    EXPECT_EQ(bench.m_clock.NowMs(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, TransactEchoTest, ::testing::ValuesIn(kEchoCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The frame carries 03 but the call asks for an echo of 4, so the exchange fails although the
// instrument answered.
TEST(TransactEcho, WrongEchoedValueFails) {
    Zk4jExchangeBench bench;
    bench.m_link.Port().ResumeRx();
    const SimBytes frame = Zk4jBytes("72 8F 03 41 42 43");
    EXPECT_EQ(bench.m_model.TransactEcho(Zk4jExchangeFrame(frame).release(), kAnswerCounted, 0, 0, 4), nullptr);
}

TEST(TransactEcho, ShortReplyIsTakenUntilNothingHasComeForTenSeconds) {
    Zk4jExchangeBench bench;
    // After the marker, 01 is the echoed value and 11 closes the echo; the 41 behind it in the
    // same chunk is already the reply's first byte and must not be lost.
    bench.m_sim.SetScript({CSimStep::Expect(Zk4jBytes("72 8F 01 41 00 00"),
                                            {{Zk4jBytes("08 06 06 06 06 13 01 11 41"), 0}, {Zk4jBytes("42"), 4000}})});
    bench.m_link.Port().ResumeRx();
    Zk4jExchangeBench::Running<CByteArray*> exchange([&] {
        return bench.m_model.TransactEcho(Zk4jExchangeFrame(Zk4jBytes("72 8F 01 41 00 00")).release(), kAnswerCounted, 0, 0, 1);
    });
    EXPECT_EQ(bench.NextWait(), 3000) << "the echo's time-out";
    EXPECT_EQ(bench.NextWait(), 10000) << "one reply byte of the three it ends on";
    ASSERT_TRUE(bench.m_sim.Advance(bench.m_clock, 4000));
    EXPECT_EQ(bench.NextWait(), 10000) << "the late byte gives the whole time again";
    // Nothing has come since 4000 ms, so the reply ends at 14000. Running out of time here is a
    // normal end that returns the bytes so far, unlike silence before the echo, which gives null.
    bench.m_clock.Advance(10000);
    std::unique_ptr<CByteArray> reply(exchange.Get());
    EXPECT_EQ(Zk4jExchangeShown(reply.get()), "41 42");
    EXPECT_EQ(exchange.EndedAt(), 14000u);
}

// Silence is judged in the echo phase, so it ends after 3000 ms and never reaches the ten-second
// wait for the reply.
TEST(TransactEcho, SilenceIsReportedWhenAsked) {
    Zk4jExchangeBench bench;
    bench.m_sim.SilenceNext(1);
    bench.m_link.Port().ResumeRx();
    Zk4jExchangeBench::Running<CByteArray*> exchange([&] {
        return bench.m_model.TransactEcho(Zk4jExchangeFrame(Zk4jBytes("72 8F 01 41 00 00")).release(), kAnswerCounted, 0, 1, 1);
    });
    EXPECT_EQ(bench.NextWait(), 3000);
    bench.m_clock.Advance(3000);
    EXPECT_EQ(exchange.Get(), nullptr);
    EXPECT_EQ(bench.m_boxes.Texts(), std::vector<CString>{"Instrument not responding"});
}

// ---- the engine's rows ------------------------------------------------------------------------------
// Rules the ZK4J row does not use, as the other older families' rows will: a fixed number of
// acknowledgements, an end byte that must be 11, a broken acknowledgement that goes back to
// waiting, and the message for an incomplete answer.

constexpr CControlByteRow kStrictRow = {
    .family = "strict",
    .acks = CbAcks::Fixed,
    .fixedAcks = 4,
    .brokenAck = CbBrokenAck::Waiting,
    .trailer = CbTrailer::EndElseWaiting,
    .longUntilEnd = false,
    .counted = false,
    .wordStream = false,
    .rearmPerDataByte = false,
    .silence = CbSilence::NothingOrIncomplete,
};

struct Zk4jExchangeRowCase {
    const char* name;
    WORD mode;
    // Given to the receiver as the sent frame's length, which a row with a fixed number of
    // acknowledgements must not use.
    size_t frameLength;
    const char* bytes;
    const char* expected;  // "incomplete" when the receiver is not done
};

void PrintTo(const Zk4jExchangeRowCase& c, std::ostream* os) { *os << c.name; }

// A frame of 10 would need eight acknowledgements if they were counted per byte; the row takes
// four. After the 55 only three 06 follow and no second 08, yet the marker 13 is accepted from the
// waiting state. A wrong trailer drops the data read so far, so 41 55 13 42 11 gives 42 alone.
// With its long mode switched off, the row reads that mode's value as a byte count, and 41 11 is
// too little to fill it.
const Zk4jExchangeRowCase kZk4jExchangeRowCases[] = {
    {"FourAcknowledgementsWhateverTheFrame", kAnswerUntilEnd, 10, "08 06 06 06 06 13 41 11", "41"},
    {"BrokenAcknowledgementWaitsForTheStartAgain", kAnswerUntilEnd, 6, "08 06 55 06 06 06 13 41 11", "41"},
    {"TrailerMustBeTheEndByte", 1, 6, "08 06 06 06 06 13 41 55", "incomplete"},
    {"AfterAWrongTrailerAMarkerStartsOver", 1, 6, "08 06 06 06 06 13 41 55 13 42 11", "42"},
    {"UnknownModesAreCounts", kAnswerLongUntilEnd, 6, "13 41 11", "incomplete"},
};

class EngineRowTest : public ::testing::TestWithParam<Zk4jExchangeRowCase> {};

// Feeds the receiver directly, with no port, clock or instrument, so only the row and the bytes
// decide the result.
TEST_P(EngineRowTest, FollowsTheRow) {
    const Zk4jExchangeRowCase& c = GetParam();
    CControlByteReceiver receiver(kStrictRow, c.mode, c.frameLength);
    for (BYTE b : Zk4jBytes(c.bytes)) receiver.Feed(b);
    if (std::string(c.expected) == "incomplete") {
        // Only the state after the last byte is checked; there is no answer to take from an
        // unfinished receiver.
        EXPECT_FALSE(receiver.Done());
        return;
    }
    ASSERT_TRUE(receiver.Done());
    EXPECT_EQ(SimHex(receiver.TakeAnswer()->vec()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, EngineRowTest, ::testing::ValuesIn(kZk4jExchangeRowCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EngineRow, IncompleteAnswerIsACommunicationErrorWhereTheRowSaysSo) {
    // Has to exist before the reports below, because it catches the texts they show.
    CScriptedMessageBox boxes;
    // Both results have no answer; whether any byte arrived picks the message.
    ReportIncomplete(kStrictRow, {.answer = nullptr, .arrived = true});
    ReportIncomplete(kStrictRow, {.answer = nullptr, .arrived = false});
    EXPECT_EQ(boxes.Texts(), (std::vector<CString>{"Comunication Error", "Instrument not responding"}));
}

// ---- an answer that comes after its command was given up ----------------------------------------

// A meter that answers the serial number late, then the version at once after that: as a meter
// that answers its commands in order does when the version was asked meanwhile. On the automatic
// clock: every time-out and every late chunk at its virtual time.
struct Zk4jLateCase {
    const char* name;
    // Counted from the serial number's frame. It has to be more than 1501, or the answer would
    // come in time and nothing would be late.
    DWORD serialLateMs;
    DWORD versionGapMs;  // after the version frame: a version asked at 1501 ms, when the serial
                         // number is given up, would be answered after the late answer
    SimSerialFace face;
};
void PrintTo(const Zk4jLateCase& c, std::ostream* os) { *os << c.name; }

// The meter on the automatic clock, its late chunks sent at their time.
struct Zk4jLateBench {
    // Members are built in the order they are declared, whatever stands here: the clock is in use
    // before the simulator and link exist, and the simulator exists before the link that refers to
    // it. Destruction runs backwards, so the model goes before the port it points to.
    explicit Zk4jLateBench(SimSerialFace face) : link(face, sim) { sim.DeliverOnTheClock(); }
    CAutoClock clock;
    CScopedClock use{&clock};
    CSimZk4j sim;
    CSimSerialLink link;
    CScriptedMessageBox boxes;
    CInstrument_ZK4J model{&link.Port()};
};

class Zk4jLateAnswer : public ::testing::TestWithParam<Zk4jLateCase> {};

// With 1800 and 300, the serial number is given up at 1501 and its answer comes at 1800. A version
// sent at once would be answered at 1801, so the first answer to arrive would be the wrong one.
// ReadVersion instead lets the late answer pass, sends at 1800 and has its own at 2100.
TEST_P(Zk4jLateAnswer, IsNotTakenForTheNextCommandsAnswer) {
    const Zk4jLateCase& c = GetParam();
    Zk4jLateBench bench(c.face);
    CSimZk4j& sim = bench.sim;
    CInstrument_ZK4J& model = bench.model;
    sim.SetScript({CSimStep::Expect(Zk4jBytes("72 65 00 00 00 00"),
                                    {{Zk4jBytes("08 06 06 06 06 13 12 34 11"), c.serialLateMs}}),
                   CSimStep::Expect(Zk4jBytes("72 73 00 00 00 00"),
                                    {{Zk4jBytes("08 06 06 06 06 13 01 F7 11"), c.versionGapMs}})});

    EXPECT_FALSE(model.Connect()) << "given up at 1501 ms";
    // Fatal, since the version numbers below mean nothing unless this read succeeded.
    ASSERT_TRUE(model.ReadVersion(0));

    // 01 F7 is 503, which gives the major number 5 and the minor number 3.
    EXPECT_EQ(model.GetVersionMajor(), 5) << "01 F7, not the serial number's 12 34";
    EXPECT_EQ(model.GetVersionMinor(), 3);
    // The version asked once the late answer had come and been dropped.
    EXPECT_EQ(bench.clock.NowMs(), c.serialLateMs + c.versionGapMs);
    EXPECT_TRUE(bench.boxes.Texts().empty());
}

// In the second case a version sent at 1501 would be answered at 2601, again just behind the late
// answer at 2600. The third repeats the first over a pseudo-terminal, so the rule is shown not to
// depend on the fake backend.
INSTANTIATE_TEST_SUITE_P(
    Delays, Zk4jLateAnswer,
    ::testing::Values(Zk4jLateCase{"After1800ms", 1800, 300, SimSerialFace::Backend},
                      Zk4jLateCase{"After2600ms", 2600, 1100, SimSerialFace::Backend},
                      Zk4jLateCase{"After1800msOverAPseudoTerminal", 1800, 300, SimSerialFace::Pty}),
    [](const auto& info) { return std::string(info.param.name); });

// The same command again takes the late answer as its own, without waiting.
TEST(Zk4jLateAnswer, TheSameCommandAgainTakesItAtOnce) {
    Zk4jLateBench bench(SimSerialFace::Backend);
    CInstrument_ZK4J& model = bench.model;
    // The second step has no answer of its own, so the second Connect can succeed only with the
    // bytes the first one was waiting for.
    bench.sim.SetScript({CSimStep::Expect(Zk4jBytes("72 65 00 00 00 00"), {{Zk4jBytes("08 06 06 06 06 13 12 34 11"), 1800}}),
                   CSimStep::Expect(Zk4jBytes("72 65 00 00 00 00"), {})});
    EXPECT_FALSE(model.Connect());
    EXPECT_TRUE(model.Connect());
    EXPECT_EQ(model.GetSerialNumber(), 0x1234u);
    // The late answer's own arrival time: the second call ends as soon as it is there and adds no
    // wait.
    EXPECT_EQ(bench.clock.NowMs(), 1800u);
}

}  // namespace
