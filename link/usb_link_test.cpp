/*
 * Drives the USB link through its free functions against fake HID devices, plus one search through
 * hidapi itself. The fixture installs the fake backend and an automatic clock; a typical test then
 * opens the device, resumes and flushes the reader, queues input reports or lets a command handler
 * answer, and checks what UsbRead or the reader's counters give. The link is program-wide state
 * with a detached reader thread, so a test has to close it and wait for the device to be released
 * before the backend and clock go away. Checks on stored bytes first wait until the reader has
 * handled the queued reports, since storing happens on its thread.
 */
#include "link/usb_link.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "platform/base/messages.h"
#include "platform/io/clock.h"
#include "testing/fake_hid_device.h"
#include "testing/posted_wait.h"
#include "testing/scripted_messagebox.h"
#include "testing/virtual_clock.h"

namespace {

using UsbLinkBytes = std::vector<uint8_t>;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr WORD kVendor = 0x0483;
constexpr WORD kProduct = 0x5750;
// Still fits a WORD (65535 at most); UsbReadWithin turns it into (60000 / 5 + 1) * 5 = 60005 ms of
// clock time.
constexpr WORD kPatient = 60000;  // ms

// UsbLinkBytes 1, 2, 3, ... (wrapping), so that order and position show.
UsbLinkBytes Counting(size_t n, uint8_t first = 1) {
    // The counter has the type of first, so after 255 it goes on with 0.
    UsbLinkBytes bytes(n);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

// The link runs on the automatic clock: an answer that comes always ends the wait for it, and
// a time-out passes once every thread waits.
class UsbLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Goes in before any open, because UsbOpen asks the installed backend both to enumerate
        // and to open.
        m_previousBackend = SetUsbHidBackend(&m_backend);
        m_device = m_backend.Plug("/dev/hidraw7", kVendor, kProduct);
    }
    void TearDown() override {
        // Asks the reader to stop, also after a test that already closed the link or never opened
        // it. The wait below is still needed, as UsbClose gives up on a slow reader after
        // kUsbStopWaitMs while the reader keeps its share of the device.
        UsbClose();
        // The reader uses the devices and the clock until it has ended.
        EXPECT_TRUE(m_backend.WaitUntilAllClosed());
        // The link's state outlives the fixture, so it must not keep a pointer to m_backend.
        SetUsbHidBackend(m_previousBackend);
    }

    // Opens the device and starts an exchange: reader running, buffer empty. Answers that
    // come are never left to the time-out, however loaded the machine.
    void OpenAndBegin() {
        ASSERT_EQ(UsbOpen(kVendor, kProduct), 1);
        // Has to follow the open, which sets the time-out back to 1500 ms.
        SetUsbReadTimeout(kPatient);
        // The reader is created with a suspend count of 1; this brings it to 0 and lets it read.
        UsbResumeReader();
        UsbFlush();
    }

    // Waits until the reader has dealt with every queued report.
    void AwaitReportsRead() { ASSERT_TRUE(m_device->WaitUntilAllReportsRead()); }

    // Declared ahead of the backend and devices: members are destroyed in reverse order, so the
    // clock outlasts them.
    CAutoClock m_clock;
    CScopedClock m_useClock{&m_clock};
    FakeHidBackend m_backend;
    std::shared_ptr<FakeHidDevice> m_device;
    CScriptedMessageBox m_boxes;

private:
    IHidBackend* m_previousBackend = nullptr;
};

// --- Opening and closing ---------------------------------------------------------------------

