/*
 * Checks the port against a fake backend that records what it is given and can be told to refuse,
 * hold or hang up. The fixture builds the port on that backend, on a clock that moves by itself
 * and on scripted message boxes, so time-outs cost no real waiting. Tests feed chunks or faults
 * into the fake, act through the port and then compare the recorded settings, writes and messages.
 * Messages the port posts arrive only when a test pumps them, and holding reception takes a resume
 * followed by a suspend, because the first suspend after opening is ignored.
 */
#include "platform/io/serial_port.h"

#include <gtest/gtest.h>

#include <future>
#include <vector>

#include "platform/io/clock.h"
#include "testing/fake_serial_backend.h"
#include "testing/hang_guard.h"
#include "testing/posted_wait.h"
#include "testing/process_idle.h"
#include "testing/scripted_messagebox.h"
#include "testing/virtual_clock.h"

namespace {

using Bytes = std::vector<BYTE>;
using Line = CFakeSerialBackend::Line;

// The loss text and the receive message name further down spell this path out, so they have to
// change together with it.
const char kPortName[] = "/dev/ttyUSB0";

class SerialPortCRecordingWindow : public CMessageSink {
public:
    // Runs when the test pumps messages, so no lock is needed around the vectors. wParam carries
    // the size of the chunk.
    void OnPostedMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        ids.push_back(message);
        sizes.push_back(wParam);
    }
    std::vector<UINT> ids;
    std::vector<WPARAM> sizes;
};

std::unique_ptr<CByteArray> Array(const Bytes& bytes) {
    auto array = std::make_unique<CByteArray>();
    array->vec() = bytes;
    return array;
}

// The port's waits run on the automatic clock: a chunk that cannot come is waited for only
// until every thread waits.
class SerialPortTest : public ::testing::Test {
protected:
    // Clears messages left over from an earlier test before this one starts counting.
    void SetUp() override { PumpPostedMessages(); }

    void Configure(int baud = 38400, int flow = kFlowDtrRtsOn) {
        m_port.SetPortName(kPortName);
        m_port.SetBaudSetting(baud);
        m_port.SetParity(NOPARITY);
        m_port.SetDataBits(8);
        m_port.SetStopBits(1);
        m_port.SetFlowControl(flow);
    }
    void OpenPort(int baud = 38400, int flow = kFlowDtrRtsOn) {
        Configure(baud, flow);
        ASSERT_EQ(m_port.Open(), 1);
    }
    // Stops at the first failed wait, so missing bytes give a short result. It may return more
    // than `total`, because the queue is emptied each time.
    Bytes Receive(size_t total) {
        Bytes got;
        while (got.size() < total && m_port.WaitReceived(kHangGuardMs)) {
            while (std::unique_ptr<CByteArray> chunk = m_port.PopReceived())
                got.insert(got.end(), chunk->vec().begin(), chunk->vec().end());
        }
        return got;
    }
    // Uses the same BuildDcb as Open. Comparing it with the applied settings shows that they
    // reached the device unchanged; the settings tests check the values themselves.
    DCB Built() const {
        DCB dcb;
        m_port.BuildDcb(&dcb);
        return dcb;
    }

    // The port comes last so that it is destroyed first, while its clock and the message boxes
    // still exist.
    CAutoClock m_clock;
    CScopedClock m_useClock{&m_clock};
    CScriptedMessageBox m_boxes;
    std::shared_ptr<CFakeSerialBackend> m_device = std::make_shared<CFakeSerialBackend>();
    CSerialPortEx m_port{m_device};
};

// ---- settings ----

struct SettingsCase {
    // The first values go into the setters, the stored ones are what BuildDcb must give back.
    const char* name;
    int baud;
    BYTE parity;
    BYTE dataBits;
    BYTE stopBits;
    DWORD storedBaud;
    BYTE storedParity;
    BYTE storedDataBits;
    BYTE storedStopBits;  // control-block code
};

void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }

class SerialSettingsTest : public SerialPortTest, public ::testing::WithParamInterface<SettingsCase> {};

