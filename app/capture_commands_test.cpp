// Get Screen and Print Instrument of the main frame with the fake instrument: connection and
// identification failures, the documents they open, the command states, the accelerator, and
// File Open of the link view.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/app_test_support.h"
#include "app/main_frame.h"
#include "app/orvane_app.h"
#include "app/resources/commands.h"
#include "link/factory.h"
#include "link/usb_link.h"
#include "plan/orvane_doc.h"
#include "platform/base/messages.h"
#include "platform/io/serial_port.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/menu.h"
#include "platform/ui/resources.h"
#include "platform/ui/ui_test_support.h"
#include "testing/fake_instrument.h"
#include "testing/hang_guard.h"
#include "testing/pty_peer.h"
#include "views/link/mono_capture_test_support.h"
#include "views/link/orvane_view.h"

namespace {

// Puts a fake instrument into the running application, so that the capture commands run without
// hardware. The application holds only a plain pointer to the fake; the fixture owns it.
class CaptureCommandsTest : public RunningShellTest {
protected:
    // The order matters: modified flags go first, so that closing the frame raises no question,
    // and the fake is taken out of the application before the base class destroys the frame and
    // calls ExitInstance.
    void TearDown() override {
        // The captures leave their documents modified; closing them here asks nothing.
        for (CMDIChildWnd* child : m_frame->GetChildFrames())
            if (CDocument* doc = child->GetActiveDocument()) doc->SetModifiedFlag(FALSE);
        m_app->m_bConnected = 0;
        m_app->m_pInstrument = nullptr;  // the test owns the fake
        m_app->m_nModelCode = 0;
        RunningShellTest::TearDown();
    }

    // The fake as the current instrument of the model, also the profile's last model.
    CFakeInstrument& UseModel(int modelCode, int connected = 1) {
        // A second call in one test destroys the earlier fake, so a reference from the first call
        // must not be used after it. The application's pointer is set to the new one just below.
        m_meter = std::make_unique<CFakeInstrument>(modelCode);
        // This identity is set on the fake alone. The application's own copies are left as they
        // are, so a test that finds METER, 4321 and 2.7 there knows that the command fetched them.
        m_meter->m_strModelName = "METER";
        m_meter->m_dwSerialNumber = 4321;
        m_meter->m_byVersionMajor = 2;
        m_meter->m_byVersionMinor = 7;
        m_app->m_pInstrument = m_meter.get();
        m_app->m_nModelCode = modelCode;
        m_app->m_bConnected = connected;
        m_app->WriteProfileInt(COrvaneApp::kInstrumentSection, COrvaneApp::kInstrumentEntry, modelCode);
        return *m_meter;
    }

    // Routes an update request through the frame and reads the state it leaves, without running
    // the command.
    BOOL IsEnabled(UINT id) {
        CCmdUI ui;
        ui.m_nID = id;
        ui.DoUpdate(m_frame, TRUE);
        return ui.m_bEnabled;
    }

    // Counts child windows whose active document is a link document. A window with no document, or
    // with another kind such as a channel plan, fails the cast and is not counted.
    int LinkDocuments() {
        int count = 0;
        for (CMDIChildWnd* child : m_frame->GetChildFrames())
            if (dynamic_cast<COrvaneDoc*>(child->GetActiveDocument())) ++count;
        return count;
    }

