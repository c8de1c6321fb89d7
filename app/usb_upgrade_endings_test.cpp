// How a USB meter's upgrade ends, through both Upgrade Firmware commands a user has: the main
// window's (the package's tag picks model 18, which connects by itself) and a link window's (the
// model confirmed in dialog 199). The simulated fixed-frame meter sits behind the fake HID
// device; a whole package, the end of the main transfer left unanswered and the meter unplugged
// at the main image's block 0 each end with the one message the upgrade owes, and the meter's
// flash and frame log are read back afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "app/main_frame.h"
#include "app/orvane_app.h"
#include "app/resources/commands.h"
#include "instruments/fixedframe/firmware_test_support.h"
#include "link/connection.h"
#include "link/model_table.h"
#include "link/upgrade_firmware_dialog.h"
#include "link/usb_link.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/ui_test_support.h"
#include "testing/fake_hid_device.h"
#include "testing/fake_tty_tree.h"
#include "testing/sim_fixedframe.h"
#include "testing/virtual_clock.h"
#include "views/link/orvane_view.h"

namespace {

using fwtest::Counting;
using fwtest::Header;
using fwtest::LanguageRecord;
using fwtest::Line;
using fwtest::operator+;

constexpr WORD kUsbEndingsVendor = 0x0483;
constexpr int kUsbEndingsModel = 18;
constexpr BYTE kUsbEndingsMicro = 0x93;
constexpr BYTE kUsbEndingsArea1 = 0x94;

enum class UpgradeCaller { MainWindow, LinkWindow };
enum class UsbEnding { Whole, MainTransferEndUnanswered, UnpluggedAtMainBlockZero };

struct UsbEndingCase {
    UpgradeCaller caller;
    UsbEnding ending;
    const char* name;
};
void PrintTo(const UsbEndingCase& c, std::ostream* os) { *os << c.name; }

// The main image of 512 bytes 0..255 twice, then three language files of 100, 200 and 300 bytes
// closed by the end byte 0xFF: two flash transfers, each closed by its 'r' 0x60 6.
const SimBytes kUsbEndingsMain = Counting(256) + Counting(256);
const SimBytes kUsbEndingsLanguages = LanguageRecord(1, 84) + LanguageRecord(2, 184) + LanguageRecord(3, 284);

SimBytes UsbEndingsPackage() {
    return fwtest::Sealed(Header("ZX52") + kUsbEndingsMain + Line("StartLanguagesFiles") + kUsbEndingsLanguages +
                          SimBytes{0xFF});
}

// The frame that ends a flash transfer: 'r' 0x60 6 in a block-sized frame.
const SimBytes kUsbEndingsTransferEnd = SimBytes{'r', 0x60, 6} + SimBytes(257, 0);

bool IsMainBlockZero(const SimBytes& frame) {
    return frame.size() >= 4 && frame[0] == 'r' && frame[1] == kUsbEndingsMicro && frame[2] == 0 && frame[3] == 0;
}

const std::string kUsbEndingsMicroFailure = "Micro Flash Upgrading Failure!\nProgramming Flash is aborted";

class UsbUpgradeBench : public RunningShellTest {
protected:
    void SetUp() override {
        m_previousBackend = SetUsbHidBackend(&m_hid);
        RunningShellTest::SetUp();
        // No serial port is listed: nothing of the machine's own is offered or opened.
        const CFakeTtyTree noPorts(m_folders.Folder().File("sys"));
        SetDefaultLinkRoots(m_folders.Folder().File("sys").c_str(), m_folders.Folder().File("dev").c_str());
    }

    void TearDown() override {
        AfxSetModalDialogHook(nullptr);
        AfxSetFileDialogHook(nullptr);
        m_app->m_bConnected = 0;
        m_app->CreateInstrument(kNoModel);
        SetDefaultLinkRoots(CString(), CString());
        for (CMDIChildWnd* child : m_frame->GetChildFrames())
            if (CDocument* doc = child->GetActiveDocument()) doc->SetModifiedFlag(FALSE);
        RunningShellTest::TearDown();
        UsbClose();
        SetUsbHidBackend(m_previousBackend);
    }