TEST_F(UsbLinkTest, OpenPicksTheDeviceWithBothIds) {
    // The wanted device is listed after one of the same vendor and one of the same product.
    FakeHidBackend backend;
    auto otherProduct = backend.Plug("/dev/hidraw1", kVendor, 0x5751);
    auto otherVendor = backend.Plug("/dev/hidraw2", 0x1234, kProduct);
    auto wanted = backend.Plug("/dev/hidraw3", kVendor, kProduct);
    // This backend lives only as long as the test, so the fixture's one has to be back in place
    // before the end of the body.
    SetUsbHidBackend(&backend);

    EXPECT_EQ(UsbOpen(kVendor, kProduct), 1);
    EXPECT_EQ(UsbIsOpen(), 1);
    EXPECT_EQ(UsbGetOpenError(), UsbOpenError::None);
    EXPECT_EQ(wanted->OpenHandles(), 1);
    EXPECT_EQ(otherProduct->OpenHandles(), 0);
    EXPECT_EQ(otherVendor->OpenHandles(), 0);
    EXPECT_NE(UsbGetReceiveThread(), nullptr);
    EXPECT_TRUE(m_boxes.Boxes().empty());

    UsbClose();
    // The reader shares the device with the link and may let go of it slightly after UsbClose
    // returns.
    EXPECT_TRUE(backend.WaitUntilAllClosed());
    SetUsbHidBackend(&m_backend);
}

