/*
 * Runs a receive thread over a scripted fake device and checks what reaches its chunk queue and
 * what it posts to windows. The fixture starts the thread, tests queue reads or a hang-up in the
 * device, and Collect takes the resulting chunks from the queue. Notifications travel separately:
 * they reach a recording window when the test pumps posted messages, so the pump comes before a
 * look at the records. A virtual clock shared by the fixture's tests lets them tell a wait that
 * ended early from one that timed out. The last test drives the fake device alone, without a
 * thread.
 */
#include "platform/io/rx_thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "testing/fake_serial_backend.h"
#include "testing/hang_guard.h"
#include "testing/virtual_clock.h"

namespace {

using Bytes = std::vector<BYTE>;

// Keeps posted messages in arrival order. It must outlive the pump that delivers to it, because
// the records are filled in by the callback and not by the post.
class CRecordingWindow : public CMessageSink {
public:
    struct Message {
        UINT id;
        WPARAM wParam;
        LPARAM lParam;
    };
    void OnPostedMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        messages.push_back({message, wParam, lParam});
    }
    std::vector<Message> messages;
};

// The i / 256 term keeps the pattern from repeating every 256 bytes: index 0 gives 0, index 256
// gives 1 and index 2048 gives 8. Without it, two full 2048-byte chunks would be equal and a swap
// would go unnoticed.
Bytes Pattern(size_t size) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<BYTE>(i * 7 + i / 256);
    return bytes;
}

// A receive thread over the fake device, stopped at the end of each test. Its waits run on the
// automatic clock: a wait for a chunk that cannot come ends once every thread waits.
class RxThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        PumpPostedMessages();  // nothing left over from an earlier test
        // The thread object is held by a plain pointer that the fixture never deletes; it is given
        // up through RequestStop.
        m_rx = new CRxD(m_device, m_status.GetSafeHwnd(), kStatusMessage);
        ASSERT_EQ(m_rx->RegisterRxMessage("/dev/fake", 0), 1);
        ASSERT_TRUE(m_rx->Start());
    }
    void TearDown() override {
        // Null when the test has already stopped the thread itself, or when setup ended before
        // creating it.
        if (!m_rx) return;
        auto exited = std::make_shared<CRxExitEvent>();
        m_rx->RequestStop(exited);
        // The pointer is dropped before the wait, so the exit is observed through the shared event
        // and not through the thread object.
        m_rx = nullptr;
        EXPECT_TRUE(exited->Wait(kHangGuardMs));
    }

    // Every chunk until `total` bytes have come.
    std::vector<Bytes> Collect(size_t total) {
        std::vector<Bytes> chunks;
        size_t got = 0;
        // A failed wait ends the loop with fewer bytes than asked for, so callers must check the
        // result. The inner loop drains the queue without looking at the total, so surplus chunks
        // already queued are returned too and show up in the comparison.
        while (got < total && m_rx->WaitForChunk(kHangGuardMs)) {
            while (std::unique_ptr<CByteArray> chunk = m_rx->PopFront()) {
                got += chunk->vec().size();
                chunks.push_back(chunk->vec());
            }
        }
        return chunks;
    }

    static constexpr UINT kStatusMessage = 0xC0DE;
    CAutoClock m_clock;
    // Declared after m_clock, whose address it takes, and so destroyed before it.
    CScopedClock m_useClock{&m_clock};
    std::shared_ptr<CFakeSerialBackend> m_device = std::make_shared<CFakeSerialBackend>();
    CRecordingWindow m_status;
    CRxD* m_rx = nullptr;
};