    // The package chosen in the file box and, where dialog 199 comes, model 18 chosen in it by
    // its controls, then Upgrade; the command of the caller.
    void Upgrade(UpgradeCaller caller, const SimBytes& package) {
        ChooseFirmwarePackage(m_folders, "zx52.vrn", package);
        AfxSetModalDialogHook([this](CDialog& d) {
            ++m_dialogs;
            ASSERT_NE(dynamic_cast<CUpgradeFirmwareDlg*>(&d), nullptr);
            AfxChooseComboItem(&d, CUpgradeFirmwareDlg::IDC_TARGET_MODEL,
                               CUpgradeFirmwareDlg::PositionOfIndex(CUpgradeFirmwareDlg::IndexOfModel(kUsbEndingsModel)));
            AfxClickDlgButton(&d, IDOK);
        });
        if (caller == UpgradeCaller::MainWindow) {
            Command(ID_UPGRADE_FIRMWARE);
        } else {
            COrvaneView* view = m_frame->OpenCaptureView(0);
            ASSERT_NE(view, nullptr);
            view->OnCmdMsg(ID_LINK_UPGRADE_FIRMWARE, CN_COMMAND, nullptr, nullptr);
        }
    }

    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const CString& text : m_boxes.Texts()) texts.emplace_back(text.GetString());
        return texts;
    }

    // Pauses pass once every thread waits.
    CAutoClock m_clock;
    CScopedClock m_scopedClock{&m_clock};
    FakeHidBackend m_hid;
    IHidBackend* m_previousBackend = nullptr;
    int m_dialogs = 0;
};

class UsbUpgradeEndings : public UsbUpgradeBench, public ::testing::WithParamInterface<UsbEndingCase> {};

TEST_P(UsbUpgradeEndings, EndWithTheOneMessageTheMeterEarned) {
    const UsbEndingCase& c = GetParam();
    CSimFixedFrame sim(FfIdentityOf(kUsbEndingsModel));
    FakeHidDevice& device =
        sim.AttachHid(m_hid, "/dev/hidraw-ff", kUsbEndingsVendor, FfProductIdOf(kUsbEndingsModel)).Device();
    sim.DeliverOnTheClock();
    if (c.ending == UsbEnding::MainTransferEndUnanswered)
        fwtest::ApplyClosingFault(sim, kUsbEndingsTransferEnd, fwtest::ClosingFault::Silence, nullptr);
    if (c.ending == UsbEnding::UnpluggedAtMainBlockZero)
        fwtest::ApplyClosingFault(sim, IsMainBlockZero, fwtest::ClosingFault::LineDropped, [&device] { device.Vanish(); });

    Upgrade(c.caller, UsbEndingsPackage());

    // The main window connects model 18 by itself; the link window asks for the model.
    EXPECT_EQ(m_dialogs, c.caller == UpgradeCaller::LinkWindow ? 1 : 0);
    switch (c.ending) {
    case UsbEnding::Whole: {
        EXPECT_EQ(Messages(), std::vector<std::string>{c.caller == UpgradeCaller::MainWindow
                                                           ? "Power on the meter to activate FW\n** PROGRAMMING SUCCESFULL **"
                                                           : "** PROGRAMMING SUCCESFULL **"});
        // The main image, blocks 1 and 2 then 0: the 0xFF the reader puts where the language
        // marker cuts it, the transfer's end byte, zeros.
        EXPECT_EQ(sim.FlashBlocks(kUsbEndingsMicro), (std::vector<WORD>{1, 2, 0}));
        EXPECT_EQ(SimHex(sim.FlashArea(kUsbEndingsMicro)),
                  SimHex(kUsbEndingsMain + SimBytes{0xFF, 0xFF} + SimBytes(254, 0)));
        // The language blob of 606 bytes from block 0 of area 1, block 0 last, zeros after it.
        const SimBytes blob = SimBytes{0x12, 0x34, 0x56, 0x78, 0x55, 3} + kUsbEndingsLanguages;
        EXPECT_EQ(sim.FlashBlocks(kUsbEndingsArea1), (std::vector<WORD>{1, 2, 0}));
        EXPECT_EQ(SimHex(sim.FlashArea(kUsbEndingsArea1)), SimHex(blob + SimBytes(162, 0)));
        EXPECT_TRUE(sim.Log().Errors().empty()) << sim.Log().Dump();
        break;
    }
    case UsbEnding::MainTransferEndUnanswered: {
        EXPECT_EQ(Messages(), std::vector<std::string>{kUsbEndingsMicroFailure});
        // After the unanswered end only its repeats, other ends and the erase of the micro flash
        // that wipes the refused image: the languages' area never heard of.
        const std::vector<SimBytes> frames = sim.Log().Frames();
        const auto at = std::find(frames.begin(), frames.end(), kUsbEndingsTransferEnd);
        ASSERT_NE(at, frames.end()) << sim.Log().Dump();
        for (auto later = at; later != frames.end(); ++later) {
            const bool sameStep = (*later)[1] == 0x60 ||
                                  ((*later)[1] == kUsbEndingsMicro && (*later)[2] == 0x55 && (*later)[3] == 0xAA);
            EXPECT_TRUE(sameStep) << SimHex(SimBytes(later->begin(), later->begin() + 4)) << " after the transfer's end";
        }
        EXPECT_TRUE(sim.FlashBlocks(kUsbEndingsArea1).empty());
        sim.Log().TakeErrors();
        break;
    }
    case UsbEnding::UnpluggedAtMainBlockZero:
        EXPECT_EQ(Messages(), std::vector<std::string>{fwtest::kUsbMeterLostText});
        EXPECT_TRUE(sim.FlashBlocks(kUsbEndingsArea1).empty());
        sim.Log().TakeErrors();
        break;
    }
}

