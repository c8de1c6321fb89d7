// Get Screen from the main frame against the simulated instruments, as a user runs it: the
// fixed-frame model 28 behind the fake HID device sends its 1024-byte screen; the length-framed
// model 37 and the cable meter (model 48), connected through their USB-serial pairs over a
// pseudo-terminal, leave their screens in the work file "Display.hex", never in the documents
// folder.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "app/main_frame.h"
#include "app/orvane_app.h"
#include "app/resources/commands.h"
#include "link/connection.h"
#include "link/model_table.h"
#include "link/usb_link.h"
#include "plan/orvane_doc.h"
#include "platform/base/file.h"
#include "platform/base/run_work_folder.h"
#include "platform/io/serial_port.h"
#include "platform/ui/dib.h"
#include "testing/fake_hid_device.h"
#include "testing/sim_cable_meter.h"
#include "testing/sim_fixedframe.h"
#include "testing/sim_instruments.h"
#include "testing/sim_lengthframed.h"
#include "testing/sim_lengthframed_screen.h"
#include "testing/virtual_clock.h"
#include "views/link/mono_capture_test_support.h"
#include "views/link/orvane_view.h"

namespace {

constexpr WORD kVendor = 0x0483;

class CaptureSimulatorsTest : public RunningShellTest {
protected:
    void SetUp() override {
        m_previousBackend = SetUsbHidBackend(&m_hid);
        RunningShellTest::SetUp();
    }

    void TearDown() override {
        // The captures leave their documents modified; closing them here asks nothing.
        for (CMDIChildWnd* child : m_frame->GetChildFrames())
            if (CDocument* doc = child->GetActiveDocument()) doc->SetModifiedFlag(FALSE);
        if (m_app->m_pSerialPort) m_app->m_pSerialPort->Close();
        m_app->CreateInstrument(kNoModel);
        RunningShellTest::TearDown();
        UsbClose();
        SetUsbHidBackend(m_previousBackend);
    }

    // The model the user chose last time: the one Get Screen takes.
    void RememberModel(int modelCode) {
        m_app->WriteProfileInt(COrvaneApp::kInstrumentSection, COrvaneApp::kInstrumentEntry, modelCode);
    }

    COrvaneDoc* CaptureDocument() {
        COrvaneView* view = m_frame->GetCaptureView();
        return view ? dynamic_cast<COrvaneDoc*>(view->GetDocument()) : nullptr;
    }

    // Connect Instrument with the simulator's pseudo-terminal plugged as the USB-serial pair
    // (the ids' hex digits read as decimal).
    void ConnectThroughBridge(DWORD vendor, DWORD product, const std::string& port) {
        ASSERT_TRUE(SimPlugUsbSerialBridge(Sysfs(), Devices(), vendor, product, port));
        CConnection connection(*m_app);
        connection.m_strSysfsRoot = Sysfs().c_str();
        connection.m_strDeviceRoot = Devices().c_str();
        connection.OnConnectInstrument();
    }

    std::string Sysfs() const { return m_folders.Folder().File("sys"); }
    std::string Devices() const { return m_folders.Folder().File("dev"); }

    // Answers come in real time; pauses pass once every thread waits.
    CAutoClock m_clock;
    CScopedClock m_scopedClock{&m_clock};
    FakeHidBackend m_hid;
    IHidBackend* m_previousBackend = nullptr;
};

// Ctrl+G on a model 28 that is not connected yet: the USB link opens, the meter identifies, and
// its 1024-byte screen becomes a 256 × 128 page, white only where the dump says so.
TEST_F(CaptureSimulatorsTest, Model28ScreenFromTheFixedFrameSimulatorBecomesAPage) {
    CSimFfIdentity identity = FfIdentityOf(28);
    identity.serialNumber = 305;
    const std::vector<BYTE> marked = MarkedDump(kFfScreenSize);
    identity.screen = SimBytes(marked.begin(), marked.end());
    CSimFixedFrame sim(identity);
    sim.AttachHid(m_hid, "/dev/hidraw-ff", kVendor, FfProductIdOf(28));
    RememberModel(28);

    Command(ID_GET_SCREEN);

    EXPECT_TRUE(m_boxes.Texts().empty());
    EXPECT_EQ(m_app->m_bConnected, 1);
    COrvaneDoc* doc = CaptureDocument();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetTitle(), CString("Get Screen from Intrument ZV32Y"));
    EXPECT_EQ(m_app->m_nSerialNumber, 305u);
    ASSERT_EQ(doc->GetPictureCount(), 1);
    EXPECT_TRUE(IsMarkedPage(dynamic_cast<CDibBitmap*>(doc->GetPicturePage(0)), 128));
    // The screen command went out once, and the meter was sent home first.
    size_t screenFrames = 0;
    for (const SimBytes& frame : sim.Log().Frames())
        if (frame.size() >= 2 && frame[1] == 0x86) ++screenFrames;
    EXPECT_EQ(screenFrames, 1u);
    EXPECT_FALSE(sim.Keys().empty());
}