// Needs no open port, since the setters only change stored fields. The rate is checked twice, in
// the control block and through GetBaudRate.
TEST_P(SerialSettingsTest, SettersStoreOnlyWhatThePortAccepts) {
    const SettingsCase& c = GetParam();
    m_port.SetBaudSetting(c.baud);
    m_port.SetParity(c.parity);
    m_port.SetDataBits(c.dataBits);
    m_port.SetStopBits(c.stopBits);

    DCB dcb = Built();
    EXPECT_EQ(dcb.DCBlength, kDcbLength);
    EXPECT_EQ(dcb.BaudRate, c.storedBaud);
    EXPECT_EQ(dcb.Parity, c.storedParity);
    EXPECT_EQ(dcb.fParity, c.storedParity != NOPARITY ? 1 : 0);
    EXPECT_EQ(dcb.ByteSize, c.storedDataBits);
    EXPECT_EQ(dcb.StopBits, c.storedStopBits);
    // Starts at a value no case expects, so a call that wrote nothing would fail.
    int baud = -1;
    EXPECT_EQ(m_port.GetBaudRate(&baud), &baud);
    EXPECT_EQ(DWORD(baud), c.storedBaud);
}

// Rates are tried at both ends of the accepted list and outside it. Stop codes 0 and 3 lie on
// either side of the accepted pair and both fall back to one stop bit.
INSTANTIATE_TEST_SUITE_P(
    Filters, SerialSettingsTest,
    ::testing::Values(SettingsCase{"Rate4800Stores38400", 4800, 0, 8, 1, 38400, NOPARITY, 8, ONESTOPBIT},
                      SettingsCase{"Rate2400Stores38400", 2400, 0, 8, 1, 38400, NOPARITY, 8, ONESTOPBIT},
                      SettingsCase{"Rate9600Kept", 9600, 0, 8, 1, 9600, NOPARITY, 8, ONESTOPBIT},
                      SettingsCase{"Rate128000Kept", 128000, 0, 8, 1, 128000, NOPARITY, 8, ONESTOPBIT},
                      SettingsCase{"Parity3StoresNone", 19200, 3, 8, 1, 19200, NOPARITY, 8, ONESTOPBIT},
                      SettingsCase{"OddParityKept", 57600, 1, 7, 1, 57600, ODDPARITY, 7, ONESTOPBIT},
                      SettingsCase{"EvenParityKept", 115200, 2, 8, 2, 115200, EVENPARITY, 8, TWOSTOPBITS},
                      SettingsCase{"StopCode0StoresOneStopBit", 38400, 0, 8, 0, 38400, NOPARITY, 8, ONESTOPBIT},
                      SettingsCase{"StopCode3StoresOneStopBit", 38400, 0, 8, 3, 38400, NOPARITY, 8, ONESTOPBIT},
                      SettingsCase{"SixDataBitsStore8", 38400, 0, 6, 1, 38400, NOPARITY, 8, ONESTOPBIT}),
    [](const ::testing::TestParamInfo<SettingsCase>& info) { return std::string(info.param.name); });

// The cases write the codes as plain numbers and not as the constants, so a changed constant would
// make them fail.
struct FlowCase {
    const char* name;
    int code;
    BYTE outxCtsFlow, rtsControl, dtrControl, outX, inX;
};

void PrintTo(const FlowCase& c, std::ostream* os) { *os << c.name; }

class SerialFlowTest : public SerialPortTest, public ::testing::WithParamInterface<FlowCase> {};

TEST_P(SerialFlowTest, FlowControlCodeFillsTheControlBlock) {
    const FlowCase& c = GetParam();
    m_port.SetFlowControl(c.code);
    DCB dcb = Built();
    EXPECT_EQ(dcb.fOutxCtsFlow, c.outxCtsFlow);
    EXPECT_EQ(dcb.fRtsControl, c.rtsControl);
    EXPECT_EQ(dcb.fDtrControl, c.dtrControl);
    EXPECT_EQ(dcb.fOutX, c.outX);
    EXPECT_EQ(dcb.fInX, c.inX);
}

