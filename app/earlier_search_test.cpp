// The Search Instrument Type command with an instrument of the older families on the serial port:
// the program's own model classes identify it, and the status bar shows what the search found.
#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "app/app_test_support.h"
#include "app/main_frame.h"
#include "app/orvane_app.h"
#include "app/resources/commands.h"
#include "app/status_panes.h"
#include "link/factory.h"
#include "link/model_table.h"
#include "platform/io/serial_port.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_test_support.h"
#include "testing/scripted_messagebox.h"
#include "testing/sim_kelvo2.h"
#include "testing/sim_serial_link.h"
#include "testing/sim_zk4j.h"
#include "testing/virtual_clock.h"

namespace {

// The search's pauses and time-outs pass as soon as the program waits on them with nothing in flight.
class EarlierSearchTest : public RunningShellTest {
protected:
    void OpenPortOn(const CString& device) { OpenPortAsConnected(*m_app, device); }

    CAutoClock m_clock;
    CScopedClock m_scopedClock{&m_clock};
};

TEST_F(EarlierSearchTest, SearchRefusesAZk8jAs6And8AndTakesItAs9) {
    CSimZk4jIdentity identity = Zk4jIdentityOf(9);
    identity.serialNumber = 305;
    identity.versionWord = 207;
    CSimZk4j instrument(identity);
    OpenPortOn(instrument.AttachPty().PortName());

    Command(ID_SEARCH_INSTRUMENT_TYPE);

    EXPECT_EQ(m_app->m_nModelCode, 9);
    EXPECT_EQ(PaneText(ID_INDICATOR_MODEL), CString("ZK8J"));
    EXPECT_EQ(PaneText(ID_INDICATOR_SERIAL).Find("SN. 305 "), 0);
    EXPECT_EQ(PaneText(ID_INDICATOR_FIRMWARE).Find("FW     2.07 "), 0);
    EXPECT_EQ(m_boxes.Texts(),
              std::vector<CString>{"Connect Instrument ZK8J \n Serial Number 305 Software Version 2.07"});

    // Code 3 (GXE2) sends its first byte alone and hears nothing, which the instrument drops;
    // 1 (GZE2_3) and 2 (GZE5), 6 (ZK4J) and 8 (ZK7J) asked and refused, 9 took the answer,
    // read the serial number and version and pressed the home key.
    std::vector<SimBytes> frames;
    for (const SimBytes& frame : instrument.Log().Frames()) frames.push_back(frame);
    const SimBytes identify = SimFromHex("72 72 00 00 00 00");
    EXPECT_EQ(frames, (std::vector<SimBytes>{identify, identify, identify, identify, identify,
                                             SimFromHex("72 65 00 00 00 00"),
                                             SimFromHex("72 73 00 00 00 00"), SimFromHex("72 6E 01 00 00 00")}));
    m_app->m_serialPort.Close();
}

TEST_F(EarlierSearchTest, SearchRefusesAKelvo3AsTheZk4jLineAndAsKelvo2AndTakesItAs12) {
    CSimKelvo2Identity identity = Kelvo2IdentityOf(12);
    identity.serialNumber = 305;
    identity.versionWord = 207;
    CSimKelvo2 instrument(identity);
    OpenPortOn(instrument.AttachPty().PortName());
    // Model 4 speaks packets of its own, whose last one may or may not leave the port before the
    // next model's purge on this real clock: it is left out, the XZV7's search has tests of its own.
    InstrumentConstructor xzv7 = RegisterInstrumentClass(4, {});

    Command(ID_SEARCH_INSTRUMENT_TYPE);
    RegisterInstrumentClass(4, std::move(xzv7));

    EXPECT_EQ(m_app->m_nModelCode, 12);
    EXPECT_EQ(PaneText(ID_INDICATOR_MODEL), CString("KELVO3"));
    EXPECT_EQ(PaneText(ID_INDICATOR_SERIAL).Find("SN. 305 "), 0);
    EXPECT_EQ(PaneText(ID_INDICATOR_FIRMWARE).Find("FW     2.07 "), 0);
    EXPECT_EQ(m_boxes.Texts(),
              std::vector<CString>{"Connect Instrument KELVO3 \n Serial Number 305 Software Version 2.07"});

    // 3 sends its first byte alone and hears nothing; 1, 2, 6, 8, 9, 5, 7 and 10 ask in a way the
    // instrument does not know and hear nothing; 11 announces 6-byte
    // frames, asks and refuses "TRV6293"; 12 asks and takes it, reads the serial number and the
    // version and presses the home key.
    std::vector<SimBytes> frames;
    for (const SimBytes& frame : instrument.Log().Frames()) frames.push_back(frame);
    const SimBytes identifyByR = SimFromHex("72 72 00 00 00 00");
    const SimBytes identify = SimFromHex("72 6B 00 00 00 00");
    EXPECT_EQ(frames, (std::vector<SimBytes>{identifyByR, identifyByR, identifyByR, identifyByR, identifyByR,
                                             identifyByR, identifyByR, identifyByR, SimFromHex("72 84 06 00 00 00"),
                                             identify, identify, SimFromHex("72 65 00 00 00 00"),
                                             SimFromHex("72 83 00 00 00 00"), SimFromHex("72 6E 17 00 00 00")}));
    EXPECT_EQ(instrument.Log().TakeErrors(), std::vector<std::string>(8, "no command 72"));
    m_app->m_serialPort.Close();
}

}  // namespace