// The same road, a file judged by what it holds whatever it is called: the good package under
// another name or in a folder named outside ASCII is programmed byte for byte; Motorola text,
// an empty file and a package cut in its languages are refused with one message from the file
// alone, before the meter is looked for: it hears nothing.
enum class PackageFile { HeaderUnderAnotherName, NonAsciiFolder, MotorolaText, IntelHexText, Empty, LanguageCut };
struct PackageFileCase {
    UpgradeCaller caller;
    PackageFile file;
    const char* name;
};
void PrintTo(const PackageFileCase& c, std::ostream* os) { *os << c.name; }

class UsbPackageContent : public UsbUpgradeBench, public ::testing::WithParamInterface<PackageFileCase> {};

TEST_P(UsbPackageContent, DecidesWhatIsSent) {
    const PackageFileCase& c = GetParam();
    CSimFixedFrame sim(FfIdentityOf(kUsbEndingsModel));
    sim.AttachHid(m_hid, "/dev/hidraw-ff", kUsbEndingsVendor, FfProductIdOf(kUsbEndingsModel));
    sim.DeliverOnTheClock();
    const std::string motorola = "S00600004844521B\r\nS107001001020304DE\r\nS9030000FC\r\n";
    const std::string hex = ":0100100055" "9A\r\n:00000001FF\r\n";
    struct {
        const char* name;
        SimBytes bytes;
    } file{"zx52.mot", UsbEndingsPackage()};
    switch (c.file) {
    case PackageFile::HeaderUnderAnotherName: break;
    case PackageFile::NonAsciiFolder: file.name = "Téléchargements/zx52.vrn"; break;
    case PackageFile::MotorolaText: file.bytes = SimBytes(motorola.begin(), motorola.end()); break;
    case PackageFile::IntelHexText: file = {"board.hex", SimBytes(hex.begin(), hex.end())}; break;
    case PackageFile::Empty: file.bytes.clear(); break;
    case PackageFile::LanguageCut: {
        file.name = "zx52.vrn";
        // The last language record lacks its final 50 bytes and the end byte.
        const SimBytes whole = UsbEndingsPackage();
        file.bytes.assign(whole.begin(), whole.end() - 51);
        break;
    }
    }
    ChooseFirmwarePackage(m_folders, file.name, file.bytes);
    AfxSetModalDialogHook([this](CDialog& d) {
        ++m_dialogs;
        AfxChooseComboItem(&d, CUpgradeFirmwareDlg::IDC_TARGET_MODEL,
                           CUpgradeFirmwareDlg::PositionOfIndex(CUpgradeFirmwareDlg::IndexOfModel(kUsbEndingsModel)));
        AfxClickDlgButton(&d, IDOK);
    });
    const uint64_t chosenAtMs = m_clock.NowMs();
    if (c.caller == UpgradeCaller::MainWindow) {
        Command(ID_UPGRADE_FIRMWARE);
    } else {
        COrvaneView* view = m_frame->OpenCaptureView(0);
        ASSERT_NE(view, nullptr);
        view->OnCmdMsg(ID_LINK_UPGRADE_FIRMWARE, CN_COMMAND, nullptr, nullptr);
    }

    const std::string notAPackage = "Error in File Upgrade\nThe file holds %s, not a firmware package (.vrn) for this "
                                    "meter: nothing was sent.";
    const auto refusal = [&](const char* what) {
        std::string text = notAPackage;
        return text.replace(text.find("%s"), 2, what);
    };
    switch (c.file) {
    case PackageFile::HeaderUnderAnotherName:
    case PackageFile::NonAsciiFolder:
        ASSERT_EQ(Messages().size(), 1u);
        EXPECT_NE(Messages()[0].find("** PROGRAMMING SUCCESFULL **"), std::string::npos) << Messages()[0];
        EXPECT_EQ(SimHex(sim.FlashArea(kUsbEndingsMicro)),
                  SimHex(kUsbEndingsMain + SimBytes{0xFF, 0xFF} + SimBytes(254, 0)));
        EXPECT_EQ(SimHex(sim.FlashArea(kUsbEndingsArea1)),
                  SimHex(SimBytes{0x12, 0x34, 0x56, 0x78, 0x55, 3} + kUsbEndingsLanguages + SimBytes(162, 0)));
        EXPECT_TRUE(sim.Log().Errors().empty()) << sim.Log().Dump();
        return;
    case PackageFile::MotorolaText: EXPECT_EQ(Messages(), std::vector<std::string>{refusal("Motorola S-record text")}); break;
    case PackageFile::IntelHexText: EXPECT_EQ(Messages(), std::vector<std::string>{refusal("Intel HEX text")}); break;
    case PackageFile::Empty: EXPECT_EQ(Messages(), std::vector<std::string>{refusal("nothing")}); break;
    case PackageFile::LanguageCut: EXPECT_EQ(Messages(), std::vector<std::string>{"Error in File Upgrade"}); break;
    }
    EXPECT_TRUE(sim.Log().Frames().empty()) << sim.Log().Dump();
    EXPECT_TRUE(sim.FlashBlocks(kUsbEndingsMicro).empty());
    EXPECT_LT(m_clock.NowMs() - chosenAtMs, 1000u) << "the refusal waited for the meter";
}

