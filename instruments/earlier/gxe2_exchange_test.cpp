// The GXE2 exchange on the fake serial backend: the test plays the instrument, queuing for each
// frame byte the chunks that answer it, on the virtual clock. Answers written out by hand.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "instruments/earlier/gxe2_test_support.h"
#include "testing/fake_serial_backend.h"
#include "testing/process_idle.h"

namespace {

using Gxe2ExchangeBench = CGxe2Bench<>;

// The letter 6B is 'k', the command that asks where the tables lie. Transact does not look at the
// letter, so these tests hold for the framing alone.
constexpr char kFrame[] = "72 6B 0A 00 00 00";
constexpr WORD kOpen = 0xFFFF;
// Has to equal kExchangeTimeoutMs: the failure test stops one millisecond short of it and then
// steps onto it.
constexpr long kTimeoutMs = 10000;

// The chunks that answer each frame byte, queued as the byte is written ("": nothing).
using Chunks = std::vector<std::vector<const char*>>;

// Plays the instrument on the bench's fake backend: answers the frame bytes as they are written.
class CPlayedMeter {
public:
    // The write handler captures this, so the meter has to stay where it was built for as long as
    // the exchange may write.
    CPlayedMeter(Gxe2ExchangeBench& bench, Chunks chunks) : m_chunks(std::move(chunks)) {
        CFakeSerialBackend& backend = *bench.m_link.FakeBackend();
        backend.SetWriteHandler([this, &backend](const std::vector<BYTE>& bytes) {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Each write is one entry, so two bytes sent together would show as "72 6B" and not
            // match kSixWrites.
            m_writes.push_back(SimHex(bytes));
            const size_t index = m_writes.size() - 1;
            // Frame bytes past the end of the script get no answer; an empty script therefore only
            // records the writes.
            if (index >= m_chunks.size()) return;
            // Each string becomes a chunk of its own, and that matters: while the frame goes out,
            // a stage of Transact ends at its first chunk. With {"13", "41 42 11"} on the last
            // byte, the 13 ends that stage and the data fall to the data stage.
            for (const char* chunk : m_chunks[index])
                if (*chunk) backend.QueueChunk(SimFromHex(chunk));
        });
        bench.m_link.Port().ResumeRx();
    }

    std::vector<std::string> Writes() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_writes;
    }

private:
    Chunks m_chunks;
    // The pacing test calls Writes() while an exchange is still running, so the log is locked on
    // both sides.
    mutable std::mutex m_mutex;
    std::vector<std::string> m_writes;
};

const std::vector<std::string> kSixWrites = {"72", "6B", "0A", "00", "00", "00"};

// ---- answers that complete --------------------------------------------------------------------