// Code 3 is not in the list, so SetFlowControl stores 0 and the result equals that of the \"None\"
// case.
INSTANTIATE_TEST_SUITE_P(
    Codes, SerialFlowTest,
    ::testing::Values(FlowCase{"Hardware", 2, 1, RTS_CONTROL_HANDSHAKE, DTR_CONTROL_DISABLE, 0, 0},
                      FlowCase{"XonXoff", 16, 0, RTS_CONTROL_DISABLE, DTR_CONTROL_DISABLE, 1, 1},
                      FlowCase{"DtrAndRtsHeldOn", 0xFFFE, 0, RTS_CONTROL_ENABLE, DTR_CONTROL_ENABLE, 0, 0},
                      FlowCase{"DtrOnRtsOff", 0xFFFF, 0, RTS_CONTROL_DISABLE, DTR_CONTROL_ENABLE, 0, 0},
                      FlowCase{"None", 0, 0, RTS_CONTROL_DISABLE, DTR_CONTROL_DISABLE, 0, 0},
                      FlowCase{"UnknownCodeIsNone", 3, 0, RTS_CONTROL_DISABLE, DTR_CONTROL_DISABLE, 0, 0}),
    [](const ::testing::TestParamInfo<FlowCase>& info) { return std::string(info.param.name); });

// ---- open and close ----

TEST_F(SerialPortTest, OpenAppliesTheStoredSettingsToTheNamedDevice) {
    OpenPort(9600);

    EXPECT_TRUE(m_port.IsOpen());
    EXPECT_EQ(m_device->Device(), kPortName);
    ASSERT_EQ(m_device->AppliedSettings().size(), 1u);
    // A single entry equal to the built block: opening applies the settings once and alters
    // nothing on the way.
    EXPECT_EQ(m_device->AppliedSettings()[0], Built());
    EXPECT_EQ(m_port.GetRxMessageId(), RegisterWindowMessage("WMC_RX_/dev/ttyUSB0"));
}

TEST_F(SerialPortTest, OpeningAnOpenPortAnswersOneWithoutReopening) {
    OpenPort();
    EXPECT_EQ(m_port.Open(), 1);
    // The second call must end at the open flag and not reach the backend.
    EXPECT_EQ(m_device->OpenCount(), 1);
}

TEST_F(SerialPortTest, CloseAnswersOneOnceAndZeroOnAClosedPort) {
    EXPECT_EQ(m_port.Close(), 0);
    OpenPort();
    EXPECT_EQ(m_port.Close(), 1);
    EXPECT_FALSE(m_port.IsOpen());
    EXPECT_FALSE(m_device->IsOpen());
    EXPECT_EQ(m_port.Close(), 0);
    // 0xFFFF stands for \"no receive thread\", so this also shows that closing dropped the thread.
    EXPECT_EQ(m_port.GetRxMessageId(), 0xFFFFu);
}

TEST_F(SerialPortTest, DeviceThatCannotBeOpenedLeavesThePortClosed) {
    m_device->RefuseOpen(TRUE);
    Configure();
    EXPECT_EQ(m_port.Open(), 0);
    EXPECT_FALSE(m_port.IsOpen());
    EXPECT_TRUE(m_boxes.Boxes().empty());  // the callers show their own messages
}

TEST_F(SerialPortTest, RefusedLineSettingIsReportedAndNotAnOpenPort) {
    // The device opens but refuses its settings, which takes the second failure path of
    // OpenDevice: the port has to close the device it has just opened.
    m_device->RefuseLineSettings(TRUE);
    Configure();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(m_port.Open(), 0);
    std::string debugOutput = ::testing::internal::GetCapturedStderr();

    EXPECT_FALSE(m_port.IsOpen());
    EXPECT_FALSE(m_device->IsOpen());
    EXPECT_NE(debugOutput.find("/dev/ttyUSB0: line settings refused"), std::string::npos) << debugOutput;
    EXPECT_EQ(m_port.GetRxMessageId(), 0xFFFFu);
}

