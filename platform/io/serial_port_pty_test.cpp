// The port over a real pseudo-terminal, with the test playing the instrument on the master side.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "platform/io/rx_thread.h"
#include "platform/io/serial_port.h"
#include "testing/hang_guard.h"
#include "testing/posted_wait.h"
#include "testing/pty_peer.h"
#include "testing/scripted_messagebox.h"
#include "testing/virtual_clock.h"

namespace {

using Bytes = std::vector<BYTE>;

// Keeps the posted messages in order of delivery; ids[i] and sizes[i] belong to the same message.
// Nothing shows up here until the test pumps its messages.
class SerialPortPtyCRecordingWindow : public CMessageSink {
public:
    void OnPostedMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        ids.push_back(message);
        sizes.push_back(wParam);
    }
    std::vector<UINT> ids;
    std::vector<WPARAM> sizes;
};

// The second term shifts the sequence, which would otherwise repeat after 256 bytes: byte 0 is 0,
// while byte 256 is 3328 + 1, cut to 1. A byte depends on its index alone, so a shorter pattern
// equals the start of a longer one, which the streaming test relies on.
Bytes SerialPortPtyPattern(size_t size) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<BYTE>(i * 13 + i / 251);
    return bytes;
}

// The port's waits run on the automatic clock: silence is over once every thread waits.
class SerialPtyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_peer.IsOpen()) << "no pseudo-terminal";
        // Delivers what an earlier test may have left posted, so that it is not counted in this
        // one.
        PumpPostedMessages();
    }

    // Takes the port as an argument because the exclusive-use test sets up a second port on the
    // same device.
    void Configure(CSerialPort& port, int baud, BYTE parity, BYTE dataBits, BYTE stopBits, int flow) {
        port.SetPortName(m_peer.PortName());
        port.SetBaudSetting(baud);
        port.SetParity(parity);
        port.SetDataBits(dataBits);
        port.SetStopBits(stopBits);
        port.SetFlowControl(flow);
    }
    void OpenPort() {
        Configure(m_port, 38400, NOPARITY, 8, 1, kFlowDtrRtsOn);
        // A failed ASSERT leaves only this helper; the test body goes on after it.
        ASSERT_EQ(m_port.Open(), 1);
    }
    // Collects until at least `total` bytes came or a wait fails, so missing bytes show up as a
    // shorter result and not as a hang. The inner loop empties the queue, since one successful
    // wait can stand for several chunks.
    std::vector<Bytes> ReceiveChunks(size_t total) {
        std::vector<Bytes> chunks;
        size_t got = 0;
        while (got < total && m_port.WaitReceived(kHangGuardMs)) {
            while (std::unique_ptr<CByteArray> chunk = m_port.PopReceived()) {
                got += chunk->vec().size();
                chunks.push_back(chunk->vec());
            }
        }
        return chunks;
    }
    static Bytes Join(const std::vector<Bytes>& chunks) {
        Bytes all;
        for (const Bytes& c : chunks) all.insert(all.end(), c.begin(), c.end());
        return all;
    }

    // The order of these members matters. The clock is in place before the port exists, and the
    // port, declared last, is destroyed first, while the clock, the message boxes and the peer are
    // still there.
    CAutoClock m_clock;
    CScopedClock m_useClock{&m_clock};
    CScriptedMessageBox m_boxes;
    CPtyPeer m_peer;
    std::shared_ptr<CTermiosSerialBackend> m_device = std::make_shared<CTermiosSerialBackend>();
    CSerialPortEx m_port{m_device};
};

// The first group is what the test asks for, the held values are what the device must report after
// opening. They differ where a setter filters the value or the pseudo-terminal keeps its own.
struct OpenCase {
    const char* name;
    int baud;
    BYTE parity, dataBits, stopBits;
    int flow;
    DWORD heldBaud;
    BYTE heldStopBits;
    BYTE heldRtsControl;
    BYTE heldOutX;
};

