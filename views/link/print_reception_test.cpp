// The print text path of the link view: command 2775 makes the view the serial port's receiver
// at 9600 baud; received chunks become text lines.
#include <gtest/gtest.h>
#include <termios.h>
#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "plan/app_state.h"
#include "plan/orvane_doc.h"
#include "platform/base/messages.h"
#include "platform/io/serial_port.h"
#include "platform/ui/frame.h"
#include "testing/fake_instrument.h"
#include "testing/fake_serial_backend.h"
#include "testing/gui_test_support.h"
#include "testing/hang_guard.h"
#include "testing/pty_peer.h"
#include "views/link/orvane_view.h"

namespace {

// Holds the program state, the fake instrument and the port for a view in a real frame. The state
// keeps plain pointers to the instrument and the port, which the fixture owns, so both must
// outlive the view.
class PrintReceptionTest : public GuiTest {
protected:
    // The view goes first, because on closing it gives up its place as the port's receiver. Then
    // the port is closed, and the state's pointers are cleared before the objects behind them are
    // destroyed with the fixture.
    void TearDown() override {
        CloseView();
        AfxProcessEvents();
        if (m_port) m_port->Close();
        m_state.m_pSerialPort = nullptr;
        m_state.m_pInstrument = nullptr;
        GuiTest::TearDown();
    }

    // Closes the view's frame, and with it the document, without asking to save it.
    void CloseView() {
        // Allows a second call: a test may close the view itself, and TearDown calls this again.
        // Lines reads the document, so it must be called before closing.
        if (!m_frame) return;
        m_doc->SetModifiedFlag(FALSE);
        m_frame->DestroyWindow();
        m_frame = nullptr;
        m_doc = nullptr;
        AfxProcessEvents();
    }

    void UseModel(int modelCode) {
        m_instrument = std::make_unique<CFakeInstrument>(modelCode);
        m_state.m_pInstrument = m_instrument.get();
        m_state.m_nModelCode = modelCode;
        m_state.m_bConnected = 1;
    }

    // The port, open on the device and suspended as the commands leave it.
    void OpenPort(std::shared_ptr<CSerialBackend> backend, const CString& device) {
        m_port = std::make_unique<CSerialPortEx>(std::move(backend));
        m_port->SetPortName(device);
        // Differs from the 9600 that the command sets, so the speed read back later proves the
        // change.
        m_port->SetBaudSetting(38400);
        m_port->SetParity(0);
        m_port->SetDataBits(8);
        m_port->SetStopBits(1);
        m_port->SetFlowControl(kFlowDtrRtsOn);
        ASSERT_EQ(m_port->Open(), 1);
        m_port->SuspendRx();
        m_state.m_pSerialPort = m_port.get();
    }

    COrvaneView* OpenView() {
        m_doc = new COrvaneDoc;
        CCreateContext context;
        context.m_pNewViewClass = RUNTIME_CLASS(COrvaneView);
        context.m_pCurrentDoc = m_doc;
        m_frame = new CFrameWnd;
        if (!m_frame->LoadFrame(0, WS_OVERLAPPEDWINDOW, nullptr, &context)) {
            m_frame = nullptr;
            return nullptr;
        }
        m_frame->ShowWindow(SW_SHOW);
        m_view = dynamic_cast<COrvaneView*>(m_doc->Views().front());
        m_view->OnInitialUpdate();
        return m_view;
    }

    std::vector<CString> Lines() const {
        std::vector<CString> lines;
        // Picture pages give a null text and are skipped, while an empty text page counts as a
        // line.
        for (int i = 0; i < m_doc->GetPageCount(); ++i)
            if (const CString* text = m_doc->GetTextPage(static_cast<WORD>(i))) lines.push_back(*text);
        return lines;
    }

