#include "link/exchange.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>

#include "link/instrument.h"
#include "link/timer_thread.h"
#include "plan/app_state.h"
#include "platform/io/serial_port.h"
#include "testing/fake_instrument.h"
#include "testing/fake_serial_backend.h"
#include "testing/hang_guard.h"
#include "testing/pty_peer.h"
#include "testing/scripted_messagebox.h"
#include "testing/virtual_clock.h"

namespace {

using ExchangeBytes = std::vector<BYTE>;

std::unique_ptr<CByteArray> MakeArray(const ExchangeBytes& bytes) {
    auto array = std::make_unique<CByteArray>();
    for (BYTE b : bytes) array->Add(b);
    return array;
}

// The connect code's settings: 38400 baud, 8 data bits, no parity, one stop bit.
int OpenPort(CSerialPortEx& port, const CString& name) {
    port.SetPortName(name);
    port.SetBaudSetting(38400);
    port.SetParity(0);
    port.SetDataBits(8);
    port.SetStopBits(1);
    port.SetFlowControl(0);
    return port.Open();
}

// TRUE when the exchange ends by itself, the virtual clock still at its start: then it waited
// out no time-out. Otherwise the clock is led through the exchange's waits so that it ends.
bool EndedWithoutTheClock(std::future<BOOL>& exchange, CVirtualClock& clock) {
    if (exchange.wait_for(kHangGuard) == std::future_status::ready) return clock.NowMs() == 0;
    for (long next; exchange.wait_for(std::chrono::seconds(0)) != std::future_status::ready;) {
        if ((next = clock.NextSleep()) < 0) break;
        clock.Advance(static_cast<DWORD>(next));
    }
    return false;
}

// ---- Over a pseudo-terminal, as with a real instrument -----------------------------------------
// The exchanges run on the automatic clock: an acknowledgement that comes always ends the wait,
// and a time-out passes once nothing else can happen.

// A model whose port is open on a pseudo-terminal, on a test clock of the given kind. The clock
// comes first: the model's threads still wait on it while the rest goes.
template <class Clock>
class ExchangeOverPty : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_peer.IsOpen());
        ASSERT_EQ(OpenPort(m_port, m_peer.PortName()), 1);
        m_model.m_pPort = &m_port;
    }
    void TearDown() override {
        m_model.m_pPort = nullptr;
        m_port.ResumeRx();
        m_port.Close();
    }

    Clock m_clock;
    CScopedClock m_use{&m_clock};
    CPtyPeer m_peer;
    CSerialPortEx m_port;
    CFakeInstrument m_model;
};

class AckOverPty : public ExchangeOverPty<CAutoClock> {
protected:
    const BYTE m_ack = 0x06;
};

TEST_F(AckOverPty, AcknowledgementByteIsAccepted) {
    m_peer.AnswerWith({'P', 0x01}, {{0x06}});
    EXPECT_EQ(m_model.SendAndWaitAck(MakeArray({'P', 0x01}).release(), &m_ack, 0), 1);
    EXPECT_EQ(m_peer.Receive(2), (ExchangeBytes{'P', 0x01}));
}

TEST_F(AckOverPty, NakIsTheFramesRefusalAtOnce) {
    m_peer.AnswerWith({'P'}, {{0x15}});
    EXPECT_EQ(m_model.SendAndWaitAck(MakeArray({'P'}).release(), &m_ack, 0), 0);
    EXPECT_EQ(m_model.m_bExchangeExpired.load(), 0) << "no time-out waited out";
    EXPECT_EQ(m_clock.NowMs(), 0u);
}

TEST_F(AckOverPty, SilenceTimesOut) {
    EXPECT_EQ(m_model.SendAndWaitAck(MakeArray({'P'}).release(), &m_ack, 0), 0);
    EXPECT_EQ(m_model.m_bExchangeExpired.load(), 1);
}

// The first byte answers the frame: an acknowledgement behind a NAK or a stray byte does not turn
// the refusal into success.
TEST_F(AckOverPty, AnAcknowledgementBehindANakIsNotTheAnswer) {
    m_peer.AnswerWith({'W'}, {{0x15}, {0x06}});
    EXPECT_EQ(m_model.SendAndWaitAck(MakeArray({'W'}).release(), &m_ack, 0), 0);
    EXPECT_EQ(m_clock.NowMs(), 0u) << "no time-out waited out";
}

