// The family's exchanges against the simulated instrument: the USB HID transaction, the serial
// transactions of both serial branches, the flash-block and echo exchanges, on the virtual clock.
// Expected answers and times are written out by hand.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "instruments/fixedframe/test_support.h"
#include "platform/ui/progress_dlg.h"
#include "testing/recording_progress_window.h"

namespace {

using namespace fftest;
using fixedframe::CExchange;

// One piece of a scripted answer. The gap is in virtual milliseconds, and a chunk with gap 0 comes
// without the clock moving, which is why some cases can expect to end at time 0.
struct Chunk {
    const char* hex;
    DWORD gapMs = 0;
};

// Turns the readable table form into the simulator's chunks. An empty list gives an empty answer,
// which the simulator plays as silence.
SimAnswer Chunks(const std::vector<Chunk>& chunks) {
    SimAnswer answer;
    for (const Chunk& c : chunks) answer.push_back({Hex(c.hex), c.gapMs});
    return answer;
}

// Every frame of the exchange is this one; each is answered alike (nothing: silence).
void ScriptSameFrame(CSimFixedFrame& sim, const SimBytes& frame, size_t frames, const SimAnswer& answer) {
    std::vector<CSimStep> steps;
    // One step for each expected sending, so a frame that the program repeats ten times needs ten
    // equal steps.
    for (size_t i = 0; i < frames; ++i) steps.push_back(CSimStep::Expect(frame, answer));
    sim.SetScript(std::move(steps));
}

// How long a single USB read waits before it gives up. The silent cases use it both as the wait to
// run out and, multiplied by the number of sendings, as the expected end time.
const long kTransactionsAckWait = UsbReadWait(kReadTimeoutMs);

// ---- One table over the transaction cases ------------------------------------------------------

struct TransactionCase {
    // Becomes part of the GoogleTest name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    Link link;
    const char* frame;
    WORD mode;
    // Handed to Command beside the mode. Some rows write it as a character, such as 'l' or '|',
    // others as a number; 0 selects no special class.
    BYTE timeoutClass = 0;
    std::vector<Chunk> answer = {};  // the instrument's chunks after each frame; none: silence
    const char* stale = nullptr;     // waiting in the queue before the frame
    // 0 leaves the model code as the bench set it.
    int model = 0;                   // the application's model code, when it matters
    int report = 0;
    // Durations the test lets pass one after another. They must match what the program really
    // arms, since the virtual clock moves only when the test moves it.
    std::vector<DWORD> waits = {};   // the program's waits that run out, in order
    // "none" stands for a null answer, the failed exchange, while "" is an answer that came and
    // holds no bytes. The two must not be swapped.
    const char* expected = "none";
    // Counts repeats too: an unacknowledged frame that is written ten times has 10 here.
    size_t frames = 1;
    long frameAt = 0;   // virtual time of the (first) frame
    long endedAt = -1;  // virtual time at which the exchange ended; -1: not looked at
    // Compared as a whole, so the empty default also checks that the user was shown nothing.
    std::vector<std::string> messages = {};
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in place of a dump
// of the struct's bytes. It has to stay in the namespace of the type.
void PrintTo(const TransactionCase& c, std::ostream* os) { *os << c.name; }

// Answers open with the acknowledgement 08 13, and the mode decides where the data ends. With mode
// 5, USB reads 01 02 03 04 05 and drops the last byte. With 0xFFFE a length comes first, high byte
// leading: 00 03 announces three bytes. With 0xFFFC an end byte 11 counts only after an even
// number of bytes: in 01 11 02 03 11 the first 11 follows one byte and is data, the second follows
// four and ends the answer. Serial waits of 200 are the pause that checks whether anything follows
// an end byte.
const TransactionCase kTransactionCases[] = {
    // USB HID
    {.name = "UsbModeZeroWritesOnceAndReturnsAtOnce", .link = Link::Usb, .frame = "72 6E 0F 00 00 00", .mode = 0,
     .answer = {{"08 13 11"}}, .expected = "none", .endedAt = 0},
    {.name = "UsbFixedCountKeepsAllButTheLastByte", .link = Link::Usb, .frame = "72 65 00 00 00 00", .mode = 5,
     .answer = {{"08 13 01 02 03 04 05"}}, .expected = "01 02 03 04", .endedAt = 0},
    {.name = "UsbItemBlockKeepsItsDataAndTakesTheTrailer", .link = Link::Usb, .frame = "72 7C 03 02 00 00",
     .mode = 0xFFFE, .answer = {{"08 13 00 03 AA BB CC DD"}}, .expected = "AA BB CC"},
    {.name = "UsbLengthPrefixedCountLosesItsLastByte", .link = Link::Usb, .frame = "72 67 00 00 00 00",
     .mode = 0xFFFE, .answer = {{"08 13 00 03 AA BB CC"}}, .expected = "AA BB"},
    {.name = "UsbEvenModeTakesAnEndByteAtAnOddCountAsData", .link = Link::Usb, .frame = "72 7B 00 00 00 00",
     .mode = 0xFFFC, .answer = {{"08 13 01 11 02 03 11"}}, .expected = "01 11 02 03"},
    {.name = "UsbLengthZeroIsAnEmptyAnswer", .link = Link::Usb, .frame = "72 67 00 00 00 00", .mode = 0xFFFE,
     .answer = {{"08 13 00 00"}}, .expected = ""},
    {.name = "UsbWrongAckFailsAtOnce", .link = Link::Usb, .frame = "72 65 00 00 00 00", .mode = 0xFFFF,
     .answer = {{"08 15 11"}}, .expected = "none", .endedAt = 0},
    {.name = "UsbUnacknowledgedFrameIsWrittenTenTimes", .link = Link::Usb, .frame = "72 72 00 00 00 00",
     .mode = 0xFFFF, .waits = std::vector<DWORD>(10, kTransactionsAckWait), .expected = "none", .frames = 10,
     .endedAt = 10 * kTransactionsAckWait},
    {.name = "UsbUnacknowledgedWriteIsWrittenOnce", .link = Link::Usb, .frame = "72 80 00 21 2C 55", .mode = 3,
     .waits = {kTransactionsAckWait}, .expected = "none", .endedAt = kTransactionsAckWait},
    {.name = "UsbUnacknowledgedCommitIsWrittenOnce", .link = Link::Usb, .frame = "72 81 00 00 00 00", .mode = 3,
     .timeoutClass = 0x81, .waits = {kTransactionsAckWait}, .expected = "none", .endedAt = kTransactionsAckWait},
    // The serial line, first branch
    {.name = "SerialModeZeroStillReadsTheAnswer", .link = Link::Bolk, .frame = "72 6E 07 00 00 00", .mode = 0,
     .answer = {{"08 13 11"}}, .waits = {200}, .expected = ""},
    {.name = "SerialModeZeroWaitsForTheAcknowledgement", .link = Link::Bolk, .frame = "72 6E 07 00 00 00",
     .mode = 0, .waits = {3000}, .expected = "none", .endedAt = 3000},
    {.name = "SerialFixedCountIsWhatPrecedesTheEndByte", .link = Link::Bolk, .frame = "72 65 00 00 00 00",
     .mode = 5, .answer = {{"08 13 01 02 03 11"}}, .waits = {200}, .expected = "01 02 03", .endedAt = 200},
    {.name = "SerialClassLReadsUpToTheEndByte", .link = Link::Bolk, .frame = "72 6C 00 00 00 00", .mode = 5,
     .timeoutClass = 'l', .answer = {{"08 13 01 02 03 04 11"}}, .waits = {200}, .expected = "01 02 03 04"},
    {.name = "SerialEndByteFollowedWithinThePauseIsData", .link = Link::Bolk, .frame = "72 72 00 00 00 00",
     .mode = 0xFFFF, .answer = {{"08 13 41 42 11"}, {"43 44 11", 100}}, .waits = {200, 200},
     .expected = "41 42 11 43 44", .endedAt = 400},
    {.name = "SerialChunkAfterThePauseIsNotWaitedFor", .link = Link::Bolk, .frame = "72 72 00 00 00 00",
     .mode = 0xFFFF, .answer = {{"08 13 41 42 11"}, {"43 44 11", 300}}, .waits = {200}, .expected = "41 42",
     .endedAt = 200},
    {.name = "SerialItemBlockIsItsAnnouncedLength", .link = Link::Bolk, .frame = "72 7C 03 02 01 00",
     .mode = 0xFFFE, .timeoutClass = '|', .answer = {{"08 13 00 02 AA BB CC"}}, .expected = "AA BB",
     .endedAt = 0},
    {.name = "SerialItemBlockInPieces", .link = Link::Bolk, .frame = "72 7C 03 02 01 00", .mode = 0xFFFE,
     .timeoutClass = '|', .answer = {{"08 13"}, {"00 02 AA", 10}, {"BB CC", 20}}, .waits = {15000},
     .expected = "AA BB"},
    {.name = "SerialItemBlockCutShortFails", .link = Link::Bolk, .frame = "72 7C 03 02 01 00", .mode = 0xFFFE,
     .timeoutClass = '|', .answer = {{"08 13 00 02 AA"}}, .waits = {10000}, .expected = "none",
     .endedAt = 10000},
    {.name = "SerialStaleChunkCostsAPause", .link = Link::Bolk, .frame = "72 67 00 00 00 00", .mode = 0xFFFF,
     .answer = {{"08 13 11"}}, .stale = "11", .waits = {200, 200}, .expected = "", .frameAt = 200,
     .endedAt = 400},
    {.name = "SerialWrongAckFails", .link = Link::Bolk, .frame = "72 65 00 00 00 00", .mode = 5,
     .answer = {{"08 15 11"}}, .expected = "none", .endedAt = 0},
    {.name = "SerialSilenceIsReportedWhenAsked", .link = Link::Bolk, .frame = "72 73 00 00 00 00", .mode = 3,
     .report = 1, .waits = {3001}, .expected = "none", .messages = {"Instrument not responding"}},
    {.name = "SerialSilenceIsNotReportedUnasked", .link = Link::Bolk, .frame = "72 73 00 00 00 00", .mode = 3,
     .waits = {3001}, .expected = "none", .endedAt = 3001},
    // The serial line, second branch
    {.name = "Kelvo5FixedCountIsWhatPrecedesTheEndByte", .link = Link::Kelvo5, .frame = "72 65 00 00 00 00",
     .mode = 5, .answer = {{"08 13 01 02 03 11"}}, .waits = {200}, .expected = "01 02 03"},
    {.name = "Kelvo5ClassLKeepsTheCount", .link = Link::Kelvo5, .frame = "72 6C 00 00 00 00", .mode = 5,
     .timeoutClass = 'l', .answer = {{"08 13 01 02 03 04 11"}}, .expected = "01 02 03 04", .endedAt = 0},
    // Models 46 and 48 take a 0x11 that nothing waits behind as the end at once; model 39 pauses.
    // (Bytes behind an end byte are written with it: two writes could reach the line apart.)
    {.name = "Kelvo5OnModel46EndsAtTheEndByteWithoutPause", .link = Link::Kelvo5, .frame = "72 72 00 00 00 00",
     .mode = 0xFFFF, .answer = {{"08 13 41 42 11"}, {"43 44 11", 100}}, .model = 46, .expected = "41 42",
     .endedAt = 0},
    {.name = "Kelvo5OnModel48EndsAtTheEndByteWithoutPause", .link = Link::Kelvo5, .frame = "72 86 00 00 00 00",
     .mode = 1025, .answer = {{"08 13 41 42 11"}, {"43 44 11", 100}}, .model = 48, .expected = "41 42",
     .endedAt = 0},
    {.name = "Kelvo5OnModel48AChunkWaitingBehindTheEndByteIsData", .link = Link::Kelvo5,
     .frame = "72 72 00 00 00 00", .mode = 0xFFFF, .answer = {{"08 13"}, {"41 42 11 43 44 11", 10}},
     .model = 48, .waits = {10000}, .expected = "41 42 11 43 44"},
    {.name = "Kelvo5EvenModeTakesAnEndByteAtAnOddCountAsData", .link = Link::Kelvo5, .frame = "72 7B 00 00 00 00",
     .mode = 0xFFFC, .answer = {{"08 13 02 11"}, {"01 03 11", 300}}, .model = 48, .waits = {10000},
     .expected = "02 11 01 03"},
    {.name = "BolkEvenModeTakesAnEndByteAtAnOddCountAsData", .link = Link::Bolk, .frame = "72 7B 00 00 00 00",
     .mode = 0xFFFC, .answer = {{"08 13 02 11"}, {"01 03 11", 300}}, .waits = {10000, 200},
     .expected = "02 11 01 03"},
    {.name = "Kelvo5OnModel39PausesBeforeTheEnd", .link = Link::Kelvo5, .frame = "72 72 00 00 00 00",
     .mode = 0xFFFF, .answer = {{"08 13 41 42 11"}, {"43 44 11", 100}}, .model = 39, .waits = {200, 200},
     .expected = "41 42 11 43 44"},
    {.name = "Kelvo5ItemBlockCutShortFails", .link = Link::Kelvo5, .frame = "72 7C 03 02 01 00", .mode = 0xFFFE,
     .timeoutClass = '|', .answer = {{"08 13 00 02 AA"}}, .waits = {10000}, .expected = "none"},
};

class TransactionTest : public ::testing::TestWithParam<TransactionCase> {};

// Runs one row: script the instrument, start the command, let the listed waits run out, then
// compare answer, sendings, times and messages. The clock stands still outside those waits, so the
// times are exact and do not depend on the machine.
TEST_P(TransactionTest, AnswersAsTheLinkModeAndBranchSay) {
    const TransactionCase& c = GetParam();
    FfBench bench(c.link);
    // Set before the command starts, because on the second serial branch the model decides whether
    // an end byte is followed by a pause.
    if (c.model) bench.App().m_nModelCode = c.model;
    ScriptSameFrame(bench.Sim(), Hex(c.frame), c.frames, Chunks(c.answer));
    if (c.stale) {
        bench.Sim().SendUnasked({{Hex(c.stale), 0}});
        // The stale bytes must have arrived before the frame is sent, otherwise they could mix
        // with the answer. The row that uses them expects the frame at 200, after one pause, and
        // the end at 400, after a second.
        ASSERT_TRUE(bench.SerialFace().Settle());
    }

    // The command runs beside the test, which has to go on and move the clock for it. The lambda
    // refers to the test's locals, so the result is awaited before they go out of scope.
    auto result = bench.Start([&] {
        return bench.X7().Command(Array(Hex(c.frame)),
                                  {.mode = c.mode, .reportNoAnswer = c.report, .timeoutClass = c.timeoutClass});
    });
    bench.RunOut(c.waits);
    const std::unique_ptr<CByteArray> answer = bench.Await(result);

    EXPECT_EQ(Shown(answer.get()), c.expected);
    const std::vector<uint64_t> times = bench.Sim().Log().FrameTimes();
    // An assertion that stops the test, since the next check indexes the first entry and an empty
    // log would be read out of bounds.
    ASSERT_EQ(times.size(), c.frames);
    EXPECT_EQ(times[0], static_cast<uint64_t>(c.frameAt));
    // Rows that leave the end time at -1 check the answer only.
    if (c.endedAt >= 0) {
        EXPECT_EQ(bench.EndedAt(), static_cast<uint64_t>(c.endedAt));
    }
    EXPECT_EQ(bench.Messages(), c.messages);
}

// The generator takes the row's name in place of a running number, so a failure or a filter names
// the case directly.
INSTANTIATE_TEST_SUITE_P(OnTheSimulator, TransactionTest, ::testing::ValuesIn(kTransactionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- USB HID ------------------------------------------------------------------------------------

TEST(UsbTransaction, ItemBlockWaitsForItsTrailer) {
    FfBench bench(Link::Usb);
    // The length 00 03 covers AA BB CC. DD lies outside it and is held back 100 ms, so the
    // exchange has all its data while the trailer is still due.
    bench.Sim().SetScript(
        {CSimStep::Expect(Hex("72 7C 03 02 00 00"), {{Hex("08 13 00 03 AA BB CC"), 0}, {Hex("DD"), 100}})});
    auto result = bench.Start([&] { return bench.X7().Command(Array(Hex("72 7C 03 02 00 00")), {.mode = 0xFFFE}); });
    // The acknowledgement, the two length bytes and the block are read; the fifth read is the
    // trailer's, which comes 100 ms later.
    for (int read = 1; read <= 5; ++read) ASSERT_TRUE(bench.TakeWait(kTransactionsAckWait)) << "read " << read;
    // Lets the trailer arrive. It is read from the line but does not show up in the answer.
    bench.AdvanceAndDeliver(100);
    EXPECT_EQ(Shown(bench.Await(result).get()), "AA BB CC");
    // An exchange that returned as soon as it had its three data bytes would have ended at 0 and
    // left DD for the next one to read.
    EXPECT_EQ(bench.EndedAt(), 100u);
}

// A device that goes away mid-answer ends the exchange at once instead of waiting out the
// answer's time-out on reads that cannot succeed.
TEST(UsbTransaction, DeviceLostMidAnswerEndsTheExchange) {
    FfBench bench(Link::Usb);
    // One data byte and no end byte, so the exchange still wants more when the device goes.
    bench.Sim().SetScript({CSimStep::Expect(Hex("72 72 00 00 00 00"), {{Hex("08 13 5A"), 0}})});
    auto result = bench.Start([&] { return bench.X7().Command(Array(Hex("72 72 00 00 00 00")), {}); });
    // The acknowledgement, the first byte, then the read that waits for the second.
    for (int read = 1; read <= 3; ++read) ASSERT_TRUE(bench.TakeWait(kTransactionsAckWait)) << "read " << read;
    // Only after the third read is pending; removed earlier, the device would fail the exchange
    // before the answer had begun.
    bench.Hid().Vanish();
    // The pause that follows a failed USB answer is the only wait that runs out here.
    bench.RunOut({200});
    EXPECT_EQ(Shown(bench.Await(result).get()), "none");
    EXPECT_EQ(bench.EndedAt(), 200u) << "no time passed before the failure's pause";
}

struct TimeoutCase {
    const char* name;
    const char* frame;
    WORD mode;
    BYTE timeoutClass;
    // The answer time-out alone, without the 200 ms pause that comes after it.
    long ms;
};

void PrintTo(const TimeoutCase& c, std::ostream* os) { *os << c.name; }

// The plain time-out is 5000. A fixed count adds half of itself in whole numbers: 1025 gives 512,
// so 5512, and 2 gives 5001. Mode 0xFFFC adds a flat 2500, on top of a class as well: 5000 becomes
// 7500 and 10000 becomes 12500. Class 0xA0 reads its time from the frame's last two bytes, high
// byte first: 03 E8 is 1000 and is raised to 3000, while 1F 40 is 8000 and stands. Classes 0x81
// and 'A' with count 3 get their round figure, without the half.
const TimeoutCase kUsbTimeoutCases[] = {
    {"Plain", "72 72 00 00 00 00", 0xFFFF, 0, 5000},
    {"DirectoryGetsItsExtraTime", "72 7B 00 00 00 00", 0xFFFC, 0, 7500},
    {"LongMode", "72 83 05 00 00 00", 0xFFFD, 0, 8000},
    {"FixedCountAddsHalfOfItself", "72 86 00 00 00 00", 1025, 0, 5512},
    {"SmallFixedCount", "72 65 00 00 00 00", 2, 0, 5001},
    {"CommitClass", "72 81 00 00 00 00", 3, 0x81, 10000},
    {"EraseClass", "72 92 00 00 00 00", 3, 'A', 40000},
    {"ModuleClassFromTheFrameRaisedToTheMinimum", "72 A0 00 00 00 00 03 E8", 0xFFFF, 0xA0, 3000},
    {"ModuleClassFromTheFrame", "72 A0 00 00 00 00 1F 40", 0xFFFF, 0xA0, 8000},
    {"ClassAB", "72 AB 00 00 00 00", 0xFFFF, 0xAB, 15000},
    {"ItemClass", "72 7C 01 01 00 00", 0xFFFE, '|', 20000},
    {"DirectoryWithAClassGetsTheExtraTimeToo", "72 7B 00 00 00 00", 0xFFFC, 0x81, 12500},
};

class UsbTimeoutTest : public ::testing::TestWithParam<TimeoutCase> {};

// The instrument acknowledges and then says nothing: the exchange waits its answer time-out,
// pauses 200 ms and fails.
TEST_P(UsbTimeoutTest, AnswerTimeOutIsArmedAsTheCommandSays) {
    const TimeoutCase& c = GetParam();
    FfBench bench(Link::Usb);
    // A read time-out longer than any answer time-out: the answer's own deadline shows whole.
    constexpr WORD kLongRead = 60000;
    // Has to be in force before the command starts its reads. With the usual read time-out, single
    // reads would run out before the answer's deadline and hide it.
    SetUsbReadTimeout(kLongRead);
    const SimBytes frame = Hex(c.frame);
    bench.Sim().SetScript({CSimStep::Expect(frame, {{Hex("08 13"), 0}})});

    auto result = bench.Start(
        [&] { return bench.X7().Command(Array(frame), {.mode = c.mode, .timeoutClass = c.timeoutClass}); });
    // The read's own wait is named here so that it is passed over; what comes back is the deadline
    // for the answer.
    const long armed = bench.NextWait({UsbReadWait(kLongRead)});
    EXPECT_EQ(armed, c.ms);
    // Moves by the time really armed and not by the expected one, so that a wrong value is
    // reported above and the exchange can still finish.
    ASSERT_TRUE(bench.Sim().Advance(bench.Clock(), static_cast<DWORD>(armed)));
    bench.RunOut({200});
    EXPECT_EQ(Shown(bench.Await(result).get()), "none");
    EXPECT_EQ(bench.EndedAt(), static_cast<uint64_t>(c.ms + 200));
    // The two 0xA0 rows send eight bytes. Taking the errors out of the log removes the simulator's
    // complaint about that length.
    if (frame.size() != 6) bench.Sim().Log().TakeErrors();  // the simulator expects announced lengths
}

INSTANTIATE_TEST_SUITE_P(Classes, UsbTimeoutTest, ::testing::ValuesIn(kUsbTimeoutCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UsbTransaction, FrameLongerThanTheUsbBufferIsRefusedUnsent) {
    FfBench bench(Link::Usb);
    SimBytes longest = Hex("72 67");
    // The size includes the two bytes already there, so the frame is exactly 2052 bytes, the
    // longest that is sent. One more byte makes the refused one.
    longest.resize(2052, 0x55);
    bench.Sim().SetScript({CSimStep::Expect(longest, {{Hex("08 13 11"), 0}})});
    SimBytes tooLong = longest;
    tooLong.push_back(0x55);

    auto refused = bench.Start([&] { return bench.X7().Command(Array(tooLong), {.mode = 0xFFFF}); });
    EXPECT_EQ(Shown(bench.Await(refused).get()), "none");
    // Nothing reached the instrument, so the single scripted step is still there for the frame
    // that follows.
    EXPECT_TRUE(bench.Sim().Log().Frames().empty());

    auto sent = bench.Start([&] { return bench.X7().Command(Array(longest), {.mode = 0xFFFF}); });
    // Acknowledgement and end byte with nothing between them: an empty answer, not a failed one.
    EXPECT_EQ(Shown(bench.Await(sent).get()), "");
    EXPECT_EQ(bench.Sim().Log().Frames(), std::vector<SimBytes>{longest});
    // The long frame is not one the simulator's protocol announces, so this complaint is expected
    // and is taken from the log. Any other error in the list would fail the comparison.
    EXPECT_EQ(bench.Sim().Log().TakeErrors(), std::vector<std::string>{"a frame of 2052 bytes where 6 were announced"});
}

// ---- The flash block exchange -------------------------------------------------------------------

SimBytes BlockAnswer(BYTE lastButOne, BYTE last) {
    SimBytes answer = Hex("08 13");
    // The product wraps at 256, and because 3 is odd each byte value occurs exactly once. That
    // includes 0x11, at i = 91 (273 - 256 = 17), so the block carries an end byte in the middle of
    // its data and must be taken by count.
    for (int i = 0; i < 256; ++i) answer.push_back(static_cast<BYTE>(i * 3));
    answer.insert(answer.end(), {lastButOne, last});
    return answer;
}

TEST(UsbTransactBlock, TakesTheBlockAndItsStatus) {
    FfBench bench(Link::Usb);
    const SimBytes frame = Hex("72 A5 00 00 00 00");
    bench.Sim().SetScript({CSimStep::Expect(frame, {{BlockAnswer(0x06, 0x11), 0}})});
    // The exchange takes and returns raw pointers: release() gives the frame away, and the answer
    // goes straight into a unique_ptr so that it is freed even when a check fails.
    auto result = bench.Start([&] {
        return std::unique_ptr<CByteArray>(bench.X7().UsbTransactBlock(Array(frame).release(), 3, 0, 0, 0));
    });
    const std::unique_ptr<CByteArray> answer = bench.Await(result);
    ASSERT_NE(answer, nullptr);
    const SimBytes sent = BlockAnswer(0x06, 0x11);
    // Only the two acknowledgement bytes are cut off. The two closing bytes stay in the answer,
    // hence 256 + 2 = 258.
    EXPECT_EQ(answer->vec(), SimBytes(sent.begin() + 2, sent.end()));
    EXPECT_EQ(answer->GetSize(), 258);
}

struct BlockCase {
    const char* name;
    // Holds raw chunks and not hex text, because the blocks are built by BlockAnswer.
    std::vector<CSimChunk> answer;  // empty: silence
    WORD mode;
    std::vector<DWORD> waits;
    size_t frames;
};

void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

class UsbTransactBlockFailure : public ::testing::TestWithParam<BlockCase> {};

// A null answer alone would not tell the cases apart; the number of sendings does. Wrong bytes end
// the exchange after one frame, silence has it sent ten times, and mode 0 sends once and returns
// null although a good block was scripted.
TEST_P(UsbTransactBlockFailure, AnswersNone) {
    const BlockCase& c = GetParam();
    FfBench bench(Link::Usb);
    const SimBytes frame = Hex("72 A5 00 00 00 00");
    ScriptSameFrame(bench.Sim(), frame, c.frames, c.answer);
    auto result = bench.Start([&] {
        return std::unique_ptr<CByteArray>(bench.X7().UsbTransactBlock(Array(frame).release(), c.mode, 0, 0, 0));
    });
    bench.RunOut(c.waits);
    EXPECT_EQ(bench.Await(result), nullptr);
    EXPECT_EQ(bench.Sim().Log().Frames().size(), c.frames);
}

// The wrong-start case still delivers 2 + 258 bytes, the full length of a good answer, so it fails
// by its second byte and not for want of data. The wrong-end case differs from a good block only
// in its last byte, 12 for 11.
INSTANTIATE_TEST_SUITE_P(
    Cases, UsbTransactBlockFailure,
    ::testing::Values(BlockCase{"WrongEndIsNotTriedAgain", {{BlockAnswer(0x06, 0x12), 0}}, 3, {}, 1},
                      BlockCase{"WrongStartIsNotTriedAgain", {{Hex("08 15"), 0}, {SimBytes(258, 0x06), 0}}, 3, {}, 1},
                      BlockCase{"SilenceIsTriedTenTimes", {}, 3, std::vector<DWORD>(10, kTransactionsAckWait), 10},
                      BlockCase{"ModeZeroReadsNothing", {{BlockAnswer(0x06, 0x11), 0}}, 0, {}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The serial line ----------------------------------------------------------------------------

struct HeaderTimeoutCase {
    const char* name;
    Link link;
    WORD mode;
    BYTE timeoutClass;
    // A wait that comes before the one for the acknowledgement; 0 when the class has none.
    long pauseMs;
    long ms;
};

void PrintTo(const HeaderTimeoutCase& c, std::ostream* os) { *os << c.name; }

// The plain wait is 3000, and a fixed count again adds half of itself: 1025 gives 3512. The same
// class can mean different times on the two branches: 0x99 gives 15000 on Bolk and the plain 3000
// on Kelvo5, 0x93 gives 5000 on Kelvo5 and 3000 on Bolk. The class '{' pauses 500 on both before
// its 15000.
const HeaderTimeoutCase kHeaderTimeoutCases[] = {
    {"Plain", Link::Bolk, 0xFFFF, 0, 0, 3000},
    {"ModeZero", Link::Kelvo5, 0, 0, 0, 3000},
    {"FixedCountAddsHalfOfItself", Link::Bolk, 1025, 0, 0, 3512},
    {"LongMode", Link::Bolk, 0xFFFD, 0, 0, 8000},
    {"ItemClass", Link::Bolk, 0xFFFE, '|', 0, 15000},
    {"CommitClass", Link::Bolk, 3, 0x81, 0, 25000},
    {"BolkClass99", Link::Bolk, 0xFFFF, 0x99, 0, 15000},
    {"Kelvo5HasNoClass99", Link::Kelvo5, 0xFFFF, 0x99, 0, 3000},
    {"EndClass", Link::Kelvo5, 0xFFFF, 0xA6, 0, 15000},
    {"WriteClass", Link::Kelvo5, 3, 0x80, 0, 10000},
    {"BolkDirectoryClassPausesFirst", Link::Bolk, 0xFFFC, '{', 500, 15000},
    {"Kelvo5DirectoryClassPausesFirst", Link::Kelvo5, 0xFFFC, '{', 500, 15000},
    {"Kelvo5Class93", Link::Kelvo5, 0xFFFF, 0x93, 0, 5000},
    {"BolkHasNoClass93", Link::Bolk, 0xFFFF, 0x93, 0, 3000},
};

class SerialHeaderTimeoutTest : public ::testing::TestWithParam<HeaderTimeoutCase> {};

TEST_P(SerialHeaderTimeoutTest, AcknowledgementIsAwaitedAsTheBranchSays) {
    const HeaderTimeoutCase& c = GetParam();
    FfBench bench(c.link);
    // The same frame for all rows, so the differences come from link, mode and class and not from
    // the command byte.
    const SimBytes frame = Hex("72 72 00 00 00 00");
    bench.Sim().SetScript({CSimStep::Expect(frame, {})});
    auto result = bench.Start(
        [&] { return bench.X7().Command(Array(frame), {.mode = c.mode, .timeoutClass = c.timeoutClass}); });
    // Without a pause the first wait is already the one for the acknowledgement, so this step must
    // be left out and not run with 0.
    if (c.pauseMs) {
        EXPECT_EQ(bench.NextWait(), c.pauseMs);
        ASSERT_TRUE(bench.Sim().Advance(bench.Clock(), static_cast<DWORD>(c.pauseMs)));
    }
    const long armed = bench.NextWait();
    EXPECT_EQ(armed, c.ms);
    ASSERT_TRUE(bench.Sim().Advance(bench.Clock(), static_cast<DWORD>(armed)));
    EXPECT_EQ(Shown(bench.Await(result).get()), "none");
    // The sum is exact, for example 500 + 15000 = 15500: unlike a failed USB answer, a missing
    // serial acknowledgement is not followed by another pause.
    EXPECT_EQ(bench.EndedAt(), static_cast<uint64_t>(c.pauseMs + c.ms));
}

INSTANTIATE_TEST_SUITE_P(Classes, SerialHeaderTimeoutTest, ::testing::ValuesIn(kHeaderTimeoutCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SerialTransaction, ReceptionIsSuspendedAfterTheExchangeAlsoAfterAFailure) {
    FfBench bench(Link::Bolk);
    bench.Sim().SetScript({CSimStep::Expect(Hex("72 67 00 00 00 00"), {})});
    auto result = bench.Start([&] { return bench.X7().Command(Array(Hex("72 67 00 00 00 00")), {}); });
    bench.RunOut({3000});
    EXPECT_EQ(bench.Await(result), nullptr);
    // Nothing reads the line between exchanges: a chunk that comes now stays with the device.
    bench.Sim().SendUnasked({{Hex("11"), 0}});
    // The chunk is sent after the exchange has returned. Had reception stayed on, the program
    // would have taken it and this would be true.
    EXPECT_FALSE(bench.Serial().AllReadsTaken());
}

// A serial device that goes away ends the wait at once; the port tells the user it went.
TEST(SerialTransaction, DeviceLostEndsTheExchangeAtOnce) {
    FfBench bench(Link::Bolk);
    bench.Sim().SetScript({CSimStep::Expect(Hex("72 67 00 00 00 00"), {})});
    auto result = bench.Start([&] { return bench.X7().Command(Array(Hex("72 67 00 00 00 00")), {}); });
    // Makes sure the exchange is already waiting for the acknowledgement when the line drops. The
    // clock is not moved, so the end time of 0 below shows that none of the 3000 ms was waited
    // out.
    ASSERT_TRUE(bench.TakeWait(3000));
    bench.Serial().Hangup();
    EXPECT_EQ(Shown(bench.Await(result).get()), "none");
    EXPECT_EQ(bench.EndedAt(), 0u);
    EXPECT_FALSE(bench.Port().IsOpen());
    EXPECT_EQ(bench.Messages().size(), 1u) << "the port's own message only";
}

class WaitingWindowTest : public ::testing::TestWithParam<WORD> {
protected:
    void SetUp() override {
        // Windows made from here on write what happens to them into m_log. The factory holds a
        // pointer to this fixture and must be set before the exchange opens its window.
        CProgressDlg::SetWindowFactory([this] { return std::make_unique<CRecordingProgressWindow>(&m_log); });
    }
    // The factory must not outlive the fixture it points to, or a later test's window would write
    // into a destroyed log.
    void TearDown() override { CProgressDlg::SetWindowFactory(nullptr); }
    // Filled by the window during the exchange; the test reads it only after Await has returned.
    std::vector<std::string> m_log;
};

TEST_P(WaitingWindowTest, ShowsWaitingConnectionForTheExchange) {
    const WORD mode = GetParam();
    FfBench bench(Link::Bolk);
    // The answer suits all three modes: 01 2C with its end byte makes the count of 3, and the end
    // byte comes after an even number of bytes, as 0xFFFC requires.
    bench.Sim().SetScript({CSimStep::Expect(Hex("72 73 00 00 00 00"), {{Hex("08 13 01 2C 11"), 0}})});
    auto result = bench.Start(
        [&] { return bench.X7().Command(Array(Hex("72 73 00 00 00 00")), {.mode = mode, .showProgress = 1}); });
    bench.RunOut({200});
    EXPECT_EQ(Shown(bench.Await(result).get()), "01 2C");
    // The modes that read up to an end byte have no count to show, so the range is 32767; with
    // mode 3 it is 3.
    const int range = mode == 0xFFFF || mode == 0xFFFC ? 32767 : mode;
    // Caption, range and closing make at least three entries. The check also keeps front() and
    // back() off an empty log.
    ASSERT_GE(m_log.size(), 3u);
    EXPECT_EQ(m_log.front(), "caption Waiting connection");
    EXPECT_NE(std::find(m_log.begin(), m_log.end(), "range " + std::to_string(range) + " at 0"), m_log.end());
    EXPECT_EQ(m_log.back(), "closed") << "closed before the exchange returned";
}

INSTANTIATE_TEST_SUITE_P(Modes, WaitingWindowTest, ::testing::Values(WORD{3}, WORD{0xFFFF}, WORD{0xFFFC}));

// ---- The echo exchange ----------------------------------------------------------------------------

struct EchoCase {
    const char* name;
    Link link;
    std::vector<Chunk> answer = {};  // none: the simulator's own echo, unless silent
    // Needed because an empty answer here means the simulator's own echo, so silence has to be
    // asked for separately.
    bool silent = false;
    int report = 0;
    std::vector<DWORD> waits = {};
    const char* expected;
    size_t frames = 1;
    std::vector<std::string> messages = {};
};

void PrintTo(const EchoCase& c, std::ostream* os) { *os << c.name; }

// Its third byte, 03, is the number of data bytes behind it, and the echo header has to repeat it.
const char kDataFrame[] = "72 8F 03 01 02 03";

// The header is eight bytes, 08, four times 06, 13, the length 03 and 11. Up to eleven foreign
// bytes may come before it; the twelfth fails it, as do a missing 06 or a length of 04. Once the
// header has passed, missing data is no failure: 01 02 is returned after 10000 ms of silence. On
// USB no frame goes out, and the exchange still waits its 3000 ms and reports.
const EchoCase kEchoCases[] = {
    {.name = "EachFrameByteIsEchoed", .link = Link::Bolk, .expected = "01 02 03 06 11"},
    {.name = "HeaderAfterElevenOtherBytes", .link = Link::Bolk,
     .answer = {{"FF FF FF FF FF FF FF FF FF FF FF 08 06 06 06 06 13 03 11 01 02 03 06 11"}},
     .expected = "01 02 03 06 11"},
    {.name = "TwelveOtherBytesFailTheHeader", .link = Link::Bolk,
     .answer = {{"FF FF FF FF FF FF FF FF FF FF FF FF 08 06 06 06 06 13 03 11 01 02 03 06 11"}}, .expected = "none"},
    {.name = "OneEchoMissingFailsTheHeader", .link = Link::Bolk, .answer = {{"08 06 06 06 13 03 11 01 02 03 06 11"}},
     .expected = "none"},
    {.name = "OtherLengthFailsTheHeader", .link = Link::Kelvo5,
     .answer = {{"08 06 06 06 06 13 04 11 01 02 03 06 11"}}, .expected = "none"},
    {.name = "ShortDataIsTakenAsItIsAfterTheSilence", .link = Link::Bolk,
     .answer = {{"08 06 06 06 06 13 03 11 01 02"}}, .waits = {10000}, .expected = "01 02"},
    {.name = "SerialSilenceIsReportedWhenAsked", .link = Link::Bolk, .silent = true, .report = 1, .waits = {3000},
     .expected = "none", .messages = {"Instrument not responding"}},
    {.name = "UsbSendsNothingAndEndsByTheTimeOut", .link = Link::Usb, .report = 1, .waits = {3000},
     .expected = "none", .frames = 0, .messages = {"Instrument not responding"}},
};

class EchoTest : public ::testing::TestWithParam<EchoCase> {};

TEST_P(EchoTest, ChecksTheEchoHeaderAndTakesTheData) {
    const EchoCase& c = GetParam();
    FfBench bench(c.link);
    // Without a script the simulator answers with its own echo. A silent case sets a script whose
    // answer is empty.
    if (!c.answer.empty() || c.silent) bench.Sim().SetScript({CSimStep::Expect(Hex(kDataFrame), Chunks(c.answer))});
    auto result = bench.Start([&] {
        return std::unique_ptr<CByteArray>(bench.X7().TransactEcho(Array(Hex(kDataFrame)).release(), 0xFFFE, 0, c.report, 3));
    });
    bench.RunOut(c.waits);
    EXPECT_EQ(Shown(bench.Await(result).get()), c.expected);
    // Tells the USB case from serial silence: both give a null answer and the same message after
    // 3000 ms, but USB has 0 frames.
    EXPECT_EQ(bench.Sim().Log().Frames().size(), c.frames);
    EXPECT_EQ(bench.Messages(), c.messages);
}

INSTANTIATE_TEST_SUITE_P(Cases, EchoTest, ::testing::ValuesIn(kEchoCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EchoTransaction, DataInPiecesEndsOnceEnoughCameAndTheLineIsQuiet) {
    FfBench bench(Link::Bolk);
    // The header and two of the three data bytes come at once, the last data byte and the closing
    // 06 11 after 100 ms.
    bench.Sim().SetScript({CSimStep::Expect(Hex(kDataFrame), {{Hex("08 06 06 06 06 13 03 11 01 02"), 0},
                                                              {Hex("03 06 11"), 100}})});
    auto result = bench.Start([&] {
        return std::unique_ptr<CByteArray>(bench.X7().TransactEcho(Array(Hex(kDataFrame)).release(), 0xFFFE, 0, 0, 3));
    });
    // Moves the clock by only 100 ms while the 10000 ms wait is pending, so it is the arriving
    // chunk that ends the wait.
    bench.AdvanceDuring(10000, 100);
    EXPECT_EQ(Shown(bench.Await(result).get()), "01 02 03 06 11");
    // With enough data and nothing more on the line, the exchange ends without a further pause.
    // The short answer in the table above has to sit out the whole silence instead.
    EXPECT_EQ(bench.EndedAt(), 100u);
}

}  // namespace