// Connect finds model 37 through its USB-serial pair; Get Screen then captures the palette
// picture into the work file "Display.hex" and shows it as a 720 × 545 page, the document keeping
// the file's bytes with an end byte.
TEST_F(CaptureSimulatorsTest, Model37DisplayHexFromTheLengthFramedSimulatorBecomesAPage) {
    CSimLengthFramed sim(CSimLfIdentity(37));
    ConnectThroughBridge(1221, 2016, sim.AttachPty().PortName().str());
    ASSERT_EQ(m_app->m_nModelCode, 37);
    ASSERT_EQ(m_app->m_bConnected, 1);
    ASSERT_TRUE(m_boxes.Texts().empty());

    Command(ID_GET_SCREEN);

    EXPECT_TRUE(m_boxes.Texts().empty());
    COrvaneDoc* doc = CaptureDocument();
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->GetPictureCount(), 1);
    const SimBytes picture = sim.Screen().Picture();
    std::vector<BYTE> copy(picture.begin(), picture.end());
    copy.push_back(0xFF);
    EXPECT_EQ(doc->m_displayHexCopy, copy);
    auto* page = dynamic_cast<CDibBitmap*>(doc->GetPicturePage(0));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->IsCreated()) << "the capture's picture did not load";
    EXPECT_EQ(page->GetBitmapDimension(), CSize(720, 545));
}

// The cable meter (model 48), found through its USB-serial pair 483/9914, writes its screen to
// "Display.hex" as a 160 x 120 bitmap file of 256 colours; Get Screen shows it as the window's
// page, every pixel in its colour.
TEST_F(CaptureSimulatorsTest, Model48DisplayDumpFromTheCableMeterBecomesAPage) {
    CSimFixedFrame sim(FfIdentityOf(48));
    ConnectThroughBridge(483, 9914, sim.AttachPty().PortName().str());
    ASSERT_EQ(m_app->m_nModelCode, 48);
    ASSERT_EQ(m_app->m_bConnected, 1);

    Command(ID_GET_SCREEN);

    EXPECT_TRUE(m_boxes.Texts().empty());
    COrvaneDoc* doc = CaptureDocument();
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->GetPictureCount(), 1);
    auto* page = dynamic_cast<CDibBitmap*>(doc->GetPicturePage(0));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->IsCreated()) << "the meter's screen did not become the page";
    EXPECT_EQ(page->GetBitmapDimension(), CSize(kFfDisplayWidth, kFfDisplayHeight));
    int wrong = 0;
    for (int y = 0; y < kFfDisplayHeight; ++y)
        for (int x = 0; x < kFfDisplayWidth; ++x) {
            const uint32_t rgb = FfDisplayColour(FfDisplayPixel(x, y));
            if (page->GetPixel(x, y) != RGB(rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF)) ++wrong;
        }
    EXPECT_EQ(wrong, 0) << "pixels not in the colour the meter sent";
}

// Get Screen of model 28 over USB failing as its screen is asked for: the line lost, every try
// unanswered, every try answered by a wrong acknowledgement (its screen dump carries no ACK for a
// relay to turn into a NAK):
// one box, the loss first where the line went, then the command's failure text; no window.
enum class ScreenFault { kLineLost, kSilent, kGarbage };
struct ScreenFaultCase {
    const char* name;
    ScreenFault fault;
};
void PrintTo(const ScreenFaultCase& c, std::ostream* os) { *os << c.name; }

