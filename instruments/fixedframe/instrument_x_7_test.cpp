// The family root as constructed: its members, its constant answers, no traffic at
// construction or destruction, and its place in the factory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "instruments/fixedframe/instrument_x_7.h"
#include "link/factory.h"
#include "link/usb_link.h"
#include "plan/app_state.h"
#include "platform/base/profile.h"
#include "platform/io/serial_port.h"
#include "testing/fake_hid_device.h"
#include "testing/fake_serial_backend.h"
#include "testing/sim_faces.h"

namespace {

// A port that is open on the fake backend and a USB device that is plugged in: whatever the
// object sends, or whichever line it moves, shows.
class FreshObject : public ::testing::Test {
protected:
    // The fake USB backend goes in before the device is plugged and before any test body runs, so
    // a UsbOpen in a test finds the fake device. If the port does not open, the fatal assertion
    // ends the set-up and the test body is skipped.
    void SetUp() override {
        m_previousHid = SetUsbHidBackend(&m_hid);
        m_device = m_hid.Plug("/dev/hidraw-x7", 0x0483, 0x35);
        m_port.SetPortName("/dev/ttyX7");
        ASSERT_EQ(m_port.Open(), 1);
        // Counted after Open, so line changes made by opening the port are not charged to the
        // object under test.
        m_linesBefore = m_serial->LineChanges().size();
    }
    // The port and the USB device are closed while the fake backend is still installed, and the
    // earlier backend goes back last. m_hid dies with the fixture, so leaving it installed would
    // leave a dangling pointer for the next test.
    void TearDown() override {
        m_port.Close();
        UsbClose();
        EXPECT_TRUE(m_hid.WaitUntilAllClosed(kHangGuard));
        SetUsbHidBackend(m_previousHid);
    }
    // Covers both transports. The handle check makes this usable just where the test has not left
    // the USB device open.
    void ExpectNoTraffic() {
        EXPECT_TRUE(m_serial->Written().empty());
        EXPECT_EQ(m_serial->LineChanges().size(), m_linesBefore) << "a modem line moved";
        EXPECT_TRUE(m_device->OutputReports().empty());
        EXPECT_EQ(m_device->OpenHandles(), 0);
    }