TEST_F(UsbLinkTest, NoDeviceWithTheIdsLeavesNothingOpen) {
    // The vendor matches but the product does not, so the search skips the device without trying
    // to open it and the error keeps its initial NotFound.
    EXPECT_EQ(UsbOpen(kVendor, 0x9999), 0);
    EXPECT_EQ(UsbIsOpen(), 0);
    EXPECT_EQ(UsbGetOpenError(), UsbOpenError::NotFound);
    EXPECT_EQ(UsbGetReceiveThread(), nullptr);
    EXPECT_EQ(m_device->OpenHandles(), 0);
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(UsbLinkTest, RefusedOpenSaysWhetherPermissionWasTheReason) {
    struct Case {
        const char* name;
        HidOpenResult refusal;
        UsbOpenError error;
        bool message;
    };
    const Case cases[] = {
        {"NoPermission", HidOpenResult::NoPermission, UsbOpenError::NoPermission, true},
        {"OtherFailure", HidOpenResult::Failed, UsbOpenError::OpenFailed, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_boxes.Clear();
        m_device->SetOpenResult(c.refusal);
        EXPECT_EQ(UsbOpen(kVendor, kProduct), 0);
        EXPECT_EQ(UsbIsOpen(), 0);
        EXPECT_EQ(UsbGetOpenError(), c.error);
        EXPECT_EQ(UsbGetReceiveThread(), nullptr);
        // UsbOpen shows a box for a refused permission alone. The assertion also guards the
        // Texts()[0] access below.
        ASSERT_EQ(m_boxes.Boxes().size(), c.message ? 1u : 0u);
        if (c.message) {
            const std::string text = m_boxes.Texts()[0].str();
            EXPECT_THAT(text, HasSubstr("/dev/hidraw7"));
            EXPECT_THAT(text, HasSubstr("permission"));
            EXPECT_THAT(text, HasSubstr("packaging/60-kavlo-instruments.rules"));
        }
    }
}

TEST_F(UsbLinkTest, DeniedDeviceDoesNotHideAnotherOneThatOpens) {
    // A refusal does not end the search. The remembered error and path count only when no device
    // opened at all, hence no box here.
    m_device->SetOpenResult(HidOpenResult::NoPermission);
    auto second = m_backend.Plug("/dev/hidraw8", kVendor, kProduct);
    EXPECT_EQ(UsbOpen(kVendor, kProduct), 1);
    EXPECT_EQ(second->OpenHandles(), 1);
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(UsbLinkTest, OpeningAgainClosesThePreviousDevice) {
    auto second = m_backend.Plug("/dev/hidraw8", kVendor, 0x5760);
    ASSERT_EQ(UsbOpen(kVendor, kProduct), 1);
    // UsbOpen closes an open link before it searches, so the first device's reader is told to stop
    // even though the ids differ.
    ASSERT_EQ(UsbOpen(kVendor, 0x5760), 1);
    EXPECT_TRUE(m_device->WaitUntilClosed());
    EXPECT_EQ(second->OpenHandles(), 1);
}

TEST_F(UsbLinkTest, CloseEndsTheReaderAndReleasesTheDevice) {
    OpenAndBegin();
    // Catches the debug line that UsbClose writes when the reader misses its stop wait; empty
    // output means it ended in time.
    testing::internal::CaptureStderr();
    UsbClose();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(UsbIsOpen(), 0);
    EXPECT_EQ(UsbGetReceiveThread(), nullptr);
    EXPECT_TRUE(m_device->WaitUntilClosed());
    // Closing what is closed changes nothing.
    UsbClose();
    EXPECT_EQ(UsbIsOpen(), 0);
}

TEST_F(UsbLinkTest, HeldReaderIsStoppedByClose) {
    ASSERT_EQ(UsbOpen(kVendor, kProduct), 1);
    // The count goes from 1 to 2, and the resume inside UsbClose brings it back to 1 only. The
    // reader ends all the same, because its wait also gives way to the stop flag.
    UsbSuspendReader();  // held twice: one resume does not let it run
    UsbClose();
    EXPECT_TRUE(m_device->WaitUntilClosed());
}

TEST_F(UsbLinkTest, ReaderThatDoesNotEndInTimeIsReportedAndForgotten) {
    OpenAndBegin();
    m_device->HoldReads(true);  // the reader's next read does not come back
    // Without this wait the stop could arrive before the reader entered the read; it would then
    // see the flag at the top of its loop and end in time.
    ASSERT_TRUE(m_device->WaitUntilReadHeld());

    testing::internal::CaptureStderr();
    UsbClose();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "RX Thread didn't exit.\n\r");
    EXPECT_EQ(UsbIsOpen(), 0);
    EXPECT_EQ(UsbGetReceiveThread(), nullptr);

    // The late reader still ends by itself and lets go of the device.
    m_device->HoldReads(false);
    // Once the read returns, the reader finds the stop flag set, leaves its loop and deletes
    // itself, which drops the last share of the device.
    EXPECT_TRUE(m_device->WaitUntilClosed());
}

TEST(UsbLinkHidapi, OpenSearchesThisMachinesDevicesAndFindsNoInstrument) {
    CScriptedMessageBox boxes;
    // A null backend makes the link fall back to hidapi, so this enumerates the real devices of
    // the machine running the test.
    IHidBackend* previous = SetUsbHidBackend(nullptr);
    EXPECT_EQ(UsbOpen(0x0483, 0xFFF7), 0);
    EXPECT_EQ(UsbGetOpenError(), UsbOpenError::NotFound);
    EXPECT_EQ(UsbIsOpen(), 0);
    SetUsbHidBackend(previous);
}

// --- Writing ---------------------------------------------------------------------------------

TEST_F(UsbLinkTest, CommandIsFramedIntoReportsEndingWithAShortOne) {
    struct Case {
        WORD count;
        std::vector<int> payloads;
    };
    // With 65-byte reports the payload room is 63 and UsbWrite sends count / 63 + 1 reports: 62
    // bytes give one, 63 give two with the second empty, 126 give three.
    const Case cases[] = {
        {0, {0}},
        {1, {1}},
        {62, {62}},
        {63, {63, 0}},
        {70, {63, 7}},
        {126, {63, 63, 0}},
    };
    ASSERT_EQ(UsbOpen(kVendor, kProduct), 1);
    // The fake keeps the reports of all cases, so each case looks only at those added since the
    // previous one.
    size_t seen = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        const UsbLinkBytes command = Counting(c.count);
        EXPECT_EQ(UsbWrite(command.data(), c.count), 1);

        const std::vector<UsbLinkBytes> all = m_device->OutputReports();
        ASSERT_EQ(all.size() - seen, c.payloads.size());
        size_t offset = 0;
        for (size_t i = 0; i < c.payloads.size(); ++i) {
            const UsbLinkBytes& report = all[seen + i];
            const size_t n = static_cast<size_t>(c.payloads[i]);
            ASSERT_EQ(report.size(), 65u);
            EXPECT_EQ(report[0], 0);
            EXPECT_EQ(report[1], n);
            EXPECT_EQ(UsbLinkBytes(report.begin() + 2, report.begin() + 2 + n),
                      UsbLinkBytes(command.begin() + offset, command.begin() + offset + n));
            // The report buffer is reused but zeroed before each fill, so the short last report
            // must not carry bytes of the one before it.
            EXPECT_EQ(UsbLinkBytes(report.begin() + 2 + n, report.end()), UsbLinkBytes(63 - n, 0));
            offset += n;
        }
        seen = all.size();
        EXPECT_EQ(m_device->Commands().back(), command);
    }
}

TEST_F(UsbLinkTest, ReportLengthComesFromTheDevice) {
    struct Case {
        const char* name;
        HidReportLengths declared;
        WORD input, output;
        std::vector<int> payloadsOf70;
    };
    // A length below 3 counts as undeclared: the input then becomes 65 and the output takes the
    // input's length. The payload room is the shorter of the two lengths minus 2, so {65, 33}
    // leaves 31 and 70 bytes split into 31, 31 and 8.
    const Case cases[] = {
        {"Declared65", {65, 65}, 65, 65, {63, 7}},
        {"Declared33", {33, 33}, 33, 33, {31, 31, 8}},
        {"NothingDeclared", {0, 0}, kUsbDefaultReportLength, kUsbDefaultReportLength, {63, 7}},
        {"OnlyInputDeclared", {17, 0}, 17, 17, {15, 15, 15, 15, 10}},
        {"TooShortToCarryData", {2, 2}, kUsbDefaultReportLength, kUsbDefaultReportLength, {63, 7}},
        {"ShorterOutputReports", {65, 33}, 65, 33, {31, 31, 8}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A product id of its own per case makes the search match this case's device and none
        // plugged earlier.
        const WORD product = static_cast<WORD>(0x6000 + n++);
        auto device = m_backend.Plug("/dev/hidraw-" + std::string(c.name), kVendor, product, c.declared);
        ASSERT_EQ(UsbOpen(kVendor, product), 1);
        EXPECT_EQ(UsbGetInputReportLength(), c.input);
        EXPECT_EQ(UsbGetOutputReportLength(), c.output);

        const UsbLinkBytes command = Counting(70);
        EXPECT_EQ(UsbWrite(command.data(), 70), 1);
        std::vector<int> payloads;
        for (const UsbLinkBytes& report : device->OutputReports()) {
            EXPECT_EQ(report.size(), c.output);
            payloads.push_back(report[1]);
        }
        EXPECT_EQ(payloads, c.payloadsOf70);
        EXPECT_EQ(device->Commands().back(), command);
    }
}

TEST_F(UsbLinkTest, WriteStopsAtTheFirstFailedReport) {
    ASSERT_EQ(UsbOpen(kVendor, kProduct), 1);
    // 126 bytes need three reports; the first goes out, the second fails, and UsbWrite returns 2
    // without trying the third.
    m_device->VanishAfterOutputReports(1);
    const UsbLinkBytes command = Counting(126);
    EXPECT_EQ(UsbWrite(command.data(), 126), 2);
    EXPECT_EQ(m_device->OutputReports().size(), 1u);
}

TEST_F(UsbLinkTest, NothingIsWrittenOrReadWithoutAnOpenDevice) {
    const UsbLinkBytes report(65, 0);
    BYTE answer[4] = {};
    // The report lengths survive a close, so after an earlier test it is the missing device, not a
    // lack of room, that gives the 2.
    EXPECT_EQ(UsbWrite(report.data(), 3), 2);
    EXPECT_EQ(UsbWriteReport(report.data(), 65), 0);
    EXPECT_EQ(UsbRead(answer, 4), 0);
    UsbFlush();
    UsbResumeReader();
    UsbSuspendReader();
}

// --- Reading ---------------------------------------------------------------------------------

TEST_F(UsbLinkTest, SimulatedInstrumentAnswersEachCommand) {
    // Answers the command's bytes in reverse, followed by 100 counting bytes: two reports.
    m_device->SetCommandHandler([](const UsbLinkBytes& command) {
        UsbLinkBytes answer(command.rbegin(), command.rend());
        const UsbLinkBytes tail = Counting(100, 0x40);
        answer.insert(answer.end(), tail.begin(), tail.end());
        return answer;
    });
    ASSERT_EQ(UsbOpen(kVendor, kProduct), 1);
    SetUsbReadTimeout(kPatient);
    for (const UsbLinkBytes& command : {Counting(3, 0xA0), Counting(70, 0x10)}) {
        UsbResumeReader();
        UsbFlush();
        ASSERT_EQ(UsbWrite(command.data(), static_cast<WORD>(command.size())), 1);
        // The answer is 100 bytes longer than the command: 103 bytes for the first and 170 for the
        // second, so it spans several reports and the reader has to join their payloads.
        UsbLinkBytes answer(command.size() + 100);
        EXPECT_EQ(UsbRead(answer.data(), static_cast<WORD>(answer.size())), answer.size());
        UsbSuspendReader();

        UsbLinkBytes expected(command.rbegin(), command.rend());
        const UsbLinkBytes tail = Counting(100, 0x40);
        expected.insert(expected.end(), tail.begin(), tail.end());
        EXPECT_EQ(answer, expected);
    }
    EXPECT_EQ(m_device->Commands(), (std::vector<UsbLinkBytes>{Counting(3, 0xA0), Counting(70, 0x10)}));
}

TEST_F(UsbLinkTest, CountByteDecidesWhatAReportAdds) {
    struct Case {
        const char* name;
        UsbLinkBytes report;  // followed by a report carrying 0xEE 0xEE
        UsbLinkBytes stored;  // what the buffer then holds
        bool fails;
    };
    const UsbLinkBytes junk(63, 0xAA);
    // The count byte is set independently of the 63 bytes behind it, so a report can claim more
    // than it carries.
    auto report = [&](uint8_t count) { return m_device->MakeInputReport(count, junk); };
    // At 65 bytes a report holds at most 63 payload bytes, so 64 and 0x80 (128) are refused.
    // Lengths of 64 and 66 are not multiples of 65 and drop the whole read. The good report that
    // follows is still stored, as a failure does not stop the reader.
    const Case cases[] = {
        {"CountZeroAddsNothing", report(0), {0xEE, 0xEE}, false},
        {"CountFiveAddsExactlyFive", report(5), {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xEE, 0xEE}, false},
        {"CountFillingTheReport", report(63), [&] { UsbLinkBytes b(junk); b.push_back(0xEE); b.push_back(0xEE); return b; }(),
         false},
        {"CountBeyondTheReportIsDroppedAndFails", report(64), {0xEE, 0xEE}, true},
        {"CountWithTheHighBitIsDroppedAndFails", report(0x80), {0xEE, 0xEE}, true},
        {"ShortReportIsDroppedAndFails", UsbLinkBytes(64, 0x01), {0xEE, 0xEE}, true},
        {"LongReportIsDroppedAndFails", UsbLinkBytes(66, 0x01), {0xEE, 0xEE}, true},
    };
    OpenAndBegin();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UsbFlush();
        m_device->QueueInputReport(c.report);
        m_device->QueueInputReport(m_device->MakeInputReport(2, {0xEE, 0xEE}));
        AwaitReportsRead();

        CUsbRxD* reader = UsbGetReceiveThread();
        EXPECT_EQ(reader->GetAvailable(), static_cast<int>(c.stored.size()));
        EXPECT_EQ(reader->HasFailed(), c.fails);
        UsbLinkBytes answer(c.stored.size());
        // After a failure the wait ends at once and UsbRead returns 0 without taking the stored
        // bytes, which is why the next case starts with a flush.
        const WORD got = UsbRead(answer.data(), static_cast<WORD>(answer.size()));
        if (c.fails) {
            EXPECT_EQ(got, 0);
        } else {
            EXPECT_EQ(got, answer.size());
            EXPECT_EQ(answer, c.stored);
        }
    }
}

TEST_F(UsbLinkTest, FailedExchangeRecoversAtTheNextFlush) {
    m_device->SetCommandHandler([](const UsbLinkBytes&) { return UsbLinkBytes{1, 2, 3}; });
    OpenAndBegin();
    m_device->QueueInputReport(m_device->MakeInputReport(200, {}));
    // The bad report must have been handled before the flush; otherwise it could mark the new
    // exchange as failed.
    AwaitReportsRead();
    ASSERT_TRUE(UsbGetReceiveThread()->HasFailed());

    UsbFlush();
    const BYTE command[] = {0x51};
    ASSERT_EQ(UsbWrite(command, 1), 1);
    BYTE answer[3] = {};
    EXPECT_EQ(UsbRead(answer, 3), 3);
    EXPECT_THAT(answer, ElementsAre(1, 2, 3));
}

TEST_F(UsbLinkTest, ReceiveBufferEndIsNeverPassed) {
    OpenAndBegin();
    // 318 full reports: 20,034 bytes, 34 more than the buffer holds.
    for (int i = 0; i < 318; ++i) m_device->QueueInputReport(m_device->MakeInputReport(63, Counting(63, static_cast<uint8_t>(i))));
    AwaitReportsRead();

    CUsbRxD* reader = UsbGetReceiveThread();
    // 317 reports fill 317 * 63 = 19,971 bytes, which leaves room for 29; the last report gives
    // those 29, and its other 34 bytes are dropped and set the failure.
    EXPECT_EQ(reader->GetAvailable(), kUsbReceiveBufferSize);
    EXPECT_TRUE(reader->HasFailed());
    UsbLinkBytes answer(kUsbReceiveBufferSize);
    // Enough bytes are waiting, but a failed exchange gives none of them out; Read on the reader
    // itself, used next, does not look at the failure.
    EXPECT_EQ(UsbRead(answer.data(), kUsbReceiveBufferSize), 0);
    // What was stored are the first reports, in order, up to the buffer's end.
    EXPECT_EQ(reader->Read(answer.data(), kUsbReceiveBufferSize), kUsbReceiveBufferSize);
    EXPECT_EQ(UsbLinkBytes(answer.begin(), answer.begin() + 63), Counting(63, 0));
    // Report i counts from i modulo 256, so the last 29 bytes come from report 317 and run from 61
    // to 89.
    EXPECT_EQ(UsbLinkBytes(answer.end() - 29, answer.end()), Counting(29, 317 % 256));
}

TEST_F(UsbLinkTest, ReadTimesOutAfterTheAnswerTimeOutAndKeepsThePartialAnswer) {
    struct Case {
        const char* name;
        int timeout;    // -1: what the open set
        uint64_t least;  // clock ms the read must wait before giving up
    };
    // The wait is (time-out / 5 + 1) * 5 ms in whole numbers: 1500 gives 1505, 0 gives 5, 200
    // gives 205 and 7 gives 10. The column holds a lower bound, not the exact wait.
    const Case cases[] = {
        {"OpenSets1500", -1, 1500},
        {"Zero", 0, 5},
        {"Two hundred", 200, 200},
        {"NotAMultipleOfFive", 7, 10},
    };
    ASSERT_EQ(UsbOpen(kVendor, kProduct), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.timeout >= 0) SetUsbReadTimeout(static_cast<WORD>(c.timeout));
        UsbResumeReader();
        UsbFlush();
        m_device->QueueAnswer(Counting(6));
        AwaitReportsRead();

        BYTE answer[10] = {};
        const uint64_t start = GetClock().NowMs();
        EXPECT_EQ(UsbRead(answer, 10), 0);
        EXPECT_GE(GetClock().NowMs() - start, c.least);
        // A wait that runs out returns before anything is copied, so the read position has not
        // moved and the six bytes can still be read.
        EXPECT_EQ(UsbGetReceiveThread()->GetAvailable(), 6);

        // The rest comes late: the whole answer is there, in order.
        m_device->QueueAnswer(Counting(4, 7));
        AwaitReportsRead();
        EXPECT_EQ(UsbRead(answer, 10), 10);
        EXPECT_THAT(answer, ElementsAre(1, 2, 3, 4, 5, 6, 7, 8, 9, 10));
        UsbSuspendReader();
    }
}