void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class SerialPtyOpenTest : public SerialPtyTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(SerialPtyOpenTest, DeviceHoldsTheFilteredSettingsAfterOpen) {
    const OpenCase& c = GetParam();
    Configure(m_port, c.baud, c.parity, c.dataBits, c.stopBits, c.flow);
    ASSERT_EQ(m_port.Open(), 1);

    DCB held;
    // Reads the settings back from the device itself, so a value that was accepted but not kept
    // would show.
    ASSERT_TRUE(m_device->QueryLineSettings(held));
    EXPECT_EQ(held.BaudRate, c.heldBaud);
    EXPECT_EQ(held.ByteSize, 8);  // what was asked or what a pseudo-terminal keeps anyway
    EXPECT_EQ(held.Parity, NOPARITY);
    EXPECT_EQ(held.StopBits, c.heldStopBits);
    // Compares only whether the handshake is on; lines held on and lines held off count as the
    // same here.
    EXPECT_EQ(held.fRtsControl == RTS_CONTROL_HANDSHAKE, c.heldRtsControl == RTS_CONTROL_HANDSHAKE);
    EXPECT_EQ(held.fOutX, c.heldOutX);
    // One expected value serves both directions, because the XON/XOFF row switches both on and the
    // others switch both off.
    EXPECT_EQ(held.fInX, c.heldOutX);
}

// The first case sends four values through the setters: 4800 becomes 38400, parity 3 becomes none,
// 6 data bits become 8 and stop code 0 becomes one stop bit.
INSTANTIATE_TEST_SUITE_P(
    Filters, SerialPtyOpenTest,
    ::testing::Values(
        OpenCase{"Rate4800Parity3Stop0Data6", 4800, 3, 6, 0, kFlowNone, 38400, ONESTOPBIT, RTS_CONTROL_DISABLE, 0},
        OpenCase{"Rate128000TwoStopBits", 128000, 0, 8, 2, kFlowDtrRtsOn, 128000, TWOSTOPBITS, RTS_CONTROL_ENABLE, 0},
        OpenCase{"HardwareHandshake", 9600, 0, 8, 1, kFlowHardware, 9600, ONESTOPBIT, RTS_CONTROL_HANDSHAKE, 0},
        OpenCase{"XonXoff", 19200, 0, 8, 1, kFlowXonXoff, 19200, ONESTOPBIT, RTS_CONTROL_DISABLE, 1},
        // A pseudo-terminal always runs 8 bits without parity: that is not a refusal.
        OpenCase{"SevenBitsOddParityOnAPseudoTerminal", 57600, 1, 7, 1, kFlowDtrOnRtsOff, 57600, ONESTOPBIT,
                 RTS_CONTROL_DISABLE, 0}),
    [](const ::testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.name); });

TEST_F(SerialPtyTest, BurstAbove2048BytesArrivesInOrderInChunksOfAtMost2048WithOneMessageEach) {
    OpenPort();
    SerialPortPtyCRecordingWindow window;
    m_port.SetReceiverWindow(window.GetSafeHwnd());
    m_port.ResumeRx();
    // 5000 bytes cannot fit in two chunks of 2048, so at least three chunks and three messages are
    // needed.
    Bytes burst = SerialPortPtyPattern(5000);

    ASSERT_TRUE(m_peer.Send(burst));
    std::vector<Bytes> chunks = ReceiveChunks(burst.size());

    EXPECT_EQ(Join(chunks), burst);
    std::vector<WPARAM> sizes;
    for (const Bytes& c : chunks) {
        EXPECT_GE(c.size(), 1u);
        EXPECT_LE(c.size(), 2048u);
        sizes.push_back(c.size());
    }
    PumpPostedMessages();
    // Comparing the whole lists checks the number of messages, their order and that each one
    // carries the size of its chunk.
    EXPECT_EQ(window.sizes, sizes);
    for (UINT id : window.ids) EXPECT_EQ(id, RegisterWindowMessage(("WMC_RX_" + m_peer.PortName().str()).c_str()));
}