    FakeHidBackend m_hid;
    IHidBackend* m_previousHid = nullptr;
    std::shared_ptr<FakeHidDevice> m_device;
    // Shared with the port, so the test can read what the port wrote. It must stay declared above
    // m_port, whose initializer uses it.
    std::shared_ptr<CFakeSerialBackend> m_serial = std::make_shared<CFakeSerialBackend>();
    CSerialPortEx m_port{m_serial};
    size_t m_linesBefore = 0;
};

TEST_F(FreshObject, AnswersItsConstantsWithoutAnyExchange) {
    // The object gets an open port on purpose: a getter that asked the instrument would leave
    // bytes on the fake backend.
    CInstrument_X_7 x7(&m_port);
    EXPECT_EQ(x7.GetTerrMaxFreqMHz(), 878.0);
    EXPECT_EQ(x7.GetTerrMinFreqMHz(), 45.0);
    EXPECT_EQ(x7.GetSatMaxFreqMHz(), 2250.0);
    EXPECT_EQ(x7.GetSatMinFreqMHz(), 930.0);
    EXPECT_EQ(x7.GetMaxMemories(), 100);
    EXPECT_EQ(x7.IsUsbCapable(), TRUE);
    EXPECT_EQ(x7.ReadParameter(3), 0xFFFF);
    EXPECT_EQ(x7.LoadKernel(), TRUE);
    EXPECT_EQ(x7.SendProgramMap(), TRUE);
    EXPECT_EQ(x7.SyncMicroBoot(), TRUE);
    EXPECT_EQ(x7.SyncInstrumentBoot(), TRUE);
    EXPECT_EQ(x7.PromptEnterBootMode(), FALSE);
    EXPECT_EQ(x7.PromptExitBootMode(), FALSE);
    EXPECT_EQ(x7.ResetViaModemLines(), 0);
    EXPECT_EQ(x7.GetFlashCommandBase(), 11);
    EXPECT_EQ(x7.EraseFlashStep(), TRUE);
    EXPECT_EQ(x7.ProgramFlashFile(), TRUE);
    EXPECT_EQ(x7.ReservedFamilyOperation(), 0);
    ExpectNoTraffic();
}

TEST_F(FreshObject, ConstructorsSetTheFamilyMembersAndKeepThePort) {
    CInstrument_X_7 withPort(&m_port);
    CInstrument_X_7 without;
    // The same expectations run over both constructors, so a member set in just one of them fails
    // here.
    for (CInstrument_X_7* x7 : {&withPort, &without}) {
        EXPECT_EQ(x7->m_nModelCode, 18);
        EXPECT_STREQ(x7->m_strModelName.GetString(), "X-7");
        EXPECT_EQ(x7->m_wBootBaudRate, 57600);
        EXPECT_EQ(x7->m_byBootBaudCode, 12);
        EXPECT_EQ(x7->m_wFlashPageSize, 256);
        EXPECT_EQ(x7->m_flashAddress[0], 0x40050000u);
        EXPECT_EQ(x7->m_flashAddress[1], 0x40050000u);
        EXPECT_EQ(x7->m_flashAddress[2], 0x40050000u);
        EXPECT_EQ(x7->m_flashAddress[3], 0u);
        EXPECT_EQ(x7->m_nFrameLength, 6);
        EXPECT_EQ(x7->m_bForceSerial, 0);
        // The revision constants serve as indexes into m_hardwareVariant.
        for (int flag : {CInstrument_X_7::HwRevision18, CInstrument_X_7::HwRevision21, CInstrument_X_7::HwRevision24,
                         CInstrument_X_7::HwRevision34}) {
            EXPECT_EQ(x7->m_hardwareVariant[flag], 0);
        }
        EXPECT_EQ(x7->m_bBlockBufferHeld, 0);
        EXPECT_EQ(x7->m_directoryAnswer.GetSize(), 0);
        EXPECT_EQ(x7->m_directoryPairs.GetSize(), 0);
    }
    EXPECT_EQ(withPort.m_pPort, &m_port);
    EXPECT_EQ(without.m_pPort, nullptr);
    ExpectNoTraffic();
}

TEST_F(FreshObject, DeletingOneThatNeverOpenedADeviceIsHarmless) {
    // Held and deleted through the base class, so this also relies on the virtual destructor of
    // CInstrument.
    CInstrument* x7 = new CInstrument_X_7(&m_port);
    delete x7;
    ExpectNoTraffic();
    EXPECT_EQ(UsbIsOpen(), 0);
}

TEST_F(FreshObject, DeletingOneClosesTheOpenDevice) {
    // The test opens the device itself, through the free function. The object's destructor still
    // has to close it, as the USB connection is not a member of the object.
    ASSERT_EQ(UsbOpen(0x0483, 0x35), 1);
    CInstrument* x7 = new CInstrument_X_7(&m_port);
    delete x7;
    EXPECT_TRUE(m_device->WaitUntilClosed(kHangGuard));
    EXPECT_EQ(UsbIsOpen(), 0);
}

// USB objects talk over USB: the serial line stays untouched at the end of a session too.
TEST_F(FreshObject, UsbObjectEndsItsSessionWithoutTouchingTheSerialLine) {
    ASSERT_EQ(UsbOpen(0x0483, 0x35), 1);
    CAppState app;
    CInstrument_X_7 x7(&m_port);
    app.m_pInstrument = &x7;
    x7.EndSession();
    EXPECT_TRUE(m_device->WaitUntilClosed(kHangGuard));
    EXPECT_EQ(x7.SetFastBaud(), TRUE);
    int baud = 0;
    EXPECT_EQ(*m_port.GetBaudRate(&baud), 0) << "the port's rate was never set";
    // x7 is declared after app and so is destroyed first; without this line app would be left
    // pointing at a dead object.
    app.m_pInstrument = nullptr;
    EXPECT_EQ(m_serial->LineChanges().size(), m_linesBefore);
}

TEST(FixedFrameFactory, Model18IsTheFamilyRootOnTheApplicationsPort) {
    // The process id keeps test processes running side by side from sharing one profile file.
    const std::string ini = ::testing::TempDir() + "x7_factory_" + std::to_string(::getpid()) + ".ini";
    CProfile::SetPath(ini.c_str());
    auto serial = std::make_shared<CFakeSerialBackend>();
    CSerialPortEx port(serial);
    CAppState app;
    // Has to be set before CreateInstrument, because the new object is expected to carry this very
    // port.
    app.m_pSerialPort = &port;
    ASSERT_TRUE(CreateInstrument(app, 18));
    auto* x7 = dynamic_cast<CInstrument_X_7*>(app.m_pInstrument);
    ASSERT_NE(x7, nullptr);
    EXPECT_EQ(x7->m_pPort, &port);
    EXPECT_STREQ(app.m_strModelName.GetString(), "X-7");
    delete app.m_pInstrument;
    app.m_pInstrument = nullptr;
    // The path is set through a static call and would outlast this test, so it is changed before
    // the file is removed.
    CProfile::SetPath("");
    std::remove(ini.c_str());
}

}  // namespace