    std::unique_ptr<CFakeInstrument> m_meter;
};

// The meter counts as connected from the start, yet Get Screen is expected to call Connect,
// ReadVersion and SendHomeKey once each: the identity is refreshed on every capture and not taken
// from an earlier connection.
TEST_F(CaptureCommandsTest, GetScreenRefreshesTheIdentityAndCapturesIntoANewDocument) {
    CFakeInstrument& meter = UseModel(28);
    meter.m_screenCapture = MarkedDump();
    Command(ID_GET_SCREEN);
    AfxProcessEvents();
    EXPECT_TRUE(m_boxes.Texts().empty());
    COrvaneView* view = m_frame->GetCaptureView();
    ASSERT_NE(view, nullptr);
    auto* doc = dynamic_cast<COrvaneDoc*>(view->GetDocument());
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetTitle(), CString("Get Screen from Intrument METER"));
    EXPECT_EQ(doc->GetPictureCount(), 1);
    EXPECT_EQ(LinkDocuments(), 1);  // the first document of the frame juggling is gone
    EXPECT_TRUE(view->GetParentFrame()->IsZoomed()) << "the frame that stays shows maximised";
    EXPECT_EQ(m_app->m_strModelName, CString("METER"));
    EXPECT_EQ(m_app->m_nSerialNumber, 4321u);
    EXPECT_EQ(m_app->m_byFirmwareMajor, 2);
    EXPECT_EQ(m_app->m_byFirmwareMinor, 7);
    EXPECT_EQ(meter.CountCalls("SendHomeKey"), 1);
    EXPECT_EQ(meter.CountCalls("Connect"), 1);
    EXPECT_EQ(meter.CountCalls("ReadVersion"), 1);
}

// The link window's Edit menu starts with Undo, which takes the current page away.
TEST_F(CaptureCommandsTest, TheLinkWindowsEditMenuUndoesTheCurrentPage) {
    CFakeInstrument& meter = UseModel(28);
    meter.m_screenCapture = MarkedDump();
    Command(ID_GET_SCREEN);
    AfxProcessEvents();
    COrvaneView* view = m_frame->GetCaptureView();
    ASSERT_NE(view, nullptr);
    auto* doc = dynamic_cast<COrvaneDoc*>(view->GetDocument());
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->GetPageCount(), 1);

    CMenu* bar = m_frame->GetMenu();
    ASSERT_NE(bar, nullptr);
    CMenu* edit = nullptr;
    // The popup is found by its text, mnemonic sign included, so the test does not depend on its
    // position in the bar. The search stops at the first match, and edit stays null if there is
    // none.
    for (int p = 0; p < bar->GetMenuItemCount() && edit == nullptr; ++p) {
        CString text;
        bar->GetMenuString(p, text, MF_BYPOSITION);
        if (text == "&Edit") edit = bar->GetSubMenu(p);
    }
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->GetMenuItemID(0), UINT(ID_EDIT_UNDO));
    CString undo;
    edit->GetMenuString(ID_EDIT_UNDO, undo, MF_BYCOMMAND);
    EXPECT_EQ(undo, CString("&Undo\tCtrl+Z"));
    EXPECT_TRUE(IsEnabled(ID_EDIT_UNDO));

    // The current place lies behind the capture: the first Undo takes that place away, the
    // second the page.
    Command(ID_EDIT_UNDO);
    AfxProcessEvents();
    EXPECT_EQ(doc->GetPageCount(), 1);
    Command(ID_EDIT_UNDO);
    AfxProcessEvents();
    EXPECT_EQ(doc->GetPageCount(), 0);
    // With no page left there is nothing to undo, and the command must show as disabled again.
    EXPECT_FALSE(IsEnabled(ID_EDIT_UNDO));
    EXPECT_TRUE(m_boxes.Texts().empty());
}

TEST_F(CaptureCommandsTest, InstrumentThatDoesNotIdentifyDisconnects) {
    CFakeInstrument& meter = UseModel(28);
    meter.SetAnswer("Identify", 0);
    // The port gets a name but is not opened. The name is there so that the disconnect has
    // something to clear, which the IsEmpty check below looks for.
    m_app->m_serialPort.SetPortName("/dev/null-port");
    Command(ID_GET_SCREEN);
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{CString("Instrument doesn't respond. Test instrument connection")});
    EXPECT_EQ(m_app->m_bConnected, 0);
    EXPECT_TRUE(m_app->m_serialPort.GetPortName().IsEmpty());
    EXPECT_FALSE(m_app->m_serialPort.IsOpen());
    EXPECT_EQ(LinkDocuments(), 0);
}

