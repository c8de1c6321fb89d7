// The serial console toolkit and the XMODEM sender on the fake serial device, which hands the
// port exactly the chunks a test queues (the toolkit reads chunk by chunk). A small receiver
// on the device answers each block as the test scripts it. All waits run on the automatic clock.
#include "firmware/serial_transfer.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "platform/io/serial_port.h"
#include "platform/ui/upgrade_progress_dlg.h"
#include "testing/fake_serial_backend.h"
#include "testing/scripted_messagebox.h"
#include "testing/virtual_clock.h"

namespace {

using Bytes = std::vector<BYTE>;

// Runs the console helpers and the XMODEM sender on an open port whose device is a fake, so a test
// decides which bytes make up one chunk. The helper tests queue their input with Arrive and then
// call the function. Most sender tests put a CXmodemPeer on the same device first; its write
// handler cuts the port's output into blocks and lone bytes and queues the scripted answers as the
// port's next input. Device and automatic clock are shared by both sides, which is why waits can
// be asserted in exact milliseconds.
class SerialToolkit : public ::testing::Test {
protected:
    void SetUp() override {
        m_port.SetPortName("/dev/ttyFAKE0");
        m_port.SetBaudSetting(115200);
        m_port.SetDataBits(8);
        m_port.SetParity(0);
        m_port.SetStopBits(0);
        m_port.SetFlowControl(kFlowNone);
        ASSERT_EQ(m_port.Open(), 1);
        // The toolkit takes its input from the queue that the receive thread fills, and leaves it
        // to the caller to resume that thread. Without this no chunk would reach a test.
        m_port.ResumeRx();
    }
    void TearDown() override { m_port.Close(); }

    // The chunks, each one read of the device, in the port's queue.
    void Arrive(const std::vector<Bytes>& chunks) {
        for (const Bytes& chunk : chunks) m_device->QueueChunk(chunk);
        // Returns once the queued chunks have gone through the port, so the function under test
        // starts with its whole input present and its waits do not race the receive thread.
        // ASSERT_TRUE needs a function returning void, so Arrive has no result.
        ASSERT_TRUE(m_device->WaitUntilReadsDealtWith(kHangGuard));
    }
    static Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