TEST_F(AckOverPty, AnAcknowledgementBehindAStrayByteIsNotTheAnswer) {
    m_peer.AnswerWith({'W'}, {{0x3F}, {0x06}});
    EXPECT_EQ(m_model.SendAndWaitAck(MakeArray({'W'}).release(), &m_ack, 0), 0);
    EXPECT_EQ(m_clock.NowMs(), 0u) << "no time-out waited out";
}

// ---- On the fake device, which decides how the answer is chunked -------------------------------

class AckOnFakeDevice : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(OpenPort(m_port, "/dev/fake"), 1);
        m_model.m_pPort = &m_port;
    }
    void TearDown() override {
        m_model.m_pPort = nullptr;
        m_port.ResumeRx();
        m_port.Close();
    }
    // Waits until the receive thread has queued a chunk.
    void WaitDelivered() { ASSERT_TRUE(m_port.WaitReceived(kHangGuardMs)) << "nothing was received"; }

    CAutoClock m_clock;
    CScopedClock m_use{&m_clock};
    std::shared_ptr<CFakeSerialBackend> m_device = std::make_shared<CFakeSerialBackend>();
    CSerialPortEx m_port{m_device};
    CFakeInstrument m_model;
};

// What came after the answer in the same read stays for a reader that sends nothing first: a
// kernel's erase answer right behind the echo of its last byte.
TEST_F(AckOnFakeDevice, WhatFollowsTheAnswerInItsChunkStaysQueuedForTheNextReader) {
    const BYTE ack = 0x06;
    m_device->SetWriteHandler([this](const std::vector<BYTE>&) { m_device->QueueChunk({0x06, 0x33, 0xAA}); });
    EXPECT_EQ(m_model.SendAndWaitAck(MakeArray({'P'}).release(), &ack, 0), 1);
    ASSERT_TRUE(m_device->WaitUntilReadsDealtWith(std::chrono::milliseconds(kHangGuardMs)));
    std::unique_ptr<CByteArray> rest = m_port.PopReceived();
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(rest->vec(), (std::vector<BYTE>{0x33, 0xAA}));
    EXPECT_EQ(m_port.PopReceived(), nullptr);
}

// Bytes that wait before a frame is sent answered an earlier one: a doubled or late
// acknowledgement, a stray byte. They are dropped; the frame's own answer decides.
TEST_F(AckOnFakeDevice, WhatWaitsBeforeTheFrameNeverAnswersIt) {
    const BYTE ack = 0x06;
    for (const ExchangeBytes& waiting : {ExchangeBytes{0x06}, ExchangeBytes{0x06, 0x06}, ExchangeBytes{0x3F}}) {
        m_device->QueueChunk(waiting);
        WaitDelivered();
        m_device->SetWriteHandler([this](const std::vector<BYTE>&) { m_device->QueueChunk({0x15}); });
        EXPECT_EQ(m_model.SendAndWaitAck(MakeArray({'P'}).release(), &ack, 0), 0) << "the frame's own NAK";
        m_device->SetWriteHandler(nullptr);
        m_device->QueueChunk(waiting);
        WaitDelivered();
        CByteArray slow;
        slow.Add('S');
        EXPECT_EQ(m_model.SendBytesSlowAndWait(slow, &ack, 0), 0) << "unanswered";
    }
}

TEST_F(AckOnFakeDevice, BytesAboveSeventyFMatchAsUnsigned) {
    m_device->SetWriteHandler([this](const std::vector<BYTE>&) { m_device->QueueChunk({0xAA}); });
    const BYTE expected = 0xAA;
    EXPECT_EQ(m_model.SendAndWaitAck(MakeArray({'P'}).release(), &expected, 0), 1);
}

TEST_F(AckOnFakeDevice, SkipFlagSendsNothingAndAnswersZero) {
    const BYTE ack = 0x06;
    EXPECT_EQ(m_model.SendAndWaitAck(MakeArray({'P'}).release(), &ack, 1), 0);
    CByteArray kept;
    kept.Add('P');
    EXPECT_EQ(m_model.SendBytesSlowAndWait(kept, &ack, 1), 0);
    EXPECT_TRUE(m_device->Written().empty());
    EXPECT_EQ(kept.GetSize(), 1);
}