// A refusal by model leaves the link alone: the connected flag stays 1, unlike after a failed
// identification, which sets it to 0.
TEST_F(CaptureCommandsTest, Model99IsNotAvailable) {
    UseModel(99);
    Command(ID_GET_SCREEN);
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{CString("Not available")});
    EXPECT_EQ(m_app->m_bConnected, 1);
    EXPECT_EQ(LinkDocuments(), 0);
}

// Both commands are sent straight to the frame's handler, so they run although the menu would show
// them disabled while nothing is connected. That is how the connection attempt inside them is
// reached.
TEST_F(CaptureCommandsTest, LinksThatDoNotOpenCannotConnect) {
    CFakeInstrument& usb = UseModel(28, 0);
    usb.m_bUsbCapable = TRUE;
    usb.SetAnswer("OpenUsbLink", 0);
    UsbClose();  // no USB open failed before: the fake's refusal has no reason to tell
    Command(ID_GET_SCREEN);
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{CString("Cannot connect")});
    EXPECT_EQ(m_app->m_bConnected, 0);
    // The texts add up over the test. Clearing them between commands lets each comparison cover
    // one command's box only.
    m_boxes.Clear();

    // A new fake, on which the USB flag is not set, takes the command to the serial port instead.
    // The name lies in the test's own folder, where nothing creates it, so the open must fail, and
    // the box adds the reason on a second line.
    UseModel(28, 0);
    const std::string port = m_folders.Folder().File("no-such-port");
    m_app->m_serialPort.SetPortName(port.c_str());
    const CString noSuchPort = ("Cannot connect\n" + port + ": no such device").c_str();
    Command(ID_GET_SCREEN);
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{noSuchPort});
    m_boxes.Clear();
    Command(ID_PRINT_INSTRUMENT);
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{noSuchPort});
    EXPECT_EQ(m_app->m_bConnected, 0);
    EXPECT_EQ(LinkDocuments(), 0);
}

TEST_F(CaptureCommandsTest, Model39RefusingThePrintoutOpensNoDocument) {
    CFakeInstrument& meter = UseModel(39);
    meter.SetAnswer("PrintInstrument", 0);
    Command(ID_PRINT_INSTRUMENT);
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{CString("ERROR: Meter tunneling failure!")});
    EXPECT_EQ(LinkDocuments(), 0);
    // A refused printout must not leave the reception flag at 1, since that would keep Get Screen
    // disabled.
    EXPECT_EQ(m_app->m_bPrintingReception, 0);
}

// The lines of the capture view's document.
std::vector<CString> TextLines(const COrvaneDoc& doc) {
    std::vector<CString> lines;
    // A page that gives no text is skipped, so positions in the result need not be page numbers.
    for (int i = 0; i < doc.GetPageCount(); ++i)
        if (const CString* text = doc.GetTextPage(static_cast<WORD>(i))) lines.push_back(*text);
    return lines;
}