TEST_F(SerialPtyTest, ScriptedAnswerInSeveralPiecesReachesTheQueueWholeAndSilenceStaysSilent) {
    OpenPort();
    const Bytes request = {0x02, 'I', 'D', 0x03};
    const std::vector<Bytes> answer = {{0x02, 'K'}, {'V', '3', '8'}, {0x03, 0x5A}};
    m_peer.AnswerWith(request, answer);
    m_port.ResumeRx();

    auto frame = std::make_unique<CByteArray>();
    frame->vec() = request;
    ASSERT_TRUE(m_port.Write(std::move(frame)));

    // The 2 + 3 + 2 bytes are compared joined, since the reads need not split them where the peer
    // did.
    EXPECT_EQ(Join(ReceiveChunks(7)), Join(answer));
    EXPECT_EQ(m_peer.Receive(request.size()), request);

    auto unknown = std::make_unique<CByteArray>();
    unknown->vec() = {0x02, '?', 0x03};
    ASSERT_TRUE(m_port.Write(std::move(unknown)));
    // The peer has no answer for this request, so the wait has to run out its 100 ms on the
    // automatic clock.
    EXPECT_FALSE(m_port.WaitReceived(100));
}

TEST_F(SerialPtyTest, CloseEndsReceptionInTimeAndThePortOpensAgain) {
    OpenPort();
    m_port.ResumeRx();

    ::testing::internal::CaptureStderr();
    const uint64_t start = m_clock.NowMs();
    EXPECT_EQ(m_port.Close(), 1);
    // An empty capture means StopRxThread did not report a thread that failed to exit.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_LT(m_clock.NowMs() - start, kRxStopTimeoutMs);

    EXPECT_EQ(m_port.Open(), 1);
    ASSERT_TRUE(m_peer.Send({0x42}));
    // Reception works here without ResumeRx, because the thread started by Open is already
    // running.
    EXPECT_EQ(Join(ReceiveChunks(1)), Bytes{0x42});
}

TEST_F(SerialPtyTest, InstrumentThatHangsUpClosesThePortAndIsReported) {
    OpenPort();
    m_port.ResumeRx();

    m_peer.Hangup();

    // The failed wait leads to CheckDeviceLost, which closes the port and tells the user before
    // the call returns.
    EXPECT_FALSE(m_port.WaitReceived(kHangGuardMs));
    EXPECT_FALSE(m_port.IsOpen());
    ASSERT_EQ(m_boxes.Texts().size(), 1u);
    EXPECT_NE(m_boxes.Texts()[0].Find("is no longer available"), -1);
}

// A meter pulled while the program is idle, its reception held between two exchanges: the
// hang-up reaches the message loop by itself, and the port closes with one message.
TEST_F(SerialPtyTest, InstrumentThatHangsUpWhileReceptionIsHeldClosesThePortFromTheMessageLoop) {
    int lostCalls = 0;
    m_port.SetDeviceLostHandler([&lostCalls] { ++lostCalls; });
    OpenPort();
    m_port.ResumeRx();
    // This suspend takes effect only because ResumeRx cleared the flag first.
    m_port.SuspendRx();
    {
        // Created before the hang-up, so that the posted message cannot slip by before the wait
        // begins.
        CPostedMessageWait posted;
        m_peer.Hangup();
        EXPECT_TRUE(posted.Wait());
    }
    // Runs the loss message on this thread; until then the port still counts as open.
    PumpPostedMessages();

    EXPECT_FALSE(m_port.IsOpen());
    EXPECT_EQ(lostCalls, 1);
    ASSERT_EQ(m_boxes.Texts().size(), 1u);
    EXPECT_NE(m_boxes.Texts()[0].Find("is no longer available"), -1);
}