TEST_F(SerialPortTest, SettingsSurviveCloseAndReopen) {
    OpenPort(115200, kFlowHardware);
    m_port.Close();
    ASSERT_EQ(m_port.Open(), 1);
    // One entry for each opening. The second block is built anew from the stored fields, which
    // closing leaves alone.
    ASSERT_EQ(m_device->AppliedSettings().size(), 2u);
    EXPECT_EQ(m_device->AppliedSettings()[1], m_device->AppliedSettings()[0]);
    EXPECT_EQ(m_device->AppliedSettings()[1].BaudRate, 115200u);
}

TEST_F(SerialPortTest, CloseWhileReceptionIsSuspendedEndsTheThreadAtOnce) {
    OpenPort();
    // The pair is needed to hold reception for real; the suspend alone would be skipped while the
    // flag still reads 1.
    m_port.ResumeRx();
    m_port.SuspendRx();

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(m_port.Close(), 1);
    // No report means the suspended thread still noticed the stop request within the limit.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(SerialPortTest, ThreadThatDoesNotEndInTimeIsReportedAndForgotten) {
    // Keeps the thread from ending, so the stop request goes unanswered and Close runs into its
    // time limit, which passes on the automatic clock.
    m_device->HoldReceiveThread();
    OpenPort();

    ::testing::internal::CaptureStderr();
    // Still 1: the answer tells that the device was open, not that the thread ended.
    EXPECT_EQ(m_port.Close(), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "RX Thread didn't exit.\n\r");
    EXPECT_FALSE(m_port.IsOpen());
    EXPECT_EQ(m_port.GetRxMessageId(), 0xFFFFu);

    m_device->ReleaseReceiveThread();  // the forgotten thread ends on its own
}

// ---- reception ----

TEST_F(SerialPortTest, RightAfterOpenTheFirstSuspendIsIgnoredAndTheFirstResumeOnlyClearsTheFlag) {
    OpenPort();

    // The flag already reads 1, so this call does not reach the thread.
    EXPECT_EQ(m_port.SuspendRx(), 1);
    m_device->QueueChunk({1});
    EXPECT_EQ(Receive(1), Bytes{1}) << "reception still runs";

    // Clears the flag to 0, and only then can the next suspend take hold.
    EXPECT_EQ(m_port.ResumeRx(), 1);
    EXPECT_EQ(m_port.SuspendRx(), 1);
    m_device->QueueChunk({2});
    EXPECT_FALSE(m_port.WaitReceived(100)) << "now reception is suspended";

    EXPECT_EQ(m_port.ResumeRx(), 1);
    // The chunk queued during the suspension was not lost; it is read once reception resumes.
    EXPECT_EQ(Receive(1), Bytes{2});
}

TEST_F(SerialPortTest, ReceiverWindowGetsTheRxMessageForEachChunk) {
    SerialPortCRecordingWindow window;
    // Without a thread the window is not stored either, as the next line shows; it has to be set
    // again after opening.
    EXPECT_EQ(m_port.SetReceiverWindow(window.GetSafeHwnd()), HWND(0)) << "no receive thread yet";
    EXPECT_EQ(m_port.GetReceiverWindow(), HWND(0));

    OpenPort();
    EXPECT_EQ(m_port.SetReceiverWindow(window.GetSafeHwnd()), HWND(0));
    EXPECT_EQ(m_port.GetReceiverWindow(), window.GetSafeHwnd());
    m_device->QueueChunk({1, 2, 3});
    m_device->QueueChunk({4});
    // Waits for both chunks before pumping, so that their messages have been caused by then.
    EXPECT_EQ(Receive(4), (Bytes{1, 2, 3, 4}));

    PumpPostedMessages();
    EXPECT_EQ(window.ids, (std::vector<UINT>{m_port.GetRxMessageId(), m_port.GetRxMessageId()}));
    EXPECT_EQ(window.sizes, (std::vector<WPARAM>{3, 1}));

    // Answers the window it replaces. From here on chunks are still queued but no longer
    // announced.
    EXPECT_EQ(m_port.SetReceiverWindow(0), window.GetSafeHwnd());
    m_device->QueueChunk({5});
    EXPECT_EQ(Receive(1), Bytes{5});
    PumpPostedMessages();
    EXPECT_EQ(window.sizes.size(), 2u) << "no window, no message";
}

