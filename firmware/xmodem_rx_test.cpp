// The serial XMODEM sender against Debian's lrzsz receiver (rx) over a real pseudo-terminal:
// the file rx writes is what arrived. All waits of the sender run on the automatic clock, which
// stands still while rx works; rx waits two seconds of real time for a block.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "firmware/serial_transfer.h"
#include "firmware/transfer_test_support.h"
#include "platform/io/serial_port.h"
#include "platform/ui/upgrade_progress_dlg.h"
#include "testing/peer_process.h"
#include "testing/process_idle.h"
#include "testing/pty_peer.h"
#include "testing/scripted_messagebox.h"
#include "testing/virtual_clock.h"

namespace {

// The program's device: rx answers an end of transmission only after a second of silence, in
// real time, so from the moment the end goes out until the port has read rx's answer nothing
// counts as idle. Once rx has ended no answer can come, and nothing is held any more.
class CHoldAtEndBackend : public CTermiosSerialBackend {
public:
    ~CHoldAtEndBackend() override { Release(); }
    SerialWriteResult Write(const BYTE* data, size_t size, std::chrono::milliseconds timeout) override {
        if (size == 1 && data[0] == kXmodemEot) Hold();
        return CTermiosSerialBackend::Write(data, size, timeout);
    }
    SerialReadResult Read(BYTE* buffer, size_t capacity) override {
        const SerialReadResult read = CTermiosSerialBackend::Read(buffer, capacity);
        if (read.kind == SerialReadResult::Data) Release();
        return read;
    }
    void PeerEnded() {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_bPeerEnded = true;
        ReleaseLocked();
    }

private:
    void Hold() {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (m_bHolding || m_bPeerEnded) return;
        m_bHolding = true;
        HoldBusy();
    }
    void Release() {
        std::lock_guard<std::mutex> guard(m_mutex);
        ReleaseLocked();
    }
    void ReleaseLocked() {
        if (!m_bHolding) return;
        m_bHolding = false;
        ReleaseBusy();
    }

    std::mutex m_mutex;
    bool m_bHolding = false;
    bool m_bPeerEnded = false;
};

// The port on the pseudo-terminal, and rx on the other end: what the port sends goes to rx's
// input, what rx writes comes back to the port.
class RxLink {
public:
    RxLink(const std::string& folder, bool crc)
        : m_rx(crc ? std::vector<std::string>{"rx", "-X", "-b", "-t", "20", "-c", "received.bin"}
                   : std::vector<std::string>{"rx", "-X", "-b", "-t", "20", "received.bin"},
               folder) {
        m_port.SetPortName(m_peer.PortName());
        m_port.SetBaudSetting(115200);
        m_port.SetFlowControl(kFlowNone);
        m_port.SetDataBits(8);
        m_port.SetParity(0);
        m_port.SetStopBits(0);
        m_bOpen = m_peer.IsOpen() && m_rx.Started() && m_port.Open() == 1;
        m_port.ResumeRx();
        m_rx.SetOutputHandler([this](const CPeerProcess::Bytes& bytes) {
            if (bytes.empty())
                m_backend->PeerEnded();
            else
                m_peer.Send(bytes);
        });
        m_toRx = std::thread([this] {
            for (;;) {
                const CPtyPeer::Bytes bytes = m_peer.ReceiveSome();
                if (bytes.empty()) return;
                m_rx.Write(bytes.data(), bytes.size());
            }
        });
    }
    ~RxLink() {
        m_peer.Interrupt();
        m_toRx.join();
        m_port.Close();
    }

    bool IsOpen() const { return m_bOpen; }
    CSerialPortEx& Port() { return m_port; }
    CPeerProcess& Rx() { return m_rx; }

private:
    CScriptedMessageBox m_boxes;
    CPtyPeer m_peer;
    std::shared_ptr<CHoldAtEndBackend> m_backend = std::make_shared<CHoldAtEndBackend>();
    CSerialPortEx m_port{m_backend};
    CPeerProcess m_rx;  // goes before the port and the backend: its reader uses them
    std::thread m_toRx;
    bool m_bOpen = false;
};

struct RxCase {
    const char* name;
    int model;
    bool crc;
    size_t size;
};
void PrintTo(const RxCase& c, std::ostream* os) { *os << c.name; }

class XmodemToRx : public ::testing::TestWithParam<RxCase> {
protected:
    CAutoClock m_clock;
    CScopedClock m_useClock{&m_clock};
};

TEST_P(XmodemToRx, ReceivedFileIsTheSourcePaddedToWholeBlocks) {
    const RxCase& c = GetParam();
    CScratchFolder folder;
    RxLink link(folder.Path(), c.crc);
    ASSERT_TRUE(link.IsOpen()) << link.Rx().ErrorOutput();
    const std::vector<BYTE> source = SampleBytes(c.size, static_cast<unsigned>(c.size));
    CUpgradeProgressDlg progress;

    if (!XmodemWaitsForReceiver(c.model)) {
        // The callers wait for the receiver's request on the console before they send.
        ASSERT_EQ(SerialWaitForText(link.Port(), 1000, "C", 1), kTextFound);
    }
    const int sent = XmodemTransmit(link.Port(), c.model, &progress, source.data(), static_cast<DWORD>(source.size()));
    ASSERT_EQ(link.Rx().WaitForExit(), 0) << link.Rx().ErrorOutput();

    const size_t block = XmodemBlockSize(c.model);
    const size_t whole = (c.size + block - 1) / block * block;
    EXPECT_EQ(sent, static_cast<int>(whole));
    const std::vector<BYTE> received = ReadFileBytes(folder.File("received.bin"));
    ASSERT_EQ(received.size(), whole);
    EXPECT_TRUE(std::equal(source.begin(), source.end(), received.begin())) << "the data differ";
    if (whole > c.size) {
        EXPECT_EQ(received[c.size], 0x1A);
        EXPECT_EQ(std::count(received.begin() + static_cast<std::ptrdiff_t>(c.size) + 1, received.end(), 0),
                  static_cast<std::ptrdiff_t>(whole - c.size - 1));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lrzsz, XmodemToRx,
    ::testing::Values(RxCase{"Crc128Model25Size1", 25, true, 1}, RxCase{"Crc128Model25Size128", 25, true, 128},
                      RxCase{"Crc128Model25Size1024", 25, true, 1024}, RxCase{"Crc128Model25Size1500", 25, true, 1500},
                      RxCase{"Crc128Model39Size1500", 39, true, 1500},
                      RxCase{"Sum128Model39Size1", 39, false, 1}, RxCase{"Sum128Model39Size128", 39, false, 128},
                      RxCase{"Sum128Model39Size1024", 39, false, 1024}, RxCase{"Sum128Model39Size1500", 39, false, 1500},
                      RxCase{"Crc1kModel46Size1", 46, true, 1}, RxCase{"Crc1kModel46Size128", 46, true, 128},
                      RxCase{"Crc1kModel46Size1024", 46, true, 1024}, RxCase{"Crc1kModel48Size1500", 48, true, 1500},
                      RxCase{"Sum1kModel48Size1", 48, false, 1}, RxCase{"Sum1kModel46Size1024", 46, false, 1024},
                      RxCase{"Sum1kModel46Size1500", 46, false, 1500}, RxCase{"Crc1kModel46Size3072", 46, true, 3072}),
    [](const ::testing::TestParamInfo<RxCase>& info) { return std::string(info.param.name); });

}  // namespace