// Right after opening nobody takes the chunks, yet reception runs: an instrument that streams
// must not grow the queue without end.
TEST_F(SerialPtyTest, StreamingIntoAnUntakenQueueStopsAtItsLimitAndIsReportedOnce) {
    OpenPort();
    // Twice the limit, so the queue must overflow even with part of the stream still in the
    // terminal's buffers.
    const size_t streamed = 2 * CRxD::kQueueLimitBytes;
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(m_peer.Send(SerialPortPtyPattern(streamed), std::chrono::seconds(120)));
    // The stream went through the receive thread but for what the pseudo-terminal still
    // buffers (tens of kilobytes); stop it between two reads before counting.
    m_port.ResumeRx();
    m_port.SuspendRx();

    size_t queued = 0;
    Bytes first;
    while (std::unique_ptr<CByteArray> chunk = m_port.PopReceived()) {
        if (first.empty()) first = chunk->vec();
        queued += chunk->vec().size();
    }
    EXPECT_LE(queued, CRxD::kQueueLimitBytes);
    // A chunk holds at most kReadSize bytes, so the first one that no longer fits finds more than
    // the limit less one read already queued.
    EXPECT_GT(queued, CRxD::kQueueLimitBytes - CRxD::kReadSize);
    // What was kept is the start of the stream: later chunks were dropped, not earlier ones.
    EXPECT_EQ(first, Bytes(SerialPortPtyPattern(first.size())));
    const std::string output = ::testing::internal::GetCapturedStderr();
    const std::string report = "RX queue full: received bytes dropped.\n\r";
    // An exact match: many chunks are dropped, but the report must appear a single time.
    EXPECT_EQ(output, report);
}

TEST_F(SerialPtyTest, ModemLinesOfAPseudoTerminalAreNoFailure) {
    OpenPort();
    // A pseudo-terminal has no real modem lines, yet the port has to answer success, or code that
    // drives them would fail here.
    EXPECT_TRUE(m_port.SetDtr(TRUE));
    EXPECT_TRUE(m_port.SetRts(FALSE));
}

TEST_F(SerialPtyTest, OpenPortKeepsTheDeviceForItselfUntilClosed) {
    OpenPort();
    EXPECT_TRUE(m_peer.IsExclusive());
    if (::geteuid() != 0) {  // the superuser passes the mark
        CSerialPortEx second;
        Configure(second, 38400, NOPARITY, 8, 1, kFlowDtrRtsOn);
        EXPECT_EQ(second.Open(), 0);
    }

    m_port.Close();
    // The mark must go with the close, or the next program could not open the device.
    EXPECT_FALSE(m_peer.IsExclusive());
}

struct BadDeviceCase {
    const char* name;
    const char* path;
};

void PrintTo(const BadDeviceCase& c, std::ostream* os) { *os << c.name; }

class SerialBadDeviceTest : public ::testing::TestWithParam<BadDeviceCase> {};

// Runs on the real backend without the fixture. /dev/null exists but is not a terminal, so it
// takes another way to fail than the missing path. No message box may appear: the result of Open
// is the only report.
TEST_P(SerialBadDeviceTest, OpenFailsAndThePortStaysClosed) {
    CScriptedMessageBox boxes;
    CSerialPortEx port;
    port.SetPortName(GetParam().path);
    port.SetBaudSetting(38400);
    port.SetDataBits(8);
    port.SetStopBits(1);
    EXPECT_EQ(port.Open(), 0);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_TRUE(boxes.Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Paths, SerialBadDeviceTest,
    ::testing::Values(BadDeviceCase{"Missing", "/dev/ttyKAVLO_missing"}, BadDeviceCase{"NotATerminal", "/dev/null"},
                      BadDeviceCase{"NoName", ""}),
    [](const ::testing::TestParamInfo<BadDeviceCase>& info) { return std::string(info.param.name); });

}  // namespace
