// The connect command with the fixed-frame family's own model classes, up to what the status bar
// shows: a USB model behind the fake HID device, and two serial models found through their
// USB-serial pairs on a fake sysfs tree, talking over a pseudo-terminal.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/app_test_support.h"
#include "app/main_frame.h"
#include "app/orvane_app.h"
#include "app/resources/commands.h"
#include "app/status_panes.h"
#include "link/connection.h"
#include "link/model_table.h"
#include "link/usb_link.h"
#include "platform/io/serial_port.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_test_support.h"
#include "testing/fake_hid_device.h"
#include "testing/scripted_messagebox.h"
#include "testing/sim_fixedframe.h"
#include "testing/sim_instruments.h"
#include "testing/sim_serial_link.h"
#include "testing/virtual_clock.h"

namespace {

constexpr WORD kFixedframeConnectVendor = 0x0483;
constexpr DWORD kUsbSerialVendor = 483;  // the vendor id's hex digits read as decimal

class FixedFrameConnectTest : public RunningShellTest {
protected:
    void SetUp() override {
        m_previousBackend = SetUsbHidBackend(&m_hid);
        RunningShellTest::SetUp();
    }

    void TearDown() override {
        // The link and the model object go while their clock and instrument still exist.
        if (m_app->m_pSerialPort) m_app->m_pSerialPort->Close();
        m_app->CreateInstrument(kNoModel);
        RunningShellTest::TearDown();
        UsbClose();
        SetUsbHidBackend(m_previousBackend);
    }

    static CSimFfIdentity Identity(int code, DWORD serialNumber, WORD versionWord) {
        CSimFfIdentity identity = FfIdentityOf(code);
        identity.serialNumber = serialNumber;
        identity.versionWord = versionWord;
        return identity;
    }

    // The connect command's loop over the models, with the USB-serial pairs looked up on the
    // test's sysfs tree.
    void ConnectThroughFakeSysfs() {
        CConnection connection(*m_app);
        connection.m_strSysfsRoot = Sysfs().c_str();
        connection.m_strDeviceRoot = Devices().c_str();
        connection.OnConnectInstrument();
    }

    std::string Sysfs() const { return m_folders.Folder().File("sys"); }
    std::string Devices() const { return m_folders.Folder().File("dev"); }

    void ExpectStatus(const char* model, const char* serialNumber, const char* firmware) {
        EXPECT_EQ(PaneText(ID_INDICATOR_CONNECTION).Find("CONNECT "), 0);
        EXPECT_EQ(PaneText(ID_INDICATOR_MODEL), CString(model));
        EXPECT_EQ(PaneText(ID_INDICATOR_SERIAL).Find(serialNumber), 0) << PaneText(ID_INDICATOR_SERIAL).str();
        EXPECT_EQ(PaneText(ID_INDICATOR_FIRMWARE).Find(firmware), 0) << PaneText(ID_INDICATOR_FIRMWARE).str();
        EXPECT_TRUE(m_boxes.Texts().empty());
    }

    // Answers come in real time; pauses pass once every thread waits.
    CAutoClock m_clock;
    CScopedClock m_scopedClock{&m_clock};
    FakeHidBackend m_hid;
    IHidBackend* m_previousBackend = nullptr;
};

// Models 18 to 27 find no device of theirs; model 28 opens product id 0x40.
TEST_F(FixedFrameConnectTest, Model28OverUsbShowsItsNameSerialNumberAndFirmware) {
    CSimFixedFrame sim(Identity(28, 305, 207));
    sim.AttachHid(m_hid, "/dev/hidraw-ff", kFixedframeConnectVendor, 0x40);

    Command(ID_CONNECT_INSTRUMENT);

    EXPECT_EQ(m_app->m_nModelCode, 28);
    ExpectStatus("ZV32Y", "SN. 305 ", "FW     2.07 ");
    EXPECT_EQ(sim.Log().Frames().front(), SimFromHex("72 65 00 00 00 00")) << "the opening's serial number";
}

// The first serial branch: the pair 483/9916 leads to the pseudo-terminal of model 51.
TEST_F(FixedFrameConnectTest, Model51OverThePseudoTerminalShowsItsNameSerialNumberAndFirmware) {
    CSimFixedFrame sim(Identity(51, 4711, 310));
    ASSERT_TRUE(SimPlugUsbSerialBridge(Sysfs(), Devices(), kUsbSerialVendor, 9916, sim.AttachPty().PortName().str()));

    ConnectThroughFakeSysfs();

    EXPECT_EQ(m_app->m_nModelCode, 51);
    EXPECT_EQ(m_app->m_pSerialPort->GetPortName(), CString(Devices() + "/ttyACM0"));
    ExpectStatus("BOLK-JVReu", "SN. 4711 ", "FW     3.10 ");
}

// 74, 76 and 77 give the same reply: the pair of 74 (483/9925) is the one plugged, so 74 it is.
TEST_F(FixedFrameConnectTest, Model74ThroughItsUsbSerialPairShowsItsNameSerialNumberAndFirmware) {
    CSimFixedFrame sim(Identity(74, 82, 105));
    ASSERT_TRUE(SimPlugUsbSerialBridge(Sysfs(), Devices(), kUsbSerialVendor, 9925, sim.AttachPty().PortName().str()));

    ConnectThroughFakeSysfs();

    EXPECT_EQ(m_app->m_nModelCode, 74);
    ExpectStatus("W7 DRUSKA", "SN. 82 ", "FW     1.05 ");
}

}  // namespace