struct AnswerCase {
    // Also becomes the test's name in gtest, so it must be unique and hold only letters and
    // digits.
    const char* name;
    WORD expected;
    Chunks chunks;
    // The data bytes alone, without the control bytes before them or the end byte after them.
    const char* answer;
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

// The stray byte case counts one 06, falls back to waiting at 55, then takes three more 06 to
// reach four, so the 13 sharing the last chunk opens the data. With a count of 2, the answer 11 22
// 11 gives 11 22: the first 11 is data and only the third byte is judged as the trailer.
const AnswerCase kAnswerCases[] = {
    {"OneControlBytePerFrameByteThenTheData", kOpen, {{"08"}, {"06"}, {"06"}, {"06"}, {"06"}, {"13", "41 42 11"}},
     "41 42"},
    {"DataWithTheLastControlByte", kOpen, {{"08"}, {"06"}, {"06"}, {"06"}, {"06"}, {"13 41 42 11"}}, "41 42"},
    {"EverythingInTheFirstChunk", kOpen, {{"08 06 06 06 06 13 41 42 11"}}, "41 42"},
    {"WithoutTheStartByte", kOpen, {{"06"}, {"06"}, {"06"}, {"06"}, {"13"}, {"41 42 11"}}, "41 42"},
    {"MarkerAlone", kOpen, {{"13"}, {"41"}, {"42 11"}}, "41 42"},
    {"StrayByteAmongTheAcknowledgementsKeepsTheCount", kOpen,
     {{"08"}, {"06"}, {"55"}, {"06"}, {"06"}, {"06 13", "41 42 11"}}, "41 42"},
    {"CountOfTwo", 2, {{"08"}, {"06"}, {"06"}, {"06"}, {"06"}, {"13", "41 42 11"}}, "41 42"},
    {"CountTakesAnEndByteAsData", 2, {{"08"}, {"06"}, {"06"}, {"06"}, {"06"}, {"13", "11 22 11"}}, "11 22"},
    {"DataOverSeveralChunks", 3, {{"08"}, {"06"}, {"06"}, {"06"}, {"06"}, {"13", "41", "42", "43 11"}}, "41 42 43"},
};

class Gxe2TransactAnswerTest : public ::testing::TestWithParam<AnswerCase> {};

// Nothing moves the virtual clock here, so a case has to complete from its own chunks; no time-out
// would end it.
TEST_P(Gxe2TransactAnswerTest, GivesTheDataBytes) {
    const AnswerCase& c = GetParam();
    Gxe2ExchangeBench bench;
    CPlayedMeter meter(bench, c.chunks);

    // Transact takes ownership of the frame and hands the answer to the caller, hence release()
    // going in and a unique_ptr coming out.
    std::unique_ptr<CByteArray> got(bench.m_model.Transact(Gxe2Frame(kFrame).release(), c.expected, 0, 1, 0));

    EXPECT_EQ(Gxe2Shown(got.get()), c.answer);
    // Holds even when the first chunk completes the answer: the later stages then return without
    // waiting, but the frame loop still writes its remaining bytes.
    EXPECT_EQ(meter.Writes(), kSixWrites) << "every frame byte goes, each alone";
    EXPECT_EQ(bench.m_model.m_bComplete.load(), 1);
    EXPECT_EQ(bench.m_model.m_bTimedOut.load(), 0);
    EXPECT_EQ(bench.m_model.m_bAnswerComplete.load(), 0) << "the interface's flags are not used";
    EXPECT_EQ(bench.m_clock.NowMs(), 0u) << "no time passed";
    EXPECT_TRUE(bench.m_boxes.Texts().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, Gxe2TransactAnswerTest, ::testing::ValuesIn(kAnswerCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- answers that do not complete ---------------------------------------------------------------

struct FailureCase {
    const char* name;
    WORD expected;
    int reportErrors;
    Chunks chunks;
    size_t writes;  // frame bytes written before the time-out
    std::vector<CString> messages;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// Which message appears depends on the last stage alone, because arrived is cleared as each stage
// starts. Five answered bytes followed by silence on the sixth still give this one.
const std::vector<CString> kNotResponding = {"Instrument not responding"};
const std::vector<CString> kCommunicationError = {"Comunication Error"};

// In the late marker case the data stage skips 13 41 42 11, since the receiver is not in its data
// states, yet the chunk counts as arrived and the message is the communication error. After a
// wrong trailer in the first chunk, the second byte meets silence, so two writes and "not
// responding" result.
const FailureCase kFailureCases[] = {
    {"Silence", kOpen, 1, {}, 1, kNotResponding},
    {"SilenceUntold", kOpen, 0, {}, 1, {}},
    {"LastFrameByteUnanswered", kOpen, 1, {{"08"}, {"06"}, {"06"}, {"06"}, {"06"}}, 6, kNotResponding},
    // The 13 comes after the last frame byte's wait: after the frame only data are looked at.
    {"MarkerAfterTheLastFrameBytesWait", kOpen, 1, {{"08"}, {"06"}, {"55"}, {"06"}, {"06"}, {"06", "13 41 42 11"}},
     6, kCommunicationError},
    {"CountWithAWrongTrailer", 2, 1, {{"08"}, {"06"}, {"06"}, {"06"}, {"06"}, {"13", "41 42 12"}}, 6,
     kCommunicationError},
    {"CountWithAWrongTrailerUntold", 2, 0, {{"08"}, {"06"}, {"06"}, {"06"}, {"06"}, {"13", "41 42 12"}}, 6, {}},
    // Data that start again after a wrong trailer are not taken, even while the frame goes out.
    {"DataStartingAgainAfterAWrongTrailer", 2, 1, {{"13 41 42 12 13 43 44 11"}, {}, {}}, 2, kNotResponding},
    {"OpenWithoutItsEndByte", kOpen, 1, {{"08"}, {"06"}, {"06"}, {"06"}, {"06"}, {"13", "41 42"}}, 6,
     kCommunicationError},
    {"BrokenAfterTheAcknowledgements", kOpen, 1, {{"08"}, {"06"}, {"06"}, {"06"}, {"06"}, {"06", "13 41 11"}}, 6,
     kCommunicationError},
};

class Gxe2TransactFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(Gxe2TransactFailureTest, GivesNothingAtTenSeconds) {
    const FailureCase& c = GetParam();
    Gxe2ExchangeBench bench;
    CPlayedMeter meter(bench, c.chunks);

    Gxe2ExchangeBench::Running<CByteArray*> exchange(
        [&] { return bench.m_model.Transact(Gxe2Frame(kFrame).release(), c.expected, 0, c.reportErrors, 0); });
    ASSERT_TRUE(bench.TakeWait(kTimeoutMs));
    // Every chunk taken and the exchange waiting again before the clock moves.
    ASSERT_TRUE(WaitUntilProcessIdle());
    // The deadline is fixed once at the start, at 0 + 10000, so at 9999 the exchange must still be
    // waiting.
    bench.m_clock.Advance(kTimeoutMs - 1);
    ASSERT_TRUE(WaitUntilProcessIdle());
    EXPECT_EQ(bench.m_model.m_bTimedOut.load(), 0) << "still waiting";
    bench.m_clock.Advance(1);

    std::unique_ptr<CByteArray> got(exchange.Get());
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(exchange.EndedAt(), static_cast<uint64_t>(kTimeoutMs)) << "one time-out for the whole exchange";
    // A time-out breaks the frame loop, so the bytes after the unanswered one are never written:
    // total silence leaves one write.
    EXPECT_EQ(meter.Writes().size(), c.writes);
    EXPECT_EQ(bench.m_model.m_bTimedOut.load(), 1);
    EXPECT_EQ(bench.m_model.m_bComplete.load(), 0);
    EXPECT_EQ(bench.m_boxes.Texts(), c.messages);
}

INSTANTIATE_TEST_SUITE_P(Cases, Gxe2TransactFailureTest, ::testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- pacing -------------------------------------------------------------------------------------

TEST(Gxe2Transact, EachFrameByteGoesOnlyOnceAChunkAnsweredTheOneBefore) {
    Gxe2ExchangeBench bench;
    // The empty script leaves the answering to the loop below, which queues one chunk at a time.
    CPlayedMeter meter(bench, {});
    CFakeSerialBackend& backend = *bench.m_link.FakeBackend();
    const char* answers[] = {"08", "06", "06", "06", "06", "13"};

    Gxe2ExchangeBench::Running<CByteArray*> exchange(
        [&] { return bench.m_model.Transact(Gxe2Frame(kFrame).release(), kOpen, 0, 1, 0); });
    for (size_t k = 0; k < std::size(answers); ++k) {
        // The exchange waits for its answer: byte k went, the next has not.
        while (meter.Writes().size() < k + 1) ASSERT_GE(bench.NextWait(), 0) << "byte " << k << " never went";
        // Gives a byte sent too early the time to reach the log; without this the count could be
        // read before the mistake shows.
        ASSERT_TRUE(WaitUntilProcessIdle());
        EXPECT_EQ(meter.Writes().size(), k + 1) << "byte " << k + 1 << " went before byte " << k << " was answered";
        backend.QueueChunk(SimFromHex(answers[k]));
    }
    // The 13 queued last has opened the data, so 41 is taken as data and 11 closes the open
    // answer.
    backend.QueueChunk(SimFromHex("41 11"));

    std::unique_ptr<CByteArray> got(exchange.Get());
    EXPECT_EQ(Gxe2Shown(got.get()), "41");
    EXPECT_EQ(meter.Writes(), kSixWrites);
    EXPECT_EQ(exchange.EndedAt(), 0u);
}

TEST(Gxe2Transact, RefusesAnAnswerOfNoBytesAndAFrameWithoutAPort) {
    Gxe2ExchangeBench bench;
    CPlayedMeter meter(bench, {});
    // Refused before the first write, and the frame is still freed because Transact owns it from
    // its first line.
    EXPECT_EQ(bench.m_model.Transact(Gxe2Frame(kFrame).release(), 0, 0, 1, 0), nullptr);
    CInstrument_GXE2 portless;
    EXPECT_EQ(portless.Transact(Gxe2Frame(kFrame).release(), kOpen, 0, 1, 0), nullptr);
    EXPECT_EQ(portless.Transact(nullptr, kOpen, 0, 1, 0), nullptr);
    EXPECT_TRUE(meter.Writes().empty());
    // Errors were to be reported in these calls, but a refusal returns before the reporting step
    // and stays silent.
    EXPECT_TRUE(bench.m_boxes.Texts().empty());
}

}  // namespace