// 5000 bytes split as 2048 + 2048 + 904; joining the chunks again proves that no byte was lost or
// moved at the two seams.
TEST_F(RxThreadTest, AnswerLongerThanOneReadArrivesAsChunksOfAtMost2048InOrder) {
    Bytes sent = Pattern(5000);
    m_device->QueueChunk(sent);

    std::vector<Bytes> chunks = Collect(sent.size());

    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].size(), 2048u);
    EXPECT_EQ(chunks[1].size(), 2048u);
    EXPECT_EQ(chunks[2].size(), 904u);
    Bytes joined;
    for (const Bytes& c : chunks) joined.insert(joined.end(), c.begin(), c.end());
    EXPECT_EQ(joined, sent);
}

// One scripted device read. A LineError step ignores bytes, and an Empty step ignores both bytes
// and lineErrors.
struct ReadStep {
    enum Kind { Chunk, LineError, Empty } kind;
    Bytes bytes;
    DWORD lineErrors;
};

struct LineErrorCase {
    // Also becomes the suffix of the generated test name, so it must be a valid identifier part
    // and unique among the cases.
    const char* name;
    std::vector<ReadStep> steps;
    // The chunks expected from the steps alone; the test appends its own marker chunk.
    std::vector<Bytes> delivered;
};

// Found by googletest through the argument's namespace; failure output then shows the case name in
// place of a raw dump of the struct.
void PrintTo(const LineErrorCase& c, std::ostream* os) { *os << c.name; }

class RxLineErrorTest : public RxThreadTest, public ::testing::WithParamInterface<LineErrorCase> {};

TEST_P(RxLineErrorTest, ReadsTouchedByALineErrorAreDropped) {
    CRecordingWindow window;
    m_rx->SetTargetWindow(window.GetSafeHwnd());
    for (const ReadStep& step : GetParam().steps) {
        switch (step.kind) {
        case ReadStep::Chunk: m_device->QueueChunk(step.bytes, step.lineErrors); break;
        case ReadStep::LineError: m_device->QueueLineError(step.lineErrors); break;
        case ReadStep::Empty: m_device->QueueEmptyRead(); break;
        }
    }
    // A clean read after the steps gives Collect a definite end. It also shows that an error does
    // not spill over into later reads: if the marker were dropped as well, the chunks would come
    // up short.
    const Bytes marker = {0x7E};
    m_device->QueueChunk(marker);

    // Counts the expected bytes, not the queued ones. For FramingErrorDropsItsRead that is 1 + 2 =
    // 3, although 5 bytes were queued.
    size_t total = marker.size();
    for (const Bytes& b : GetParam().delivered) total += b.size();
    std::vector<Bytes> chunks = Collect(total);

    std::vector<Bytes> expected = GetParam().delivered;
    expected.push_back(marker);
    EXPECT_EQ(chunks, expected);
    PumpPostedMessages();
    ASSERT_EQ(window.messages.size(), expected.size());  // nothing posted for dropped or empty reads
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(window.messages[i].wParam, expected[i].size());
}

// A framing error or break costs exactly one read: its own, or the next one when the error came
// without data. Both flags together still cost one. The flag 0x0004 matches neither CE_FRAME
// (0x0008) nor CE_BREAK (0x0010), so its data stays.
INSTANTIATE_TEST_SUITE_P(
    Reads, RxLineErrorTest,
    ::testing::Values(
        LineErrorCase{"FramingErrorDropsItsRead",
                      {{ReadStep::Chunk, {1, 2}, CE_FRAME}, {ReadStep::Chunk, {3, 4}, 0}},
                      {{3, 4}}},
        LineErrorCase{"BreakDropsItsRead", {{ReadStep::Chunk, {1}, CE_BREAK}, {ReadStep::Chunk, {2}, 0}}, {{2}}},
        LineErrorCase{"ErrorWithoutDataDropsTheNextRead",
                      {{ReadStep::LineError, {}, CE_FRAME}, {ReadStep::Chunk, {1}, 0}, {ReadStep::Chunk, {2}, 0}},
                      {{2}}},
        LineErrorCase{"BreakAndFramingTogetherCostOneRead",
                      {{ReadStep::Chunk, {1}, CE_FRAME | CE_BREAK}, {ReadStep::Chunk, {2}, 0}},
                      {{2}}},
        LineErrorCase{"EmptyReadAddsNothing",
                      {{ReadStep::Chunk, {1}, 0}, {ReadStep::Empty, {}, 0}, {ReadStep::Chunk, {2}, 0}},
                      {{1}, {2}}},
        LineErrorCase{"OtherLineErrorsKeepTheData", {{ReadStep::Chunk, {9}, 0x0004}}, {{9}}}),
    [](const ::testing::TestParamInfo<LineErrorCase>& info) { return std::string(info.param.name); });

