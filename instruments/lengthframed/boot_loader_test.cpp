// The boot-loader exchanges against the simulated instrument in boot-loader mode (raw bytes, no
// frames), on the virtual clock: the record lengths by first byte and model, the replies taken
// and refused, the fixed waits and the polls of an empty queue, the upgrade window's steps.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

#include "instruments/lengthframed/lengthframed_test_support.h"
#include "platform/ui/upgrade_progress_dlg.h"

namespace {

using Face = SimSerialFace;

// The test's own wait for the reply to reach the port's queue; no exchange waits this long.
constexpr DWORD kQueuedWaitMs = CSimSerialLink::kPatientMs;

// With no script the simulated instrument answers by its own boot-loader behaviour, which the
// record tests and the delayed start byte use. A script instead names the exact bytes it expects
// and the reply to each, so a wrong command byte shows up as well.
CLfBench& InBootMode(CLfBench& bench, std::vector<CSimStep> script = {}) {
    bench.sim.SetBootMode(true);
    if (!script.empty()) bench.sim.SetScript(std::move(script));
    return bench;
}

// Once the code sleeps: the boot loader's reply waits in the port's queue.
::testing::AssertionResult ReplyQueued(CLfBench& bench) {
    // The order matters: first the simulator has sent, then the bytes have reached the port's
    // queue. The wait made by WaitReceived is itself listed on the virtual clock, so it is read
    // off last. Any other length there means that the code under test began a new wait before the
    // reply was in place.
    if (!bench.sim.Log().WaitForSent(1)) return ::testing::AssertionFailure() << "no reply sent";
    if (!bench.link.Port().WaitReceived(kQueuedWaitMs)) return ::testing::AssertionFailure() << "no reply queued";
    if (LfNextWait(bench.clock) != kQueuedWaitMs) return ::testing::AssertionFailure() << "another wait came first";
    return ::testing::AssertionSuccess();
}

// Each byte follows from its index, so a shifted, cut or repeated stretch fails the comparison:
// byte 1 is 8, byte 83 is 254, and byte 84 wraps from 257 to 1. Byte 0 is overwritten with the
// record's type, and a length of 0 gives an empty record with no first byte to write.
SimBytes Record(BYTE first, size_t length) {
    SimBytes record(length);
    for (size_t i = 0; i < length; ++i) record[i] = static_cast<BYTE>(i * 3 + 5);
    if (!record.empty()) record[0] = first;
    return record;
}

// ---- Records -----------------------------------------------------------------------------------

struct RecordCase {
    // Becomes the test's name suffix, so it must be unique within its table and hold only letters,
    // digits and underscores.
    const char* name;
    // Used twice, as the model class that drives the exchange and, narrowed to a WORD, as the
    // identity of the simulated instrument.
    int model;
    BYTE first;
    size_t given;  // the record's length as the caller built it
    size_t sent;   // 0: refused, nothing written
    bool endsWithFF;  // a 261-byte 'Q' record sent as 262
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in a failure;
// without it the parameter would appear as a dump of raw bytes.
void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

// The length depends on both first byte and model: 'P' takes 2053 bytes on 37 and 42, 1029 on 43
// and 1001, and 261 on 63. A longer buffer is cut to the row's length and a shorter one is
// refused. The exception is a 'Q' record of 261 bytes where 262 are due, which is filled up with
// one 0xFF; at 260 bytes it is refused like the others.
const RecordCase kRecords[] = {
    {"QOn43", 43, 'Q', 262, 262, false},
    {"LanguageQOn43GetsFF", 43, 'Q', 261, 262, true},
    {"LanguageQOn49GetsFF", 49, 'Q', 261, 262, true},
    {"LanguageQOnVyGetsFF", 80, 'Q', 261, 262, true},
    {"QOn44", 44, 'Q', 261, 261, false},
    {"QOn37", 37, 'Q', 261, 261, false},
    {"POn37", 37, 'P', 2053, 2053, false},
    {"POn42", 42, 'P', 2053, 2053, false},
    {"POn1001", 1001, 'P', 1029, 1029, false},
    {"POn43", 43, 'P', 1029, 1029, false},
    {"POn63", 63, 'P', 261, 261, false},
    {"FOn37", 37, 'F', 261, 261, false},
    {"FOnVy", 101, 'F', 261, 261, false},
    {"LongerBufferSendsTheRowsLength", 1001, 'P', 2053, 1029, false},
    {"ShortPRecordRefused", 37, 'P', 1029, 0, false},
    {"ShortQRecordRefused", 43, 'Q', 260, 0, false},
    {"ShortFRecordRefused", 80, 'F', 200, 0, false},
    {"EmptyRecordRefused", 37, 'P', 0, 0, false},
};

class LfBootRecordTest : public ::testing::TestWithParam<RecordCase> {};

TEST_P(LfBootRecordTest, SentAsLongAsItsRowSaysAndNeverLongerThanGiven) {
    const RecordCase& c = GetParam();
    // On the automatic clock the waits pass without the test advancing them, so SendBootRecord can
    // be called directly on the test's own thread.
    CLfBench bench(Face::Pty, c.model, static_cast<WORD>(c.model), LfClock::kAutomatic);
    // The acknowledgement comes as on a real line: once the record is through the wire.
    bench.sim.DeliverOnTheClock();
    InBootMode(bench);
    const SimBytes record = Record(c.first, c.given);

    const int result = bench.instrument->SendBootRecord(record, 0x06);

    // A refusal must come before anything is written. The return value alone would not show that,
    // since a record sent and then rejected also gives FALSE, so the log of received bytes has to
    // be empty too.
    if (c.sent == 0) {
        EXPECT_FALSE(result);
        EXPECT_TRUE(bench.sim.Log().Entries(CSimFrameLog::Kind::Received).empty());
        return;
    }
    EXPECT_TRUE(result);
    // The smaller of the two lengths covers both directions: 2053 given and 1029 sent keeps the
    // first 1029 bytes, while 261 given and 262 sent keeps all 261 and leaves room for the 0xFF.
    // It also keeps the end iterator inside the record.
    SimBytes expected(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(std::min(c.given, c.sent)));
    if (c.endsWithFF) expected.push_back(0xFF);
    // Checks the table row itself: a row whose given, sent and endsWithFF contradict each other
    // stops here instead of looking like a fault of the instrument class.
    ASSERT_EQ(expected.size(), c.sent);
    EXPECT_EQ(bench.sim.BootRecords(), std::vector<SimBytes>{expected});
}

INSTANTIATE_TEST_SUITE_P(Rows, LfBootRecordTest, ::testing::ValuesIn(kRecords),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LfBootRecord, RefusedRecordFailsAtOnce) {
    CLfBench bench(Face::Backend, 37, 37, LfClock::kAutomatic);
    // The refusal comes as on a real line: once the record is through the wire.
    bench.sim.DeliverOnTheClock();
    InBootMode(bench);
    bench.sim.RefuseBootRecordsNext(1);
    EXPECT_FALSE(bench.instrument->SendBootRecord(Record('F', 261), 0x06));
    // 261 bytes of 10 bits at 38400 baud, and not a millisecond more.
    constexpr uint64_t kRecordOnTheWireMs = 261 * 10 * 1000 / 38400;
    // The integer division turns 2,610,000 / 38,400 = 67.97 into 67 ms. A refusal therefore ends
    // the call as soon as it arrives and does not use up the ten seconds allowed for silence.
    EXPECT_EQ(bench.clock.NowMs(), kRecordOnTheWireMs);
}

TEST(LfBootRecord, SilentBootLoaderFailsAfterTenSeconds) {
    CLfBench bench(Face::Backend);
    InBootMode(bench);
    bench.sim.SilenceNext(1);
    // The call runs on a thread of its own because it blocks on the manual clock. The test first
    // reads the wait that the call has begun, then moves the time; advancing before the wait is
    // registered would spoil the count.
    auto running = LfStart([&] { return bench.instrument->SendBootRecord(Record('F', 261), 0x06); });
    ASSERT_EQ(LfNextWait(bench.clock), 10000);
    ASSERT_TRUE(LfEndsExactlyAfter(running, bench.clock, 10000));
    EXPECT_FALSE(running.get());
}

// ---- 'L' ---------------------------------------------------------------------------------------

struct LCase {
    const char* name;
    // Hex text that LfHex turns into bytes, sent as one chunk.
    const char* reply;
    bool accepted;
};

void PrintTo(const LCase& c, std::ostream* os) { *os << c.name; }

const LCase kLCases[] = {
    {"BAndAByte", "42 00", true},
    {"BAlone", "42", false},
    {"AnotherFirstByte", "43 00", false},
    {"ThreeBytes", "42 00 00", false},
};

class LfBootLTest : public ::testing::TestWithParam<LCase> {};

TEST_P(LfBootLTest, TwoBytesBeginningWithTheExpectedOneWithoutWaiting) {
    const LCase& c = GetParam();
    CLfBench bench(Face::Backend);
    InBootMode(bench, {CSimStep::Expect(LfHex("4C"), {{LfHex(c.reply), 0}})});

    // The call runs on the test's own thread and nothing here advances the clock, so wrong replies
    // too must be judged as soon as they arrive. A lone 42 fails although its value is right, and
    // so do three bytes that begin with it.
    EXPECT_EQ(bench.instrument->BootCommandL(0x42), c.accepted ? TRUE : FALSE);
    EXPECT_EQ(bench.clock.NowMs(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Replies, LfBootLTest, ::testing::ValuesIn(kLCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LfBootL, SilentBootLoaderFailsAfterThreeSeconds) {
    CLfBench bench(Face::Pty);
    InBootMode(bench, {CSimStep::Expect(LfHex("4C"), {})});
    auto running = LfStart([&] { return bench.instrument->BootCommandL(0x42); });
    ASSERT_EQ(LfNextWait(bench.clock), 3000);
    // The byte has to cross the pseudo-terminal first, so the test waits until the simulator has
    // logged it before it lets the three seconds run out.
    ASSERT_TRUE(bench.sim.Log().WaitForFrames(1));
    ASSERT_TRUE(LfEndsExactlyAfter(running, bench.clock, 3000));
    EXPECT_FALSE(running.get());
}

// ---- The start byte ------------------------------------------------------------------------------

struct StartCase {
    const char* name;
    int model;
    const char* byte;
    const char* reply;
    bool accepted;
    bool secondProcessor = false;  // the 'S' that starts the second processor
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

// The first processor's start byte depends on the model, 'S' (53) on 55 and 80 and 'G' (47) on 37
// and 1001. The second processor's is 'S' on 43, 44 and 1001 alike, which the rows for 1001 show
// side by side.
const StartCase kStarts[] = {
    {"VyModelSendsS", 80, "53", "06", true},
    {"Model55SendsS", 55, "53", "06", true},
    {"Model37SendsG", 37, "47", "06", true},
    {"Model1001SendsG", 1001, "47", "06", true},
    {"RefusedAfterTheWait", 37, "47", "15", false},
    {"TwoBytesRefused", 80, "53", "06 06", false},
    {"SecondProcessorStartIsSOnModel43", 43, "53", "06", true, true},
    {"SecondProcessorStartIsSOnModel1001", 1001, "53", "06", true, true},
    {"SecondProcessorStartRefused", 44, "53", "15", false, true},
};

class LfBootStartTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(LfBootStartTest, ByteOfTheLineThenTheReplyLookedAtAfterThreeSeconds) {
    const StartCase& c = GetParam();
    CLfBench bench(Face::Backend, c.model, static_cast<WORD>(c.model));
    InBootMode(bench, {CSimStep::Expect(LfHex(c.byte), {{LfHex(c.reply), 0}})});

    auto running = LfStart([&] {
        return c.secondProcessor ? bench.instrument->SendBootByteS(0x06) : bench.instrument->SendBootStartByte(0x06);
    });
    ASSERT_EQ(LfNextWait(bench.clock), 3000);
    // The reply is already queued while the code still sleeps. If the call looked at the port
    // early, it would end before the three seconds are over and the next check would fail.
    ASSERT_TRUE(ReplyQueued(bench));
    ASSERT_TRUE(LfEndsExactlyAfter(running, bench.clock, 3000));
    EXPECT_EQ(running.get(), c.accepted ? TRUE : FALSE);
}

INSTANTIATE_TEST_SUITE_P(Cases, LfBootStartTest, ::testing::ValuesIn(kStarts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LfBootStart, SilentBootLoaderIsPolledTwoSecondsApartForFifteenSeconds) {
    CLfBench bench(Face::Backend);
    InBootMode(bench, {CSimStep::Expect(LfHex("47"), {})});

    auto running = LfStart([&] { return bench.instrument->SendBootStartByte(0x06); });
    // 3 s, then it looks at 3, 5, … 17 s and, past 18 s, at 19 s.
    EXPECT_EQ(LfNextWait(bench.clock), 3000);
    bench.clock.Advance(3000);
    // The fifteen seconds count from the end of the first pause, so the limit is at 18 s. At 17 s
    // only fourteen have passed and an eighth sleep begins, which gives 3 + 8 × 2 = 19 s in all.
    for (int look = 0; look < 8; ++look) {
        ASSERT_EQ(LfNextWait(bench.clock), 2000) << "look " << look;
        bench.clock.Advance(2000);
    }
    ASSERT_TRUE(LfEnded(running, bench.clock));
    EXPECT_FALSE(running.get());
    EXPECT_TRUE(bench.sim.Log().WaitForFrames(1));
    EXPECT_EQ(bench.clock.NowMs(), 19000u);
}

TEST(LfBootStart, ReplyThatComesDuringThePollsIsTakenAtTheNextLook) {
    CLfBench bench(Face::Backend, 80, 80);
    CSimLfIdentity identity(80);
    identity.bootStartDelayMs = 6000;  // the sim's own timeline
    bench.sim.SetIdentity(identity);
    InBootMode(bench);

    auto running = LfStart([&] { return bench.instrument->SendBootStartByte(0x06); });
    ASSERT_EQ(LfNextWait(bench.clock), 3000);
    // Time is moved through the simulator here, not on the clock alone, because the delayed reply
    // runs on the simulator's own timeline and has to fall due along with the code's waits.
    ASSERT_TRUE(bench.sim.Advance(bench.clock, 3000));
    ASSERT_EQ(LfNextWait(bench.clock), 2000) << "nothing at 3 s";
    ASSERT_TRUE(bench.sim.Advance(bench.clock, 2000));
    ASSERT_EQ(LfNextWait(bench.clock), 2000) << "nothing at 5 s";
    // Stops halfway through the sleep from 5 to 7 s. The reply arrives at 6 s but must not wake
    // the code, which takes it only when the remaining 1000 ms are over.
    ASSERT_TRUE(bench.sim.Advance(bench.clock, 1000));  // the reply, at 6 s
    ASSERT_TRUE(ReplyQueued(bench));
    ASSERT_TRUE(LfEndsExactlyAfter(running, bench.clock, 1000));
    EXPECT_TRUE(running.get());
    EXPECT_EQ(bench.clock.NowMs(), 7000u);
}

// ---- The second processor's single bytes: one chunk of its exact length within 3 s -------------

struct SingleByteCase {
    const char* name;
    int model;
    const char* byte;
    const char* reply;  // null: silence
    BOOL accepted;
    std::function<int(CInstrument_ZV38&)> call;
};

void PrintTo(const SingleByteCase& c, std::ostream* os) { *os << c.name; }

// The probe is a lower-case 'l' (6C) on model 58 and an upper-case 'L' (4C) on 43 and 64. The
// version reply counts only at exactly two bytes, so 00 CD 00 fails although it begins with a good
// answer.
const SingleByteCase kSingleBytes[] = {
    {"ProbeLowerCaseOn58", 58, "6C", "42", TRUE, [](CInstrument_ZV38& i) { return i.BootCommandC('B'); }},
    {"ProbeUpperCaseOn64", 64, "4C", "42", TRUE, [](CInstrument_ZV38& i) { return i.BootCommandC('B'); }},
    {"ProbeWrongByte", 43, "4C", "43", FALSE, [](CInstrument_ZV38& i) { return i.BootCommandC('B'); }},
    {"ProbeSilent", 58, "6C", nullptr, FALSE, [](CInstrument_ZV38& i) { return i.BootCommandC('B'); }},
    {"Version", 43, "56", "00 CD", TRUE, [](CInstrument_ZV38& i) { return i.ReadSecondBootVersion(); }},
    {"VersionOfThreeBytes", 43, "56", "00 CD 00", FALSE, [](CInstrument_ZV38& i) { return i.ReadSecondBootVersion(); }},
    {"VersionSilent", 58, "56", nullptr, FALSE, [](CInstrument_ZV38& i) { return i.ReadSecondBootVersion(); }},
    {"C", 58, "43", "06", TRUE, [](CInstrument_ZV38& i) { return i.SendBootByteC(0x06); }},
    {"CRefused", 58, "43", "15", FALSE, [](CInstrument_ZV38& i) { return i.SendBootByteC(0x06); }},
    {"CSilent", 43, "43", nullptr, FALSE, [](CInstrument_ZV38& i) { return i.SendBootByteC(0x06); }},
};

class LfSingleByteTest : public ::testing::TestWithParam<SingleByteCase> {};

TEST_P(LfSingleByteTest, AnsweredAtOnceOrFailedAfterThreeSeconds) {
    const SingleByteCase& c = GetParam();
    CLfBench bench(Face::Backend, c.model, static_cast<WORD>(c.model));
    InBootMode(bench, {CSimStep::Expect(LfHex(c.byte), c.reply ? SimAnswer{{LfHex(c.reply), 0}} : SimAnswer{})});

    auto running = LfStart([&] { return c.call(*bench.instrument); });
    // A wrong reply ends the call at 0 ms just as a right one does; only silence uses the three
    // seconds.
    if (c.reply) {
        ASSERT_TRUE(LfEnded(running, bench.clock));
        EXPECT_EQ(bench.clock.NowMs(), 0u);
    } else {
        ASSERT_EQ(LfNextWait(bench.clock), 3000);
        ASSERT_TRUE(LfEndsExactlyAfter(running, bench.clock, 3000));
    }
    EXPECT_EQ(running.get(), c.accepted);
}

INSTANTIATE_TEST_SUITE_P(Cases, LfSingleByteTest, ::testing::ValuesIn(kSingleBytes),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- 'E' ---------------------------------------------------------------------------------------

struct EraseCase {
    const char* name;
    int model;
    DWORD value;
    const char* bytes;
    // The number of two-second pauses, and so the length of the fixed wait: 40 make 80 s on model
    // 62, 15 make 30 s on models 37 and 44.
    int steps;
    const char* reply;
    bool accepted;
};

void PrintTo(const EraseCase& c, std::ostream* os) { *os << c.name; }

const EraseCase kErases[] = {
    {"VyModel62", 62, 0x600000, "45 00 00 60 00", 40, "06", true},
    {"Model37", 37, 0x300000, "45 00 00 30 00", 15, "06", true},
    {"ValueLowByteFirst", 44, 0x12345678, "45 78 56 34 12", 15, "06", true},
    {"RefusedAfterTheWholeWait", 62, 0x600000, "45 00 00 60 00", 40, "15", false},
};

class LfBootEraseTest : public ::testing::TestWithParam<EraseCase> {};

TEST_P(LfBootEraseTest, WaitsStepByStepWithTheWindowBeforeLookingAtThePort) {
    const EraseCase& c = GetParam();
    CLfBench bench(Face::Backend, c.model, static_cast<WORD>(c.model));
    // The erase is over and answered during the first pause.
    InBootMode(bench, {CSimStep::Expect(LfHex(c.bytes), {{LfHex(c.reply), 1500}})});
    auto window = std::make_shared<CUpgradeProgressDlg>();
    window->Show("Upgrade Firmware");
    window->SetGlobalRange(1000);
    bench.instrument->m_pUpgradeProgress = window;

    auto running = LfStart([&] { return bench.instrument->BootCommandE(c.value, 0x06); });
    // The label and range may be read only once the code has reached its first sleep, since it
    // sets them before that on the other thread.
    ASSERT_EQ(LfNextWait(bench.clock), 2000);
    EXPECT_EQ(window->GetLabel(), CString("Erasing External flash"));
    EXPECT_EQ(window->GetFunctionRange(), c.steps);
    for (int step = 0; step < c.steps; ++step) {
        // The wait of step 0 was already read off before the loop; reading it again would look for
        // a wait that has not begun.
        if (step > 0) {
            ASSERT_EQ(LfNextWait(bench.clock), 2000) << "step " << step;
        }
        ASSERT_TRUE(LfStillRunning(running)) << "step " << step;
        EXPECT_EQ(window->GetFunctionPosition(), step);
        bench.sim.Advance(bench.clock, 2000);
        if (step == 0) {
            ASSERT_TRUE(bench.sim.Log().WaitForSent(1)) << "the reply waits from the first pause on";
        }
    }
    ASSERT_TRUE(LfEnded(running, bench.clock));

    EXPECT_EQ(running.get(), c.accepted ? TRUE : FALSE);
    EXPECT_EQ(bench.clock.NowMs(), static_cast<uint64_t>(c.steps) * 2000);
    EXPECT_EQ(window->GetFunctionPosition(), c.steps);
    // The global bar moves once more than the function bar, which makes 41 after the 40 steps of
    // model 62 and 16 after the 15 of model 37. The range of 1000 set above leaves room for that.
    EXPECT_EQ(window->GetGlobalPosition(), 1 + c.steps);
}

INSTANTIATE_TEST_SUITE_P(Cases, LfBootEraseTest, ::testing::ValuesIn(kErases),
                         [](const auto& info) { return std::string(info.param.name); });

// What the line does around the erase: a doubled or late answer of the command before comes
// some milliseconds after the erase command, answers come glued or twice. The port is looked at
// only after the fixed wait, by when every byte of these lines has come: a second byte beside the
// answer leaves it in doubt. A refused or unanswered erase never counts as done. A single early
// byte cannot be told from a quick erase's answer once the command was through the wire.
struct EraseRelayCase {
    const char* name;
    SimAnswer answer;  // the meter's and the line's (fromLine) chunks after the erase command
    bool accepted;
};
void PrintTo(const EraseRelayCase& c, std::ostream* os) { *os << c.name; }

// Each delay counts from the chunk before it, so 5 and then 19995 ms put the second byte at 20 s.
// That lies within the 30 s model 37 waits before looking, and both bytes are found together. Two
// bytes fail even when both are 06.
const EraseRelayCase kEraseRelays[] = {
    {"TheErasesOwnAnswer", {{{0x06}, 20000}}, true},
    // Bytes read before the command could be through the wire answer something else: dropped.
    {"AnAckBeforeTheCommandWasThroughThenTheErasesAnswer", {{{0x06}, 0, true}, {{0x06}, 20000}}, true},
    {"AnAckBeforeTheCommandWasThroughThenTheErasesRefusal", {{{0x06}, 0, true}, {{0x15}, 20000}}, false},
    {"AnAckBeforeTheCommandWasThroughAloneTheEraseSilent", {{{0x06}, 0, true}}, false},
    {"RepeatOneMsAfterThenTheErasesRefusal", {{{0x06}, 1, true}, {{0x15}, 19999}}, false},
    {"RepeatFiveMsAfterThenTheErasesRefusal", {{{0x06}, 5, true}, {{0x15}, 19995}}, false},
    {"RepeatSixteenMsAfterThenTheErasesRefusal", {{{0x06}, 16, true}, {{0x15}, 19984}}, false},
    {"RepeatASecondAfterThenTheErasesRefusal", {{{0x06}, 1000, true}, {{0x15}, 19000}}, false},
    {"RepeatFiveMsAfterThenTheErasesAnswer", {{{0x06}, 5, true}, {{0x06}, 19995}}, false},
    {"AQuickAnswerAlone", {{{0x06}, 5}}, true},
    {"AQuickRefusalAlone", {{{0x15}, 5}}, false},
    {"AckAndRefusalInOneRead", {{{0x06, 0x15}, 20000}}, false},
    {"TheErasesAnswerTwice", {{{0x06}, 20000}, {{0x06}, 5}}, false},
};

class LfBootEraseRelay : public ::testing::TestWithParam<EraseRelayCase> {};

TEST_P(LfBootEraseRelay, OnlyTheErasesOwnAnswerCounts) {
    const EraseRelayCase& c = GetParam();
    CLfBench bench(Face::Backend, 37, 37, LfClock::kAutomatic);
    // Puts the chunks on the virtual clock at their given delays, so that which byte comes before
    // the command is through, and which after, is settled by the numbers in the row.
    bench.sim.DeliverOnTheClock();
    InBootMode(bench, {CSimStep::Expect(LfHex("45 00 00 30 00"), c.answer)});
    EXPECT_EQ(bench.instrument->BootCommandE(0x300000, 0x06), c.accepted ? TRUE : FALSE);
    EXPECT_TRUE(bench.sim.Log().WaitForFrames(1));
}

INSTANTIATE_TEST_SUITE_P(Cases, LfBootEraseRelay, ::testing::ValuesIn(kEraseRelays),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LfBootErase, WithoutAWindowTheWaitsAreTheSameAndSilenceEndsTwentySecondsLater) {
    CLfBench bench(Face::Pty, 62, 62);
    InBootMode(bench, {CSimStep::Expect(LfHex("45 00 00 60 00"), {})});

    auto running = LfStart([&] { return bench.instrument->BootCommandE(0x600000, 0x06); });
    // 40 steps of the erase, then it looks at 80, 82, … 98 s and, at 100 s, past the 20 s.
    for (int sleep = 0; sleep < 50; ++sleep) {
        // Forty sleeps for the erase and ten for the polls make 50 × 2 s. Twenty seconds is a
        // multiple of the two-second step, so the end falls on the limit itself, unlike the start
        // byte's fifteen seconds, which run over by one.
        ASSERT_EQ(LfNextWait(bench.clock), 2000) << "sleep " << sleep;
        bench.clock.Advance(2000);
    }
    ASSERT_TRUE(LfEnded(running, bench.clock));
    EXPECT_FALSE(running.get());
    EXPECT_TRUE(bench.sim.Log().WaitForFrames(1));
    EXPECT_EQ(bench.clock.NowMs(), 100000u);
}

// ---- 0xAD --------------------------------------------------------------------------------------

TEST(LfUpgradeCommand, FramedAndAnswered06) {
    CLfBench bench(Face::Pty);
    EXPECT_TRUE(bench.instrument->UpgradeCommandAD());
    // Unlike the raw boot-loader bytes, this command travels in a frame: 72, the payload length 00
    // 01 with the high byte first, then AD. The simulator is accordingly not put into boot-loader
    // mode here.
    EXPECT_EQ(bench.sim.Log().Frames(), std::vector<SimBytes>{LfHex("72 00 01 AD")});
}

TEST(LfUpgradeCommand, SilenceFailsAfterFifteenSeconds) {
    CLfBench bench(Face::Pty);
    bench.sim.SilenceNext(1);
    auto running = LfStart([&] { return bench.instrument->UpgradeCommandAD(); });
    ASSERT_EQ(LfNextWait(bench.clock), 15000);
    ASSERT_TRUE(bench.sim.Log().WaitForFrames(1));
    ASSERT_TRUE(LfEndsExactlyAfter(running, bench.clock, 15000));
    EXPECT_FALSE(running.get());
}

}  // namespace