class GetScreenFaultTest : public CaptureSimulatorsTest, public testing::WithParamInterface<ScreenFaultCase> {};

TEST_P(GetScreenFaultTest, EndsInOneBoxAndNoWindow) {
    const ScreenFaultCase& c = GetParam();
    CSimFixedFrame sim(FfIdentityOf(28));
    CSimHidFace& face = sim.AttachHid(m_hid, "/dev/hidraw-ff", kVendor, FfProductIdOf(28));
    RememberModel(28);
    const auto screen = [](const SimBytes& frame) { return frame.size() > 1 && frame[1] == 0x86; };
    switch (c.fault) {
    case ScreenFault::kLineLost: sim.DropLineAt(screen, 1, [&] { face.Device().Vanish(); }); break;
    case ScreenFault::kSilent: sim.SilenceFor(screen, 100); break;
    case ScreenFault::kGarbage: sim.WrongAckFor(screen, 100); break;
    }

    Command(ID_GET_SCREEN);
    AfxProcessEvents();

    if (COrvaneView* view = m_frame->GetCaptureView())
        if (auto* doc = dynamic_cast<COrvaneDoc*>(view->GetDocument()))
            ADD_FAILURE() << "a capture of " << doc->GetPictureCount() << " pictures";
    const CString failure = "Instrument not responding";
    const CString loss = "Connection lost: the USB instrument /dev/hidraw-ff is no longer available. The link has "
                         "been closed.";
    EXPECT_EQ(m_boxes.Texts(),
              std::vector<CString>{c.fault == ScreenFault::kLineLost ? loss + "\n\n" + failure : failure});
    EXPECT_EQ(m_frame->GetCaptureView(), nullptr);
    for (CMDIChildWnd* child : m_frame->GetChildFrames())
        EXPECT_EQ(dynamic_cast<COrvaneDoc*>(child->GetActiveDocument()), nullptr) << "a capture window stays";
    size_t screenFrames = 0;
    for (const SimBytes& frame : sim.Log().Frames())
        if (screen(frame)) ++screenFrames;
    EXPECT_GE(screenFrames, 1u) << "the screen was asked for";
    sim.Log().TakeErrors();
}

INSTANTIATE_TEST_SUITE_P(Model28, GetScreenFaultTest,
                         testing::Values(ScreenFaultCase{"LineLost", ScreenFault::kLineLost},
                                         ScreenFaultCase{"Silent", ScreenFault::kSilent},
                                         ScreenFaultCase{"Garbage", ScreenFault::kGarbage}),
                         [](const testing::TestParamInfo<ScreenFaultCase>& info) { return std::string(info.param.name); });

// Model 37's pseudo-terminal hung up as its screen is asked for: the loss, then the command's
// failure text, in one box; no page.
TEST_F(CaptureSimulatorsTest, ALineLostAsTheScreenIsAskedForIsToldOnceAndShowsNoPage) {
    std::atomic<bool> cut{false};
    CSimLengthFramed sim(CSimLfIdentity(37));
    CSimPtyFace& face = sim.AttachPty();
    ConnectThroughBridge(1221, 2016, face.PortName().str());
    ASSERT_EQ(m_app->m_nModelCode, 37);
    const CString port = m_app->m_pSerialPort->GetPortName();
    const auto screen = [](const SimBytes& frame) { return frame.size() > 3 && frame[3] == 0x86; };
    sim.DropLineAt(screen, 1, [&] {
        cut = true;
        face.Peer().Hangup();
    });

    Command(ID_GET_SCREEN);
    AfxProcessEvents();

    EXPECT_TRUE(cut);
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{"Connection lost: the serial device " + port +
                                                    " is no longer available. The port has been closed.\n\n"
                                                    "Instrument not responding"});
    EXPECT_EQ(m_frame->GetCaptureView(), nullptr);
    sim.Log().TakeErrors();
}