TEST_F(SerialPortTest, ReceiverWindowIsKeptForTheNextOpen) {
    SerialPortCRecordingWindow window;
    OpenPort();
    m_port.SetReceiverWindow(window.GetSafeHwnd());
    m_port.Close();
    // The new thread gets the window from the port's own field, which Close does not clear.
    ASSERT_EQ(m_port.Open(), 1);

    m_device->QueueChunk({7, 7});
    EXPECT_EQ(Receive(2), (Bytes{7, 7}));
    PumpPostedMessages();
    EXPECT_EQ(window.sizes, std::vector<WPARAM>{2});
}

TEST_F(SerialPortTest, ClosedPortHasNothingToReceive) {
    EXPECT_EQ(m_port.PopReceived(), nullptr);
    // The long limit is not waited out: without a thread WaitReceived returns before any wait.
    EXPECT_FALSE(m_port.WaitReceived(kHangGuardMs));  // answers at once: nothing can come
    EXPECT_EQ(m_port.SuspendRx(), 1);
    EXPECT_EQ(m_port.ResumeRx(), 1);
}

TEST_F(SerialPortTest, PurgeDiscardsTheDeviceBuffersAndTheQueue) {
    OpenPort();
    m_device->QueueChunk({1});
    // Makes sure the chunk is already in the queue; otherwise the purge might meet it in the
    // device and the queue would go untested.
    ASSERT_TRUE(m_port.WaitReceived(kHangGuardMs));
    int purgesBefore = m_device->PurgeCount();

    m_port.Purge();

    EXPECT_EQ(m_port.PopReceived(), nullptr);
    // Exactly one more: the purge reaches the device once, although it goes through the receive
    // thread.
    EXPECT_EQ(m_device->PurgeCount(), purgesBefore + 1);
}

// A doubled acknowledgement that the receive thread is reading just as the next exchange purges
// must not be queued after the purge, where it would answer the frame sent next.
TEST_F(SerialPortTest, ChunkUnderReadWhenThePortPurgesIsPurgedWithTheRest) {
    OpenPort();
    // Two signals steer the race: `reading` tells the test that the read has begun, `release` lets
    // that read finish.
    std::promise<void> reading;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    m_device->OnNextChunkRead([&reading, released] {
        reading.set_value();
        released.wait();
    });
    m_device->QueueChunk({0x06});
    // The purge must not start before this, or it would come ahead of the read and prove nothing.
    ASSERT_EQ(reading.get_future().wait_for(kHangGuard), std::future_status::ready);

    // Runs on a thread of its own because the purge may block until the read ends, and the read
    // ends only after the release below. Called directly, it could wait for ever.
    auto purging = std::async(std::launch::async, [this] { m_port.Purge(); });
    // The purge ended, or it waits for the read under way: nothing else moves until released.
    ASSERT_TRUE(WaitUntilProcessIdle());
    release.set_value();
    ASSERT_EQ(purging.wait_for(kHangGuard), std::future_status::ready);
    // Without this wait the queue could look empty merely because the chunk had not got there yet.
    ASSERT_TRUE(m_device->WaitUntilReadsDealtWith(kHangGuard));

    EXPECT_EQ(m_port.PopReceived(), nullptr);
}

// ---- baud rate changes ----

TEST_F(SerialPortTest, ChangeBaudRateOnAnOpenPortReappliesPurgesAndLeavesReceptionRunning) {
    OpenPort(38400);
    // Puts reception truly on hold, so that the byte received at the end shows that the rate
    // change resumed it.
    m_port.ResumeRx();
    m_port.SuspendRx();

    EXPECT_TRUE(m_port.ChangeBaudRate(115200));

    int baud = 0;
    EXPECT_EQ(*m_port.GetBaudRate(&baud), 115200);
    ASSERT_EQ(m_device->AppliedSettings().size(), 2u);
    EXPECT_EQ(m_device->AppliedSettings()[1].BaudRate, 115200u);
    EXPECT_GE(m_device->PurgeCount(), 1);
    m_device->QueueChunk({9});
    EXPECT_EQ(Receive(1), Bytes{9}) << "reception runs after a rate change";
}