INSTANTIATE_TEST_SUITE_P(
    Files, UsbPackageContent,
    ::testing::Values(
        PackageFileCase{UpgradeCaller::MainWindow, PackageFile::HeaderUnderAnotherName, "MainWindowHeaderUnderAnotherName"},
        PackageFileCase{UpgradeCaller::MainWindow, PackageFile::NonAsciiFolder, "MainWindowNonAsciiFolder"},
        PackageFileCase{UpgradeCaller::MainWindow, PackageFile::MotorolaText, "MainWindowMotorolaText"},
        PackageFileCase{UpgradeCaller::MainWindow, PackageFile::IntelHexText, "MainWindowIntelHexText"},
        PackageFileCase{UpgradeCaller::MainWindow, PackageFile::Empty, "MainWindowEmpty"},
        PackageFileCase{UpgradeCaller::MainWindow, PackageFile::LanguageCut, "MainWindowLanguageCut"},
        PackageFileCase{UpgradeCaller::LinkWindow, PackageFile::HeaderUnderAnotherName, "LinkWindowHeaderUnderAnotherName"},
        PackageFileCase{UpgradeCaller::LinkWindow, PackageFile::MotorolaText, "LinkWindowMotorolaText"},
        PackageFileCase{UpgradeCaller::LinkWindow, PackageFile::LanguageCut, "LinkWindowLanguageCut"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    CallersAndEndings, UsbUpgradeEndings,
    ::testing::Values(UsbEndingCase{UpgradeCaller::MainWindow, UsbEnding::Whole, "MainWindowWholePackage"},
                      UsbEndingCase{UpgradeCaller::MainWindow, UsbEnding::MainTransferEndUnanswered,
                                    "MainWindowMainTransferEndUnanswered"},
                      UsbEndingCase{UpgradeCaller::MainWindow, UsbEnding::UnpluggedAtMainBlockZero,
                                    "MainWindowUnpluggedAtMainBlockZero"},
                      UsbEndingCase{UpgradeCaller::LinkWindow, UsbEnding::Whole, "LinkWindowWholePackage"},
                      UsbEndingCase{UpgradeCaller::LinkWindow, UsbEnding::MainTransferEndUnanswered,
                                    "LinkWindowMainTransferEndUnanswered"},
                      UsbEndingCase{UpgradeCaller::LinkWindow, UsbEnding::UnpluggedAtMainBlockZero,
                                    "LinkWindowUnpluggedAtMainBlockZero"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