TEST_F(AckOnFakeDevice, SlowSendWritesEachByteAloneAndLeavesTheArrayToTheCaller) {
    m_device->SetWriteHandler([this](const std::vector<BYTE>& bytes) {
        if (bytes == std::vector<BYTE>{'N'}) m_device->QueueChunk({0x06});
    });
    CByteArray bytes;
    for (BYTE b : {'S', 'Y', 'N'}) bytes.Add(b);
    const BYTE ack = 0x06;
    EXPECT_EQ(m_model.SendBytesSlowAndWait(bytes, &ack, 0), 1);
    EXPECT_EQ(m_device->Written(), (ExchangeBytes{'S', 'Y', 'N'}));
    EXPECT_EQ(bytes.GetSize(), 3);
}

TEST_F(AckOnFakeDevice, ConstructionWithThePortPulsesTheModemLines) {
    const size_t before = m_device->LineChanges().size();
    struct Model : CInstrument {
        using CInstrument::CInstrument;
        int SendHomeKey() override { return 0; }
        int SendKey(BYTE) override { return 0; }
        CByteArray* Transact(CByteArray* frame, WORD, int, int, BYTE) override {
            delete frame;
            return nullptr;
        }
    };
    Model model(&m_port);
    EXPECT_EQ(model.m_pPort, &m_port);
    const auto changes = m_device->LineChanges();
    using L = CFakeSerialBackend::Line;
    ASSERT_EQ(changes.size(), before + 3);
    EXPECT_EQ(changes[before], (CFakeSerialBackend::LineChange{L::Dtr, TRUE}));
    EXPECT_EQ(changes[before + 1], (CFakeSerialBackend::LineChange{L::Rts, FALSE}));
    EXPECT_EQ(changes[before + 2], (CFakeSerialBackend::LineChange{L::Dtr, FALSE}));
}

class IdentifyCounter : public CFakeInstrument {
public:
    BOOL Identify() override {
        ++m_identified;
        return TRUE;
    }
    int m_identified = 0;
};

TEST_F(AckOnFakeDevice, ModemLineResetPulsesTheLinesAndAsksTheCurrentInstrumentToIdentify) {
    CAppState app;
    IdentifyCounter current;
    app.m_pInstrument = &current;
    const size_t before = m_device->LineChanges().size();
    m_model.ResetViaModemLines();
    app.m_pInstrument = nullptr;

    EXPECT_EQ(current.m_identified, 1);
    const auto changes = m_device->LineChanges();
    using L = CFakeSerialBackend::Line;
    std::vector<CFakeSerialBackend::LineChange> pulse(changes.begin() + before, changes.end());
    ASSERT_GE(pulse.size(), 3u);
    // Re-applying the line settings may set the lines first; the pulse ends the sequence.
    const std::vector<CFakeSerialBackend::LineChange> tail(pulse.end() - 3, pulse.end());
    EXPECT_EQ(tail, (std::vector<CFakeSerialBackend::LineChange>{{L::Dtr, TRUE}, {L::Rts, FALSE}, {L::Dtr, FALSE}}));
}

// ---- A device that goes away ------------------------------------------------------------------

// On the virtual clock no time-out ever runs out by itself, so an exchange that ends shows that
// it ended without waiting one out; one that only ends by waiting (or by spinning through its
// time-out) never does until the test lets the clock run.
class AckAfterUnplug : public ExchangeOverPty<CVirtualClock> {
protected:
    std::future<BOOL> StartExchange(BYTE first) {
        return std::async(std::launch::async, [this, first] {
            const BYTE ack = 0x06;
            return m_model.SendAndWaitAck(MakeArray({first}).release(), &ack, 0);
        });
    }
    bool EndsWithoutTheClock(std::future<BOOL>& exchange) { return EndedWithoutTheClock(exchange, m_clock); }
    std::vector<CString> LossMessages() const {
        return {"Connection lost: the serial device " + m_peer.PortName() +
                " is no longer available. The port has been closed."};
    }

    CScriptedMessageBox m_boxes;
};