TEST_F(SerialPortTest, ChangeToAnUnknownRateKeepsTheRateButStillReappliesTheSettings) {
    OpenPort(57600);
    // 4800 is not an accepted rate. The call still answers TRUE, because the device took the 57600
    // that was applied again.
    EXPECT_TRUE(m_port.ChangeBaudRate(4800));

    int baud = 0;
    EXPECT_EQ(*m_port.GetBaudRate(&baud), 57600);
    ASSERT_EQ(m_device->AppliedSettings().size(), 2u);
    EXPECT_EQ(m_device->AppliedSettings()[1].BaudRate, 57600u);
}

TEST_F(SerialPortTest, ChangeBaudRateOnAClosedPortOnlyStoresIt) {
    Configure(9600);
    // With the port closed the call returns right after storing, so the backend sees no settings.
    EXPECT_TRUE(m_port.ChangeBaudRate(19200));
    int baud = 0;
    EXPECT_EQ(*m_port.GetBaudRate(&baud), 19200);
    EXPECT_TRUE(m_device->AppliedSettings().empty());
}

TEST_F(SerialPortTest, RefusedRateChangeIsReportedAndThePortKeepsTheRateItRuns) {
    OpenPort(38400);
    m_device->RefuseLineSettings(TRUE);

    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(m_port.ChangeBaudRate(128000));
    // The report names 128000 because it is written before the port puts its old rate back.
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("baud rate 128000 refused"), std::string::npos);

    int baud = 0;
    EXPECT_EQ(*m_port.GetBaudRate(&baud), 38400);
    EXPECT_TRUE(m_port.IsOpen());
    EXPECT_EQ(m_device->AppliedSettings().back().BaudRate, 38400u) << "the previous settings are put back";
}

// ---- writing and the modem lines ----