TEST_F(RxThreadTest, EachNotificationCarriesItsOwnChunkSizeAndTheRegisteredId) {
    CRecordingWindow window;
    m_rx->SetTargetWindow(window.GetSafeHwnd());
    m_device->QueueChunk({1});
    m_device->QueueChunk({1, 2});
    m_device->QueueChunk({1, 2, 3});
    // 1 + 2 + 3 = 6 bytes; the differing sizes let wParam tell the three notifications apart.
    ASSERT_EQ(Collect(6).size(), 3u);

    EXPECT_EQ(PumpPostedMessages(), 3);
    ASSERT_EQ(window.messages.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(window.messages[i].id, RegisterWindowMessage("WMC_RX_/dev/fake"));
        EXPECT_EQ(window.messages[i].wParam, i + 1);
        EXPECT_NE(window.messages[i].lParam, 0);
    }
    EXPECT_EQ(m_rx->GetMessageId(), RegisterWindowMessage("WMC_RX_/dev/fake"));
}

TEST_F(RxThreadTest, WithoutTargetChunksAreOnlyQueuedAndALaterTargetGetsOnlyNewOnes) {
    m_device->QueueChunk({1, 2});
    ASSERT_EQ(Collect(2).size(), 1u);
    PumpPostedMessages();

    CRecordingWindow window;
    // The return value is the previous target, none here. Setting a target must not announce the
    // chunk that came before it.
    EXPECT_EQ(m_rx->SetTargetWindow(window.GetSafeHwnd()), HWND(0));
    PumpPostedMessages();
    EXPECT_TRUE(window.messages.empty());

    m_device->QueueChunk({3});
    ASSERT_EQ(Collect(1).size(), 1u);
    PumpPostedMessages();
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].wParam, 1u);
}

TEST_F(RxThreadTest, SuspendedThreadLeavesBytesInTheDeviceUntilResumed) {
    m_rx->Suspend();
    m_device->QueueChunk({5, 6});

    EXPECT_FALSE(m_rx->WaitForChunk(100));
    // The failed wait shows an empty queue; this shows that the bytes are still in the device and
    // were not read and lost.
    EXPECT_FALSE(m_device->AllReadsTaken());

    m_rx->Resume();
    EXPECT_EQ(Collect(2), (std::vector<Bytes>{{5, 6}}));
}

TEST_F(RxThreadTest, StopRequestEndsASuspendedThread) {
    m_rx->Suspend();
    auto exited = std::make_shared<CRxExitEvent>();
    m_rx->RequestStop(exited);
    // Keeps TearDown from sending a second stop request.
    m_rx = nullptr;
    EXPECT_TRUE(exited->Wait(kHangGuardMs));
}

TEST_F(RxThreadTest, PurgeDiscardsEveryQueuedChunk) {
    m_device->QueueChunk({1});
    m_device->QueueChunk({2});
    m_device->QueueChunk({3});
    while (!m_device->AllReadsTaken()) m_rx->WaitForChunk(kHangGuardMs);
    // The last read may still be on its way to the queue.
    m_rx->Suspend();

    // Purging comes after the hold: a read still in flight could otherwise land in the emptied
    // queue and fail the check below.
    m_rx->PurgeQueue();

    EXPECT_EQ(m_rx->PopFront(), nullptr);
}