    // The order of these members matters: the clock is installed before the port is built and, as
    // members are destroyed in reverse, is still there when the port goes.
    CAutoClock m_clock;
    CScopedClock m_useClock{&m_clock};
    CScriptedMessageBox m_boxes;
    // Shared with the port, so the test can still queue chunks on the device that the port reads.
    std::shared_ptr<CFakeSerialBackend> m_device = std::make_shared<CFakeSerialBackend>();
    CSerialPortEx m_port{m_device};
};

TEST_F(SerialToolkit, ReadByteTellsEveryByteValueFromNothing) {
    // Values from 0x80 up would be negative as signed characters, and 0xFF would equal a -1 used
    // for "nothing". The 0x15 shares a chunk with 0x41 and must never be returned.
    Arrive({{0xFE}, {0xFF}, {0x41, 0x15}, {0x80}});
    EXPECT_EQ(SerialReadByte(m_port, 1000), std::optional<BYTE>(0xFE));
    EXPECT_EQ(SerialReadByte(m_port, 1000), std::optional<BYTE>(0xFF));
    // The rest of a chunk goes with it.
    EXPECT_EQ(SerialReadByte(m_port, 1000), std::optional<BYTE>(0x41));
    EXPECT_EQ(SerialReadByte(m_port, 1000), std::optional<BYTE>(0x80));
    const uint64_t before = m_clock.NowMs();
    EXPECT_EQ(SerialReadByte(m_port, 1000), std::nullopt);
    // The queue is empty by now, so the whole time-out passes: 1000 units of 4 ms.
    EXPECT_EQ(m_clock.NowMs() - before, 4000u);
}

TEST_F(SerialToolkit, FlushDiscardsBytesOfEveryValue) {
    Arrive({{0x80}, {0xFF, 0x01}, {0x01}, {'C'}});
    SerialFlushInput(m_port);
    EXPECT_EQ(m_port.PopReceived(), nullptr);
    // A byte that arrives after the flush must still be readable, so the flush leaves nothing
    // behind that swallows later input.
    Arrive({{0x06}});
    EXPECT_EQ(SerialReadByte(m_port, 1), std::optional<BYTE>(0x06));
}

struct TextCase {
    const char* name;
    std::vector<const char*> chunks;
    const char* text;
    int window;
    int expected;
};
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class WaitForText : public SerialToolkit, public ::testing::WithParamInterface<TextCase> {};

TEST_P(WaitForText, FindsTheTextThroughItsWindow) {
    const TextCase& c = GetParam();
    std::vector<Bytes> chunks;
    // Each string becomes one chunk of its own, which is how a case places a chunk border in the
    // middle of the text.
    for (const char* chunk : c.chunks) chunks.push_back(Text(chunk));
    Arrive(chunks);
    EXPECT_EQ(SerialWaitForText(m_port, 500, c.text, c.window), c.expected);
}

// The last two cases pass a window longer than the text. "C" matches while the window holds
// nothing else, but after "abcdC" a full window of four holds "bcdC", which is not the text. That
// is why callers pass the text's own length.
INSTANTIATE_TEST_SUITE_P(
    Stream, WaitForText,
    ::testing::Values(TextCase{"InOneChunk", {"xdownload\r\nC"}, "C", 1, kTextFound},
                      TextCase{"AcrossChunks", {"Ready for xdo", "wnlo", "ad>"}, "xdownload", 9, kTextFound},
                      TextCase{"CaseCounts", {"XDOWNLOAD"}, "xdownload", 9, kTextNotFound},
                      TextCase{"StreamStopsWithoutIt", {"abc", "def"}, "xyz", 3, kTextNotFound},
                      TextCase{"Silence", {}, "C", 1, kTextSilence},
                      TextCase{"LongerWindowBeforeItFills", {"C"}, "C", 4, kTextFound},
                      TextCase{"LongerWindowOnceFull", {"abcdC"}, "C", 4, kTextNotFound}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

struct AfterCase {
    const char* name;
    int model;
    std::vector<const char*> chunks;
    int expected;
    const char* text;
};
void PrintTo(const AfterCase& c, std::ostream* os) { *os << c.name; }

class ReadTextAfter : public SerialToolkit, public ::testing::WithParamInterface<AfterCase> {};

TEST_P(ReadTextAfter, CopiesTheRestOfTheLine) {
    const AfterCase& c = GetParam();
    std::vector<Bytes> chunks;
    for (const char* chunk : c.chunks) chunks.push_back(Text(chunk));
    Arrive(chunks);
    // One string is both the marker going in and the line coming out. Its length is taken before
    // the call changes it, and the cases that find no complete line expect the marker to be still
    // there.
    CString text("Software - ");
    EXPECT_EQ(SerialReadTextAfter(m_port, c.model, 500, text, text.GetLength()), c.expected);
    EXPECT_STREQ(text, c.text);
}

// The first two cases receive the same line, "1.2.3" and two spaces: model 25 loses the spaces as
// its last two characters, model 39 keeps them. The third shows that a lone line feed ends a line
// too.
INSTANTIATE_TEST_SUITE_P(
    Stream, ReadTextAfter,
    ::testing::Values(AfterCase{"Model25DropsTwo", 25, {"Software - 1.2.3  \r\n"}, kTextFound, "1.2.3"},
                      AfterCase{"Model39KeepsAll", 39, {"Software - 1.2.3  \r\n"}, kTextFound, "1.2.3  "},
                      AfterCase{"LineInTwoChunks", 39, {"boot\r\nSoftware - 1.2", ".3\n"}, kTextFound, "1.2.3"},
                      AfterCase{"LineNeverEnds", 39, {"Software - 1.2"}, kTextSilence, "Software - "},
                      AfterCase{"NoMarker", 39, {"Hardware - 1.2\r\n"}, kTextNotFound, "Software - "}),
    [](const ::testing::TestParamInfo<AfterCase>& info) { return std::string(info.param.name); });

TEST_F(SerialToolkit, ReadTextAfterStopsAtAHundredCharacters) {
    // 150 characters exceed the limit, and model 39 drops none at the end, so the 100 expected
    // below is the limit itself.
    Arrive({Text("Software - " + std::string(150, 'x') + "\r\n")});
    CString text("Software - ");
    EXPECT_EQ(SerialReadTextAfter(m_port, 39, 500, text, text.GetLength()), kTextFound);
    EXPECT_EQ(text.GetLength(), 100);
}

// ---- the XMODEM sender against a scripted receiver ---------------------------------------------

// Answers each block or end of transmission with the next scripted chunks (ACK when the script
// is used up), and keeps what it was sent.
class CXmodemPeer {
public:
    // A block is three header bytes, the data and the check: 133 bytes for 128 with CRC, 132 with
    // the sum, 1029 for 1024 with CRC. Size and mode must match what the sender will use, or
    // OnWrite cuts the stream in the wrong places.
    CXmodemPeer(CFakeSerialBackend& device, size_t blockSize, bool crc)
        : m_device(device), m_blockLength(3 + blockSize + (crc ? 2 : 1)) {
        device.SetWriteHandler([this](const Bytes& bytes) { OnWrite(bytes); });
    }
    // The handler holds a pointer to this peer, which is a local of the test, while the device
    // belongs to the fixture and outlives it.
    ~CXmodemPeer() { m_device.SetWriteHandler(nullptr); }

    // The chunks that answer the next sends, in order; an empty list is silence.
    void Script(std::vector<std::vector<Bytes>> answers) {
        std::lock_guard<std::mutex> guard(m_mutex);
        // Replaces whatever is left of an earlier script.
        m_answers.assign(answers.begin(), answers.end());
    }
    // Every block and lone byte that came, in order.
    std::vector<Bytes> Units() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_units;
    }
    // Runs parallel to Units: entry i is the clock's time when the last byte of unit i came.
    std::vector<uint64_t> Times() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_times;
    }

private:
    void OnWrite(const Bytes& bytes) {
        std::vector<Bytes> reply;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            for (BYTE b : bytes) {
                m_pending.push_back(b);
                // The first pending byte decides the kind: SOH or STX opens a block, which is
                // collected until its full length, even over several writes. Any other byte is a
                // unit by itself.
                const bool block = m_pending[0] == kXmodemSoh || m_pending[0] == kXmodemStx;
                if (block && m_pending.size() < m_blockLength) continue;
                m_units.push_back(m_pending);
                m_times.push_back(GetClock().NowMs());
                // The sender's own CAN and ACK are recorded but get no reply and use up no script
                // entry.
                const bool answered = block || m_pending[0] == kXmodemEot;
                m_pending.clear();
                if (!answered) continue;
                if (m_answers.empty()) {
                    reply.push_back({kXmodemAck});
                } else {
                    // An entry without chunks adds nothing to the reply but is still removed,
                    // which makes the peer silent for exactly one send.
                    for (const Bytes& chunk : m_answers.front()) reply.push_back(chunk);
                    m_answers.pop_front();
                }
            }
        }
        // Done after the lock is released, so the peer never calls into the device while holding
        // its own mutex.
        for (const Bytes& chunk : reply) m_device.QueueChunk(chunk);
    }

