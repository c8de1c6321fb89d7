// The termios backend on its own, over a pseudo-terminal.
#include "platform/io/serial_backend.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <vector>

#include "testing/hang_guard.h"
#include "testing/pty_peer.h"

namespace {

// Parity, stop bits, flow control and modem lines keep the DCB defaults: no parity, one stop bit,
// no handshake, RTS and DTR off.
DCB Settings(DWORD baud) {
    DCB dcb;
    dcb.DCBlength = kDcbLength;
    dcb.BaudRate = baud;
    dcb.ByteSize = 8;
    return dcb;
}

class TermiosBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_peer.IsOpen()) << "no pseudo-terminal";
        SerialOpenError error;
        ASSERT_TRUE(m_device.Open(m_peer.PortName(), error)) << error.text.GetString();
        // ApplyLineSettings skips its check of data bits and parity, and SetModemLine tolerates a
        // failing ioctl, just for a device recognised as a pseudo-terminal.
        ASSERT_TRUE(m_device.IsPseudoTerminal());
    }

    // Declared before the backend and so destroyed after it: the backend closes its descriptor
    // while the peer still exists.
    CPtyPeer m_peer;
    CTermiosSerialBackend m_device;
};

// What the user is told comes from the system's error number: a device that is not there, a
// file that is no serial device, a device this backend holds already.
TEST(TermiosBackendOpen, TellsTheSystemsReason) {
    CTermiosSerialBackend missing;
    SerialOpenError error;
    EXPECT_FALSE(missing.Open("/dev/kavlo-no-such-port", error));
    EXPECT_EQ(error.number, ENOENT);

    CTermiosSerialBackend notSerial;
    // Opening succeeds here; it is the query for terminal settings that fails with ENOTTY, after
    // which the descriptor is closed again.
    EXPECT_FALSE(notSerial.Open("/dev/null", error));
    EXPECT_EQ(error.number, ENOTTY);
    EXPECT_FALSE(notSerial.IsOpen());

    CPtyPeer peer;
    ASSERT_TRUE(peer.IsOpen()) << "no pseudo-terminal";
    CTermiosSerialBackend held;
    ASSERT_TRUE(held.Open(peer.PortName(), error)) << error.text.GetString();
    // Refused by the backend's own check of its descriptor, before the device is touched, so EBUSY
    // is set there and not taken from errno.
    EXPECT_FALSE(held.Open(peer.PortName(), error));
    EXPECT_EQ(error.number, EBUSY);
}

TEST_F(TermiosBackendTest, WriteThatCannotGoOutEndsAtItsTimeOut) {
    CString error;
    ASSERT_TRUE(m_device.ApplyLineSettings(Settings(9600), error));
    m_peer.SetReading(FALSE);  // the instrument takes nothing: the buffer fills
    std::vector<BYTE> big(1024 * 1024, 0xA5);  // far more than the pseudo-terminal buffers

    auto start = std::chrono::steady_clock::now();
    // Once the buffer is full, write answers EAGAIN and the loop polls for room until the 100 ms
    // have passed, then discards the unsent output.
    EXPECT_EQ(m_device.Write(big.data(), big.size(), std::chrono::milliseconds(100)), SerialWriteResult::TimedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kHangGuard);
}

TEST_F(TermiosBackendTest, WriteReachesThePeer) {
    CString error;
    ASSERT_TRUE(m_device.ApplyLineSettings(Settings(38400), error));
    // A terminal that processes output could turn 0x0A into 0x0D 0x0A, so the frame arrives
    // unchanged just when OPOST is cleared.
    std::vector<BYTE> frame = {0x0D, 0x0A, 0x00, 0xFF, 0x11, 0x13};  // raw: nothing translated or eaten
    EXPECT_EQ(m_device.Write(frame.data(), frame.size(), kHangGuard), SerialWriteResult::Done);
    EXPECT_EQ(m_peer.Receive(frame.size()), frame);
}

TEST_F(TermiosBackendTest, RateOutsideTheSixIsRefused) {
    // 4800 and 230400 are ordinary rates but have no row in kBaudCodes, so they fail before any
    // setting is changed.
    for (DWORD baud : {0u, 4800u, 230400u}) {
        CString error;
        EXPECT_FALSE(m_device.ApplyLineSettings(Settings(baud), error)) << baud;
        EXPECT_FALSE(error.IsEmpty());
    }
}

TEST_F(TermiosBackendTest, HangUpMakesReadAndWriteReportTheLoss) {
    m_peer.Hangup();
    BYTE buffer[16];
    // A read of 0 bytes and an EIO error both end up as Lost.
    EXPECT_EQ(m_device.Read(buffer, sizeof buffer).kind, SerialReadResult::Lost);
    BYTE one = 1;
    EXPECT_EQ(m_device.Write(&one, 1, std::chrono::milliseconds(100)), SerialWriteResult::Lost);
}

TEST_F(TermiosBackendTest, NothingWaitingReadsAsNothing) {
    CString error;
    ASSERT_TRUE(m_device.ApplyLineSettings(Settings(38400), error));
    BYTE buffer[16];
    SerialReadResult read = m_device.Read(buffer, sizeof buffer);
    // With VMIN at 1 an empty non-blocking read gives EAGAIN; a result of 0 would be taken for a
    // hang-up.
    EXPECT_EQ(read.kind, SerialReadResult::Nothing);
    // The pseudo-terminal driver offers no error counters, which TakeLineErrors reports as no
    // errors.
    EXPECT_EQ(read.lineErrors, 0u);
}

}  // namespace