TEST_F(AckAfterUnplug, ExchangesOverThePortClosedByTheLossFailAtOnce) {
    m_peer.Hangup();
    // The loss is noticed (and the port closed) while nothing waits for an answer.
    EXPECT_EQ(m_port.WaitReceived(1000), FALSE);
    ASSERT_FALSE(m_port.IsOpen());
    for (BYTE first : {BYTE('E'), BYTE('P')}) {
        std::future<BOOL> exchange = StartExchange(first);
        EXPECT_TRUE(EndsWithoutTheClock(exchange)) << first;
        EXPECT_EQ(exchange.get(), FALSE) << first;
    }
    CByteArray slow;
    slow.Add('S');
    const BYTE ack = 0x06;
    EXPECT_EQ(m_model.SendBytesSlowAndWait(slow, &ack, 0), FALSE);
    EXPECT_EQ(m_boxes.Texts(), LossMessages());
}

TEST_F(AckAfterUnplug, UnplugDuringTheWaitEndsTheExchangeAtOnce) {
    std::future<BOOL> exchange = StartExchange('E');
    ASSERT_GE(m_clock.NextSleep(), 0);  // the exchange waits
    m_peer.Hangup();
    EXPECT_TRUE(EndsWithoutTheClock(exchange));
    EXPECT_EQ(exchange.get(), FALSE);
    EXPECT_FALSE(m_port.IsOpen());
    EXPECT_EQ(m_boxes.Texts(), LossMessages());
}

TEST(AckOverAClosedPort, NeverOpenedPortFailsAtOnceAndSendsNothing) {
    CVirtualClock clock;
    CScopedClock use(&clock);
    auto device = std::make_shared<CFakeSerialBackend>();
    CSerialPortEx port(device);
    CFakeInstrument model;
    model.m_pPort = &port;
    const BYTE ack = 0x06;
    auto exchange = std::async(std::launch::async,
                               [&] { return model.SendAndWaitAck(MakeArray({'P'}).release(), &ack, 0); });
    EXPECT_TRUE(EndedWithoutTheClock(exchange, clock));
    EXPECT_EQ(exchange.get(), FALSE);
    EXPECT_TRUE(device->Written().empty());
    model.m_pPort = nullptr;
}

// ---- Time-outs by the first byte ---------------------------------------------------------------

TEST(AckTimeout, EraseCommandWaitsTwoAndAHalfSecondsOthersOne) {
    EXPECT_EQ(AckTimeoutMs('E'), 2500);
    EXPECT_EQ(AckTimeoutMs('P'), 1000);
    EXPECT_EQ(AckTimeoutMs(0x00), 1000);
}

TEST(AckTimeout, SilentExchangeLastsAtLeastItsTimeOut) {
    CAutoClock clock;
    CScopedClock use(&clock);
    auto device = std::make_shared<CFakeSerialBackend>();
    CSerialPortEx port(device);
    ASSERT_EQ(OpenPort(port, "/dev/fake"), 1);
    for (auto [first, timeoutMs] : {std::pair<BYTE, uint64_t>{'E', 2500}, {'P', 1000}}) {
        CFakeInstrument model;
        model.m_pPort = &port;
        const BYTE ack = 0x06;
        const uint64_t start = clock.NowMs();
        EXPECT_EQ(model.SendAndWaitAck(MakeArray({first}).release(), &ack, 0), 0);
        EXPECT_GE(clock.NowMs() - start, timeoutMs) << first;
        model.m_pPort = nullptr;
    }
    port.ResumeRx();
    port.Close();
}

// ---- Identification rows -----------------------------------------------------------------------

TEST(UsbIdIndex, ModelCodesMapToTheirRows) {
    const struct {
        int code;
        int row;
    } rows[] = {{39, 0},  {43, 1},  {37, 2},  {42, 2},  {44, 3},   {1001, 3}, {46, 4},  {48, 6},
                {49, 7},  {52, 8},  {51, 9},  {53, 10}, {59, 16},  {65, 17},  {60, 18}, {64, 22},
                {66, 23}, {77, 34}, {79, 35}, {78, 36}, {80, 37},  {105, 62}, {18, 255}, {45, 255},
                {47, 255}, {0, 255}, {106, 255}, {1000, 255}, {-1, 255}};
    for (const auto& r : rows) EXPECT_EQ(UsbIdIndexOf(r.code), r.row) << "code " << r.code;
}

TEST(UsbIdIndex, InstrumentUsesTheApplicationsModelCodeNotItsOwn) {
    CAppState app;
    CFakeInstrument model(18);
    app.m_nModelCode = 52;
    EXPECT_EQ(model.GetUsbIdIndex(), 8);
    app.m_nModelCode = 18;
    EXPECT_EQ(model.GetUsbIdIndex(), 255);
}

}  // namespace
