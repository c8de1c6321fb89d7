// The XZV7 packet link on the fake serial backend, the test playing the instrument, on the
// virtual clock. Packets written out by hand: 02, payload (02, 03, C0 escaped by C0), XOR, 03.
#include <gtest/gtest.h>

#include <ostream>

#include "instruments/xzv7/xzv7_test_support.h"
#include "testing/process_idle.h"

namespace {

// The same value as kOpenLength; the receiving code ignores it and accepts any length.
constexpr WORD kOpen = 0xFFFF;
// Must match kPacketTimeoutMs, since the failure tests step the clock to just before and exactly
// onto it.
constexpr long kTimeoutMs = 1000;
const CString kCommunicationError("Comunication Error");
const CString kNotResponding("Instrument not responding");

// ---- sending --------------------------------------------------------------------------------------

struct PacketCase {
    const char* name;
    // Payload and packet are written as hex bytes; the packet is the complete frame expected on
    // the port.
    const char* payload;
    const char* packet;
};

void PrintTo(const PacketCase& c, std::ostream* os) { *os << c.name; }

// The checksum is the XOR of the unescaped payload: 02 ^ 41 = 43 and C0 ^ 01 = C1, neither of
// which needs an escape, while the payload 03 yields a checksum of 03 that does. An empty payload
// leaves it at 00.
const PacketCase kPacketCases[] = {
    {"PlainCommand", "70", "02 70 70 03"},
    {"StartByteInThePayload", "02 41", "02 C0 02 41 43 03"},
    {"ChecksumThatIsAnEndByte", "03", "02 C0 03 C0 03 03"},
    {"EscapeByteInThePayload", "C0 01", "02 C0 C0 01 C1 03"},
    {"EmptyPayload", "", "02 00 03"},
};

class Xzv7SendPacketTest : public ::testing::TestWithParam<PacketCase> {};

TEST_P(Xzv7SendPacketTest, FramesAndEscapesThePayload) {
    const PacketCase& c = GetParam();
    CXzv7Bench bench;
    // No answers are given to the meter here: it only records what is written.
    CXzv7PlayedMeter meter(bench, {});
    bench.m_model.SendPacket(Xzv7Payload(c.payload));
    EXPECT_EQ(meter.Writes(), std::vector<std::string>{c.packet});
}

INSTANTIATE_TEST_SUITE_P(Cases, Xzv7SendPacketTest, ::testing::ValuesIn(kPacketCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Xzv7SendContinue, SendsTheOneByte04AndAwaitsNothing) {
    CXzv7Bench bench;
    CXzv7PlayedMeter meter(bench, {});
    bench.m_model.SendContinue();
    EXPECT_EQ(meter.Writes(), std::vector<std::string>{"02 04 04 03"});
    // The virtual clock has not moved, so no wait for an answer took place.
    EXPECT_EQ(bench.m_clock.NowMs(), 0u);
}

// ---- receiving ------------------------------------------------------------------------------------

struct AnswerCase {
    const char* name;
    // Copied into m_bWriting, which decides whether a packet starting with 04 counts as an answer.
    int writing;
    std::vector<const char*> chunks;  // the answer to the payload's packet
    // The expected result with escapes removed and the checksum byte still at its end.
    const char* answer;
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

// In "EscapedBytes" the checksum is 74 ^ 02 ^ C0 = B6, and the result has lost both escape bytes.
// During a write the 04 packet is itself the answer, and the text packet behind it in the same
// chunk is dropped. In the last row the second 02 discards 41 and its own packet too, so the text
// comes from the third packet.
const AnswerCase kAnswerCases[] = {
    {"TextPacket", 0, {"02 74 41 42 77 03"}, "74 41 42 77"},
    {"OverSeveralChunks", 0, {"02 74", "41", "42 77 03"}, "74 41 42 77"},
    {"EscapedBytes", 0, {"02 74 C0 02 C0 C0 B6 03"}, "74 02 C0 B6"},
    {"BytesBeforeAndAfterIgnored", 0, {"55 03 C0 02 74 41 42 77 03 66 02"}, "74 41 42 77"},
    {"ContinuationPacketSkippedOutsideAWrite", 0, {"02 04 04 03 02 74 41 42 77 03"}, "74 41 42 77"},
    {"ContinuationPacketTakenDuringAWrite", 1, {"02 04 04 03 02 74 41 42 77 03"}, "04 04"},
    {"SecondStartDropsWhatWasCollected", 0, {"02 41 02 74 41 42 77 03 02 74 41 42 77 03"}, "74 41 42 77"},
};

class Xzv7ReceiveTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(Xzv7ReceiveTest, GivesThePayloadAndItsChecksum) {
    const AnswerCase& c = GetParam();
    CXzv7Bench bench;
    CXzv7PlayedMeter meter(bench, {c.chunks});
    // Has to be set before the exchange, because ReceivePacket hands the flag to its receiver when
    // it starts.
    bench.m_model.m_bWriting = c.writing;

    // Transact takes a raw pointer over and gives one back, hence the release going in and the
    // unique_ptr around the result.
    std::unique_ptr<CByteArray> got(bench.m_model.Transact(Xzv7Payload("70").release(), kOpen, 0, 1, 0));

    EXPECT_EQ(Xzv7Shown(got.get()), c.answer);
    EXPECT_EQ(meter.Writes(), std::vector<std::string>{"02 70 70 03"}) << "no 05 after an answer";
    EXPECT_EQ(bench.m_clock.NowMs(), 0u) << "no time passed";
    EXPECT_EQ(bench.m_model.m_bAnswerComplete.load(), 1);
    EXPECT_TRUE(bench.m_boxes.Texts().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, Xzv7ReceiveTest, ::testing::ValuesIn(kAnswerCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct FailureCase {
    const char* name;
    int reportErrors;
    std::vector<const char*> chunks;
    // Empty when errors are not to be reported; the exchange itself fails in the same way.
    std::vector<CString> messages;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// With 76 in place of 77 the XOR ends at 01 and the packet is broken, so the good one behind it no
// longer counts, whether it comes in the same chunk or the next. A lone continuation packet is
// skipped, but its bytes did arrive, so the message is the communication error and not "not
// responding".
const FailureCase kFailureCases[] = {
    {"Silence", 1, {}, {kNotResponding}},
    {"SilenceUntold", 0, {}, {}},
    {"WrongChecksumAlthoughAGoodPacketFollows", 1, {"02 74 41 42 76 03", "02 74 41 42 77 03"}, {kCommunicationError}},
    {"WrongChecksumUntold", 0, {"02 74 41 42 76 03 02 74 41 42 77 03"}, {}},
    {"BadEscape", 1, {"02 74 C0 41 03 02 74 41 42 77 03"}, {kCommunicationError}},
    {"SecondStartWithoutALaterPacket", 1, {"02 41 02 74 41 42 77 03"}, {kCommunicationError}},
    {"NoEndByte", 1, {"02 74 41 42 77"}, {kCommunicationError}},
    {"OnlyAContinuationPacket", 1, {"02 04 04 03"}, {kCommunicationError}},
};

class Xzv7ReceiveFailureTest : public ::testing::TestWithParam<FailureCase> {};

// Every kind of failure ends at the same moment: a broken packet does not shorten the wait, and
// only the message depends on what arrived.
TEST_P(Xzv7ReceiveFailureTest, GivesNothingAfterASecondAndSends05) {
    const FailureCase& c = GetParam();
    CXzv7Bench bench;
    CXzv7PlayedMeter meter(bench, {c.chunks});

    // The exchange blocks on the virtual clock, so it runs beside the test, which moves the clock
    // itself.
    CXzv7Bench::Running<CByteArray*> exchange(
        [&] { return bench.m_model.Transact(Xzv7Payload("70").release(), kOpen, 0, c.reportErrors, 0); });
    // The clock may be advanced only once the exchange is waiting; otherwise its deadline would be
    // counted from a later time.
    ASSERT_TRUE(bench.TakeWait(kTimeoutMs));
    ASSERT_TRUE(WaitUntilProcessIdle());
    // At 999 ms only the request has been written; the last millisecond brings the end and the 05
    // packet.
    bench.m_clock.Advance(kTimeoutMs - 1);
    ASSERT_TRUE(WaitUntilProcessIdle());
    EXPECT_EQ(meter.Writes().size(), 1u) << "still waiting";
    bench.m_clock.Advance(1);

    std::unique_ptr<CByteArray> got(exchange.Get());
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(exchange.EndedAt(), static_cast<uint64_t>(kTimeoutMs));
    // The checksum of a one-byte payload is that byte, hence 05 05.
    EXPECT_EQ(meter.Writes(), (std::vector<std::string>{"02 70 70 03", "02 05 05 03"}));
    EXPECT_EQ(bench.m_model.m_bExchangeExpired.load(), 1);
    EXPECT_EQ(bench.m_boxes.Texts(), c.messages);
}

INSTANTIATE_TEST_SUITE_P(Cases, Xzv7ReceiveFailureTest, ::testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

// 41 is 'A', and 41 ^ 01 = 40 is the checksum. The played meter has a good answer ready, but
// Transact returns null before it starts receiving, so it neither waits, reports nor sends a 05.
TEST(Xzv7Transact, AnAPayloadGetsNoAnswerAndNo05) {
    CXzv7Bench bench;
    CXzv7PlayedMeter meter(bench, {{"02 74 41 42 77 03"}});
    std::unique_ptr<CByteArray> got(bench.m_model.Transact(Xzv7Payload("41 01").release(), kOpen, 0, 1, 0));
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(meter.Writes(), std::vector<std::string>{"02 41 01 40 03"});
    EXPECT_EQ(bench.m_clock.NowMs(), 0u) << "returned at once";
    EXPECT_TRUE(bench.m_boxes.Texts().empty());
}

}  // namespace
