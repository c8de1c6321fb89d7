// Get Screen from the main frame against the simulated instruments, as a user runs it: the
// fixed-frame model 28 behind the fake HID device sends its 1024-byte screen; the length-framed
// model 37 and the cable meter (model 48), connected through their USB-serial pairs over a
// pseudo-terminal, leave their screens in the work file "Display.hex", never in the documents
// folder.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "instruments/earlier/zk9k_test_support.h"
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
#include "testing/sim_kelvo2.h"
#include "testing/sim_lengthframed.h"
#include "testing/sim_lengthframed_screen.h"
#include "testing/sim_zk9.h"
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

// Get Screen failing as the meter's screen is asked for, in each family that has the command:
// model 28 over USB, not connected yet; models 37 and 59 through their USB-serial pairs; the
// KELVO2 (model 11) and the ZK9K (model 10) on a pseudo-terminal, connected. The line lost, every
// answer from the screen's frame on unanswered, or every one garbled: model 28 answers with a
// wrong acknowledgement (its screen dump carries no ACK for a relay to turn into a NAK), the
// KELVO2 and the ZK9K refuse (NAK for every acknowledgement), the answers of models 37 and 59
// begin with a wrong start byte, and so do those of the cable meter (model 48), whose dump goes
// to the work file. One box, the loss first where the line went, then the command's failure text;
// no window.
enum class ScreenFamily { kUsb28, kBridge37, kBridge59, kKelvo2, kZk9k, kBridge48 };
// kWrongEnd: every answer ends with a wrong end byte; kShort: the screen's answer comes short of
// its last byte, and nothing after it.
enum class ScreenFault { kLineLost, kSilent, kGarbage, kWrongEnd, kShort };
struct ScreenFaultCase {
    const char* name;
    ScreenFamily family;
    ScreenFault fault;
    // The line's rules take the fault in their stride (the KELVO2 completes an answer with any
    // byte after its data): the whole screen shows, nothing said.
    bool taken = false;
};
void PrintTo(const ScreenFaultCase& c, std::ostream* os) { *os << c.name; }

class GetScreenFaultTest : public CaptureSimulatorsTest, public testing::WithParamInterface<ScreenFaultCase> {
protected:
    void TearDown() override {
        CaptureSimulatorsTest::TearDown();
        if (m_sim) m_sim->Detach();
    }

    // A meter of the control-byte families on the program's port, as Connect leaves it.
    CSimPtyFace& OpenAsConnected(CSimDevice& sim, int model, int baudRate) {
        CSimPtyFace& face = sim.AttachPty();
        OpenPortAsConnected(*m_app, face.PortName());
        m_app->m_serialPort.ChangeBaudRate(baudRate);
        RememberModel(model);
        return face;
    }

    std::unique_ptr<CSimDevice> m_sim;
};

TEST_P(GetScreenFaultTest, EndsInOneBoxAndNoWindow) {
    const ScreenFaultCase& c = GetParam();
    std::function<void()> pull;
    std::function<void()> garble;
    CString lost;
    // Where each framing carries its command byte, and the screen's.
    size_t at = 1;
    BYTE screenCommand = 'u';
    switch (c.family) {
        case ScreenFamily::kUsb28: {
            auto sim = std::make_unique<CSimFixedFrame>(FfIdentityOf(28));
            CSimHidFace& face = sim->AttachHid(m_hid, "/dev/hidraw-ff", kVendor, FfProductIdOf(28));
            RememberModel(28);
            pull = [&face] { face.Device().Vanish(); };
            garble = [sim = sim.get()] {
                sim->WrongAckFor([](const SimBytes& frame) { return frame.size() > 1 && frame[1] == 0x86; }, 100);
            };
            lost = "Connection lost: the USB instrument /dev/hidraw-ff is no longer available. The link has been closed.";
            screenCommand = 0x86;
            m_sim = std::move(sim);
            break;
        }
        case ScreenFamily::kBridge37:
        case ScreenFamily::kBridge59: {
            const int model = c.family == ScreenFamily::kBridge37 ? 37 : 59;
            auto sim = std::make_unique<CSimLengthFramed>(CSimLfIdentity(model));
            CSimPtyFace& face = sim->AttachPty();
            ConnectThroughBridge(1221, model == 37 ? 2016 : 2020, face.PortName().str());
            ASSERT_EQ(m_app->m_nModelCode, model);
            pull = [&face] { face.Peer().Hangup(); };
            at = 3;
            screenCommand = 0x86;
            m_sim = std::move(sim);
            break;
        }
        case ScreenFamily::kBridge48: {
            auto sim = std::make_unique<CSimFixedFrame>(FfIdentityOf(48));
            CSimPtyFace& face = sim->AttachPty();
            ConnectThroughBridge(483, 9914, face.PortName().str());
            ASSERT_EQ(m_app->m_nModelCode, 48);
            pull = [&face] { face.Peer().Hangup(); };
            screenCommand = 0x86;
            m_sim = std::move(sim);
            break;
        }
        case ScreenFamily::kKelvo2: {
            auto sim = std::make_unique<CSimKelvo2>(Kelvo2IdentityOf(11));
            CSimPtyFace& face = OpenAsConnected(*sim, 11, 38400);
            pull = [&face] { face.Peer().Hangup(); };
            m_sim = std::move(sim);
            break;
        }
        case ScreenFamily::kZk9k: {
            auto sim = std::make_unique<CSimZk9>(Zk9kIdentity());
            CSimPtyFace& face = OpenAsConnected(*sim, 10, 9600);
            pull = [&face] { face.Peer().Hangup(); };
            m_sim = std::move(sim);
            break;
        }
    }
    if (c.family != ScreenFamily::kUsb28)
        lost = "Connection lost: the serial device " + m_app->m_pSerialPort->GetPortName() +
               " is no longer available. The port has been closed.";
    CSimDevice& sim = *m_sim;
    const auto screen = [at, screenCommand](const SimBytes& frame) { return frame.size() > at && frame[at] == screenCommand; };
    std::atomic<bool> faulted{false};
    switch (c.fault) {
        case ScreenFault::kLineLost:
            sim.DropLineAt(screen, 1, [&] {
                faulted = true;
                pull();
            });
            break;
        case ScreenFault::kSilent:
            sim.OnFrame(screen, 1, [&] { faulted = true; });
            sim.RelayFaultFrom(screen, 1, CSimDevice::Relay::Silence);
            break;
        case ScreenFault::kWrongEnd:
        case ScreenFault::kShort:
            sim.OnFrame(screen, 1, [&] { faulted = true; });
            sim.RelayFaultFrom(screen, 1,
                               c.fault == ScreenFault::kShort ? CSimDevice::Relay::Short : CSimDevice::Relay::WrongEnd);
            break;
        case ScreenFault::kGarbage:
            sim.OnFrame(screen, 1, [&] { faulted = true; });
            if (garble)
                garble();
            else
                sim.RelayFaultFrom(screen, 1,
                                   c.family == ScreenFamily::kBridge37 || c.family == ScreenFamily::kBridge59 ||
                                           c.family == ScreenFamily::kBridge48
                                       ? CSimDevice::Relay::Garble
                                       : CSimDevice::Relay::Nak);
            break;
    }
    m_boxes.Clear();

    Command(ID_GET_SCREEN);
    AfxProcessEvents();

    EXPECT_TRUE(faulted) << "the screen was never asked for";
    if (c.taken) {
        EXPECT_TRUE(m_boxes.Texts().empty()) << testing::PrintToString(m_boxes.Texts());
        COrvaneDoc* doc = CaptureDocument();
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->GetPictureCount(), 1);
        sim.Log().TakeErrors();
        return;
    }
    if (COrvaneView* view = m_frame->GetCaptureView())
        if (auto* doc = dynamic_cast<COrvaneDoc*>(view->GetDocument()))
            ADD_FAILURE() << "a capture of " << doc->GetPictureCount() << " pictures";
    const CString failure = "Instrument not responding";
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{c.fault == ScreenFault::kLineLost ? lost + "\n\n" + failure : failure});
    EXPECT_EQ(m_frame->GetCaptureView(), nullptr);
    for (CMDIChildWnd* child : m_frame->GetChildFrames())
        EXPECT_EQ(dynamic_cast<COrvaneDoc*>(child->GetActiveDocument()), nullptr) << "a capture window stays";
    EXPECT_FALSE(std::filesystem::exists(AfxOsPath(RunWorkFilePath(CInstrument::kDisplayDumpFile))))
        << "no dump left in the work file";
    sim.Log().TakeErrors();
}