// The cable meter model 39 taking a firmware upgrade answers its identification but never a
// screen: Get Screen says so once and leaves no window, not even an empty one.
TEST_F(CaptureSimulatorsTest, AMeterThatSendsNoScreenOpensNoWindow) {
    CSimCableMeter sim(39, CSimCableMeter::FactoryConsoleFrame(), CSimCableMeter::FactoryReleaseText(39));
    sim.DeliverOnTheClock();
    ConnectThroughBridge(483, 9904, sim.AttachPty().PortName().str());
    ASSERT_EQ(m_app->m_nModelCode, 39);
    ASSERT_EQ(m_app->m_bConnected, 1);
    m_boxes.Clear();

    Command(ID_GET_SCREEN);
    AfxProcessEvents();

    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{"Instrument not responding"});
    EXPECT_EQ(m_frame->GetCaptureView(), nullptr);
    for (CMDIChildWnd* child : m_frame->GetChildFrames())
        EXPECT_EQ(dynamic_cast<COrvaneDoc*>(child->GetActiveDocument()), nullptr)
            << "a window titled " << child->GetActiveDocument()->GetTitle().GetString();
    EXPECT_EQ(m_app->m_bConnected, 1) << "the meter answered; its link stays";
    sim.Log().TakeErrors();
}

// A file or a link of the user's named "Display.hex" in the documents folder: Get Screen on
// either meter that dumps its display shows the screen and leaves it as it was, with no file of
// its own behind (the work file goes once the window has read it).
struct UsersDisplayHexCase {
    const char* name;
    int model;
    bool link;
};

void PrintTo(const UsersDisplayHexCase& c, std::ostream* os) { *os << c.name; }

class UsersDisplayHexTest : public CaptureSimulatorsTest, public testing::WithParamInterface<UsersDisplayHexCase> {};

TEST_P(UsersDisplayHexTest, StaysUntouched) {
    namespace fs = std::filesystem;
    const UsersDisplayHexCase& c = GetParam();
    const std::string mine = "the user's own Display.hex";
    const fs::path documents = m_folders.Documents();
    const fs::path display = documents / "Display.hex";
    const fs::path outside = fs::path(m_folders.Folder().File("outside.txt"));
    std::ofstream(c.link ? outside : display, std::ios::binary) << mine;
    if (c.link) fs::create_symlink(outside, display);
    std::unique_ptr<CSimLengthFramed> lengthFramed;
    std::unique_ptr<CSimFixedFrame> cable;
    if (c.model == 37) {
        lengthFramed = std::make_unique<CSimLengthFramed>(CSimLfIdentity(37));
        ConnectThroughBridge(1221, 2016, lengthFramed->AttachPty().PortName().str());
    } else {
        cable = std::make_unique<CSimFixedFrame>(FfIdentityOf(48));
        ConnectThroughBridge(483, 9914, cable->AttachPty().PortName().str());
    }
    ASSERT_EQ(m_app->m_nModelCode, c.model);

    Command(ID_GET_SCREEN);

    EXPECT_TRUE(m_boxes.Texts().empty()) << testing::PrintToString(m_boxes.Texts());
    COrvaneDoc* doc = CaptureDocument();
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->GetPictureCount(), 1);
    auto* page = dynamic_cast<CDibBitmap*>(doc->GetPicturePage(0));
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->IsCreated()) << "the screen is shown";
    EXPECT_EQ(fs::is_symlink(display), c.link);
    std::ifstream in(c.link ? outside : display, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), mine);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(documents)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"Display.hex"}) << "no other file in the documents folder";
    EXPECT_FALSE(fs::exists(AfxOsPath(RunWorkFilePath("Display.hex")))) << "no work file left";
}

INSTANTIATE_TEST_SUITE_P(Meters, UsersDisplayHexTest,
                         testing::Values(UsersDisplayHexCase{"Model37File", 37, false},
                                         UsersDisplayHexCase{"Model37Link", 37, true},
                                         UsersDisplayHexCase{"Model48File", 48, false},
                                         UsersDisplayHexCase{"Model48Link", 48, true}),
                         [](const testing::TestParamInfo<UsersDisplayHexCase>& info) { return std::string(info.param.name); });

}  // namespace