TEST_F(SerialPortTest, WriteSendsEveryByteWithATimeOutScaledToTheLine) {
    OpenPort(9600);
    Bytes frame(5000, 0x55);
    EXPECT_TRUE(m_port.Write(Array(frame)));

    EXPECT_EQ(m_device->Written(), frame);
    ASSERT_EQ(m_device->WriteTimeouts().size(), 1u);
    // 5000 bytes of 10 bits at 9600 baud take 5209 ms, rounded up, so the limit is 10418 ms. That
    // lies well above the floor, which shows that the size counts.
    EXPECT_EQ(m_device->WriteTimeouts()[0], SerialWriteTimeout(Built(), frame.size()));
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

struct TimeoutCase {
    const char* name;
    DWORD baud;
    BYTE dataBits, parity, stopBits;
    size_t size;
    long expectedMs;
};

void PrintTo(const TimeoutCase& c, std::ostream* os) { *os << c.name; }

class SerialWriteTimeoutTest : public ::testing::TestWithParam<TimeoutCase> {};

TEST_P(SerialWriteTimeoutTest, IsTwiceTheTimeOnTheWireAndAtLeastTheFloor) {
    const TimeoutCase& c = GetParam();
    DCB dcb;
    dcb.BaudRate = c.baud;
    dcb.ByteSize = c.dataBits;
    dcb.Parity = c.parity;
    // Set by hand, since the bit count looks at fParity and not at Parity.
    dcb.fParity = c.parity != NOPARITY;
    dcb.StopBits = c.stopBits;
    EXPECT_EQ(SerialWriteTimeout(dcb, c.size).count(), c.expectedMs);
}

// The short frame needs 11 ms, doubled 22, and is raised to 3000. The case without a rate must
// return the floor before the division.
INSTANTIATE_TEST_SUITE_P(
    Lines, SerialWriteTimeoutTest,
    ::testing::Values(TimeoutCase{"ShortFrameGetsTheFloor", 9600, 8, NOPARITY, ONESTOPBIT, 10, 3000},
                      // 2000 bytes of 10 bits at 9600 baud: 2084 ms on the wire
                      TimeoutCase{"LongWriteAt9600", 9600, 8, NOPARITY, ONESTOPBIT, 2000, 4168},
                      // 100000 bytes of 12 bits (even parity, two stop bits) at 115200 baud: 10417 ms
                      TimeoutCase{"FramingBitsCount", 115200, 8, EVENPARITY, TWOSTOPBITS, 100000, 20834},
                      TimeoutCase{"NoRateGetsTheFloor", 0, 8, NOPARITY, ONESTOPBIT, 100000, 3000}),
    [](const ::testing::TestParamInfo<TimeoutCase>& info) { return std::string(info.param.name); });

TEST_F(SerialPortTest, EmptyArraySendsNothing) {
    OpenPort();
    EXPECT_TRUE(m_port.Write(std::make_unique<CByteArray>()));
    // No recorded time-out means the backend's Write was not called at all, not even with zero
    // bytes.
    EXPECT_TRUE(m_device->WriteTimeouts().empty());
}

TEST_F(SerialPortTest, WriteOnAClosedPortSendsNothingAndShowsNothing) {
    EXPECT_FALSE(m_port.Write(Array({1, 2})));
    EXPECT_TRUE(m_device->WriteTimeouts().empty());
    // A closed port is answered by FALSE alone; the message box is kept for writes the device did
    // not complete.
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

class SerialWriteFailureTest : public SerialPortTest, public ::testing::WithParamInterface<SerialWriteResult> {};

TEST_P(SerialWriteFailureTest, WriteThatDoesNotGoOutIsReported) {
    OpenPort();
    m_device->SetWriteResult(GetParam());
    EXPECT_FALSE(m_port.Write(Array({1, 2, 3})));
    // Refusal and time-out share one message, and it appears once for the failed write.
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{"[ DLL ] Process TxD Q - GetLastError - unknown"});
    // Unlike a lost device, a failed write leaves the port open, so the caller may try again.
    EXPECT_TRUE(m_port.IsOpen());
}

INSTANTIATE_TEST_SUITE_P(Results, SerialWriteFailureTest,
                         ::testing::Values(SerialWriteResult::Failed, SerialWriteResult::TimedOut),
                         [](const ::testing::TestParamInfo<SerialWriteResult>& info) {
                             return std::string(info.param == SerialWriteResult::Failed ? "Refused" : "TimedOut");
                         });

TEST_F(SerialPortTest, ModemLinesFollowTheFlowCodeAndTheCallsInOrder) {
    OpenPort(38400, kFlowDtrRtsOn);
    EXPECT_EQ(m_device->AppliedSettings()[0].fDtrControl, DTR_CONTROL_ENABLE);
    EXPECT_EQ(m_device->AppliedSettings()[0].fRtsControl, RTS_CONTROL_ENABLE);

    // The reset pulse that the instrument code gives.
    EXPECT_TRUE(m_port.SetDtr(TRUE));
    EXPECT_TRUE(m_port.SetRts(FALSE));
    EXPECT_TRUE(m_port.SetDtr(FALSE));

    using Change = CFakeSerialBackend::LineChange;
    // The list holds just the three calls: opening sets the lines through the control block and
    // leaves no entry here.
    EXPECT_EQ(m_device->LineChanges(),
              (std::vector<Change>{{Line::Dtr, TRUE}, {Line::Rts, FALSE}, {Line::Dtr, FALSE}}));
}

TEST_F(SerialPortTest, ModemLinesOfAClosedPortAnswerFailure) {
    EXPECT_FALSE(m_port.SetDtr(TRUE));
    EXPECT_FALSE(m_port.SetRts(TRUE));
    EXPECT_TRUE(m_device->LineChanges().empty());
}

// ---- a device that goes away ----

const char kLostText[] =
    "Connection lost: the serial device /dev/ttyUSB0 is no longer available. The port has been closed.";

// The program's handler of a lost device: how often it ran, and whether the port was closed and
// the user not yet told when it did.
struct LostDeviceCalls {
    int calls = 0;
    bool portClosed = false;
    size_t messagesBefore = 0;

    // The stored handler refers to this object, the port and the boxes, so all three have to live
    // for as long as a loss can be reported.
    void Install(CSerialPort& port, CScriptedMessageBox& boxes) {
        port.SetDeviceLostHandler([this, &port, &boxes] {
            ++calls;
            portClosed = !port.IsOpen();
            // Taken inside the handler: 0 proves that it ran ahead of the message to the user.
            messagesBefore = boxes.Texts().size();
        });
    }
    void ExpectOnceBeforeTheMessage() const {
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(portClosed);
        EXPECT_EQ(messagesBefore, 0u);
    }
};

TEST_F(SerialPortTest, LostDeviceClosesThePortWhenTheExchangeWaitsAndTellsTheUserOnce) {
    LostDeviceCalls handler;
    handler.Install(m_port, m_boxes);
    OpenPort();
    m_device->QueueChunk({0x06});
    m_device->Hangup();

    // After the last chunk the queue is empty, and that pop may already find the loss and close
    // the port. The wait below answers FALSE either way.
    EXPECT_EQ(Receive(1), Bytes{0x06}) << "what came before the loss is still handed out";
    EXPECT_FALSE(m_port.WaitReceived(kHangGuardMs));
    EXPECT_FALSE(m_port.IsOpen());
    EXPECT_FALSE(m_device->IsOpen());
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{kLostText});

    EXPECT_FALSE(m_port.Write(Array({1})));
    // The thread's posted message may arrive only now. It finds the port without a thread and adds
    // no second report.
    PumpPostedMessages();
    EXPECT_EQ(m_boxes.Texts().size(), 1u);
    handler.ExpectOnceBeforeTheMessage();
}