TEST_F(UsbLinkTest, HeldReaderReadsNothingUntilEverySuspendIsResumed) {
    ASSERT_EQ(UsbOpen(kVendor, kProduct), 1);
    // The first read below is meant to time out, after 105 ms of clock time.
    SetUsbReadTimeout(100);
    UsbSuspendReader();  // created held, now held twice
    m_device->QueueAnswer({1, 2, 3});

    BYTE answer[3] = {};
    // Takes the count from 2 to 1, so the reader stays held and the queued answer remains with the
    // device.
    UsbResumeReader();
    EXPECT_EQ(UsbRead(answer, 3), 0);
    EXPECT_EQ(UsbGetReceiveThread()->GetAvailable(), 0);

    UsbResumeReader();
    AwaitReportsRead();
    EXPECT_EQ(UsbRead(answer, 3), 3);
    EXPECT_THAT(answer, ElementsAre(1, 2, 3));
}

TEST_F(UsbLinkTest, FlushDropsWhatCameBeforeTheExchange) {
    OpenAndBegin();
    m_device->QueueAnswer({9, 9, 9, 9});
    // The old bytes have to be in the buffer before the flush, or they would be stored after it
    // and come out ahead of the new answer.
    AwaitReportsRead();
    UsbFlush();
    EXPECT_EQ(UsbGetReceiveThread()->GetAvailable(), 0);
    m_device->QueueAnswer({1, 2});
    BYTE answer[2] = {};
    EXPECT_EQ(UsbRead(answer, 2), 2);
    EXPECT_THAT(answer, ElementsAre(1, 2));
}