INSTANTIATE_TEST_SUITE_P(
    Families, GetScreenFaultTest,
    testing::Values(ScreenFaultCase{"Model28LineLost", ScreenFamily::kUsb28, ScreenFault::kLineLost},
                    ScreenFaultCase{"Model28Silent", ScreenFamily::kUsb28, ScreenFault::kSilent},
                    ScreenFaultCase{"Model28Garbage", ScreenFamily::kUsb28, ScreenFault::kGarbage},
                    ScreenFaultCase{"Model37Silent", ScreenFamily::kBridge37, ScreenFault::kSilent},
                    ScreenFaultCase{"Model37Garbled", ScreenFamily::kBridge37, ScreenFault::kGarbage},
                    ScreenFaultCase{"Model59LineLost", ScreenFamily::kBridge59, ScreenFault::kLineLost},
                    ScreenFaultCase{"Model59Silent", ScreenFamily::kBridge59, ScreenFault::kSilent},
                    ScreenFaultCase{"Model59Garbled", ScreenFamily::kBridge59, ScreenFault::kGarbage},
                    ScreenFaultCase{"Kelvo2LineLost", ScreenFamily::kKelvo2, ScreenFault::kLineLost},
                    ScreenFaultCase{"Kelvo2Silent", ScreenFamily::kKelvo2, ScreenFault::kSilent},
                    ScreenFaultCase{"Kelvo2Refused", ScreenFamily::kKelvo2, ScreenFault::kGarbage},
                    ScreenFaultCase{"Zk9kLineLost", ScreenFamily::kZk9k, ScreenFault::kLineLost},
                    ScreenFaultCase{"Zk9kSilent", ScreenFamily::kZk9k, ScreenFault::kSilent},
                    ScreenFaultCase{"Zk9kRefused", ScreenFamily::kZk9k, ScreenFault::kGarbage},
                    ScreenFaultCase{"Model48LineLost", ScreenFamily::kBridge48, ScreenFault::kLineLost},
                    ScreenFaultCase{"Model48Silent", ScreenFamily::kBridge48, ScreenFault::kSilent},
                    ScreenFaultCase{"Model48Garbled", ScreenFamily::kBridge48, ScreenFault::kGarbage}),
    [](const testing::TestParamInfo<ScreenFaultCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Garbled, GetScreenFaultTest,
    testing::Values(ScreenFaultCase{"Kelvo2WrongEnd", ScreenFamily::kKelvo2, ScreenFault::kWrongEnd, true},
                    ScreenFaultCase{"Kelvo2Short", ScreenFamily::kKelvo2, ScreenFault::kShort},
                    ScreenFaultCase{"Zk9kWrongEnd", ScreenFamily::kZk9k, ScreenFault::kWrongEnd},
                    ScreenFaultCase{"Zk9kShort", ScreenFamily::kZk9k, ScreenFault::kShort}),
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