    CAppState m_state;
    std::unique_ptr<CFakeInstrument> m_instrument;
    std::unique_ptr<CSerialPortEx> m_port;
    COrvaneDoc* m_doc = nullptr;  // goes with its frame
    CFrameWnd* m_frame = nullptr;
    COrvaneView* m_view = nullptr;
};

TEST_F(PrintReceptionTest, PseudoTerminalPrinterGivesLinesAt9600Baud) {
    UseModel(5);
    CPtyPeer peer;
    ASSERT_TRUE(peer.IsOpen());
    OpenPort(std::make_shared<CTermiosSerialBackend>(), peer.PortName());
    ASSERT_NE(OpenView(), nullptr);
    m_view->OnCmdMsg(ID_GET_INSTRUMENT_PRINTING, CN_COMMAND, nullptr, nullptr);
    EXPECT_EQ(m_state.m_bPrintingReception, 1);
    EXPECT_EQ(m_port->GetReceiverWindow(), m_view->GetSafeHwnd());

    // The line speed as the device reports it.
    const int fd = ::open(peer.PortName(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    termios settings{};
    ASSERT_EQ(::tcgetattr(fd, &settings), 0);
    ::close(fd);
    EXPECT_EQ(::cfgetospeed(&settings), B9600);

    // CR and LF together end one line, not two. The tab and the byte 0x80 are left out of the
    // text, so C and D join to CD, which is already in the document though no line end has
    // followed.
    ASSERT_TRUE(peer.Send({'A', 'B', 0x0D, 0x0A, 'C', 0x09, 0x80, 'D'}));
    const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
    // The bytes cross a terminal device and a receive thread, so they may arrive in pieces. The
    // loop pumps until both lines are there or the time is up; the comparison after it then
    // reports what did arrive.
    while (Lines() != std::vector<CString>{CString("AB"), CString("CD")} && std::chrono::steady_clock::now() < deadline) {
        m_port->WaitReceived(10);  // lets the receive thread run; the view drains the queue
        AfxProcessEvents();
        PumpPostedMessages();
    }
    EXPECT_EQ(Lines(), (std::vector<CString>{CString("AB"), CString("CD")}));
    EXPECT_TRUE(m_doc->IsOwnModified());
}

// The line end lies inside the second chunk, so text must be joined across chunks: on and e give
// one, t and wo give two.
TEST_F(PrintReceptionTest, OneMessageDrainsEveryChunkAndClosingEndsReception) {
    UseModel(25);
    auto backend = std::make_shared<CFakeSerialBackend>();
    OpenPort(backend, "/dev/fake");
    ASSERT_NE(OpenView(), nullptr);
    m_view->OnCmdMsg(ID_GET_INSTRUMENT_PRINTING, CN_COMMAND, nullptr, nullptr);
    EXPECT_EQ(backend->LineChanges().back(), (CFakeSerialBackend::LineChange{CFakeSerialBackend::Line::Rts, TRUE}));

    backend->QueueChunk({'o', 'n'});
    backend->QueueChunk({'e', 0x0A, 't'});
    backend->QueueChunk({'w', 'o'});
    // The three chunks must have been read before the single message is handed over, or the result
    // would depend on thread timing.
    ASSERT_TRUE(backend->WaitUntilReadsDealtWith(kHangGuard));
    EXPECT_TRUE(m_view->PreTranslateMessage(m_port->GetRxMessageId()));
    EXPECT_EQ(Lines(), (std::vector<CString>{CString("one"), CString("two")}));
    EXPECT_FALSE(m_view->PreTranslateMessage(m_port->GetRxMessageId() + 1));

    CloseView();
    EXPECT_EQ(m_port->GetReceiverWindow(), 0u);
    EXPECT_EQ(m_state.m_bPrintingReception, 0);
}

TEST_F(PrintReceptionTest, Model29LeavesRtsAlone) {
    UseModel(29);
    auto backend = std::make_shared<CFakeSerialBackend>();
    OpenPort(backend, "/dev/fake");
    // Counted after the port is opened, so that line changes made by opening it are not charged to
    // the command.
    const size_t before = backend->LineChanges().size();
    ASSERT_NE(OpenView(), nullptr);
    m_view->OnCmdMsg(ID_GET_INSTRUMENT_PRINTING, CN_COMMAND, nullptr, nullptr);
    EXPECT_EQ(backend->LineChanges().size(), before);
    EXPECT_EQ(m_state.m_bPrintingReception, 1);
}

}  // namespace