    CFakeSerialBackend& m_device;
    size_t m_blockLength;
    std::mutex m_mutex;
    Bytes m_pending;
    std::vector<Bytes> m_units;
    std::vector<uint64_t> m_times;
    std::deque<std::vector<Bytes>> m_answers;
};

// Chunks of one byte each. As only a chunk's first byte counts as the reply, two CAN have to
// arrive as two chunks.
const Bytes kSerialTransferAck{kXmodemAck};
const Bytes kSerialTransferNak{kXmodemNak};
const Bytes kCan{kXmodemCan};

TEST_F(SerialToolkit, XmodemBlockOfOneByteAsOnTheWire) {
    CXmodemPeer peer(*m_device, 128, true);
    const BYTE source[] = {'A'};
    EXPECT_EQ(XmodemTransmit(m_port, 25, nullptr, source, 1), 128);
    Bytes expected{0x01, 0x01, 0xFE, 0x41, 0x1A};
    // Zeros fill the field after the 0x1A, up to 131 bytes with the header; the CRC follows, high
    // byte first.
    expected.resize(3 + 128, 0x00);
    expected.push_back(0xC4);
    expected.push_back(0x99);
    ASSERT_EQ(peer.Units().size(), 2u);
    EXPECT_EQ(peer.Units()[0], expected);
    EXPECT_EQ(peer.Units()[1], Bytes{kXmodemEot});
}

TEST_F(SerialToolkit, XmodemChecksumModeOnTheReceiversNak) {
    CXmodemPeer peer(*m_device, 128, false);
    // Model 39 waits for a start request. A NAK in place of 'C' asks for the 8-bit sum, so the
    // block is 3 + 128 + 1 = 132 bytes.
    Arrive({kSerialTransferNak});
    const BYTE source[] = {'A'};
    EXPECT_EQ(XmodemTransmit(m_port, 39, nullptr, source, 1), 128);
    ASSERT_FALSE(peer.Units().empty());
    const Bytes block = peer.Units()[0];
    ASSERT_EQ(block.size(), 132u);
    EXPECT_EQ(block[131], 0x5B);  // 0x41 + 0x1A
}