TEST_F(SerialPortTest, LostDeviceFoundByAWriteClosesThePort) {
    LostDeviceCalls handler;
    handler.Install(m_port, m_boxes);
    OpenPort();
    m_port.ResumeRx();
    m_port.SuspendRx();
    m_device->Hangup();  // the held thread or the write: whichever sees it, the user is told once

    // Either CheckDeviceLost sees the loss at the start of the write or the backend answers Lost.
    // Both lead to HandleDeviceLost, so the outcome is the same.
    EXPECT_FALSE(m_port.Write(Array({1})));
    EXPECT_FALSE(m_port.IsOpen());
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{kLostText});
    handler.ExpectOnceBeforeTheMessage();
}

// Between exchanges reception is held (the program is idle): the loss still reaches the
// message loop at once, closes the port and tells the user once.
TEST_F(SerialPortTest, LostDeviceWhileReceptionIsHeldClosesThePortFromTheMessageLoop) {
    LostDeviceCalls handler;
    handler.Install(m_port, m_boxes);
    OpenPort();
    m_port.ResumeRx();
    m_port.SuspendRx();
    {
        // Stands ahead of the hang-up, so the message cannot be posted unnoticed.
        CPostedMessageWait posted;
        m_device->Hangup();
        EXPECT_TRUE(posted.Wait());
    }

    // The port closes here, when the message reaches its sink on this thread, not when the device
    // hangs up.
    PumpPostedMessages();

    EXPECT_FALSE(m_port.IsOpen());
    EXPECT_FALSE(m_device->IsOpen());
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{kLostText});
    handler.ExpectOnceBeforeTheMessage();
    // A second round must bring nothing new, as the loss has already been dealt with.
    PumpPostedMessages();
    EXPECT_EQ(m_boxes.Texts().size(), 1u);
}

TEST_F(SerialPortTest, LostDeviceClosesThePortFromTheMessageLoopWhenNoExchangeRuns) {
    LostDeviceCalls handler;
    handler.Install(m_port, m_boxes);
    {
        // Covers the opening as well, with reception running and not held. The test calls neither
        // WaitReceived nor Write, so the message loop is the only way the port can learn of the
        // loss.
        CPostedMessageWait posted;
        OpenPort();
        m_device->Hangup();
        EXPECT_TRUE(posted.Wait());
    }

    PumpPostedMessages();

    EXPECT_FALSE(m_port.IsOpen());
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{kLostText});
    handler.ExpectOnceBeforeTheMessage();
}

}  // namespace