TEST_F(RxThreadTest, LostDeviceIsFlaggedAndPostedAfterTheChunksBeforeIt) {
    m_device->QueueChunk({4, 2});
    m_device->Hangup();

    // The chunk has to be taken first, since the next wait must find an empty queue to report the
    // loss.
    ASSERT_TRUE(m_rx->WaitForChunk(kHangGuardMs));
    std::unique_ptr<CByteArray> chunk = m_rx->PopFront();
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(chunk->vec(), (Bytes{4, 2}));

    // Virtual time: a wait that ran to its time-out would have moved this clock.
    const uint64_t start = m_clock.NowMs();
    EXPECT_FALSE(m_rx->WaitForChunk(kHangGuardMs));
    EXPECT_EQ(m_clock.NowMs(), start) << "the wait ends at the loss, not at its time-out";
    EXPECT_TRUE(m_rx->IsDeviceLost());
    PumpPostedMessages();
    ASSERT_EQ(m_status.messages.size(), 1u);
    EXPECT_EQ(m_status.messages[0].id, kStatusMessage);
}

// Between exchanges reception is held; a device pulled then is still flagged and posted at
// once, whether bytes were waiting in it or not, and nothing waiting is read.
class RxHeldLossTest : public RxThreadTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RxHeldLossTest, DeviceLostWhileHeldIsFlaggedAndPostedAtOnce) {
    // Holding comes before the bytes and the hang-up, so the thread has no chance to read them.
    m_rx->Suspend();
    if (GetParam()) m_device->QueueChunk({9, 9});
    m_device->Hangup();

    const uint64_t start = m_clock.NowMs();
    EXPECT_FALSE(m_rx->WaitForChunk(kHangGuardMs));
    EXPECT_EQ(m_clock.NowMs(), start) << "the wait ends at the loss, not at its time-out";
    EXPECT_TRUE(m_rx->IsDeviceLost());
    EXPECT_EQ(m_rx->PopFront(), nullptr);
    PumpPostedMessages();
    ASSERT_EQ(m_status.messages.size(), 1u);
    EXPECT_EQ(m_status.messages[0].id, kStatusMessage);
}

INSTANTIATE_TEST_SUITE_P(BytesWaiting, RxHeldLossTest, ::testing::Bool());

TEST_F(RxThreadTest, HeldThenResumedThreadReadsWhatCameMeanwhile) {
    m_rx->Suspend();
    m_device->QueueChunk({1, 2});
    m_rx->Resume();
    // The thread may read {1, 2} in the short gap before this hold or after the last resume; the
    // expected chunks are the same either way.
    m_rx->Suspend();
    m_rx->Resume();
    m_device->QueueChunk({3});

    EXPECT_EQ(Collect(3), (std::vector<Bytes>{{1, 2}, {3}}));
    EXPECT_FALSE(m_rx->IsDeviceLost());
}

// The simulators wait until the receive thread has dealt with what they queued. A thread that
// read it and was then held by its port (the exchange had its answer) watches only for a
// hang-up: it has come back all the same, and a simulator waiting for it must not wait out.
TEST(FakeSerialBackendReads, AReaderHeldAfterItsReadHasDealtWithIt) {
    CFakeSerialBackend device;
    device.QueueChunk({1, 2});
    // A zero time-out makes this a plain look at the state: the chunk is queued but unread.
    EXPECT_FALSE(device.WaitUntilReadsDealtWith(std::chrono::milliseconds(0)));
    BYTE buffer[8];
    ASSERT_EQ(device.Read(buffer, sizeof buffer).count, 2u);
    EXPECT_FALSE(device.WaitUntilReadsDealtWith(std::chrono::milliseconds(0))) << "not back yet";
    (void)device.GetLossFd();
    // The request for the loss descriptor counted as the reader's return; no second Read was
    // needed.
    EXPECT_TRUE(device.WaitUntilReadsDealtWith(std::chrono::milliseconds(0)));
}

}  // namespace
