// The Connect Instrument and Search Instrument Type commands routed through the main frame,
// against a simulated USB instrument, and a length-framed instrument connected through its
// USB-serial bridge, up to what the status bar shows.
#include <gtest/gtest.h>

#include <memory>

#include "app/app_test_support.h"
#include "app/main_frame.h"
#include "app/orvane_app.h"
#include "app/resources/commands.h"
#include "app/status_panes.h"
#include "link/connection.h"
#include "link/model_table.h"
#include "link/usb_link.h"
#include "platform/io/clock.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_test_support.h"
#include "testing/fake_hid_device.h"
#include "testing/scripted_messagebox.h"
#include "testing/sim_instruments.h"
#include "testing/sim_lengthframed.h"
#include "testing/virtual_clock.h"

namespace {

// The connection's waits run on the automatic clock: answers always come in time, and a silent
// instrument's time-outs pass once every thread waits.
class ConnectCommandTest : public RunningShellTest {
protected:
    void SetUp() override {
        m_previousBackend = SetUsbHidBackend(&m_hid);
        RunningShellTest::SetUp();
    }

    void TearDown() override {
        AfxSetModalDialogHook(nullptr);
        RunningShellTest::TearDown();
        UsbClose();
        SetUsbHidBackend(m_previousBackend);
    }

    CAutoClock m_clock;
    CScopedClock m_scopedClock{&m_clock};
    FakeHidBackend m_hid;
    IHidBackend* m_previousBackend = nullptr;
};

CSimIdentity ZW43(int code = 19) {
    CSimIdentity identity;
    identity.tag = ModelTag(code);
    identity.serialNumber = 305;
    identity.versionMajor = 2;
    identity.versionMinor = 7;
    return identity;
}

TEST_F(ConnectCommandTest, ConnectCommandShowsModelSerialNumberAndFirmwareInTheStatusBar) {
    CSimModelRegistration models({19}, {});
    CSimUsbInstrument instrument(m_hid, ZW43());

    Command(ID_CONNECT_INSTRUMENT);

    EXPECT_EQ(m_app->m_nModelCode, 19);
    EXPECT_EQ(PaneText(ID_INDICATOR_CONNECTION), CString("CONNECT "));
    EXPECT_EQ(PaneText(ID_INDICATOR_MODEL), ModelDisplayName(19));
    EXPECT_EQ(PaneText(ID_INDICATOR_SERIAL).Find("SN. 305 "), 0);
    EXPECT_EQ(PaneText(ID_INDICATOR_FIRMWARE).Find("FW     2.07 "), 0);
    EXPECT_TRUE(m_boxes.Texts().empty());
}

TEST_F(ConnectCommandTest, ConnectCommandWithNothingAttachedAsksForTheModel) {
    CSimModelRegistration models({19}, {});
    int typeDialogs = 0;
    AfxSetModalDialogHook([&](CDialog& dialog) {
        if (dialog.GetTemplateId() == 179) ++typeDialogs;
    });

    Command(ID_CONNECT_INSTRUMENT);

    EXPECT_EQ(typeDialogs, 1);
    EXPECT_EQ(PaneText(ID_INDICATOR_CONNECTION), CString("DISCONNECT"));
    EXPECT_TRUE(m_boxes.Texts().empty());
}

// The search asks the models over the link that is open. A fixed-frame model object closes the
// USB link when it is replaced, so the simulated USB model is one that the search asks before any
// of them.
TEST_F(ConnectCommandTest, SearchCommandAnnouncesTheModelThatAnswers) {
    CSimModelRegistration models({18}, {});
    CSimUsbInstrument instrument(m_hid, ZW43(18));
    Command(ID_CONNECT_INSTRUMENT);
    ASSERT_EQ(m_app->m_bConnected, 1);

    Command(ID_SEARCH_INSTRUMENT_TYPE);

    EXPECT_EQ(m_app->m_nModelCode, 18);
    EXPECT_EQ(m_boxes.Texts(),
              std::vector<CString>{"Connect Instrument " + ModelDisplayName(18) +
                                   " \n Serial Number 305 Software Version 2.07"});
}

// The family's own model class, its bridge found on a fake sysfs tree.
TEST_F(ConnectCommandTest, LengthFramedModelThroughItsBridgeShowsItsNameSerialNumberAndFirmware) {
    CSimLfIdentity identity(37);
    identity.serialNumber = 305;
    CSimLengthFramed sim(identity);
    ConnectThroughBridge(*m_app, m_folders, 37, 1221, 2016, sim.AttachPty().PortName().str());

    EXPECT_EQ(PaneText(ID_INDICATOR_CONNECTION).Find("CONNECT "), 0);
    EXPECT_EQ(PaneText(ID_INDICATOR_MODEL), CString("ZV38"));
    EXPECT_EQ(PaneText(ID_INDICATOR_SERIAL).Find("SN. 305 "), 0);
    EXPECT_EQ(PaneText(ID_INDICATOR_FIRMWARE).Find("FW     1.23 "), 0);
    EXPECT_TRUE(m_boxes.Texts().empty());
    // The link and the model's timers end while their clock still exists.
    m_app->m_pSerialPort->Close();
    m_app->CreateInstrument(kNoModel);
}

}  // namespace