// While a view receives print text the flag holds through every idle update, and Get Screen,
// disabled, does not run from Ctrl+G either; once the view closes, Ctrl+G captures again.
TEST_F(CaptureCommandsTest, PrintReceptionHoldsThroughIdleUpdatesAndGatesCtrlG) {
    // Starts unconnected, so Print Instrument has to open the port itself. That it shows as
    // enabled further down also tells that the link then counts as connected.
    CFakeInstrument& meter = UseModel(5, 0);
    meter.m_screenCapture = MarkedDump();
    CPtyPeer printer;
    ASSERT_TRUE(printer.IsOpen());
    // The line as the port settings dialog leaves it.
    CSerialPortEx& port = m_app->m_serialPort;
    port.SetPortName(printer.PortName());
    port.SetBaudSetting(38400);
    port.SetParity(0);
    port.SetDataBits(8);
    port.SetStopBits(0);
    Command(ID_PRINT_INSTRUMENT);
    ASSERT_TRUE(m_boxes.Texts().empty());
    COrvaneView* view = m_frame->GetCaptureView();
    ASSERT_NE(view, nullptr);
    auto* doc = dynamic_cast<COrvaneDoc*>(view->GetDocument());
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetTitle(), CString("Print Instrument from Intrument METER"));
    EXPECT_EQ(m_app->m_bPrintingReception, 1);

    // Six bytes make two lines. "L1" is ended by CR LF, while "L2" has no line end and must still
    // appear.
    ASSERT_TRUE(printer.Send({'L', '1', 0x0D, 0x0A, 'L', '2'}));
    const std::vector<CString> printed{CString("L1"), CString("L2")};
    // Reception runs on another thread, so the test polls. The loop ends as soon as both lines are
    // there; at the deadline it falls through, and the comparison after it reports what did arrive
    // instead of hanging.
    const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
    while (TextLines(*doc) != printed && std::chrono::steady_clock::now() < deadline) {
        port.WaitReceived(10);  // lets the receive thread run; the view drains the queue
        AfxProcessEvents();
        PumpPostedMessages();
        // The idle updates of the menus and toolbar, Print Instrument's (enabled) among them.
        m_frame->OnIdleUpdateCmdUI();
        // Checked on every pass, so that a single idle update that drops the flag is caught at
        // once.
        ASSERT_EQ(m_app->m_bPrintingReception, 1);
    }
    EXPECT_EQ(TextLines(*doc), printed);
    EXPECT_TRUE(IsEnabled(ID_PRINT_INSTRUMENT));
    EXPECT_FALSE(IsEnabled(ID_GET_SCREEN));
    EXPECT_EQ(m_app->m_bPrintingReception, 1);

    // The key is answered as handled although the command does not run. The proof is what follows:
    // still one link document, no Identify call, and the same view.
    EXPECT_TRUE(AfxSendShortcutKey(m_frame, FCONTROL, 'g'));
    AfxProcessEvents();
    EXPECT_EQ(LinkDocuments(), 1);
    EXPECT_EQ(meter.CountCalls("Identify"), 0);
    EXPECT_EQ(m_frame->GetCaptureView(), view);
    // Print Instrument has no accelerator.
    EXPECT_FALSE(AfxSendShortcutKey(m_frame, FCONTROL, 'i'));
    AfxProcessEvents();
    EXPECT_EQ(LinkDocuments(), 1);

    // The received text leaves the document modified; without this, closing the window could ask
    // about saving.
    doc->SetModifiedFlag(FALSE);
    view->GetParentFrame()->DestroyWindow();
    AfxProcessEvents();
    m_frame->OnIdleUpdateCmdUI();
    EXPECT_EQ(m_app->m_bPrintingReception, 0);
    EXPECT_TRUE(IsEnabled(ID_GET_SCREEN));
    EXPECT_TRUE(AfxSendShortcutKey(m_frame, FCONTROL, 'g'));
    AfxProcessEvents();
    ASSERT_NE(m_frame->GetCaptureView(), nullptr);
    EXPECT_EQ(m_frame->GetCaptureView()->GetDocument()->GetTitle(), CString("Get Screen from Intrument METER"));
    // The count covers the whole test. It was 0 after the first Ctrl+G, so 1 means that only the
    // second one reached the instrument.
    EXPECT_EQ(meter.CountCalls("Identify"), 1);
}

// One row: the state to set up, the command to ask about, and whether it should be enabled. The
// model code is used only when the row has an instrument.
struct FrameStateCase {
    const char* name;
    UINT command;
    int connected;
    bool instrument;
    int modelCode;
    int printing;
    bool enabled;
};

class FrameCaptureState : public CaptureCommandsTest, public testing::WithParamInterface<FrameStateCase> {};

TEST_P(FrameCaptureState, FollowsTheModel) {
    const FrameStateCase& c = GetParam();
    if (c.instrument) UseModel(c.modelCode, c.connected);
    // Set again here because a row without an instrument skips UseModel, and its connected flag
    // would otherwise be lost.
    m_app->m_bConnected = c.connected;
    m_app->m_bPrintingReception = c.printing;
    EXPECT_EQ(IsEnabled(c.command) != 0, c.enabled);
}

