// Upgrade Firmware of the main frame against the simulated fixed-frame meter behind the fake
// HID device, as a user runs it: the package's tag picks model 18, which connects by itself;
// the upgrade passes the decoder module's image through the module tunnel to lrzsz's rx playing
// the module, then programs the main image. What rx received, what the meter's micro flash holds
// and what the upgrade window showed are read back afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "app/main_frame.h"
#include "app/orvane_app.h"
#include "app/resources/commands.h"
#include "link/model_table.h"
#include "link/usb_link.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/upgrade_progress_dlg.h"
#include "testing/fake_hid_device.h"
#include "testing/sim_fixedframe.h"
#include "testing/sim_module_peer.h"
#include "testing/upgrade_label_log.h"
#include "testing/virtual_clock.h"

namespace {

constexpr WORD kUpgradeDecoderSimulatorVendor = 0x0483;
constexpr BYTE kMicro = 0x93;

SimBytes Text(const std::string& text) { return SimBytes(text.begin(), text.end()); }

SimBytes operator+(SimBytes a, const SimBytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

SimBytes Counting(size_t n) {
    SimBytes bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<BYTE>(i);
    return bytes;
}

class UpgradeDecoderSimulatorTest : public RunningShellTest {
protected:
    void SetUp() override {
        m_previousBackend = SetUsbHidBackend(&m_hid);
        RunningShellTest::SetUp();
        CUpgradeProgressDlg::SetWindowFactory([this] { return std::make_unique<CUpgradeLabelLog>(m_labels); });
    }

    void TearDown() override {
        CUpgradeProgressDlg::SetWindowFactory(nullptr);
        AfxSetFileDialogHook(nullptr);
        m_app->m_bConnected = 0;
        m_app->CreateInstrument(kNoModel);
        RunningShellTest::TearDown();
        UsbClose();
        SetUsbHidBackend(m_previousBackend);
    }

    // Upgrade Firmware with the package chosen in the file dialog.
    void Upgrade(const SimBytes& package) {
        ChooseFirmwarePackage(m_folders, "zx52.vrn", package);
        Command(ID_UPGRADE_FIRMWARE);
    }

    // Pauses pass once every thread waits, rx too.
    CAutoClock m_clock;
    CScopedClock m_scopedClock{&m_clock};
    FakeHidBackend m_hid;
    IHidBackend* m_previousBackend = nullptr;
    std::vector<std::string> m_labels;
};

// The main image of 512 bytes 0..255 twice sums to 0; with the 0xFF the reader puts where the
// decoder's marker ends it, the end byte 0xFF and the constant 3 the sum is 1, whose two's
// complement is 0xFF. The decoder image of 1500 bytes goes in two
// blocks of 1024, the last padded with 0x1A and zeros.
TEST_F(UpgradeDecoderSimulatorTest, Model18TakesItsDecoderImageThroughTheTunnelThenItsMainImage) {
    CSimFixedFrame sim(FfIdentityOf(18));
    sim.AttachHid(m_hid, "/dev/hidraw-ff", kUpgradeDecoderSimulatorVendor, FfProductIdOf(18));
    sim.DeliverOnTheClock();
    sim.Modules().decoder = {.type = 3, .version = "1.00.00"};
    const std::string folder = m_folders.Folder().File("receiver");
    std::filesystem::create_directories(folder);
    CSimModulePeer rx({"rx", "-X", "-b", "-c", "-t", "1000", "received.bin"}, folder, folder + "/received.bin");
    ASSERT_TRUE(rx.Started());
    sim.Modules().transferPeer = &rx;

    const SimBytes main = Counting(256) + Counting(256);
    SimBytes palvek(1500);
    for (size_t i = 0; i < palvek.size(); ++i) palvek[i] = static_cast<BYTE>(i * 7 + i / 256);
    SimBytes imageHeader(256, 0);
    imageHeader[0] = 3;
    imageHeader[3] = static_cast<BYTE>(palvek.size() >> 8);
    imageHeader[4] = static_cast<BYTE>(palvek.size());
    Upgrade(Text("ZX52    \r\nSECOND  \r\n1.00\r\n0x000000\r\nFF\r\n") + main +
            Text("StartMPEG4PALVEKFile00\r\n") + imageHeader + palvek);

    ASSERT_EQ(rx.WaitForExit(), 0) << rx.ErrorOutput();
    SimBytes expected = palvek + SimBytes{0x1A};
    expected.resize(2048, 0);
    EXPECT_EQ(rx.Received(), expected);
    for (const SimBytes& frame : sim.Log().Frames())
        if (frame[1] == 0xA0) { EXPECT_EQ(frame.size(), 1038u); }
    SimBytes micro = main + SimBytes{0xFF, 0xFF};
    micro.resize(768, 0);
    EXPECT_EQ(SimHex(sim.FlashArea(kMicro)), SimHex(micro));
    // The report of success, and nothing else.
    EXPECT_EQ(m_boxes.Texts(),
              std::vector<CString>{CString("Power on the meter to activate FW\n** PROGRAMMING SUCCESFULL **")});
    const std::vector<std::string> decoder{"1009 Updating MPEG Firmware", "1009 Programming MPEG...please wait...",
                                           "1008 Global progress  -  ATT.: Don't turn off the meter!",
                                           "1009 MPEG updated successfully!", "1008 Global Progress",
                                           "1009 Erasing Micro Flash"};
    const auto at = std::search(m_labels.begin(), m_labels.end(), decoder.begin(), decoder.end());
    EXPECT_NE(at, m_labels.end()) << "the labels of the decoder's step, in this order";
    EXPECT_TRUE(sim.Modules().errors.empty()) << sim.Modules().errors.front();
}

}  // namespace