// Sizes on and off block boundaries: nothing is sent after the last byte's block.
struct SizeCase {
    const char* name;
    int model;
    DWORD size;
    size_t blocks;
    int result;
};
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class XmodemSizes : public SerialToolkit, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(XmodemSizes, SendsWholeBlocksUpToTheLastByteOnly) {
    const SizeCase& c = GetParam();
    CXmodemPeer peer(*m_device, XmodemBlockSize(c.model), true);
    // Queued before the call, because these models send no block until the request has come.
    if (XmodemWaitsForReceiver(c.model)) Arrive({{'C'}});
    const Bytes source(c.size, 0x55);
    EXPECT_EQ(XmodemTransmit(m_port, c.model, nullptr, source.data(), c.size), c.result);
    const std::vector<Bytes> units = peer.Units();
    // One unit more than the blocks for the end of transmission; an empty source sends not even
    // that.
    ASSERT_EQ(units.size(), c.blocks + (c.blocks ? 1 : 0));
    for (size_t i = 0; i < c.blocks; ++i) EXPECT_EQ(units[i][1], static_cast<BYTE>(i + 1)) << "block " << i;
}

// 257 bytes need a third block for the last byte, so 3 x 128 = 384 are acknowledged; 2049 bytes on
// 1024-byte blocks give 3 x 1024 = 3072.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, XmodemSizes,
    ::testing::Values(SizeCase{"Exactly256", 25, 256, 2, 256}, SizeCase{"Size257", 25, 257, 3, 384},
                      SizeCase{"Exactly2048On1k", 46, 2048, 2, 2048}, SizeCase{"Size2049On1k", 48, 2049, 3, 3072},
                      SizeCase{"EmptySendsNothing", 25, 0, 0, kXmodemNoData}),
    [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

TEST_F(SerialToolkit, XmodemBlockNumbersWrapAfter255) {
    CXmodemPeer peer(*m_device, 128, true);
    const Bytes source(257 * 128, 0x00);
    EXPECT_EQ(XmodemTransmit(m_port, 25, nullptr, source.data(), static_cast<DWORD>(source.size())), 257 * 128);
    const std::vector<Bytes> units = peer.Units();
    // 257 blocks and the EOT. Numbering starts at 1, so the 255th block is 0xFF, the 256th is 0x00
    // with complement 0xFF, and the 257th is 0x01 again.
    ASSERT_EQ(units.size(), 258u);
    EXPECT_EQ(units[254][1], 0xFF);
    EXPECT_EQ(units[255][1], 0x00);
    EXPECT_EQ(units[255][2], 0xFF);
    EXPECT_EQ(units[256][1], 0x01);
}

TEST_F(SerialToolkit, XmodemNakStormEndsAfter25SendsWithThreeCan) {
    CXmodemPeer peer(*m_device, 128, true);
    peer.Script(std::vector<std::vector<Bytes>>(25, {kSerialTransferNak}));
    CUpgradeProgressDlg progress;
    progress.Show("upgrade");
    const Bytes source(10, 0x31);
    EXPECT_EQ(XmodemTransmit(m_port, 25, &progress, source.data(), 10), kXmodemBlockFailed);
    const std::vector<Bytes> units = peer.Units();
    ASSERT_EQ(units.size(), 25u + 3u);
    // A resend repeats the block byte for byte, number included. The first send is no retry, so 25
    // sends end at retry number 24.
    for (size_t i = 0; i < 25; ++i) EXPECT_EQ(units[i], units[0]);
    for (size_t i = 25; i < 28; ++i) EXPECT_EQ(units[i], kCan);
    EXPECT_STREQ(progress.GetLabel(), "Updating Cable Modem Firmware... 0% - retry number: 24");
}

TEST_F(SerialToolkit, XmodemGarbageRepliesAreRetriesUntilAck) {
    CXmodemPeer peer(*m_device, 128, true);
    // Only the first byte of a chunk counts: NAK then ACK is a failure, ACK then NAK a success.
    // The EOT finds the script used up and gets the default ACK.
    peer.Script({{{'x', 'y'}}, {{0xFF}}, {}, {{kXmodemNak, kXmodemAck}}, {{kXmodemAck, kXmodemNak}}});
    const Bytes source(128, 0x31);
    EXPECT_EQ(XmodemTransmit(m_port, 25, nullptr, source.data(), 128), 128);
    // Four failed sends (garbage, 0xFF, silence, NAK first), the fifth taken as ACK, then EOT.
    ASSERT_EQ(peer.Units().size(), 6u);
    EXPECT_EQ(peer.Units()[5], Bytes{kXmodemEot});
}

TEST_F(SerialToolkit, XmodemResendsANakedBlockAfterTheNakPause) {
    CXmodemPeer peer(*m_device, 128, true);
    peer.Script({{kSerialTransferNak}});
    const Bytes source(128, 0x31);
    EXPECT_EQ(XmodemTransmit(m_port, 25, nullptr, source.data(), 128), 128);
    const std::vector<uint64_t> times = peer.Times();
    ASSERT_GE(times.size(), 2u);
    // 50 ms, 1000 ms more for block 1, the reply at once, 500 ms after the NAK, no 50 ms.
    EXPECT_EQ(times[1] - times[0], 50u + 1000u + 500u);
}

TEST_F(SerialToolkit, XmodemReceiverCancelIsAnsweredWithAck) {
    CXmodemPeer peer(*m_device, 128, true);
    // 300 bytes would make three blocks, but the two CAN answer the first one, so just that block
    // and the closing ACK go out.
    peer.Script({{kCan, kCan}});
    const Bytes source(300, 0x31);
    EXPECT_EQ(XmodemTransmit(m_port, 25, nullptr, source.data(), 300), kXmodemCancelled);
    const std::vector<Bytes> units = peer.Units();
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[1], kSerialTransferAck);
}