TEST_F(UsbLinkTest, DeviceVanishingMidExchangeFailsItAtOnce) {
    // The instrument answers half and is unplugged.
    m_device->SetCommandHandler([this](const UsbLinkBytes&) {
        m_device->QueueAnswer({1, 2, 3});
        m_device->Vanish();
        return UsbLinkBytes{};
    });
    OpenAndBegin();
    const BYTE command[] = {0x49, 0x44};
    ASSERT_EQ(UsbWrite(command, 2), 1);

    BYTE answer[10] = {};
    const uint64_t start = GetClock().NowMs();
    // The failing read makes the reader set its lost flag and wake the waiter; with 3 of 10 bytes
    // there, UsbRead returns 0.
    EXPECT_EQ(UsbRead(answer, 10), 0);
    EXPECT_LT(GetClock().NowMs() - start, kPatient);  // not left to the time-out
    EXPECT_TRUE(UsbGetReceiveThread()->HasFailed());
    EXPECT_EQ(UsbWrite(command, 2), 2);

    UsbClose();
    EXPECT_TRUE(m_device->WaitUntilClosed());
}

// --- A device that goes away ------------------------------------------------------------------

const char kUsbLostText[] =
    "Connection lost: the USB instrument /dev/hidraw7 is no longer available. The link has been closed.";