// Each disabled row differs from an enabled one in what it tests. GetScreenNoInstrument, for
// example, is connected but has no instrument, which shows that the flag alone is not enough.
// Printing is 0 in every row; the reception test above covers 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrameCaptureState,
    testing::Values(FrameStateCase{"GetScreenConnected", ID_GET_SCREEN, 1, true, 28, 0, true},
                    FrameStateCase{"GetScreenModel4", ID_GET_SCREEN, 1, true, 4, 0, false},
                    FrameStateCase{"GetScreenModel13", ID_GET_SCREEN, 1, true, 13, 0, false},
                    FrameStateCase{"GetScreenNotConnected", ID_GET_SCREEN, 0, true, 28, 0, false},
                    FrameStateCase{"GetScreenNoInstrument", ID_GET_SCREEN, 1, false, 28, 0, false},
                    FrameStateCase{"PrintModel5", ID_PRINT_INSTRUMENT, 1, true, 5, 0, true},
                    FrameStateCase{"PrintModel29", ID_PRINT_INSTRUMENT, 1, true, 29, 0, true},
                    FrameStateCase{"PrintModel48", ID_PRINT_INSTRUMENT, 1, true, 48, 0, true},
                    FrameStateCase{"PrintModel6", ID_PRINT_INSTRUMENT, 1, true, 6, 0, false},
                    FrameStateCase{"PrintModel37", ID_PRINT_INSTRUMENT, 1, true, 37, 0, false},
                    FrameStateCase{"PrintNotConnected", ID_PRINT_INSTRUMENT, 0, true, 5, 0, false},
                    FrameStateCase{"ExportAlwaysDisabled", ID_EXPORT, 1, true, 28, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The capture is made only to get a link view, because the command is later sent to that view and
// not to the frame.
TEST_F(CaptureCommandsTest, FileOpenOfTheLinkViewOpensAChannelPlan) {
    CFakeInstrument& meter = UseModel(28);
    meter.m_screenCapture = MarkedDump();
    Command(ID_GET_SCREEN);
    COrvaneView* view = m_frame->GetCaptureView();
    ASSERT_NE(view, nullptr);
    // A copy of its own, so that no document of another test names the same file.
    const std::string plan = m_folders.Folder().File("link_view_open.chn");
    // The sample plan is found relative to the packaging folder, whose parent is taken as the
    // source tree. The copy throws, and so fails the test, if the sample is not there.
    const std::filesystem::path sourceTree = std::filesystem::path(KAVLO_PACKAGING_DIR).parent_path();
    std::filesystem::copy_file(sourceTree / "app" / "testdata" / "custom_list.chn", plan);
    CString filter;
    // Stands in for the user: notes the filter offered, chooses the copied plan and answers OK.
    FileDialogHook previous = AfxSetFileDialogHook([&](CFileDialog& box) {
        filter = box.m_strFilter;
        box.m_chosen = {CString(plan.c_str())};
        return IDOK;
    });
    view->OnCmdMsg(ID_FILE_OPEN, CN_COMMAND, nullptr, nullptr);
    // The hook refers to local variables of this test, so it must be replaced before they go out
    // of scope.
    AfxSetFileDialogHook(previous);
    EXPECT_EQ(filter, CString("Data Files (*.chn;*.spt)|*.chn; *.spt|Chn Files (*.chn)|*.chn|Spt Files (*.spt)|*.spt|All Files (*.*)|*.*||"));
    bool opened = false;
    std::string paths;
    for (CMDIChildWnd* child : m_frame->GetChildFrames())
        if (CDocument* doc = child->GetActiveDocument()) {
            // The paths of all open documents are gathered, so that a failure shows what was
            // opened instead.
            paths += std::string(doc->GetPathName().GetString()) + ";";
            if (doc->GetPathName().Find("link_view_open.chn") >= 0) opened = true;
        }
    EXPECT_TRUE(opened) << paths;
}

}  // namespace
