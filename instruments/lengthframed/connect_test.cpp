// The program's connection and automatic search with the family's model classes: the connection
// finds the model's USB-serial bridge on a fake sysfs tree and talks to the simulated
// instrument on its pseudo-terminal; the search asks every model over the open port (the fake
// backend, which shows the speed of every frame).
#include <gtest/gtest.h>

#include <filesystem>

#include "instruments/lengthframed/lengthframed_test_support.h"
#include "link/connection.h"
#include "link/factory.h"
#include "link/model_table.h"
#include "platform/io/serial_port.h"
#include "platform/ui/qt_support.h"
#include "testing/scripted_messagebox.h"
#include "testing/sim_instruments.h"

namespace {

using Event = CLfRecordingBackend::Event;

class LfConnectTest : public ::testing::Test {
protected:
    void SetUp() override {
        AfxEnsureGuiApplication();
        m_app.m_pSerialPort = &m_port;
        m_connection.m_strSysfsRoot = Folder("sys").c_str();
        m_connection.m_strDeviceRoot = Folder("dev").c_str();
    }

    void TearDown() override {
        CreateInstrument(m_app, kNoModel);
        m_port.Close();
    }

    std::string Folder(const char* name) const { return m_profile.Folder().File(name); }

    CLfIsolatedProfile m_profile;
    CVirtualClock m_clock;
    CScopedClock m_useClock{&m_clock};
    CScriptedMessageBox m_messages;
    CAppState m_app;
    CConnection m_connection{m_app};
    CSerialPortEx m_port;
};

// The connection on the automatic clock: the instrument's pauses pass once every thread waits,
// while an answer that the instrument sends always comes in time.
class LfConnectOnAutoClock : public LfConnectTest {
protected:
    CAutoClock m_autoClock;
    CScopedClock m_useAutoClock{&m_autoClock};
};

TEST_F(LfConnectOnAutoClock, Model37IsFoundThroughItsBridgeAndShowsNameSerialNumberAndFirmware) {
    CSimLfIdentity identity(37);
    identity.serialNumber = 4711;
    CSimLengthFramed sim(identity);
    const CString pty = sim.AttachPty().PortName();
    ASSERT_TRUE(SimPlugUsbSerialBridge(Folder("sys"), Folder("dev"), 1221, 2016, pty.str()));
    ASSERT_TRUE(CreateInstrument(m_app, 37));

    BYTE opened = 0;
    CString name;
    m_connection.ConnectAutoComAndIdentify(1, &opened, name);

    EXPECT_EQ(opened, 1);
    EXPECT_EQ(name, CString(Folder("dev") + "/ttyACM0"));
    EXPECT_EQ(m_app.m_bConnected, 1);
    EXPECT_EQ(m_app.m_strModelName, CString("ZV38"));
    EXPECT_EQ(m_app.m_nSerialNumber, 4711u);
    EXPECT_EQ(m_app.m_byFirmwareMajor, 1);
    EXPECT_EQ(m_app.m_byFirmwareMinor, 23);
    DCB dcb;
    m_port.BuildDcb(&dcb);
    EXPECT_EQ(dcb.BaudRate, 38400u);
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.Parity, NOPARITY);
    EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
    EXPECT_EQ(sim.Log().Frames(),
              (std::vector<SimBytes>{LfHex("72 00 01 72"), LfHex("72 00 01 65"), LfHex("72 00 01 73"),
                                     LfHex("72 00 01 74"), LfHex("72 00 02 6E 64")}));
    EXPECT_TRUE(m_messages.Texts().empty());
    m_port.Close();  // before the instrument goes away
}

// ---- The automatic search ------------------------------------------------------------------------

struct SearchCase {
    const char* name;
    WORD instrument;  // the model of the simulated instrument
    int found;        // the first code of the search order that accepts its reply
};

void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }

class LfSearchTest : public LfConnectTest, public ::testing::WithParamInterface<SearchCase> {
protected:
    void SetUp() override {
        LfConnectTest::SetUp();
        m_backend = std::make_shared<CLfRecordingBackend>();
        m_searchPort = std::make_unique<CSerialPortEx>(m_backend);
        m_searchPort->SetPortName("/dev/ttySIM0");
        m_searchPort->SetBaudSetting(115200);
        m_searchPort->SetFlowControl(kFlowDtrRtsOn);
        ASSERT_EQ(m_searchPort->Open(), 1);
        m_searchPort->SetReceiverWindow(kWindow);
        m_app.m_pSerialPort = m_searchPort.get();
    }

    void TearDown() override {
        CreateInstrument(m_app, kNoModel);
        m_searchPort->Close();
        LfConnectTest::TearDown();
    }

    static constexpr HWND kWindow = 0x2A;
    std::shared_ptr<CLfRecordingBackend> m_backend;
    std::unique_ptr<CSerialPortEx> m_searchPort;
};

TEST_P(LfSearchTest, SearchIdentifiesAt38400AndGivesThePortBackItsRateAndWindow) {
    const SearchCase& c = GetParam();
    CSimLfIdentity identity(c.instrument);
    identity.serialNumber = 305;
    CSimLengthFramed sim(identity);
    sim.AttachBackend(m_backend);
    m_backend->TakeEvents();

    EXPECT_TRUE(m_connection.DetectInstrument());

    EXPECT_EQ(m_app.m_nModelCode, c.found);
    EXPECT_EQ(m_app.m_strModelName, ModelDisplayName(c.found));
    ASSERT_EQ(m_messages.Texts().size(), 1u);
    EXPECT_EQ(m_messages.Texts()[0],
              "Connect Instrument " + ModelDisplayName(c.found) + " \n Serial Number 305 Software Version 1.23");
    EXPECT_EQ(m_searchPort->GetReceiverWindow(), kWindow);
    int baud = 0;
    EXPECT_EQ(*m_searchPort->GetBaudRate(&baud), 115200);

    // The model that answers: every frame at 38400, then the former rate again.
    std::vector<Event> events = m_backend->TakeEvents();
    const std::vector<Event> last(events.end() - std::min<size_t>(events.size(), 6), events.end());
    EXPECT_EQ(last, (std::vector<Event>{
                        {0, "38400 baud, DTR held, RTS held"},
                        {0, "write 72 00 01 72"},
                        {0, "write 72 00 01 65"},
                        {0, "write 72 00 01 73"},
                        {0, "write 72 00 02 6E 64"},
                        {0, "115200 baud, DTR held, RTS held"},
                    }));
    EXPECT_EQ(m_clock.NowMs(), 0u) << "every answer came at once";
}

INSTANTIATE_TEST_SUITE_P(Cases, LfSearchTest,
                         ::testing::Values(SearchCase{"Model37", 37, 37},
                                           // 55, 65, 68 and 80 share the reply: the first asked is taken
                                           SearchCase{"SharedReplyGoesToTheFirstAsked", 65, 55},
                                           SearchCase{"Model105", 105, 105}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