// Unplugged while the program is idle (the reader held between exchanges) or during an
// exchange: the main thread learns of it by itself, the link closes, the program's handler
// runs before the user is told, and the user is told once.
class UsbLinkLostTest : public UsbLinkTest, public ::testing::WithParamInterface<bool> {};

TEST_P(UsbLinkLostTest, DeviceGoneClosesTheLinkFromTheMessageLoopAndTellsTheUserOnce) {
    const bool duringExchange = GetParam();
    int calls = 0;
    bool closedWhenCalled = false;
    // Starts at a value the handler cannot plausibly record, so the later check for 0 fails if the
    // handler did not run.
    size_t messagesWhenCalled = 99;
    SetUsbDeviceLostHandler([&] {
        ++calls;
        closedWhenCalled = UsbIsOpen() == 0;
        messagesWhenCalled = m_boxes.Texts().size();
    });
    // Handles messages left from earlier tests while no link is open; UsbCheckDeviceLost then
    // returns FALSE, so they cannot be taken for this device's loss.
    PumpPostedMessages();
    ASSERT_EQ(UsbOpen(kVendor, kProduct), 1);
    if (duringExchange) {
        UsbResumeReader();
    } else {
        // One exchange, then idle.
        UsbResumeReader();
        // Held again, the reader makes no reads that could fail. It learns of the loss by polling
        // the device's loss descriptor together with its own wake descriptor.
        UsbSuspendReader();
    }
    {
        // Set up before the device vanishes, since the reader may post its message right away.
        CPostedMessageWait posted;
        m_device->Vanish();
        EXPECT_TRUE(posted.Wait());
    }
    // The reader only sets its flag and posts; closing is left to the sink, which runs when the
    // messages are pumped.
    EXPECT_EQ(UsbIsOpen(), 1) << "the link closes on the main thread";

    PumpPostedMessages();

    EXPECT_EQ(UsbIsOpen(), 0);
    EXPECT_TRUE(m_device->WaitUntilClosed());
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(closedWhenCalled);
    // No box had been shown when the handler ran: UsbCheckDeviceLost closes the link, calls the
    // handler and only then tells the user.
    EXPECT_EQ(messagesWhenCalled, 0u);
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{kUsbLostText});
    EXPECT_FALSE(UsbCheckDeviceLost()) << "nothing more to do";
    PumpPostedMessages();
    EXPECT_EQ(m_boxes.Texts().size(), 1u);
    // The handler refers to this test's local variables and the link would keep it beyond the
    // test, so it is removed here.
    SetUsbDeviceLostHandler({});
}

INSTANTIATE_TEST_SUITE_P(When, UsbLinkLostTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "DuringAnExchange" : "WhileIdle";
                         });

// A held reader that watches for the loss goes back to reading at each resume.
TEST_F(UsbLinkTest, ReaderHeldBetweenExchangesReadsAgainAtEachResume) {
    ASSERT_EQ(UsbOpen(kVendor, kProduct), 1);
    SetUsbReadTimeout(kPatient);
    // The exchange number is part of the answer, so a byte left from an earlier round would show.
    for (BYTE exchange = 1; exchange <= 3; ++exchange) {
        UsbResumeReader();
        UsbFlush();
        m_device->QueueAnswer({exchange, 0x11});
        BYTE answer[2] = {};
        EXPECT_EQ(UsbRead(answer, 2), 2) << int(exchange);
        EXPECT_THAT(answer, ElementsAre(exchange, 0x11));
        // Balances the resume at the top of the loop; the next resume must wake the reader out of
        // its poll, which it does by writing to the wake descriptor.
        UsbSuspendReader();
    }
    // A wake from a resume or a suspend in between must not be mistaken for the device's loss.
    EXPECT_FALSE(UsbGetReceiveThread()->IsDeviceLost());
}

}  // namespace