TEST_F(SerialToolkit, XmodemSilentReceiverNeverStartsAConsoleTransfer) {
    CXmodemPeer peer(*m_device, 128, true);
    const Bytes source(300, 0x31);
    const uint64_t before = m_clock.NowMs();
    EXPECT_EQ(XmodemTransmit(m_port, 39, nullptr, source.data(), 300), kXmodemNoStart);
    // No block is ever sent. The peer leaves the three CAN unanswered, so the flush finds nothing
    // to discard.
    EXPECT_EQ(peer.Units(), (std::vector<Bytes>{kCan, kCan, kCan}));
    // 16 tries of a 1000 ms pause and a 4000 ms wait, then the flush's last short wait.
    EXPECT_EQ(m_clock.NowMs() - before, 16u * 5000u + 4u);
}

TEST_F(SerialToolkit, XmodemCancelBeforeTheStart) {
    CXmodemPeer peer(*m_device, 1024, true);
    // Both CAN are waiting before the call and take the place of the start request, so the
    // transfer ends without a block.
    Arrive({kCan, kCan});
    const Bytes source(300, 0x31);
    EXPECT_EQ(XmodemTransmit(m_port, 46, nullptr, source.data(), 300), kXmodemCancelled);
    EXPECT_EQ(peer.Units(), (std::vector<Bytes>{kSerialTransferAck}));
}

TEST_F(SerialToolkit, XmodemUnacknowledgedEndIsAFailure) {
    CXmodemPeer peer(*m_device, 128, true);
    std::vector<std::vector<Bytes>> script{{kSerialTransferAck}};
    // The first entry acknowledges the only block; these ten each refuse one EOT. The count of 11
    // units below also shows that no CAN follows.
    for (int i = 0; i < 10; ++i) script.push_back({kSerialTransferNak});
    peer.Script(script);
    const Bytes source(100, 0x31);
    EXPECT_EQ(XmodemTransmit(m_port, 25, nullptr, source.data(), 100), kXmodemEndFailed);
    const std::vector<Bytes> units = peer.Units();
    ASSERT_EQ(units.size(), 11u);
    for (size_t i = 1; i < 11; ++i) EXPECT_EQ(units[i], Bytes{kXmodemEot});
}

TEST_F(SerialToolkit, XmodemProgressStepsEveryHundredBlocks) {
    CXmodemPeer peer(*m_device, 128, true);
    CUpgradeProgressDlg progress;
    progress.Show("upgrade");
    progress.SetFunction("start", 10);
    // 150 blocks, 19200 bytes, pass the step at 100 but do not reach 200. The position therefore
    // moves once, and the label keeps that step's percentage to the end.
    const Bytes source(128 * 150, 0x31);
    EXPECT_EQ(XmodemTransmit(m_port, 25, &progress, source.data(), static_cast<DWORD>(source.size())), 128 * 150);
    EXPECT_EQ(progress.GetFunctionPosition(), 1);
    // Step at the counter's value 100, after 99 blocks: 99 x 128 x 100 / 19200.
    EXPECT_STREQ(progress.GetLabel(), "Updating Cable Modem Firmware... 66%");
}

}  // namespace
